/*
 * Makes file writes durable at the POSIX level. write puts the bytes into <path>.tmp, syncs and
 * closes it through finish, renames it over the target with replace, and syncs the folder; on any
 * failure it removes the temporary and rethrows. copy and copyFrom fill a destination from a
 * descriptor, trying copy_file_range in 16 MiB chunks and falling back to pread with writeAll.
 * FileDescriptor closes descriptors on every exit path. systemError turns errno into a
 * DatabaseError, and chineseReason translates common system messages.
 */
#include "core/DurableFiles.h"

#include "core/DatabaseError.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Must be called straight after the failing call, before anything else can change errno. The
// strerror text goes both into the message and in as the engine text, with code 0.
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
    // Hands the descriptor over so that the destructor will not close it again; finish uses this
    // to check close's own result.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

// Writes all of the bytes, going on after a partial write or an interruption. False with errno set on failure.
bool writeAll(int fd, const char* data, std::size_t size) {
    // If write takes 4096 of 10000 bytes, the pointer advances and the remaining 6000 go in the
    // next round.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= std::size_t(written);
    }
    return true;
}

// Syncs and closes the destination; throws with its name on failure.
void finish(FileDescriptor& out, const QString& destination) {
    // Syncing before close and before the rename means that the renamed file already holds all its
    // bytes on disk.
    if (::fsync(out.get()) != 0)
        throw systemError(QStringLiteral("Cannot write"), destination);
    if (::close(out.release()) != 0)
        throw systemError(QStringLiteral("Cannot write"), destination);
}

} // namespace

namespace DurableFiles {

QString temporaryFor(const QString& target) {
    return target + QStringLiteral(".tmp");
}

void syncFolderOf(const QString& path) {
    const FileDescriptor folder(
        ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened, or a failing fsync, is passed over silently.
    if (folder.get() >= 0)
        ::fsync(folder.get());
}

void copyFrom(int source, const QString& destination) {
    struct stat status {};
    if (::fstat(source, &status) != 0)
        throw systemError(QStringLiteral("Cannot read the size of"), destination);
    // The size is taken once; bytes added to the source after this are not copied.
    const off_t size = status.st_size;
    FileDescriptor out(
        ::open(QFile::encodeName(destination).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (out.get() < 0)
        throw systemError(QStringLiteral("Cannot create"), destination);

    // The kernel copies without bringing the bytes through this process where it can.
    constexpr off_t ChunkBytes = 16 * 1024 * 1024;
    off_t offset = 0;
    bool kernelCopy = true;
    while (kernelCopy && offset < size) {
        // A private offset is passed by pointer, so the source descriptor's own position never
        // moves and offset advances only by what was copied.
        off_t from = offset;
        const ssize_t copied =
            ::copy_file_range(source, &from, out.get(), nullptr, std::size_t(std::min(size - offset, ChunkBytes)), 0);
        if (copied > 0)
            offset += copied;
        else if (copied == 0)
            throw DatabaseError(QStringLiteral("The file ended early while copying to %1").arg(destination));
        else if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            kernelCopy = false; // not here: through a buffer
        else if (errno != EINTR)
            throw systemError(QStringLiteral("Cannot write"), destination);
    }
    // The buffer is allocated only when bytes remain after the kernel copy.
    std::vector<char> buffer(offset < size ? std::size_t(ChunkBytes) : 0);
    while (offset < size) {
        // pread reads at an explicit offset, again leaving the source's position alone.
        const ssize_t got = ::pread(source, buffer.data(), std::size_t(std::min(size - offset, ChunkBytes)), offset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw systemError(QStringLiteral("Cannot read the file copied to"), destination);
        if (got == 0)
            throw DatabaseError(QStringLiteral("The file ended early while copying to %1").arg(destination));
        if (!writeAll(out.get(), buffer.data(), std::size_t(got)))
            throw systemError(QStringLiteral("Cannot write"), destination);
        offset += got;
    }
    finish(out, destination);
}

void copy(const QString& source, const QString& destination) {
    const FileDescriptor in(::open(QFile::encodeName(source).constData(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0)
        throw systemError(QStringLiteral("Cannot open"), source);
    copyFrom(in.get(), destination);
}

void replace(const QString& temporary, const QString& target) {
    // rename replaces an existing target in one step, so readers see the old file or the new one.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        throw systemError(QStringLiteral("Cannot move into place"), target);
    syncFolderOf(target);
}

void write(const QString& path, const QByteArray& bytes) {
    const QString temporary = temporaryFor(path);
    try {
        FileDescriptor out(
            ::open(QFile::encodeName(temporary).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
        if (out.get() < 0)
            throw systemError(QStringLiteral("Cannot create"), temporary);
        if (!writeAll(out.get(), bytes.constData(), std::size_t(bytes.size())))
            throw systemError(QStringLiteral("Cannot write"), temporary);
        finish(out, temporary);
        // If this rename fails, the catch below still finds the temporary and removes it.
        replace(temporary, path);
    } catch (...) {
        // The result is ignored and the original exception is rethrown.
        std::remove(QFile::encodeName(temporary).constData());
        throw;
    }
}

} // namespace DurableFiles

// Works on text because callers may hold only the engine text of a DatabaseError. The text is
// compared with strerror in the current locale, so text from another locale is returned unchanged.
// EACCES and EPERM share one wording.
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

// Goes through the text form so that both overloads use the one table.
QString chineseReason(int error) {
    return chineseReason(QString::fromLocal8Bit(std::strerror(error)));
}
