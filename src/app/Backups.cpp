#include "app/Backups.h"

#include "core/Database.h"
#include "core/DurableFiles.h"
#include "core/Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Section = QStringLiteral("Backup");
const QString BeforeRestoreSuffix = QStringLiteral("-before-restore");
const QString SecondFolderName = QStringLiteral("Pagoraq-Backup");

// Main-yyyyMMdd-hhmmss, an optional -n, an optional -before-restore.
const QRegularExpression& namePattern() {
    static const QRegularExpression pattern(QStringLiteral("^Main-(\\d{8}-\\d{6})(?:-(\\d+))?(-before-restore)?$"));
    return pattern;
}

struct ParsedName {
    QString stamp;
    int sequence = 1;
    bool beforeRestore = false;
};

bool parseName(const QString& name, ParsedName* parsed) {
    const QRegularExpressionMatch match = namePattern().match(name);
    if (!match.hasMatch())
        return false;
    parsed->stamp = match.captured(1);
    parsed->sequence = match.captured(2).isEmpty() ? 1 : match.captured(2).toInt();
    parsed->beforeRestore = !match.captured(3).isEmpty();
    return true;
}

QDateTime timeOfStamp(const QString& stamp) {
    return QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd-hhmmss"));
}

// The backups of one kind in folder, newest first: by the second in the name, then by the sequence number.
QStringList backupsIn(const QString& folder, bool beforeRestore) {
    struct Found {
        ParsedName parsed;
        QString name;
    };
    QList<Found> found;
    const QStringList names = QDir(folder).entryList({QStringLiteral("Main-*")}, QDir::Files);
    for (const QString& name : names) {
        ParsedName parsed;
        if (parseName(name, &parsed) && parsed.beforeRestore == beforeRestore)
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
    std::remove(QFile::encodeName(path).constData());
}

} // namespace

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
    const QString temporary = DurableFiles::temporaryFor(target);
    removeFile(temporary);
    try {
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(temporary).constData()) != 0)
            DurableFiles::copy(source, temporary);
        DurableFiles::replace(temporary, target);
    } catch (...) {
        removeFile(temporary);
        throw;
    }
}

[[noreturn]] void failWith(const QString& chinese) {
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
    if (prune)
        pruneBackups(places.secondFolder, keep);
    return target;
}

} // namespace

BackupSettings BackupSettings::from(const Settings& settings) {
    BackupSettings s;
    s.keep = std::clamp(settings.intValue(Section, QStringLiteral("Keep"), s.keep), MinKeep, MaxKeep);
    s.secondFolder = settings.value(Section, QStringLiteral("SecondFolder")).trimmed();
    s.checkEach = settings.intValue(Section, QStringLiteral("CheckEach"), 1) != 0;
    s.everyHours = std::max(0, settings.intValue(Section, QStringLiteral("EveryHours"), 0));
    return s;
}

void BackupSettings::to(Settings& settings) const {
    settings.setValue(Section, QStringLiteral("Keep"), QString::number(keep));
    settings.setValue(Section, QStringLiteral("SecondFolder"), secondFolder);
    settings.setValue(Section, QStringLiteral("CheckEach"), checkEach ? QStringLiteral("1") : QStringLiteral("0"));
    settings.setValue(Section, QStringLiteral("EveryHours"), QString::number(everyHours));
}

BackupPlaces BackupPlaces::of(const QString& databaseFile, const QString& newestFile, const BackupSettings& settings) {
    BackupPlaces places;
    places.databaseFile = databaseFile;
    places.newestFile = newestFile;
    places.localFolder = QFileInfo(databaseFile).absolutePath() + QStringLiteral("/Backup");
    if (!settings.secondFolder.isEmpty()) {
        places.secondRoot = QDir::fromNativeSeparators(settings.secondFolder);
        places.secondFolder = QDir(places.secondRoot).filePath(SecondFolderName);
    }
    return places;
}

QString datedBackupName(const QDateTime& time, int sequence) {
    QString name = QStringLiteral("Main-") + time.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (sequence > 1)
        name += u'-' + QString::number(sequence);
    return name;
}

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

QStringList datedBackupsIn(const QString& folder) {
    return backupsIn(folder, false);
}

