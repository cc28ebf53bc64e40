#pragma once

#include "core/DurableFiles.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Database;
class Settings;

// Config.ini section [Backup].
struct BackupSettings {
    static constexpr int MinKeep = 1;
    static constexpr int MaxKeep = 100;
    static constexpr int MaxEveryHours = 24 * 7;

    int keep = 10;         // "Keep": how many dated backups stay, MinKeep to MaxKeep
    QString secondFolder;  // "SecondFolder": a second place (a stick, a share); empty = none
    bool checkEach = true; // "CheckEach": each new backup is checked before it counts as kept
    int everyHours = 0;    // "EveryHours": a backup while the program runs, every so many hours; 0 = none

    // A value outside its range (or a relative SecondFolder) is ignored for its default, and noted in settings.
    static BackupSettings from(const Settings& settings);
    void to(Settings& settings) const;
};

// Where the backups of the database file are kept. Several shops (or a shop's two computers with databases of
// their own) may share one second place: each database keeps its copies in a folder named after its identity,
// with the shop's name in a file beside them, and never touches the others'.
struct BackupPlaces {
    QString databaseFile; // Database/Main
    QString newestFile;   // Database/Main.Backup: always the newest good backup (the plain restore reads it)
    QString localFolder;  // Database/Backup
    QString secondFolder; // <SecondFolder>/Pagoraq-Backup/<identity>; empty when none is set
    QString secondShared; // <SecondFolder>/Pagoraq-Backup, which holds every shop's folder; empty when none is set
    QString secondRoot;   // <SecondFolder> as set; empty when none is set
    QString shopName;     // written beside the copies in the second place

    // identity: the database's (databaseIdentity); empty (a database that cannot be read) puts the copies in
    // Pagoraq-Backup itself, as versions before the identity did.
    static BackupPlaces of(const QString& databaseFile, const QString& newestFile, const BackupSettings& settings,
                           const QString& identity = {}, const QString& shopName = {});
};

// The file beside a shop's copies in the second place that names the shop.
inline constexpr char16_t ShopNameFile[] = u"店名.txt";

// What a backup holds: the database file's byte copy, or a server database's archive written by pg_dump
// (Main-….dump), which pg_restore reads.
enum class BackupFormat { File, Dump };

// The name of a dated backup: Main-yyyyMMdd-hhmmss, with -2, -3, ... for a second one within the same second.
QString datedBackupName(const QDateTime& time, int sequence = 1);
// The first free dated name of that second in every folder given.
QString freeBackupName(const QStringList& folders, const QDateTime& time, const QString& suffix = {});
// The dated backups (not the copies kept before a restore) in folder, newest first.
QStringList datedBackupsIn(const QString& folder, BackupFormat format = BackupFormat::File);
// Deletes the dated backups of folder beyond the newest keep ones, and every leftover temporary file of one.
// Copies kept before a restore, and the server's archives, are pruned to the same number among themselves.
void pruneBackups(const QString& folder, int keep);
// True when any backup is there: the newest copy or any dated one, local or anywhere in the shared second
// place (a new database's own folder there is empty, but another's copies may be the data it replaced).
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

// Why the last backup took no copy in the second place (Chinese); empty when it took one or none is set. Kept
// by takeBackup() until a backup's copy succeeds, for the next login to say.
QString lastSecondPlaceProblem(const BackupPlaces& places);

// Keeps a byte copy of the database file (closed or open between transactions) as
// Backup/Main-<time>-before-restore before a restore replaces it, and keeps the newest keep of those copies.
// Returns its path. Throws DatabaseError.
QString keepBeforeRestore(Database& db, const BackupPlaces& places, const QDateTime& now,
                          int keep = BackupSettings::MaxKeep);

// One backup a restore can choose.
struct BackupEntry {
    QString file;
    QDateTime time;   // from the name; the file's time for the newest copy of an older version
    int sequence = 1; // 2, 3, ... for later backups within the same second
    qint64 size = 0;
    bool second = false;        // in the second place
    bool beforeRestore = false; // the database as it was before a restore
    bool otherShop = false;     // another database's copy in the shared second place (or one of unknown origin)
    QString shop;               // that shop's name as it wrote it; empty when it wrote none
};

// Every backup there is, local and in the second place, newest first: this database's own first, then the
// other shops' copies found in the shared second place. Main.Backup is listed only when it is not one of the
// dated ones (a backup of an older version).
QList<BackupEntry> listBackups(const BackupPlaces& places, BackupFormat format = BackupFormat::File);

// Whether two paths name the same file (the newest copy is a second name of the newest dated backup).
bool sameBackupFile(const QString& a, const QString& b);

// The check of one backup for the list: empty when it is good, otherwise why not (Chinese).
QString checkBackup(const QString& file, QByteArrayView key);

// The backup of a server database: pg_dump's archive (--format=custom) of the connection as a new dated
// Main-….dump in the local folder, whole or absent, then its copy in the second place; both pruned like the file's
// backups when prune. With beforeRestore, the database as it is before a restore (Main-…-before-restore.dump), kept
// locally only. The server's password (when one is held) goes to pg_dump alone. Throws DatabaseError (Chinese).
BackupResult takeServerBackup(const QString& connection, QByteArrayView password, const BackupPlaces& places,
                              const BackupSettings& settings, bool prune, const QDateTime& now,
                              bool beforeRestore = false);

// How many other sessions use db's server database (other tills, an administrator's psql).
int otherSessionsOf(Database& db);

// Restores a server archive into db's database with pg_restore --clean --single-transaction: refused while
// another session uses the database ("其他收银台正在使用数据库，无法恢复") or when the archive cannot be read.
// beforeClose runs (the windows close) before db closes; db is opened again on the connection afterwards, also
// when the restore failed (the database is then as it was). Throws DatabaseError.
void restoreServerBackup(Database& db, const QString& connection, QByteArrayView password, const QString& dumpFile,
                         const std::function<void()>& beforeClose = {});
