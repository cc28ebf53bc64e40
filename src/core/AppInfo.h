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