void pruneBackups(const QString& folder, int keep) {
    keep = std::max(keep, BackupSettings::MinKeep);
    bool removed = false;
    for (const bool beforeRestore : {false, true}) {
        const QStringList files = backupsIn(folder, beforeRestore);
        for (qsizetype i = keep; i < files.size(); ++i) {
            removeFile(files.at(i));
            removed = true;
        }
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

bool anyBackupExists(const BackupPlaces& places) {
    if (QFileInfo(places.newestFile).isFile() || !datedBackupsIn(places.localFolder).isEmpty())
        return true;
    return !places.secondFolder.isEmpty() && !datedBackupsIn(places.secondFolder).isEmpty();
}

BackupResult takeBackup(Database& db, const BackupPlaces& places, const BackupSettings& settings, QByteArrayView key,
                        BackupCheck check, bool prune, const QDateTime& now) {
    if (!db.isOpen())
        failWith(QStringLiteral("数据库未打开"));
    if (!QDir().mkpath(places.localFolder))
        failWith(QStringLiteral("无法创建备份文件夹：%1").arg(QDir::toNativeSeparators(places.localFolder)));

    BackupResult result;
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
            removeFile(result.file);
            DurableFiles::syncFolderOf(result.file);
            failWith(QStringLiteral("备份校验未通过"));
        }
    }
    try {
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
            result.secondProblem = error.engineText();
        }
    }
    return result;
}

QString keepBeforeRestore(Database& db, const BackupPlaces& places, const QDateTime& now) {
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
    return file;
}

QList<BackupEntry> listBackups(const BackupPlaces& places) {
    QList<BackupEntry> entries;
    bool newestIsDated = false;
    const auto addFolder = [&](const QString& folder, bool second) {
        if (folder.isEmpty())
            return;
        for (const bool beforeRestore : {false, true}) {
            for (const QString& file : backupsIn(folder, beforeRestore)) {
                ParsedName parsed;
                parseName(QFileInfo(file).fileName(), &parsed);
                BackupEntry entry;
                entry.file = file;
                entry.time = timeOfStamp(parsed.stamp);
                entry.sequence = parsed.sequence;
                entry.size = QFileInfo(file).size();
                entry.second = second;
                entry.beforeRestore = beforeRestore;
                entries.append(entry);
                if (!second && !beforeRestore && !newestIsDated && sameBackupFile(file, places.newestFile))
                    newestIsDated = true;
            }
        }
    };
    addFolder(places.localFolder, false);
    addFolder(places.secondFolder, true);
    const QFileInfo newest(places.newestFile);
    if (newest.isFile() && !newestIsDated) {
        BackupEntry entry;
        entry.file = places.newestFile;
        entry.time = newest.lastModified();
        entry.size = newest.size();
        entries.append(entry);
    }
    std::stable_sort(entries.begin(), entries.end(), [](const BackupEntry& a, const BackupEntry& b) {
        return a.time != b.time ? a.time > b.time : a.sequence > b.sequence;
    });
    return entries;
}

QString checkBackup(const QString& file, QByteArrayView key) {
    try {
        checkShopDatabase(file, key);
    } catch (const DatabaseError& error) {
        Q_UNUSED(error);
        return QStringLiteral("未通过");
    }
    return {};
}

QString chineseReason(const QString& systemText) {
    static const struct {
        int error;
        const char16_t* text;
    } Known[] = {
        {ENOSPC, u"磁盘已满"},
        {EFBIG, u"文件超出允许的大小（磁盘已满）"},
        {EROFS, u"只读的文件系统"},
        {EACCES, u"没有写入权限"},
        {EPERM, u"没有写入权限"},
        {ENOENT, u"文件或文件夹不存在"},
        {ENOTDIR, u"路径中有一个文件挡住了文件夹"},
        {EIO, u"读写错误"},
        {EDQUOT, u"超出磁盘配额"},
        {EISDIR, u"路径被一个文件夹占用"},
    };
    for (const auto& known : Known) {
        if (systemText == QString::fromLocal8Bit(std::strerror(known.error)))
            return QString::fromUtf16(known.text);
    }
    return systemText;
}
