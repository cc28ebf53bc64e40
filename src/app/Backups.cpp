/*
 * Makes, lists, checks, prunes and restores backups of the shop database, either as database files
 * or as server archives made by `pg_dump`. Every backup is named Main-stamp with an optional
 * sequence, before-restore and ".dump" part, and `parseName` and `backupsIn` turn a folder into
 * newest-first lists of one kind. `takeBackup` and `takeServerBackup` write the local file, prune,
 * and copy to the second place; a failure there is only recorded, not thrown. `listBackups`
 * gathers this database's own copies and then the other shops' copies for the restore dialog.
 * Files are written to a temporary name and renamed through `DurableFiles`, and failures are
 * thrown as `DatabaseError` whose engine text carries the Chinese reason.
 */
#include "app/Backups.h"

#include "core/Database.h"
#include "core/DatabaseSettings.h"
#include "core/DurableFiles.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Section = QStringLiteral("Backup");
// How long the server's tools may take: a check reads the archive's contents list, a run copies the database.
constexpr int ToolCheckMs = 60 * 1000;
// The limit is one hour, for `pg_dump` and for the restore itself.
constexpr int ToolRunMs = 60 * 60 * 1000;

// It is declared here because `checkBackup` calls it before its definition further down.
void runServerTool(const QString& program, const QStringList& arguments, QByteArrayView password, int timeoutMs);
const QString BeforeRestoreSuffix = QStringLiteral("-before-restore");
const QString SecondFolderName = QStringLiteral("Pagoraq-Backup");

const QString DumpSuffix = QStringLiteral(".dump");

// Main-yyyyMMdd-hhmmss, an optional -n, an optional -before-restore, and .dump for a server's archive.
const QRegularExpression& namePattern() {
    // The name is anchored at both ends, so ".Backup" and ".tmp" files never match. For example,
    // "Main-<stamp>" parses as sequence 1, and "Main-<stamp>-2-before-restore.dump" parses as
    // sequence 2, before restore, dump format.
    static const QRegularExpression pattern(
        QStringLiteral("^Main-(\\d{8}-\\d{6})(?:-(\\d+))?(-before-restore)?(\\.dump)?$"));
    return pattern;
}

struct ParsedName {
    QString stamp;
    // 1 stands for a name without "-n", which matches `datedBackupName` leaving out "-1".
    int sequence = 1;
    bool beforeRestore = false;
    BackupFormat format = BackupFormat::File;
};

bool parseName(const QString& name, ParsedName* parsed) {
    const QRegularExpressionMatch match = namePattern().match(name);
    if (!match.hasMatch())
        return false;
    parsed->stamp = match.captured(1);
    parsed->sequence = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
    parsed->beforeRestore = !match.captured(3).isEmpty();
    parsed->format = match.captured(4).isEmpty() ? BackupFormat::File : BackupFormat::Dump;
    return true;
}

QDateTime timeOfStamp(const QString& stamp) {
    // A stamp that is not a real time, such as month 13, gives an invalid `QDateTime`.
    return QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd-hhmmss"));
}

// The backups of one kind in folder, newest first: by the second in the name, then by the sequence number.
QStringList backupsIn(const QString& folder, bool beforeRestore, BackupFormat format) {
    struct Found {
        ParsedName parsed;
        QString name;
    };
    QList<Found> found;
    const QStringList names = QDir(folder).entryList({QStringLiteral("Main-*")}, QDir::Files);
    for (const QString& name : names) {
        ParsedName parsed;
        if (parseName(name, &parsed) && parsed.beforeRestore == beforeRestore && parsed.format == format)
            found.append({parsed, name});
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        if (a.parsed.stamp != b.parsed.stamp)
            return a.parsed.stamp > b.parsed.stamp;
        return a.parsed.sequence > b.parsed.sequence;
    });
    QStringList paths;
    for (const Found& f : found)
        paths << QDir(folder).filePath(f.name);
    return paths;
}

