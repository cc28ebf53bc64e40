/*
 * Reads a table from a file for import. read() looks at the first four bytes and sends a ZIP
 * archive to readXlsx and anything else to parseCsv. readXlsx finds the first sheet through
 * workbook.xml and its relationships, loads the shared strings and the date styles, then streams
 * the sheet's XML through PartStream, which unpacks one buffer at a time and caps the unpacked
 * size. Both readers pass each finished row to addRow: the first non-blank row becomes the header,
 * and Bounds checks columns, cells and characters against the limits. Bounds also calls the
 * progress every 256th time it is told, and a false answer becomes a cancelled TableFileError.
 */
#include "exchange/TableFile.h"

#include "core/TextFiles.h"
#include "exchange/TableExport.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <cmath>
#include <memory>
#include <optional>

// The reason is kept twice: converted to std::string as the runtime_error message, and as the
// QString that reason() returns.
TableFileError::TableFileError(const QString& reason, bool cancelled)
    : std::runtime_error(reason.toStdString()), m_reason(reason), m_cancelled(cancelled) {}

namespace TableFile {

namespace {

// The true flag lets callers tell an operator's stop from a failure of the file.
[[noreturn]] void cancelled() {
    throw TableFileError(QStringLiteral("已取消"), true);
}

// The limit is shown in MB: 512 MiB gives "512".
QString partTooBig() {
    return QStringLiteral("文件太大（表格解压后超过%1 MB）").arg(MaxPartBytes / (1024 * 1024));
}

// Counts what a table holds against the limits.
class Bounds {
public:
    // Holds a reference to the Progress, so the Bounds must not outlive it; both readers build it
    // from their own parameter, which lives through the whole call.
    explicit Bounds(const Progress& progress) : m_progress(progress) {}

    // The column limit is checked for each row. Cells and characters add up over the whole file; a
    // row counts its padding empty cells too, because row.size() includes them.
    void addRow(const QStringList& row, int rowNumber) {
        if (row.size() > MaxColumns)
            throw TableFileError(
                QStringLiteral("第%1行超过%2列，不能导入（最多读%2列）").arg(rowNumber).arg(MaxColumns));
        m_cells += row.size();
        if (m_cells > MaxCells)
            throw TableFileError(QStringLiteral("文件太大：单元格超过%1万个").arg(MaxCells / 10000));
        for (const QString& value : row)
            m_characters += value.size();
        checkCharacters();
    }
    void addCharacters(qint64 characters) {
        m_characters += characters;
        checkCharacters();
    }
    // Now and then: tells the progress and stops when it says so.
    void tell(qint64 done, qint64 total) {
        // Counts only while a progress is set (the && stops first). The counter counts calls to
        // tell(), not rows, so the progress hears of the 256th, 512th, … call.
        if (m_progress && ++m_calls % 256 == 0 && !m_progress(done, total))
            cancelled();
    }

private:
    void checkCharacters() const {
        if (m_characters > MaxCharacters)
            throw TableFileError(QStringLiteral("文件太大：文字超过%1万个字符").arg(MaxCharacters / 10000));
    }

