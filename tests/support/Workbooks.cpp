/*
 * Writes minimal spreadsheet packages with minizip, and builds the row XML that goes into them.
 * write() adds four deflated parts to a new zip: the content types, a workbook naming one sheet
 * "S", the shared strings (each text escaped) and sheet1, whose sheetData is inserted unchanged.
 * row() turns a list of texts and raw cell XML into one row element, naming cells from column A
 * onward. Any zip call that fails throws std::runtime_error.
 */
#include "support/Workbooks.h"

#include <QFile>

#include <minizip/zip.h>

#include <stdexcept>

namespace Workbooks {

namespace {

// A zeroed zip_fileinfo leaves the entry's date and attributes at zero; the open, write and close
// steps run in order and stop at the first one that fails.
void addPart(zipFile zip, const char* name, const QByteArray& bytes) {
    zip_fileinfo info{};
    if (zipOpenNewFileInZip(zip, name, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, Z_DEFAULT_COMPRESSION) !=
            ZIP_OK ||
        zipWriteInFileInZip(zip, bytes.constData(), unsigned(bytes.size())) != ZIP_OK ||
        zipCloseFileInZip(zip) != ZIP_OK)
        throw std::runtime_error("cannot write the workbook");
}

QString escaped(const QString& text) {
    return text.toHtmlEscaped();
}

// Turns a zero-based column into spreadsheet letters in bijective base 26. For example, 0 gives
// c=1, which is "A"; 26 gives c=27, whose last letter is (26 % 26) → "A", then c=1 puts "A" in
// front, giving "AA".
QString columnName(int column) {
    QString name;
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

} // namespace

void write(const QString& path, const QString& sheetData, const QStringList& sharedStrings) {
    // APPEND_STATUS_CREATE starts a new archive at the path. encodeName converts the path to the
    // file system's encoding.
    zipFile zip = zipOpen64(QFile::encodeName(path).constData(), APPEND_STATUS_CREATE);
    if (!zip)
        throw std::runtime_error("cannot create the workbook");
    addPart(zip, "[Content_Types].xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Types "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"/>");
    addPart(zip, "xl/workbook.xml",
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook "
            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheets><sheet name=\"S\" "
            "sheetId=\"1\"/></sheets></workbook>");
    QString strings = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst>");
    for (const QString& text : sharedStrings)
        strings += QStringLiteral("<si><t>") + escaped(text) + QStringLiteral("</t></si>");
    strings += QStringLiteral("</sst>");
    addPart(zip, "xl/sharedStrings.xml", strings.toUtf8());
    addPart(zip, "xl/worksheets/sheet1.xml",
            (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>") +
             sheetData + QStringLiteral("</sheetData></worksheet>"))
                .toUtf8());
    if (zipClose(zip, nullptr) != ZIP_OK)
        throw std::runtime_error("cannot close the workbook");
}

QString row(int number, const QStringList& cells) {
    QString xml = QStringLiteral("<row r=\"%1\">").arg(number);
    for (int c = 0; c < cells.size(); ++c) {
        const QString reference = columnName(c) + QString::number(number);
        const QString& cell = cells.at(c);
        // Raw XML gets every "@" replaced by the cell's reference, so "<c r=\"@\"
        // t=\"s\"><v>0</v></c>" in the second cell of row 2 becomes r="B2". An empty text writes
        // no cell, but it still uses up a column letter.
        if (cell.startsWith(u'<'))
            xml += QString(cell).replace(QStringLiteral("@"), reference);
        else if (!cell.isEmpty())
            xml += QStringLiteral("<c r=\"%1\" t=\"inlineStr\"><is><t>%2</t></is></c>").arg(reference, escaped(cell));
    }
    return xml + QStringLiteral("</row>");
}

} // namespace Workbooks