void removeFile(const QString& path) {
    // The result is not checked; a file that cannot be removed just stays.
    std::remove(QFile::encodeName(path).constData());
}

} // namespace

// Both paths must exist. Only the same device and inode count, so a hard link matches its
// original, while an equal copy or a missing file gives false.
bool sameBackupFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

namespace {

// Makes target the newest copy of source: a second name of the same file where the file system allows it (no
// bytes are written twice), a durable copy otherwise. The target is replaced by a rename, so it is whole at
// every moment.
void makeNewestCopy(const QString& source, const QString& target) {
    // A stale temporary is removed first, because `link` fails when its target already exists.
    const QString temporary = DurableFiles::temporaryFor(target);
    removeFile(temporary);
    try {
        // `link` fails across file systems or where links are unsupported, and the durable copy is
        // used then.
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(temporary).constData()) != 0)
            DurableFiles::copy(source, temporary);
        DurableFiles::replace(temporary, target);
    } catch (...) {
        removeFile(temporary);
        throw;
    }
}

[[noreturn]] void failWith(const QString& chinese) {
    // Code 0, with the same text as message and engine text, so `error.engineText()` of these
    // errors returns the Chinese reason that callers store.
    throw DatabaseError(chinese, 0, chinese);
}

QString reasonOf(const DatabaseError& error) {
    return chineseReason(error.engineText());
}

// Copies file into the second place under its own name and prunes that place. Returns the copy's path, or
// throws with the reason in Chinese.
QString copyToSecondPlace(const QString& file, const BackupPlaces& places, int keep, bool prune) {
    if (!QFileInfo(places.secondRoot).isDir())
        failWith(QStringLiteral("文件夹不存在：%1").arg(QDir::toNativeSeparators(places.secondRoot)));
    const QFileInfo folder(places.secondFolder);
    if (folder.exists() && !folder.isDir())
        failWith(QStringLiteral("%1 不是文件夹").arg(QDir::toNativeSeparators(places.secondFolder)));
    if (!folder.exists() && !QDir().mkpath(places.secondFolder))
        failWith(QStringLiteral("无法创建文件夹：%1").arg(QDir::toNativeSeparators(places.secondFolder)));
    const QString target = QDir(places.secondFolder).filePath(QFileInfo(file).fileName());
    const QString temporary = DurableFiles::temporaryFor(target);
    try {
        DurableFiles::copy(file, temporary);
        DurableFiles::replace(temporary, target);
    } catch (const DatabaseError& error) {
        removeFile(temporary);
        failWith(reasonOf(error));
    }
    // The shop's name beside its copies, for the other shops' restore lists; the copy counts without it.
    if (places.secondFolder != places.secondShared) {
        const QString nameFile = QDir(places.secondFolder).filePath(QString::fromUtf16(ShopNameFile));
        const QByteArray name = places.shopName.toUtf8();
        QFile current(nameFile);
        // The name file is rewritten only when it is unreadable or its bytes differ, so an
        // unchanged name causes no write. A write failure is swallowed.
        if (!current.open(QIODevice::ReadOnly) || current.readAll() != name) {
            current.close();
            try {
                DurableFiles::write(nameFile, name);
            } catch (const DatabaseError&) {
            }
        }
    }
    // The second place is pruned with the same `keep` as the local folder.
    if (prune)
        pruneBackups(places.secondFolder, keep);
    return target;
}

// Why the last backup took no copy in the second place, kept beside the local backups until one does.
QString secondPlaceNoteFile(const BackupPlaces& places) {
    return QDir(places.localFolder).filePath(QStringLiteral("SecondPlaceProblem.txt"));
}

} // namespace

QString lastSecondPlaceProblem(const BackupPlaces& places) {
    // A missing or unreadable note gives an empty string, meaning the last backup reached the
    // second place or none was needed; at most 2000 bytes are read.
    QFile file(secondPlaceNoteFile(places));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(2000)).trimmed();
}

