#include "app/Migration.h"
#include "app/Startup.h"
#include "core/AppInfo.h"
#include "core/Secrets.h"
#include "gui/Application.h"

#include <QDir>
#include <QStandardPaths>

int main(int argc, char** argv) {
    // Before anything else runs, and before any thread starts: the secrets leave the environment.
    Secrets::takeFromEnvironment();
    int code = 0;
    {
        PagoraqApplication app(argc, argv);
        QCoreApplication::setApplicationName(QString::fromLatin1(ProductName)); // ~/.local/share/Pagoraq
        const QString folder = applicationFolder(builtFolderLayout(), QCoreApplication::applicationDirPath(),
                                                 QStandardPaths::writableLocation(QStandardPaths::AppDataLocation));
        // Nobody else on the computer reads the shop's data; a folder of its own is made so as a whole.
        keepDataPrivate(folder, builtFolderLayout() == FolderLayout::Installed);
        QDir().mkpath(folder); // created on the first start; a failure shows when the database opens
        const QStringList args = QCoreApplication::arguments();
        const qsizetype copy = args.indexOf(QStringLiteral("--copy-to-server"));
        if (copy > 0 && copy + 1 < args.size())
            code = copyShopToServer(folder, args.at(copy + 1));
        else
            code = runPagoraq(folder);
    }
    Secrets::wipe();
    return code;
}
