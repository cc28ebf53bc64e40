#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text from files written by this program or an earlier Windows installation.
namespace TextFiles {

// UTF-8 (with or without BOM) when the bytes are valid UTF-8, GB18030 otherwise.
QString decodeUtf8OrGb18030(const QByteArray& bytes);

// A byte-order mark selects UTF-8, UTF-16 LE or UTF-16 BE; without one the bytes are GB18030.
QString decodeBomOrGb18030(const QByteArray& bytes);

// GB18030 bytes to text (iconv); invalid sequences become U+FFFD.
QString decodeGb18030(const QByteArray& bytes);

// Lines ended by CR LF, a lone CR or a lone LF; a break at the very end adds no empty line; a NUL ends the
// text. An empty text has no lines.
QStringList splitLines(const QString& text);

} // namespace TextFiles
