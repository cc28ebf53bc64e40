#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class Database;
class Settings;

// Config.ini section [Backup].
struct BackupSettings {
    static constexpr int MinKeep = 1;
    static constexpr int MaxKeep = 100;

    int keep = 10;         // "Keep": how many dated backups stay, MinKeep to MaxKeep
    QString secondFolder;  // "SecondFolder": a second place (a stick, a share); empty = none
    bool checkEach = true; // "CheckEach": each new backup is checked before it counts as kept
    int everyHours = 0;    // "EveryHours": a backup while the program runs, every so many hours; 0 = none

    static BackupSettings from(const Settings& settings); // out-of-range values fall back to the nearest valid
    void to(Settings& settings) const;
};

// Where the backups of the database file are kept.
struct BackupPlaces {
    QString databaseFile; // Database/Main
    QString newestFile;   // Database/Main.Backup: always the newest good backup (the plain restore reads it)
    QString localFolder;  // Database/Backup
    QString secondFolder; // <SecondFolder>/Pagoraq-Backup; empty when none is set
    QString secondRoot;   // <SecondFolder> as set; empty when none is set

    static BackupPlaces of(const QString& databaseFile, const QString& newestFile, const BackupSettings& settings);
};

// The name of a dated backup: Main-yyyyMMdd-hhmmss, with -2, -3, ... for a second one within the same second.
QString datedBackupName(const QDateTime& time, int sequence = 1);
// The first free dated name of that second in every folder given.
QString freeBackupName(const QStringList& folders, const QDateTime& time, const QString& suffix = {});
// The dated backups (not the copies kept before a restore) in folder, newest first.
QStringList datedBackupsIn(const QString& folder);
// Deletes the dated backups of folder beyond the newest keep ones, and every leftover temporary file of one.
// Copies kept before a restore are pruned to the same number among themselves.
void pruneBackups(const QString& folder, int keep);
// True when any backup is there: the newest copy or any dated one, local or in the second folder.
bool anyBackupExists(const BackupPlaces& places);

enum class BackupCheck {
    Full, // the copy opens with the key, holds the six tables and passes the quick check
    None, // the byte copy alone (the end of a session leaves little time)
};

struct BackupResult {
    QString file;          // the new dated backup
    QString secondFile;    // its copy in the second place; empty when none was written
    QString secondProblem; // why the second place took no copy (Chinese); empty when it did or none is set
};

// Takes one backup of db: the byte copy under the lock into a new dated file of the local folder, its check,
// the newest copy (Main.Backup) and, with prune, the local folder kept to the newest settings.keep; then the
// same copy, written durably, into the second place, which is pruned as well. A second place that cannot take
// it (missing, full, read-only) never fails the backup: secondProblem says why. A copy that fails its check is
// deleted and replaces nothing. Failures throw DatabaseError whose engine text is Chinese
// ("备份校验未通过", "数据库未打开", ...).
BackupResult takeBackup(Database& db, const BackupPlaces& places, const BackupSettings& settings, QByteArrayView key,
                        BackupCheck check, bool prune, const QDateTime& now);

// Keeps a byte copy of the database file (closed or open between transactions) as
// Backup/Main-<time>-before-restore before a restore replaces it. Returns its path. Throws DatabaseError.
QString keepBeforeRestore(Database& db, const BackupPlaces& places, const QDateTime& now);

// One backup a restore can choose.
struct BackupEntry {
    QString file;
    QDateTime time;   // from the name; the file's time for the newest copy of an older version
    int sequence = 1; // 2, 3, ... for later backups within the same second
    qint64 size = 0;
    bool second = false;        // in the second place
    bool beforeRestore = false; // the database as it was before a restore
};

// Every backup there is, local and in the second place, newest first. Main.Backup is listed only when it is
// not one of the dated ones (a backup of an older version).
QList<BackupEntry> listBackups(const BackupPlaces& places);

// Whether two paths name the same file (the newest copy is a second name of the newest dated backup).
bool sameBackupFile(const QString& a, const QString& b);

// The check of one backup for the list: empty when it is good, otherwise why not (Chinese).
QString checkBackup(const QString& file, QByteArrayView key);

// A system reason ("No space left on device") in Chinese where it is one of the usual ones.
QString chineseReason(const QString& systemText);
