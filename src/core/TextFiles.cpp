/*
 * Turns file bytes into text, and text into lines. decodeText chooses the encoding from a
 * byte-order mark. Without a mark it tries strict UTF-8 and falls back to GB18030 through iconv.
 * Through lossless it reports whether any bytes were malformed or replaced. beforeNul and
 * splitLines work on the decoded text.
 */
#include "core/TextFiles.h"

#include <QStringDecoder>

#include <iconv.h>

#include <cerrno>

namespace TextFiles {

namespace {
const QByteArray Utf8Bom("\xEF\xBB\xBF", 3);

// A surrogate without its partner cannot be written back as UTF-8.
bool hasLoneSurrogate(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        // A high surrogate followed by a low one is a pair, and both are skipped. Any other
        // surrogate counts as lone, including a high one in the last position.
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return true;
    }
    return false;
}

// Decodes with a decoder that reports errors; ok is false when it found any.
QString decodeWith(QStringDecoder::Encoding encoding, const QByteArray& bytes, bool& ok) {
    // A mark after the one already taken off is text, not a mark: it is kept.
    QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // UTF-16 needs an even byte count, so a stray trailing byte makes the result not lossless.
    const bool wholeUnits = encoding == QStringDecoder::Utf8 || bytes.size() % 2 == 0;
    ok = wholeUnits && !decoder.hasError() && !hasLoneSurrogate(text);
    return text;
}

void report(bool* lossless, bool ok) {
    if (lossless)
        *lossless = ok;
}
} // namespace

QString decodeGb18030(const QByteArray& bytes, bool* lossless) {
    report(lossless, true);
    if (bytes.isEmpty())
        return {};
    iconv_t cd = iconv_open("UTF-8", "GB18030");
    // When iconv cannot open the conversion, Latin-1 gives one character per byte and lossless is
    // false.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        report(lossless, false);
        return QString::fromLatin1(bytes);
    }
    QByteArray out;
    char buffer[4096];
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = static_cast<size_t>(bytes.size());
    const QByteArray replacement("\xEF\xBF\xBD", 3);
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        // iconv writes at most one buffer per call. Whatever it produced is appended before its
        // result is checked.
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<qsizetype>(outPtr - buffer));
        if (rc != static_cast<size_t>(-1))
            break;
        // E2BIG means only that the buffer filled, so the loop goes on with an empty buffer.
        if (errno == E2BIG)
            continue;
        // An invalid sequence (EILSEQ) or one cut off by the end of the bytes (EINVAL): mark it and go on.
        out.append(replacement);
        report(lossless, false);
        // With EINVAL, the rest of the input is one sequence cut off by the end, so a single
        // U+FFFD stands for all of it. With EILSEQ, one byte is skipped and decoding resumes.
        if (errno == EINVAL)
            break;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    return QString::fromUtf8(out);
}

QString decodeText(const QByteArray& bytes, bool* lossless) {
    bool ok = true;
    QString text;
    if (bytes.startsWith(Utf8Bom)) {
        text = decodeWith(QStringDecoder::Utf8, bytes.mid(3), ok);
    } else if (bytes.startsWith("\xFF\xFE")) {
        text = decodeWith(QStringDecoder::Utf16LE, bytes.mid(2), ok);
    } else if (bytes.startsWith("\xFE\xFF")) {
        text = decodeWith(QStringDecoder::Utf16BE, bytes.mid(2), ok);
    } else {
        // Plain ASCII passes as UTF-8. Only bytes that fail strict UTF-8 are read as GB18030.
        text = decodeWith(QStringDecoder::Utf8, bytes, ok);
        if (!ok)
            text = decodeGb18030(bytes, &ok);
    }
    report(lossless, ok);
    return text;
}

QString beforeNul(const QString& text) {
    const qsizetype nul = text.indexOf(QChar(u'\0'));
    return nul >= 0 ? text.left(nul) : text;
}

QStringList splitLines(const QString& text) {
    QStringList lines;
    const qsizetype end = text.size();
    qsizetype start = 0;
    qsizetype i = 0;
    while (i < end) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << text.mid(start, i - start);
            // CR LF counts as one break: "a", CR, LF, "b" gives the lines "a" and "b", with no
            // empty line between them.
            if (c == u'\r' && i + 1 < end && text.at(i + 1) == u'\n')
                ++i;
            start = ++i;
        } else {
            ++i;
        }
    }
    // Text after the last break becomes the final line. A trailing break leaves start equal to
    // end, which adds nothing.
    if (start < end)
        lines << text.mid(start, end - start);
    return lines;
}

} // namespace TextFiles
