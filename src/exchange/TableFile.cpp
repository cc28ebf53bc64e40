#include "exchange/TableFile.h"

#include "core/TextFiles.h"
#include "exchange/TableExport.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <minizip/unzip.h>

#include <cmath>
#include <memory>

TableFileError::TableFileError(const QString& reason) : std::runtime_error(reason.toStdString()), m_reason(reason) {}

namespace TableFile {

namespace {

// A part of a workbook larger than this once unpacked is refused (a ZIP bomb).
constexpr qint64 MaxPartBytes = 512LL * 1024 * 1024;

bool blank(const QStringList& row) {
    for (const QString& value : row)
        if (!value.isEmpty())
            return false;
    return true;
}

void addRow(TableData& table, QStringList&& row, int number, bool& haveHeader) {
    if (blank(row))
        return;
    if (!haveHeader) {
        for (QString& caption : row)
            caption = caption.trimmed();
        table.header = std::move(row);
        haveHeader = true;
        return;
    }
    table.rows.push_back(std::move(row));
    table.rowNumbers.push_back(number);
}

// ---- workbooks

struct ZipCloser {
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
        if (bytes.size() + n > MaxPartBytes) {
            unzCloseCurrentFile(zip);
            throw TableFileError(QStringLiteral("文件太大"));
        }
        bytes.append(buffer, n);
    }
    if (unzCloseCurrentFile(zip) != UNZ_OK) // a CRC that does not match
        throw TableFileError(Damaged);
    if (bytes.isNull())
        bytes = QByteArray("");
    return bytes;
}

void checkXml(const QXmlStreamReader& xml) {
    if (xml.hasError())
        throw TableFileError(Damaged);
}

// "xl/worksheets/sheet1.xml" from a relationship target relative to xl/.
QString partPath(const QString& target) {
    if (target.startsWith(u'/'))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}

QString firstSheetPart(unzFile zip) {
    const QByteArray workbook = readPart(zip, QStringLiteral("xl/workbook.xml"));
    if (workbook.isNull())
        throw TableFileError(Damaged);
    QString relation;
    QXmlStreamReader xml(workbook);
    while (!xml.atEnd() && relation.isEmpty()) {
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
        while (!r.atEnd()) {
            if (r.readNext() == QXmlStreamReader::StartElement && r.name() == QLatin1String("Relationship") &&
                r.attributes().value(QLatin1String("Id")) == relation)
                return partPath(r.attributes().value(QLatin1String("Target")).toString());
        }
    }
    return QStringLiteral("xl/worksheets/sheet1.xml");
}

// A workbook writes characters XML cannot keep as they are (a carriage return, other control characters) as
// _xHHHH_; "_x005F_" is an underscore that starts such a text.
QString unescapedText(const QString& text) {
    if (!text.contains(QLatin1String("_x")))
        return text;
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    while (i < text.size()) {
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
    const QString element = xml.name().toString();
    QString text;
    int phonetic = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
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

QStringList sharedStrings(unzFile zip) {
    const QByteArray bytes = readPart(zip, QStringLiteral("xl/sharedStrings.xml"));
    QStringList strings;
    if (bytes.isNull())
        return strings;
    QXmlStreamReader xml(bytes);
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("si"))
            strings << richText(xml);
    checkXml(xml);
    return strings;
}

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
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (xml.name() == QLatin1String("numFmt")) {
                customDate.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                  isDateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (inCellXfs && xml.name() == QLatin1String("xf")) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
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

QString numberText(const QString& raw) {
    bool ok = false;
    const double value = raw.toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return raw;
    if (value == std::floor(value) && std::fabs(value) < 1e15)
        return QString::number(qint64(value));
    return QString::number(value, 'g', 15);
}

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

constexpr int MaxColumns = 16384;

} // namespace

TableData readXlsx(const QString& path) {
    Zip zip(unzOpen64(QFile::encodeName(path).constData()));
    if (!zip)
        throw TableFileError(Damaged);
    const QString sheetPart = firstSheetPart(zip.get());
    const QStringList strings = sharedStrings(zip.get());
    const std::vector<bool> dates = dateStyles(zip.get());
    const QByteArray sheet = readPart(zip.get(), sheetPart);
    if (sheet.isNull())
        throw TableFileError(Damaged);

    TableData table;
    bool haveHeader = false;
    QXmlStreamReader xml(sheet);
    QStringList row;
    int rowNumber = 0;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        const auto token = xml.readNext();
        if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("row")) {
            const int r = xml.attributes().value(QLatin1String("r")).toInt();
            rowNumber = r > 0 ? r : rowNumber + 1;
            row.clear();
            nextColumn = 0;
        } else if (token == QXmlStreamReader::StartElement && xml.name() == QLatin1String("c")) {
            const QXmlStreamAttributes attributes = xml.attributes();
            int column = columnOfReference(attributes.value(QLatin1String("r")));
            if (column < 0)
                column = nextColumn;
            if (column >= MaxColumns)
                throw TableFileError(Damaged);
            nextColumn = column + 1;
            const QString type = attributes.value(QLatin1String("t")).toString();
            const int style = attributes.value(QLatin1String("s")).toInt();
            QString value;
            QString raw;
            bool haveValue = false;
            while (!xml.atEnd()) {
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
            checkXml(xml);
            if (haveValue) {
                if (type == QLatin1String("s")) {
                    bool ok = false;
                    const int index = raw.toInt(&ok);
                    value = ok && index >= 0 && index < strings.size() ? strings.at(index) : QString();
                } else if (type == QLatin1String("b")) {
                    value = raw == QLatin1String("1") ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
                } else if (type == QLatin1String("str") || type == QLatin1String("e") ||
                           type == QLatin1String("inlineStr")) {
                    value = unescapedText(raw);
                } else if (style >= 0 && std::size_t(style) < dates.size() && dates[std::size_t(style)]) {
                    value = dateText(raw);
                } else {
                    value = numberText(raw);
                }
            }
            while (row.size() <= column)
                row << QString();
            row[column] = value;
        } else if (token == QXmlStreamReader::EndElement && xml.name() == QLatin1String("row")) {
            addRow(table, std::move(row), rowNumber, haveHeader);
            row = QStringList();
        }
    }
    checkXml(xml);
    return table;
}

TableData parseCsv(const QByteArray& bytes) {
    // Text files hold no NUL (UTF-16, which does, is no CSV here): a binary file is refused before decoding.
    if (bytes.contains('\0'))
        throw TableFileError(QStringLiteral("文件含有无效字符，不是CSV文件"));
    bool lossless = true;
    const QString text = TextFiles::decodeText(bytes, &lossless);
    if (!lossless)
        throw TableFileError(QStringLiteral("文件编码无法识别，应为UTF-8或GB18030编码的CSV文件"));
    if (text.contains(QChar(0)))
        throw TableFileError(QStringLiteral("文件含有无效字符，不是CSV文件"));

    TableData table;
    bool haveHeader = false;
    QStringList row;
    QString field;
    int record = 1;
    int line = 1;
    int quoteLine = 0;
    bool quoted = false;
    bool fieldStarted = false;
    const qsizetype n = text.size();
    const auto endField = [&] {
        row << TableExport::unguardedText(field);
        field.clear();
        fieldStarted = false;
    };
    const auto endRecord = [&] {
        endField();
        addRow(table, std::move(row), record, haveHeader);
        row = QStringList();
        ++record;
    };
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == u'"') {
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
        if (c == u'"' && !fieldStarted) {
            quoted = true;
            fieldStarted = true;
            quoteLine = line;
        } else if (c == u',') {
            endField();
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text.at(i + 1) == u'\n')
                ++i;
            ++line;
            endRecord();
        } else {
            field += c;
            fieldStarted = true;
        }
    }
    if (quoted)
        throw TableFileError(QStringLiteral("第%1行的引号没有结束，不是有效的CSV文件").arg(quoteLine));
    if (fieldStarted || !row.isEmpty())
        endRecord();
    return table;
}

TableData read(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw TableFileError(file.errorString());
    if (file.size() > MaxFileBytes)
        throw TableFileError(QStringLiteral("文件太大"));
    const QByteArray start = file.peek(4);
    if (start.startsWith("PK\x03\x04")) {
        file.close();
        return readXlsx(path);
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw TableFileError(file.errorString());
    return parseCsv(bytes);
}

} // namespace TableFile