    const Progress& m_progress;
    qint64 m_cells = 0;
    qint64 m_characters = 0;
    quint32 m_calls = 0;
};

// A row with no values at all is blank as well.
bool blank(const QStringList& row) {
    for (const QString& value : row)
        if (!value.isEmpty())
            return false;
    return true;
}

// Adds a row of the file: the header, a record, or nothing for a blank row. True for a record.
bool addRow(TableData& table, QStringList&& row, int number, bool& haveHeader, Bounds& bounds) {
    // A blank row uses no limit and no header slot; the caller still numbers it, so later
    // rowNumbers match the file.
    if (blank(row))
        return false;
    bounds.addRow(row, number);
    // Only captions are trimmed; record values are kept exactly as read.
    if (!haveHeader) {
        for (QString& caption : row)
            caption = caption.trimmed();
        table.header = std::move(row);
        haveHeader = true;
        return false;
    }
    table.rows.push_back(std::move(row));
    table.rowNumbers.push_back(number);
    return true;
}

// ---- workbooks

struct ZipCloser {
    // unique_ptr never calls the deleter on a null pointer, so a failed unzOpen64 is not closed.
    void operator()(void* zip) const { unzClose(zip); }
};
using Zip = std::unique_ptr<void, ZipCloser>;

const QString Damaged = QStringLiteral("文件已损坏，不是有效的Excel文件(.xlsx)");

// The unpacked bytes of one part; a null array when the archive has no such part.
QByteArray readPart(unzFile zip, const QString& name) {
    if (unzLocateFile(zip, name.toUtf8().constData(), 2) != UNZ_OK) // 2: case-insensitive
        return {};
    if (unzOpenCurrentFile(zip) != UNZ_OK)
        throw TableFileError(Damaged);
    QByteArray bytes;
    char buffer[65536];
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer, sizeof buffer);
        if (n < 0) {
            unzCloseCurrentFile(zip);
            throw TableFileError(Damaged);
        }
        if (n == 0)
            break;
        // Checked before appending, so bytes never grows past MaxPartBytes.
        if (bytes.size() + n > MaxPartBytes) {
            unzCloseCurrentFile(zip);
            throw TableFileError(partTooBig());
        }
        bytes.append(buffer, n);
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK) // a CRC that does not match
        throw TableFileError(Damaged);
    // A part that is found but empty comes back empty and non-null, so callers can still tell it
    // from a missing part (null).
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

// One part of a workbook read as it is unpacked, for a QXmlStreamReader: only a buffer's worth is held at a
// time. A part that unpacks to more than MaxPartBytes, or that is damaged, ends the reading with an error
// that throwIfFailed() and finish() turn into its reason.
class PartStream : public QIODevice {
public:
    // Opens the part; found() is false when the archive has none of that name.
    PartStream(unzFile zip, const QString& name) : m_zip(zip) {
        // When the part is missing, m_open stays false and the device is never opened, so reads
        // return nothing.
        if (unzLocateFile(zip, name.toUtf8().constData(), 2) != UNZ_OK) // 2: case-insensitive
            return;
        unz_file_info64 info{};
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
            unzOpenCurrentFile(zip) != UNZ_OK)
            throw TableFileError(Damaged);
        // The size the archive claims, capped at MaxPartBytes. It is used as size() and as the
        // progress total.
        m_size = qint64(std::min<ZPOS64_T>(info.uncompressed_size, ZPOS64_T(MaxPartBytes)));
        m_open = true;
        // Unbuffered: QIODevice keeps no read-ahead buffer of its own, so every read goes through
        // readData and its size check.
        QIODevice::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    // Closes the part only if finish() has not already closed it.
    ~PartStream() override {
        if (m_open)
            unzCloseCurrentFile(m_zip);
    }
    bool found() const { return m_open; }
    // Read front to back only; the size is what the archive says the part unpacks to.
    qint64 size() const override { return m_size; }
    // At its end when the part's data ended, whatever size the archive claimed: a part that unpacks to less than
    // its header says would otherwise leave the reader waiting for the rest for ever.
    bool atEnd() const override { return m_ended || !m_open || QIODevice::atEnd(); }
    qint64 unpacked() const { return m_read; }
    qint64 expected() const { return m_size; }

