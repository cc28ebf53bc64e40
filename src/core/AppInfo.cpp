/*
 * Fills the global application record and decides where the shop's data lives. The version text
 * comes from build macros, and the folder comes from PAGORAQ_HOME or the build's layout. Every
 * folder path is normalised to forward slashes with a trailing "/". databaseFolder reads
 * MainStr.AppPath, so fillMainStrRecord must run before any database path is asked for.
 * keepDataPrivate tightens the process umask and, on request, the permissions of an existing tree.
 */
#include "core/AppInfo.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

TMainStrRecord MainStr;

QString GetAppVersion() {
#if defined(PAGORAQ_VERSION_MAJOR) && defined(PAGORAQ_VERSION_MINOR) && defined(PAGORAQ_VERSION_PATCH)
    // Major 3, minor 2 and patch 21 give " v3.2.21", with a leading space. The fallback has
    // neither the space nor the "v".
    return QStringLiteral(" v%1.%2.%3")
        .arg(PAGORAQ_VERSION_MAJOR)
        .arg(PAGORAQ_VERSION_MINOR)
        .arg(PAGORAQ_VERSION_PATCH);
#else
    return QStringLiteral("0.0.0.0");
#endif
}

void fillMainStrRecord(const QString& appPath) {
    // A native path such as "C:\Shop" becomes "C:/Shop/", so every later concatenation can append
    // names directly.
    QString path = QDir::fromNativeSeparators(appPath);
    if (!path.endsWith('/'))
        path += '/';
    MainStr.AppPath = path;
    MainStr.AppVersion = GetAppVersion();
    MainStr.DBName = QStringLiteral("Main");
    MainStr.AppCaption = QString::fromLatin1(ProductName) + ' ' + MainStr.AppVersion;
    // databaseFolder reads MainStr.AppPath, which must already be set by the line above.
    MainStr.DBFile = databaseFolder() + MainStr.DBName;
    MainStr.DBBackupFile = MainStr.DBFile + QStringLiteral(".Backup");
}

QString databaseFolder() {
    return MainStr.AppPath + QStringLiteral("Database/");
}

FolderLayout builtFolderLayout() {
#if defined(PAGORAQ_INSTALLED_LAYOUT) && PAGORAQ_INSTALLED_LAYOUT
    return FolderLayout::Installed;
#else
    return FolderLayout::Portable;
#endif
}

QString applicationFolder(FolderLayout layout, const QString& executableFolder, const QString& userDataFolder) {
    // A set, non-empty PAGORAQ_HOME wins over both folders, whatever the layout.
    QString folder = qEnvironmentVariable("PAGORAQ_HOME");
    if (folder.isEmpty())
        folder = layout == FolderLayout::Installed ? userDataFolder : executableFolder;
    // A relative folder is resolved against the current directory and cleaned, so "a/../b" becomes
    // the absolute ".../b".
    folder = QDir::fromNativeSeparators(QDir::cleanPath(QDir(folder).absolutePath()));
    if (!folder.endsWith('/'))
        folder += '/';
    return folder;
}

void keepDataPrivate(const QString& folder, bool existingToo) {
    ::umask(077);
    if (!existingToo || folder.isEmpty())
        return;
    const auto folderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
    const auto fileMode = QFile::ReadOwner | QFile::WriteOwner;
    QFile::setPermissions(folder, folderMode);
    // Hidden and system entries are included so dot files are tightened too; NoDotAndDotDot keeps
    // the walk from revisiting the folder or its parent.
    QDirIterator below(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                       QDirIterator::Subdirectories);
    while (below.hasNext()) {
        below.next();
        const QFileInfo entry = below.fileInfo();
        if (entry.isSymLink())
            continue; // what a link points to is not the shop's to change
        QFile::setPermissions(entry.filePath(), entry.isDir() ? folderMode : fileMode);
    }
}