BackupSettings BackupSettings::from(const Settings& settings) {
    // A value outside its range is never taken as the nearest one silently: "Keep=0" would prune to one backup.
    BackupSettings s;
    // Each out-of-range value keeps the default and is reported through `noteIgnored` with the
    // value used instead.
    const int keep = settings.intValue(Section, QStringLiteral("Keep"), s.keep);
    if (keep >= MinKeep && keep <= MaxKeep)
        s.keep = keep;
    else
        settings.noteIgnored(Section, QStringLiteral("Keep"), QString::number(s.keep));
    s.secondFolder = settings.value(Section, QStringLiteral("SecondFolder")).trimmed();
    if (!s.secondFolder.isEmpty() && QDir::isRelativePath(QDir::fromNativeSeparators(s.secondFolder))) {
        s.secondFolder.clear(); // relative to what the program happens to run in: not a place for backups
        settings.noteIgnored(Section, QStringLiteral("SecondFolder"), QStringLiteral("不使用第二备份位置"));
    }
    // CheckEach defaults to on and accepts only 0 or 1; "2" is ignored and the default stays.
    const int checkEach = settings.intValue(Section, QStringLiteral("CheckEach"), 1);
    if (checkEach == 0 || checkEach == 1)
        s.checkEach = checkEach == 1;
    else
        settings.noteIgnored(Section, QStringLiteral("CheckEach"), QStringLiteral("1"));
    // 0 means no backup while running, which is also the spin box's special value.
    const int everyHours = settings.intValue(Section, QStringLiteral("EveryHours"), 0);
    if (everyHours >= 0 && everyHours <= MaxEveryHours)
        s.everyHours = everyHours;
    else
        settings.noteIgnored(Section, QStringLiteral("EveryHours"), QStringLiteral("0"));
    return s;
}

