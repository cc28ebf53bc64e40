/*
 * Keeps the shared connection and work area in file-scope globals; database() throws until
 * setDatabase gives it one.
 */
#include "gui/AppContext.h"

#include <QMdiArea>
#include <QPointer>

#include <stdexcept>

namespace {
Database* g_database = nullptr;
// QPointer clears itself when the area is destroyed, so mdiArea() then returns null.
QPointer<QMdiArea> g_area;
} // namespace

namespace AppContext {

Database& database() {
    if (!g_database)
        throw std::logic_error("no database connection is open");
    return *g_database;
}

void setDatabase(Database* db) {
    g_database = db;
}

QMdiArea* mdiArea() {
    return g_area;
}

void setMdiArea(QMdiArea* area) {
    g_area = area;
}

} // namespace AppContext
