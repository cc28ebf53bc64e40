/*
 * Copies the shop's SQLCipher file database into an empty PostgreSQL database through
 * copyToServer, from the menu or from the command line. migrateToServer asks for the connection,
 * opens the server (prompting for a password if needed), asks for confirmation and copies behind a
 * progress dialog that can be cancelled. copyShopToServer does the same without windows, prints
 * its progress and report, and returns an exit status. Both refuse a connection text that contains
 * a password, and neither changes the local file.
 */
#include "app/Migration.h"

#include "app/DatabaseSettingsPage.h"
#include "core/ServerConnection.h"
#include "core/AppInfo.h"
#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/Schema.h"
#include "core/Secrets.h"
#include "core/ServerMigration.h"
#include "core/Settings.h"
#include "gui/MessageBox.h"

#include <QApplication>
#include <QInputDialog>
#include <QProgressDialog>

#include <cstdio>

void migrateToServer(QWidget* parent, Database& file) {
    // Only a file database can be migrated; a program already running on a server stops here.
    if (file.engine() != DatabaseEngine::SQLCipher) {
        MessageBox::information(parent, QStringLiteral("数据库已在服务器上。"));
        return;
    }
    bool ok = false;
    const QString connection =
        QInputDialog::getText(parent, QStringLiteral("迁移到服务器数据库"),
                              QStringLiteral("服务器数据库的连接（须为空数据库）："), QLineEdit::Normal,
                              DatabaseSettings::from(Settings::current()).connection, &ok)
            .trimmed();
    // Cancelling or entering a blank connection ends the migration before any connection is made.
    if (!ok || connection.isEmpty())
        return;
    if (DatabaseSettings::holdsPassword(connection)) {
        MessageBox::warning(parent, QStringLiteral("连接中不能写密码：服务器需要密码时程序会询问。"));
        return;
    }
    Database server;
    try {
        openServerAsking(parent, server, connection);
    } catch (const DatabaseError& error) {
        MessageBox::warning(parent, QStringLiteral("无法连接数据库服务器：") + error.engineText());
        return;
    }
    // The question names the server's database and version, read from the open connection;
    // anything but Yes returns before copying.
    if (MessageBox::question(parent, QStringLiteral("把本机数据库的全部资料复制到服务器数据库 %1（PostgreSQL %2）？\n"
                                                    "本机数据库文件不会改变。")
                                         .arg(server.server()->databaseName(), server.serverVersion())) !=
        QMessageBox::Yes)
        return;
    // The range is 0 to 1000, so progress is shown in thousandths.
    QProgressDialog progress(QStringLiteral("正在迁移到服务器数据库..."), QStringLiteral("取消"), 0, 1000, parent);
    progress.setObjectName(QStringLiteral("MigrationProgress"));
    progress.setWindowTitle(QStringLiteral("迁移到服务器数据库"));
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    try {
        const MigrationReport report = copyToServer(file, server, [&progress](qint64 done, qint64 total) {
            // For example, done 250 of total 1000 gives 250. A total of 0 gives 1000. The product
            // is formed in qint64 before the division, so it cannot overflow int.
            progress.setValue(total > 0 ? int(done * 1000 / total) : 1000);
            // Processing events lets a click on 取消 register; the callback then returns false.
            QApplication::processEvents();
            return !progress.wasCanceled();
        });
        progress.close();
        // The report shows as a warning when the copy and the original do not come out equal.
        MessageBox::show(parent, report.equal() ? QMessageBox::Information : QMessageBox::Warning,
                         QStringLiteral("迁移到服务器数据库"),
                         report.text() + QStringLiteral("\n\n要使用服务器数据库，请在“全局设置”的“数据库”页选择它，"
                                                        "然后重新启动程序。"),
                         QMessageBox::Ok);
    } catch (const DatabaseError& error) {
        progress.close();
        MessageBox::warning(parent, QStringLiteral("迁移失败，服务器数据库没有改变：\n") + error.engineText());
    }
}

int copyShopToServer(const QString& appFolder, const QString& connection) {
    // Fills MainStr, whose DBFile is opened next.
    fillMainStrRecord(appFolder);
    Database file;
    Database server;
    try {
        file.open(MainStr.DBFile, Secrets::databaseKey().view());
        // When the open had to create the file, there is no shop data to copy, so the freshly made
        // empty file is refused.
        if (file.wasCreated())
            throw DatabaseError(QStringLiteral("没有数据库文件：") + MainStr.DBFile);
        ensureSchema(file);
        if (DatabaseSettings::holdsPassword(connection))
            throw DatabaseError(QStringLiteral("连接中不能写密码（用 ~/.pgpass 或 PGPASSWORD）"));
        openServerDatabase(server, connection);
        const MigrationReport report = copyToServer(file, server, [](qint64 done, qint64 total) {
            // "\r" rewrites the same terminal line at each step.
            std::fprintf(stderr, "\r%lld / %lld", static_cast<long long>(done), static_cast<long long>(total));
            return true;
        });
        std::fprintf(stderr, "\n");
        std::printf("%s\n", report.text().toUtf8().constData());
        // The exit status is 0 when the copy is equal, 1 when it differs and 2 when the migration
        // failed.
        return report.equal() ? 0 : 1;
    } catch (const DatabaseError& error) {
        std::fprintf(stderr, "\n迁移失败：%s\n", error.engineText().toUtf8().constData());
        return 2;
    }
}