    // The part's own failure (damaged, too big), before the reader's error hides it.
    void throwIfFailed() const {
        if (!m_problem.isEmpty())
            throw TableFileError(m_problem);
    }
    // After the reader finished: the same, or a CRC that does not match.
    void finish() {
        throwIfFailed();
        if (m_open) {
            m_open = false;
            if (unzCloseCurrentFile(m_zip) != UNZ_OK)
                throw TableFileError(Damaged);
        }
    }

protected:
    // Returning -1 gives the XML reader an error. m_problem keeps the real reason, and m_ended
    // makes every later call return 0.
    qint64 readData(char* data, qint64 maxSize) override {
        if (m_ended || !m_open)
            return 0;
        // At most 1 MiB per call, because minizip takes an unsigned length.
        const int n = unzReadCurrentFile(m_zip, data, unsigned(std::min<qint64>(maxSize, 1 << 20)));
        if (n < 0) {
            m_problem = Damaged;
            m_ended = true;
            return -1;
        }
        if (n == 0) {
            m_ended = true;
            return 0;
        }
        m_read += n;
        // m_read counts what has really been unpacked, whatever size the header claims. At most
        // one read may go past the limit before the stream stops.
        if (m_read > MaxPartBytes) {
            m_problem = partTooBig();
            m_ended = true;
            return -1;
        }
        return n;
    }
    // The device is read-only; any write fails.
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    unzFile m_zip;
    bool m_open = false;
    bool m_ended = false;
    qint64 m_size = 0;
    qint64 m_read = 0;
    QString m_problem;
};

// Every XML error, whatever its kind, is reported as a damaged workbook.
void checkXml(const QXmlStreamReader& xml) {
    if (xml.hasError())
        throw TableFileError(Damaged);
}

// "xl/worksheets/sheet1.xml" from a relationship target relative to xl/.
QString partPath(const QString& target) {
    // "/xl/worksheets/sheet2.xml" gives "xl/worksheets/sheet2.xml"; "worksheets/sheet2.xml" also
    // gives "xl/worksheets/sheet2.xml".
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}

// Takes the first <sheet> element's id attribute (compared by local name, so r:id matches), then
// finds the Relationship with that Id. The loop stops as soon as an id is found.
QString firstSheetPart(unzFile zip) {
    const QByteArray workbook = readPart(zip, QStringLiteral("xl/workbook.xml"));
    if (workbook.isNull())
        throw TableFileError(Damaged);
    QString relation;
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd() && !xml.hasError() && relation.isEmpty()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("sheet")) {
            for (const QXmlStreamAttribute& attribute : xml.attributes())
                if (attribute.name() == QLatin1String("id"))
                    relation = attribute.value().toString();
        }
    }
    checkXml(xml);
    if (!relation.isEmpty()) {
        const QByteArray rels = readPart(zip, QStringLiteral("xl/_rels/workbook.xml.rels"));
        QXmlStreamReader r(rels);
        while (!r.atEnd() && !r.hasError()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("Relationship") &&
                r.attributes().value(QLatin1String("Id")) == relation)
                return partPath(r.attributes().value(QLatin1String("Target")).toString());
        }
    }
    // Used when there is no sheet element or no matching relationship.
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// A workbook writes characters XML cannot keep as they are (a carriage return, other control characters) as
// _xHHHH_; "_x005F_" is an underscore that starts such a text.
QString unescapedText(const QString& text) {
    // Fast path: text with no "_x" is returned unchanged.
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
        // "_x000D_" gives the character 0x000D. "_x005F_x000D_" gives "_" and then the literal
        // "x000D_", so the text reads back as "_x000D_". A run whose four characters are not hex
        // is copied as it stands.
        if (text.at(i) == u'_' && i + 6 < text.size() && text.at(i + 1) == u'x' && text.at(i + 6) == u'_') {
            bool ok = false;
            const ushort code = text.mid(i + 2, 4).toUShort(&ok, 16);
            if (ok) {
                result.append(QChar(code));
                i += 7;
                continue;
            }
        }
        result.append(text.at(i));
        ++i;
    }
    return result;
}

// The text of an <si> or <is> element: its <t> texts, phonetic runs left out.
QString richText(QXmlStreamReader& xml) {
    // Remembers its own element's name, so it stops at that element's end tag.
    const QString element = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // phonetic is a nesting depth: <t> inside any <rPh> is skipped.
            if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                text += unescapedText(xml.readElementText(QXmlStreamReader::IncludeChildElements));
        } else if (token == QXmlStreamReader::EndElement) {
            if (xml.name() == QLatin1String("rPh"))
                --phonetic;
            else if (xml.name() == element)
                break;
        }
    }
    return text;
}

// With no shared-strings part the list is empty, and every "s" cell then reads as empty text.
QStringList sharedStrings(unzFile zip, Bounds& bounds) {
    PartStream part(zip, QStringLiteral("xl/sharedStrings.xml"));
    QStringList strings;
    if (!part.found())
        return strings;
    QXmlStreamReader xml(&part);
    while (!xml.atEnd() && !xml.hasError()) {
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si")) {
            strings << richText(xml);
            // The shared texts count toward MaxCharacters here, and the cells that use them count
            // again when their rows are added.
            bounds.addCharacters(strings.constLast().size() + 8); // a text's own share of memory too
            bounds.tell(part.unpacked(), part.expected());
        }
    }
    part.finish();
    checkXml(xml);
    return strings;
}

