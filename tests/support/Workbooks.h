#pragma once

#include <QString>
#include <QStringList>

// Workbooks written cell by cell for the tests of what a reader makes of them: the first sheet's <sheetData>
// as given (rows of <c> elements, "t" and "s" attributes as a spreadsheet writes them), the shared strings as
// given, nothing else a reader needs.
namespace Workbooks {

void write(const QString& path, const QString& sheetData, const QStringList& sharedStrings = {});

// "<row r="2"><c r="A2" t="inlineStr"><is><t>text</t></is></c>...</row>" from texts and raw cells: a value
// starting with "<" is taken as the cell's XML, any other as an inline text. Columns from A.
QString row(int number, const QStringList& cells);

} // namespace Workbooks
