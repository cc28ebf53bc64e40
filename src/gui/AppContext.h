#pragma once

class Database;
class QMdiArea;

// What every window reaches: the one shared connection and the frame's work area. The main window sets
// both at start-up; window tests set them to their own.
namespace AppContext {
Database& database(); // throws std::logic_error when none is set
void setDatabase(Database* db);
QMdiArea* mdiArea();
void setMdiArea(QMdiArea* area);
} // namespace AppContext