// Only the letters y m d h s outside quotes and brackets make a date format: "yyyy-mm-dd" is a
// date; "0.00", "[Red]0" and "\"days\" 0" are not.
bool isDateFormatCode(const QString& code) {
    bool quoted = false;
    int bracket = 0;
    for (const QChar c : code) {
        if (c == u'"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (c == u'[')
            ++bracket;
        else if (c == u']')
            --bracket;
        else if (bracket == 0 && QStringLiteral("ymdhsYMDHS").contains(c))
            return true;
    }
    return false;
}

// For each cell style: true when it shows a date.
std::vector<bool> dateStyles(unzFile zip) {
    const QByteArray bytes = readPart(zip, QStringLiteral("xl/styles.xml"));
    std::vector<bool> dates;
    if (bytes.isNull())
        return dates;
    QHash<int, bool> customDate;
    QXmlStreamReader xml(bytes);
    bool inCellXfs = false;
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                customDate.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                  isDateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                // Built-in formats 14–22 and 45–47 count as dates without a format code.
                const bool builtInDate = (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
                dates.push_back(builtInDate || customDate.value(id, false));
            }
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    checkXml(xml);
    return dates;
}

// An optional leading minus, then at least one digit: "-12" passes; "-", "" and "1.5" do not.
bool allDigits(const QString& text) {
    const qsizetype start = text.startsWith(u'-') ? 1 : 0;
    if (text.size() <= start)
        return false;
    for (qsizetype i = start; i < text.size(); ++i)
        if (text.at(i) < u'0' || text.at(i) > u'9')
            return false;
    return true;
}

// The text of a number cell. A spreadsheet keeps 15 significant digits: a whole number written with more is
// no longer the one typed (inexact is then set); one written out digit by digit is taken as it stands.
QString numberText(const QString& raw, bool* inexact = nullptr) {
    if (inexact)
        *inexact = false;
    if (allDigits(raw))
        return raw;
    bool ok = false;
    const double value = raw.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return raw;
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    if (inexact)
        *inexact = value == std::floor(value);
    return QString::number(value, 'g', 15);
}

// Counts days from 1899-12-30, rounded to whole milliseconds. Serial 1.5 is 129600000 ms: 1 day
// gives 1899-12-31 and 43200000 ms gives 12:00:00. A serial outside 0–2958466 is written as a
// number.
QString dateText(const QString& raw) {
    bool ok = false;
    const double serial = raw.toDouble(&ok);
    if (!ok || !std::isfinite(serial) || serial < 0 || serial > 2958466)
        return numberText(raw);
    const qint64 msecs = qint64(std::llround(serial * 86400000.0));
    const QDateTime moment(QDate(1899, 12, 30).addDays(msecs / 86400000), QTime(0, 0).addMSecs(int(msecs % 86400000)));
    return moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

// "BC12" -> column 54 (counting from 0); -1 when it has no letters.
int columnOfReference(QStringView reference) {
    int column = 0;
    int letters = 0;
    for (const QChar c : reference) {
        if (c >= u'A' && c <= u'Z') {
            column = column * 26 + (c.unicode() - u'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters == 0 ? -1 : column - 1;
}

} // namespace

// The order of steps matters. Bounds comes first, so the shared texts count toward its limits.
// minizip keeps one open entry per handle, so the shared-strings PartStream is finished and
// destroyed before the sheet's PartStream opens.
TableData readXlsx(const QString& path, const Progress& progress) {
    Zip zip(unzOpen64(QFile::encodeName(path).constData()));
    if (!zip)
        throw TableFileError(Damaged);
    Bounds bounds(progress);
    const QString sheetPart = firstSheetPart(zip.get());
    const QStringList strings = sharedStrings(zip.get(), bounds);
    const std::vector<bool> dates = dateStyles(zip.get());
    PartStream sheet(zip.get(), sheetPart);
    if (!sheet.found())
        throw TableFileError(Damaged);

    TableData table;
    bool haveHeader = false;
    QXmlStreamReader xml(&sheet);
    QStringList row;
    QList<int> inexactColumns;
    int rowNumber = 0;
    int nextColumn = 0;
    while (!xml.atEnd() && !xml.hasError()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            // A missing or invalid r attribute continues from the previous row.
            rowNumber = r > 0 ? r : rowNumber + 1;
            row.clear();
            inexactColumns.clear();
            nextColumn = 0;
        } else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            int column = columnOfReference(attributes.value(QLatin1String("r")));
            // A cell without a usable reference goes just after the previous cell.
            if (column < 0)
                column = nextColumn;
            // Checked before padding, so a far reference cannot pad a row out to thousands of
            // empty cells.
            if (column >= MaxColumns)
                throw TableFileError(
                    QStringLiteral("第%1行超过%2列，不能导入（最多读%2列）").arg(rowNumber).arg(MaxColumns));
            nextColumn = column + 1;
            const QString type = attributes.value(QLatin1String("t")).toString();
            const int style = attributes.value(QLatin1String("s")).toInt();
            QString value;
            QString raw;
            bool haveValue = false;
            // Reads up to </c>: <v> gives the raw value and <is> gives inline text. A formula's
            // <f> is passed over, so a formula cell gives its stored value.
            while (!xml.atEnd() && !xml.hasError()) {
                const auto inner = xml.readNext();
                if (inner == QXmlStreamReader::StartElement && xml.name() == QLatin1String("v")) {
                    raw = xml.readElementText();
                    haveValue = true;
                } else if (inner == QXmlStreamReader::StartElement && xml.name() == QLatin1String("is")) {
                    value = richText(xml);
                } else if (inner == QXmlStreamReader::EndElement && xml.name() == QLatin1String("c")) {
                    break;
                }
            }
            // The part's own failure goes first, so "too big" is not hidden under the generic
            // damaged message.
            sheet.throwIfFailed();
            checkXml(xml);
            if (haveValue) {
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int index = raw.toInt(&ok);
                    // A shared-string index that is invalid or out of range gives empty text.
                    value = ok && index >= 0 && index < strings.size() ? strings.at(index) : QString();
                } else if (type == QLatin1String("b")) {
                    value = raw == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type == QLatin1String("str") || type == QLatin1String("e") ||
                           type == QLatin1String("inlineStr")) {
                    value = unescapedText(raw);
                } else if (style >= 0 && std::size_t(style) < dates.size() && dates[std::size_t(style)]) {
                    value = dateText(raw);
                } else {
                    bool inexact = false;
                    value = numberText(raw, &inexact);
                    if (inexact)
                        inexactColumns << column;
                }
            }
            // Cells that were skipped before this one become empty texts.
            while (row.size() <= column)
                row << QString();
            row[column] = value;
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("row")) {
            // Inexact columns are recorded only for records; the key is the row's index in
            // table.rows.
            if (addRow(table, std::move(row), rowNumber, haveHeader, bounds))
                for (const int column : inexactColumns)
                    table.inexactNumbers.insert({qsizetype(table.rows.size() - 1), column});
            row = QStringList();
            // Progress is measured in unpacked sheet bytes against the size the archive claims.
            bounds.tell(sheet.unpacked(), sheet.expected());
        }
    }
    sheet.finish();
    checkXml(xml);
    return table;
}

namespace {

// Text in UTF-16, as a spreadsheet's "Unicode text" is written: by its byte-order mark, or, without one, by the
// NUL bytes its ASCII characters (tabs, line ends, digits) bring, nearly all on one side of the pairs. Other
// text never holds a NUL.
std::optional<QStringConverter::Encoding> utf16Of(const QByteArray& bytes) {
    if (bytes.startsWith("\xFF\xFE"))
        return QStringConverter::Utf16LE;
    if (bytes.startsWith("\xFE\xFF"))
        return QStringConverter::Utf16BE;
    if (bytes.size() < 2 || bytes.size() % 2 != 0)
        return std::nullopt;
    qsizetype even = 0;
    qsizetype odd = 0;
    const qsizetype n = std::min<qsizetype>(bytes.size(), 4096);
    for (qsizetype i = 0; i < n; ++i)
        if (bytes.at(i) == '\0')
            ++(i % 2 == 0 ? even : odd);
    // A stray NUL or two in other bytes is no sign of UTF-16: its ASCII characters are many.
    const auto many = [n](qsizetype nuls) { return nuls >= 2 && nuls * 32 >= n; };
    if (many(odd) && odd >= 4 * even)
        return QStringConverter::Utf16LE;
    if (many(even) && even >= 4 * odd)
        return QStringConverter::Utf16BE;
    return std::nullopt;
}

} // namespace

TableData parseCsv(const QByteArray& bytes, const Progress& progress) {
    QString text;
    QChar separator = u',';
    if (const auto utf16 = utf16Of(bytes)) {
        QStringDecoder decoder(*utf16);
        text = decoder.decode(bytes);
        if (decoder.hasError())
            throw TableFileError(QStringLiteral("文件编码无法识别，应为UTF-8、GB18030或UTF-16编码的文本文件"));
        // A tab separates fields in spreadsheet Unicode text; quoting rules stay the same.
        separator = u'\t';
    } else {
        // Text files hold no NUL: a binary file is refused before decoding.
        if (bytes.contains('\0'))
            throw TableFileError(QStringLiteral("文件含有无效字符，不是CSV文件"));
        bool lossless = true;
        text = TextFiles::decodeText(bytes, &lossless);
        if (!lossless)
            throw TableFileError(QStringLiteral("文件编码无法识别，应为UTF-8或GB18030编码的CSV文件"));
    }
    // Checked again after decoding, because UTF-16 can decode to a NUL character.
    if (text.contains(QChar(0)))
        throw TableFileError(QStringLiteral("文件含有无效字符，不是CSV文件"));

    Bounds bounds(progress);
    TableData table;
    bool haveHeader = false;
    QStringList row;
    QString field;
    // record numbers records (the header is 1) for rowNumbers. line counts physical lines,
    // including those inside quotes, so an open quote is reported on the line where it began.
    int record = 1;
    int line = 1;
    int quoteLine = 0;
    bool quoted = false;
    bool fieldStarted = false;
    const qsizetype n = text.size();
    const auto endField = [&] {
        // Checked before the field is added: 256 fields pass and the 257th throws.
        if (row.size() >= MaxColumns)
            throw TableFileError(QStringLiteral("第%1行超过%2列，不能导入（最多读%2列）").arg(record).arg(MaxColumns));
        row << TableExport::unguardedText(field);
        field.clear();
        fieldStarted = false;
    };
    // The record number advances even for a blank row that addRow drops. Progress here is in
    // characters of the decoded text.
    const auto endRecord = [&](qsizetype at) {
        endField();
        addRow(table, std::move(row), record, haveHeader, bounds);
        row = QStringList();
        ++record;
        bounds.tell(at, n);
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
                // A doubled quote is one literal quote; a single quote ends the quoted part. Any
                // text after it up to the separator is still added to the field: "ab"c gives abc.
                if (i + 1 < n && text.at(i + 1) == u'"') {
                    field += u'"';
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n' || (c == u'\r' && !(i + 1 < n && text.at(i + 1) == u'\n')))
                    ++line;
                field += c;
            }
            continue;
        }
        // A quote opens quoting only at the start of a field; elsewhere it is kept as an ordinary
        // character.
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else if (c == separator) {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            // CR LF is one break; a lone CR or LF also ends the record.
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            ++line;
            endRecord(i);
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        throw TableFileError(QStringLiteral("第%1行的引号没有结束，不是有效的CSV文件").arg(quoteLine));
    // A last record without a line end is still added; a final line break adds no empty record.
    if (fieldStarted || !row.isEmpty())
        endRecord(n);
    return table;
}

TableData read(const QString& path, const Progress& progress) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TableFileError(file.errorString());
    // The size is checked before anything is read, so a CSV held in memory stays under
    // MaxFileBytes.
    if (file.size() > MaxFileBytes)
        throw TableFileError(QStringLiteral("文件太大（超过%1 MB）").arg(MaxFileBytes / (1024 * 1024)));
    // peek leaves the bytes unread. "PK\x03\x04" starts a ZIP entry; the file is closed because
    // minizip opens the path itself.
    const QByteArray start = file.peek(4);
    if (start.startsWith("PK\x03\x04")) {
        file.close();
        return readXlsx(path, progress);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TableFileError(file.errorString());
    return parseCsv(bytes, progress);
}

} // namespace TableFile
