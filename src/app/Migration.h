#pragma once

#include <QString>

class Database;
class QWidget;

// "迁移到服务器数据库...": copies the open file's shop to an empty server database (the connection asked for, the
// [Database] Connection offered), with a progress window and 取消, and says what the comparison found. The file
// is left as it is; switching the engine is the operator's own step afterwards.
void migrateToServer(QWidget* parent, Database& file);

// pagoraq --copy-to-server "<connection>": the same for a script, on the shop of the application folder. Prints
// the comparison and returns 0 when every table agrees, 1 otherwise, 2 when the copy failed.
int copyShopToServer(const QString& appFolder, const QString& connection);
