#pragma once

#include <QString>

// The application record: paths, identity and the logged-in account.
struct TMainStrRecord {
    QString AppPath;      // folder of the executable, ending with "/"
    QString AppCaption;   // "Pagoraq" + " " + AppVersion
    QString AppVersion;   // GetAppVersion()
    QString DBName;       // "Main"
    QString DBFile;       // AppPath + "Database/" + DBName
    QString DBBackupFile; // DBFile + ".Backup"
    QString Username;     // account of the current administrator; empty until a login
};

extern TMainStrRecord MainStr;

inline constexpr const char* ProductName = "Pagoraq";

// " v3.2.21" from the version compiled into the program; "0.0.0.0" when there is none.
QString GetAppVersion();

// Fills every field but Username for an application living in appPath (with or without a trailing "/").
void fillMainStrRecord(const QString& appPath);

// AppPath + "Database/"
QString databaseFolder();

// How a build finds its application folder (the database, its backup, Config.ini and List/ live there).
enum class FolderLayout {
    Portable,  // the executable's own folder: a build run where it was built, or a copy in a folder of its own
    Installed, // the per-user data folder: the executable sits in a folder nobody may write to
};

// The layout this build was made for (the PAGORAQ_INSTALLED_LAYOUT build option).
FolderLayout builtFolderLayout();

// The application folder, with a trailing "/": the environment variable PAGORAQ_HOME when it is set and not
// empty, whatever the layout; otherwise executableFolder (Portable) or userDataFolder (Installed).
QString applicationFolder(FolderLayout layout, const QString& executableFolder, const QString& userDataFolder);

// The shop's data is readable by the user who runs the program alone, whatever the umask: every folder and file
// the program creates from now on gets 0700 and 0600. With existingToo, the folder itself and everything below it
// (left by an earlier version, or by a umask of 022) become so as well; that is for a data folder of its own, not
// for a portable copy's folder, which also holds the program.
void keepDataPrivate(const QString& folder, bool existingToo);