void BackupSettings::to(Settings& settings) const {
    settings.setValue(Section, QStringLiteral("Keep"), QString::number(keep));
    // The folder key is written even when empty, which is how "no second place" is stored.
    settings.setValue(Section, QStringLiteral("SecondFolder"), secondFolder);
    settings.setValue(Section, QStringLiteral("CheckEach"), checkEach ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(Section, QStringLiteral("EveryHours"), QString::number(everyHours));
}

// Local backups go to "Backup" beside the database file. With a second folder set, `secondShared`
// is root/Pagoraq-Backup, and `secondFolder` is a subfolder named by `identity`, or the shared
// folder itself when `identity` is empty. Without one, all three second-place fields stay empty,
// and the other functions test for that.
BackupPlaces BackupPlaces::of(const QString& databaseFile, const QString& newestFile, const BackupSettings& settings,
                              const QString& identity, const QString& shopName) {
    BackupPlaces places;
    places.databaseFile = databaseFile;
    places.newestFile = newestFile;
    places.localFolder = QFileInfo(databaseFile).absolutePath() + QStringLiteral("/Backup");
    places.shopName = shopName;
    if (!settings.secondFolder.isEmpty()) {
        places.secondRoot = QDir::fromNativeSeparators(settings.secondFolder);
        places.secondShared = QDir(places.secondRoot).filePath(SecondFolderName);
        places.secondFolder = identity.isEmpty() ? places.secondShared : QDir(places.secondShared).filePath(identity);
    }
    return places;
}

QString datedBackupName(const QDateTime& time, int sequence) {
    QString name = QStringLiteral("Main-") + time.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    // Sequence 1 adds nothing and 3 adds "-3", so the first backup of a second has the plain name.
    if (sequence > 1)
        name += u'-' + QString::number(sequence);
    return name;
}

// The first sequence whose name, with suffix, exists in none of the non-empty folders is used. For
// example, if local holds Main-X and the second place holds Main-X-2, the name is Main-X-3.
QString freeBackupName(const QStringList& folders, const QDateTime& time, const QString& suffix) {
    for (int sequence = 1;; ++sequence) {
        const QString name = datedBackupName(time, sequence) + suffix;
        const bool taken = std::any_of(folders.cbegin(), folders.cend(), [&](const QString& folder) {
            return !folder.isEmpty() && QFileInfo::exists(QDir(folder).filePath(name));
        });
        if (!taken)
            return name;
    }
}

QStringList datedBackupsIn(const QString& folder, BackupFormat format) {
    return backupsIn(folder, false, format);
}

namespace {

bool pruneKind(const QString& folder, int keep, bool beforeRestore, BackupFormat format) {
    // `keep` is raised to `MinKeep`, so no setting prunes a kind below that. The newest `keep`
    // files stay. True means there were more, for example 3 kept of 5, with the last 2 removed.
    keep = std::max(keep, BackupSettings::MinKeep);
    const QStringList files = backupsIn(folder, beforeRestore, format);
    for (qsizetype i = keep; i < files.size(); ++i)
        removeFile(files.at(i));
    return files.size() > keep;
}

} // namespace

void pruneBackups(const QString& folder, int keep) {
    bool removed = false;
    for (const BackupFormat format : {BackupFormat::File, BackupFormat::Dump}) {
        // The four kinds are pruned separately, so before-restore copies never push out dated
        // ones. The call stands left of `||` so that it still runs after an earlier removal.
        removed = pruneKind(folder, keep, false, format) || removed;
        removed = pruneKind(folder, keep, true, format) || removed;
    }
    // What a killed copy left behind.
    const QStringList leftovers = QDir(folder).entryList({QStringLiteral("Main-*.tmp")}, QDir::Files);
    for (const QString& name : leftovers) {
        removeFile(QDir(folder).filePath(name));
        removed = true;
    }
    if (removed)
        DurableFiles::syncFolderOf(QDir(folder).filePath(QStringLiteral("x")));
}

namespace {

// The folders of the other databases in the shared second place.
QStringList otherShopFolders(const BackupPlaces& places) {
    QStringList folders;
    if (places.secondShared.isEmpty())
        return folders;
    const QDir shared(places.secondShared);
    for (const QString& name : shared.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString folder = shared.filePath(name);
        if (folder != places.secondFolder)
            folders << folder;
    }
    return folders;
}

QString shopNameIn(const QString& folder) {
    // At most 200 bytes are read. A missing file gives an empty name, which the restore list shows
    // as an unnamed shop.
    QFile file(QDir(folder).filePath(QString::fromUtf16(ShopNameFile)));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(200)).trimmed();
}

} // namespace

// The checks run from cheapest to widest: the newest copy and local dated files first, then this
// database's second folder and the shared folder, then every other shop's folder.
bool anyBackupExists(const BackupPlaces& places) {
    if (QFileInfo(places.newestFile).isFile() || !datedBackupsIn(places.localFolder).isEmpty())
        return true;
    if (places.secondShared.isEmpty())
        return false;
    if (!datedBackupsIn(places.secondFolder).isEmpty() || !datedBackupsIn(places.secondShared).isEmpty())
        return true;
    const QStringList others = otherShopFolders(places);
    return std::any_of(others.cbegin(), others.cend(),
                       [](const QString& folder) { return !datedBackupsIn(folder).isEmpty(); });
}

