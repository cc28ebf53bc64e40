#pragma once

#include <QByteArray>
#include <QString>

// Files that survive a crash or a power cut at any moment: every write goes to a temporary file beside its
// target, is synced to the disk and then renamed over the target, and the rename is made durable by syncing
// the folder. A kill leaves the old file or the new one, never a mix; the temporary name is fixed
// (<target>.tmp), so the next completed write takes any leftover away. Failures throw DatabaseError with the
// system's reason as its engine text.
namespace DurableFiles {

// Copies source into destination (created or emptied) and syncs it.
void copy(const QString& source, const QString& destination);
// Copies the whole file behind the open descriptor (from its first byte, without moving the descriptor's
// position) into destination (created or emptied) and syncs it.
void copyFrom(int sourceDescriptor, const QString& destination);
// Renames temporary over target and syncs the folder.
void replace(const QString& temporary, const QString& target);
// Writes bytes as the whole new content of path, atomically.
void write(const QString& path, const QByteArray& bytes);
// Makes a rename or a removal in the folder of path durable. Failures are ignored.
void syncFolderOf(const QString& path);
// The temporary name beside target that copy-then-replace uses.
QString temporaryFor(const QString& target);

} // namespace DurableFiles

// A system reason ("No space left on device") in Chinese where it is one of the usual ones.
QString chineseReason(const QString& systemText);
// The same for an errno value.
QString chineseReason(int error);
