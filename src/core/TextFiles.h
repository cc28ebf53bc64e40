#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text from files written by this program, by hand on any system, or by an earlier Windows installation.
namespace TextFiles {

// A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE. Without one the bytes are UTF-8 when they are
// valid UTF-8, GB18030 otherwise (the Chinese "ANSI" code page of Windows). Bytes that cannot be decoded
// become U+FFFD; lossless, when given, then says false, since writing the text back would lose them.
QString decodeText(const QByteArray& bytes, bool* lossless = nullptr);

// GB18030 bytes to text (iconv); invalid sequences become U+FFFD and clear lossless.
QString decodeGb18030(const QByteArray& bytes, bool* lossless = nullptr);

// The text up to its first NUL character (all of it when there is none).
QString beforeNul(const QString& text);

// Lines ended by CR LF, a lone CR or a lone LF; a break at the very end adds no empty line. A NUL is an
// ordinary character. An empty text has no lines.
QStringList splitLines(const QString& text);

} // namespace TextFiles