BackupResult takeBackup(Database& db, const BackupPlaces& places, const BackupSettings& settings, QByteArrayView key,
                        BackupCheck check, bool prune, const QDateTime& now) {
    if (!db.isOpen())
        failWith(QStringLiteral("数据库未打开"));
    if (!QDir().mkpath(places.localFolder))
        failWith(QStringLiteral("无法创建备份文件夹：%1").arg(QDir::toNativeSeparators(places.localFolder)));

    BackupResult result;
    // The name must be free in the second folder too, because the second copy keeps the same file
    // name and would replace an older one there.
    const QString name = freeBackupName({places.localFolder, places.secondFolder}, now);
    result.file = QDir(places.localFolder).filePath(name);
    try {
        db.backupTo(result.file);
    } catch (const DatabaseError& error) {
        failWith(QStringLiteral("无法写入备份文件（%1）").arg(reasonOf(error)));
    }
    if (check == BackupCheck::Full) {
        try {
            checkShopDatabase(result.file, key);
        } catch (const DatabaseError&) {
            // A backup that fails its check is removed and the folder synced, so it is never
            // listed or counted by pruning.
            removeFile(result.file);
            DurableFiles::syncFolderOf(result.file);
            failWith(QStringLiteral("备份校验未通过"));
        }
    }
    try {
        // The newest copy is made only after the check, so with `BackupCheck::Full` it only ever
        // takes a checked backup.
        makeNewestCopy(result.file, places.newestFile);
    } catch (const DatabaseError& error) {
        failWith(QStringLiteral("无法写入备份文件（%1）").arg(reasonOf(error)));
    }
    if (prune)
        pruneBackups(places.localFolder, settings.keep);

    if (!places.secondFolder.isEmpty()) {
        try {
            result.secondFile = copyToSecondPlace(result.file, places, settings.keep, prune);
        } catch (const DatabaseError& error) {
            // Because of `failWith`, the engine text is the Chinese reason shown to the operator.
            result.secondProblem = error.engineText();
        }
    }
    // Noted for the next login: at the close nobody may see the status bar.
    const QString note = secondPlaceNoteFile(places);
    // A failure to write the note is swallowed. A note is removed once a backup has no
    // second-place problem, including when no second place is set.
    if (!result.secondProblem.isEmpty()) {
        try {
            DurableFiles::write(note, result.secondProblem.toUtf8());
        } catch (const DatabaseError&) {
        }
    } else if (QFile::exists(note)) {
        removeFile(note);
        DurableFiles::syncFolderOf(note);
    }
    return result;
}

// The current database is saved as a before-restore copy: with `backupTo` when it is open, by a
// file copy when closed. An empty string means there was no database file. The name is checked
// only locally, since these copies never go to the second place.
QString keepBeforeRestore(Database& db, const BackupPlaces& places, const QDateTime& now, int keep) {
    if (!QDir().mkpath(places.localFolder))
        failWith(QStringLiteral("无法创建备份文件夹：%1").arg(QDir::toNativeSeparators(places.localFolder)));
    const QString file =
        QDir(places.localFolder).filePath(freeBackupName({places.localFolder}, now, BeforeRestoreSuffix));
    try {
        if (db.isOpen()) {
            db.backupTo(file);
        } else {
            if (!QFileInfo(places.databaseFile).isFile())
                return {}; // nothing to keep
            const QString temporary = DurableFiles::temporaryFor(file);
            try {
                DurableFiles::copy(places.databaseFile, temporary);
                DurableFiles::replace(temporary, file);
            } catch (...) {
                removeFile(temporary);
                throw;
            }
        }
    } catch (const DatabaseError& error) {
        failWith(QStringLiteral("无法保存恢复前的数据库（%1）").arg(reasonOf(error)));
    }
    // Only the copies kept before restores: the dated backups are the settings' business.
    if (pruneKind(places.localFolder, keep, true, BackupFormat::File))
        DurableFiles::syncFolderOf(file);
    return file;
}

