#include "app/Maintenance.h"

#include "core/Database.h"
#include "core/Schema.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The tables every database of the shop holds.
constexpr const char* ShopTables = "'管理员','出版发行社','图书资料','零售单','人员资料','租借单'";

DatabaseError systemError(const QString& what, const QString& path) {
    const QString reason = QString::fromLocal8Bit(std::strerror(errno));
    return DatabaseError(QStringLiteral("%1 %2: %3").arg(what, path, reason), 0, reason);
}

// Closes a descriptor on every path.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Makes a rename or a removal in the folder durable.
void syncFolderOf(const QString& path) {
    const FileDescriptor folder(
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

void removeFile(const QString& path) {
    std::remove(QFile::encodeName(path).constData());
}

} // namespace

void checkShopDatabase(const QString& file, QByteArrayView key) {
    sqlite3* db = nullptr;
    const auto failure = [&](const QString& what) {
        const QString engine = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        return DatabaseError(QStringLiteral("%1: %2").arg(what, engine), db ? sqlite3_errcode(db) : 0, engine);
    };
    try {
        if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
            throw failure(QStringLiteral("Cannot open %1").arg(file));
        if (sqlite3_key(db, key.data(), int(key.size())) != SQLITE_OK)
            throw failure(QStringLiteral("Cannot set the key of %1").arg(file));
        sqlite3_stmt* statement = nullptr;
        const QByteArray tables =
            QByteArray("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN (") + ShopTables + ")";
        if (sqlite3_prepare_v2(db, tables.constData(), -1, &statement, nullptr) != SQLITE_OK)
            throw failure(QStringLiteral("Cannot read %1").arg(file));
        const int rc = sqlite3_step(statement);
        const int found = rc == SQLITE_ROW ? sqlite3_column_int(statement, 0) : -1;
        sqlite3_finalize(statement);
        if (rc != SQLITE_ROW)
            throw failure(QStringLiteral("Cannot read %1").arg(file));
        if (found != 6)
            throw DatabaseError(QStringLiteral("%1 holds %2 of the six tables of the shop").arg(file).arg(found));

        // The quick check reads every page (and the cipher checks each page's authentication code): a
        // truncated or damaged file fails here.
        if (sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &statement, nullptr) != SQLITE_OK)
            throw failure(QStringLiteral("Cannot check %1").arg(file));
        QString verdict;
        int stepRc;
        while ((stepRc = sqlite3_step(statement)) == SQLITE_ROW) {
            if (verdict.isEmpty())
                verdict = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
        }
        sqlite3_finalize(statement);
        if (stepRc != SQLITE_DONE)
            throw failure(QStringLiteral("Cannot check %1").arg(file));
        if (verdict != QLatin1String("ok"))
            throw DatabaseError(QStringLiteral("%1 is damaged: %2").arg(file, verdict), SQLITE_CORRUPT, verdict);
    } catch (...) {
        sqlite3_close_v2(db);
        throw;
    }
    sqlite3_close_v2(db);
}

void copyFileDurably(const QString& source, const QString& destination) {
    FileDescriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throw systemError(QStringLiteral("Cannot open"), source);
    FileDescriptor out(
        ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0)
        throw systemError(QStringLiteral("Cannot create"), destination);

    // The kernel copies without bringing the bytes through this process where it can.
    bool kernelCopy = true;
    constexpr std::size_t ChunkBytes = 16 * 1024 * 1024;
    for (;;) {
        const ssize_t copied = ::copy_file_range(in.get(), nullptr, out.get(), nullptr, ChunkBytes, 0);
        if (copied > 0)
            continue;
        if (copied == 0)
            break;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP) {
            kernelCopy = false;
            break;
        }
        throw systemError(QStringLiteral("Cannot copy to"), destination);
    }
    if (!kernelCopy) {
        std::vector<char> buffer(4 * 1024 * 1024);
        for (;;) {
            const ssize_t got = ::read(in.get(), buffer.data(), buffer.size());
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                throw systemError(QStringLiteral("Cannot read"), source);
            if (got == 0)
                break;
            const char* data = buffer.data();
            std::size_t left = std::size_t(got);
            while (left > 0) {
                const ssize_t written = ::write(out.get(), data, left);
                if (written < 0 && errno == EINTR)
                    continue;
                if (written < 0)
                    throw systemError(QStringLiteral("Cannot write"), destination);
                data += written;
                left -= std::size_t(written);
            }
        }
    }
    if (::fsync(out.get()) != 0)
        throw systemError(QStringLiteral("Cannot write"), destination);
    if (::close(out.release()) != 0)
        throw systemError(QStringLiteral("Cannot write"), destination);
}

RestoreResult restoreDatabase(Database& db, const QString& databaseFile, const QString& backupFile, QByteArrayView key,
                              const std::function<void()>& beforeClose) {
    // The copy is made and checked beside the database while the old one is still open and whole: what is
    // checked is exactly what takes its place.
    const QString copy = databaseFile + QStringLiteral(".restore");
    removeFile(copy);
    try {
        copyFileDurably(backupFile, copy);
        checkShopDatabase(copy, key);
    } catch (const DatabaseError&) {
        removeFile(copy);
        return RestoreResult::CopyFailed;
    }

    if (beforeClose)
        beforeClose();
    db.close();
    // A journal or log left beside the old file must never be played back into the restored one. After a
    // clean close they hold nothing to play back, so removing them first changes nothing about the old file.
    removeFile(databaseFile + QStringLiteral("-journal"));
    removeFile(databaseFile + QStringLiteral("-wal"));
    RestoreResult result = RestoreResult::Restored;
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(databaseFile).constData()) != 0) {
        removeFile(copy);
        result = RestoreResult::ReplaceFailed;
    }
    syncFolderOf(databaseFile);

    db.open(databaseFile, key);
    if (result == RestoreResult::Restored) {
        try {
            db.execBatch(extraIndexesText());
        } catch (const DatabaseError&) {
            // Only the speed of some lists depends on them; the next start creates them again.
        }
    }
    return result;
}