// Own entries come first: local, then second, each holding dated and before-restore copies. Other
// shops follow, sorted by shop name and then newest first. An empty name sorts first, so copies
// from the shared root lead the others.
QList<BackupEntry> listBackups(const BackupPlaces& places, BackupFormat format) {
    QList<BackupEntry> entries;
    QList<BackupEntry> others;
    bool newestIsDated = false;
    const auto addFolder = [&](const QString& folder, bool second, bool otherShop = false, const QString& shop = {}) {
        if (folder.isEmpty())
            return;
        for (const bool beforeRestore : {false, true}) {
            for (const QString& file : backupsIn(folder, beforeRestore, format)) {
                ParsedName parsed;
                // The result is ignored because `backupsIn` returned only names that parse.
                parseName(QFileInfo(file).fileName(), &parsed);
                BackupEntry entry;
                entry.file = file;
                entry.time = timeOfStamp(parsed.stamp);
                entry.sequence = parsed.sequence;
                entry.size = QFileInfo(file).size();
                entry.second = second;
                entry.beforeRestore = beforeRestore;
                entry.otherShop = otherShop;
                entry.shop = shop;
                (otherShop ? others : entries).append(entry);
                // This marks whether the newest copy is a hard link to a listed local dated
                // backup, so the same file is not listed twice.
                if (!second && !beforeRestore && !newestIsDated && sameBackupFile(file, places.newestFile))
                    newestIsDated = true;
            }
        }
    };
    addFolder(places.localFolder, false);
    addFolder(places.secondFolder, true);
    // What other databases left in the shared place, and copies from before the shops' folders (of unknown
    // origin): listed after this one's own, under their shop's name.
    if (places.secondFolder != places.secondShared)
        addFolder(places.secondShared, true, true);
    for (const QString& folder : otherShopFolders(places))
        addFolder(folder, true, true, shopNameIn(folder));
    const QFileInfo newest(places.newestFile);
    // An unlinked newest copy is listed with its modification time; it is never added for server
    // archives.
    if (format == BackupFormat::File && newest.isFile() && !newestIsDated) {
        BackupEntry entry;
        entry.file = places.newestFile;
        entry.time = newest.lastModified();
        entry.size = newest.size();
        entries.append(entry);
    }
    const auto newestFirst = [](const BackupEntry& a, const BackupEntry& b) {
        return a.time != b.time ? a.time > b.time : a.sequence > b.sequence;
    };
    // Stable sorting keeps equal times in insertion order, so a local copy stays ahead of its
    // second-place copy.
    std::stable_sort(entries.begin(), entries.end(), newestFirst);
    std::stable_sort(others.begin(), others.end(), [&](const BackupEntry& a, const BackupEntry& b) {
        return a.shop != b.shop ? a.shop < b.shop : newestFirst(a, b);
    });
    return entries + others;
}

QString checkBackup(const QString& file, QByteArrayView key) {
    // A ".dump" is checked by `pg_restore --list` reading its contents list, and anything else by
    // `checkShopDatabase`. Success returns an empty string; every failure returns the same "未通过"
    // without its reason.
    try {
        if (file.endsWith(DumpSuffix))
            runServerTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), file}, {}, ToolCheckMs);
        else
            checkShopDatabase(file, key);
    } catch (const DatabaseError& error) {
        Q_UNUSED(error);
        return QStringLiteral("未通过");
    }
    return {};
}

namespace {

// Runs one of the server's tools (pg_dump, pg_restore) to its end. The password held for the server goes to the
// tool alone, in its environment; the program's own environment never holds it. Throws with the tool's own
// reason when it fails.
void runServerTool(const QString& program, const QStringList& arguments, QByteArrayView password, int timeoutMs) {
    // Any `PGPASSWORD` inherited from the system is removed first, and it is set only when a
    // password is given, so an empty password sends none.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("PGPASSWORD"));
    if (!password.isEmpty())
        environment.insert(QStringLiteral("PGPASSWORD"), QString::fromUtf8(password.data(), password.size()));
    process.setProcessEnvironment(environment);
    // Standard output is discarded, since `pg_dump` writes to `--file` and only the exit status
    // matters for `--list`.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(10000))
        failWith(QStringLiteral("无法运行 %1（请安装 PostgreSQL 客户端）").arg(program));
    // Standard input is closed, so the tool reads end-of-file right away.
    process.closeWriteChannel();
    // The tool gets 10 s to start. After a timeout it is killed and reaped before the throw.
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(10000);
        failWith(QStringLiteral("%1 超时").arg(program));
    }
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        // The tool's last words: the line that says why.
        QStringList lines = QString::fromUtf8(process.readAllStandardError()).trimmed().split(u'\n');
        while (lines.size() > 3)
            lines.removeFirst();
        failWith(QStringLiteral("%1 失败：%2").arg(program, lines.join(u'\n')));
    }
}

} // namespace

BackupResult takeServerBackup(const QString& connection, QByteArrayView password, const BackupPlaces& places,
                              const BackupSettings& settings, bool prune, const QDateTime& now, bool beforeRestore) {
    if (!QDir().mkpath(places.localFolder))
        failWith(QStringLiteral("无法创建备份文件夹：%1").arg(QDir::toNativeSeparators(places.localFolder)));
    BackupResult result;
    const QString suffix = (beforeRestore ? BeforeRestoreSuffix : QString()) + DumpSuffix;
    // The name must be free in both folders, as for `takeBackup`, because the second copy keeps
    // it.
    const QString name = freeBackupName({places.localFolder, places.secondFolder}, now, suffix);
    result.file = QDir(places.localFolder).filePath(name);
    // The archive is written beside its name and takes it only when whole and synced.
    const QString temporary = DurableFiles::temporaryFor(result.file);
    const QString partial = temporary + QStringLiteral(".part");
    try {
        runServerTool(QStringLiteral("pg_dump"),
                      {QStringLiteral("--format=custom"), QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                       QStringLiteral("--file=") + partial, QStringLiteral("--dbname=") + connection},
                      password, ToolRunMs);
        DurableFiles::copy(partial, temporary); // synced
        removeFile(partial);
        DurableFiles::replace(temporary, result.file);
    } catch (const DatabaseError& error) {
        removeFile(partial);
        removeFile(temporary);
        failWith(QStringLiteral("无法写入备份文件（%1）").arg(error.engineText()));
    }
    if (beforeRestore) {
        if (pruneKind(places.localFolder, settings.keep, true, BackupFormat::Dump))
            DurableFiles::syncFolderOf(result.file);
        return result;
    }
    // This path writes no second-place note file; the problem is only returned.
    if (prune)
        pruneBackups(places.localFolder, settings.keep);
    if (!places.secondFolder.isEmpty()) {
        try {
            result.secondFile = copyToSecondPlace(result.file, places, settings.keep, prune);
        } catch (const DatabaseError& error) {
            result.secondProblem = error.engineText();
        }
    }
    return result;
}

int otherSessionsOf(Database& db) {
    // Every client of this database but this one: tills, and anyone else who would see the tables vanish.
    // Background workers have no user.
    return db
        .scalar(QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() "
                               "AND pid <> pg_backend_pid() AND usename IS NOT NULL"))
        .toInt();
}

// Restoring is refused while other sessions use the database. The archive's contents list is read
// before `beforeClose` and `db.close()`, so a broken archive fails while the database is still
// open. The database is reopened whether the restore succeeds or fails.
void restoreServerBackup(Database& db, const QString& connection, QByteArrayView password, const QString& dumpFile,
                         const std::function<void()>& beforeClose) {
    if (otherSessionsOf(db) > 0)
        failWith(QStringLiteral("其他收银台正在使用数据库，无法恢复"));
    runServerTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), dumpFile}, {}, ToolCheckMs);
    if (beforeClose)
        beforeClose();
    db.close();
    // One transaction: a restore that fails leaves the database as it was.
    try {
        runServerTool(QStringLiteral("pg_restore"),
                      {QStringLiteral("--clean"), QStringLiteral("--if-exists"), QStringLiteral("--single-transaction"),
                       QStringLiteral("--exit-on-error"), QStringLiteral("--no-owner"), QStringLiteral("--no-privileges"),
                       QStringLiteral("--dbname=") + connection, dumpFile},
                      password, ToolRunMs);
    } catch (...) {
        // A failed restore reopens the connection before rethrowing, so the caller keeps a working
        // database.
        openServerDatabase(db, connection);
        throw;
    }
    openServerDatabase(db, connection);
}
