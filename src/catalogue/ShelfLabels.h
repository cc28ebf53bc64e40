#pragma once

#include "core/PrintDocument.h"

#include <QList>
#include <QString>
#include <QStringList>

class Database;
class Settings;

// The shelf labels' size and their place on the paper, Config.ini section [Labels] (lengths in mm):
//   Width, Height       the label (default 40 x 30)
//   Columns, Rows       labels across and down an A4 label sheet (default 4 x 9); Columns=0 prints one label per
//                       page, the page the label's size, for a label printer
//   Left, Top           the sheet's margin to the first label (default 17.5 and 13.5)
//   SpacingX, SpacingY  the gap between neighbouring labels (default 5 and 0)
//   Printer             the CUPS queue "打印" sends labels to (empty: the system's default printer)
// A value that is not a number or out of range reads as its default; a sheet layout that does not fit on A4
// keeps only the columns and rows that do.
struct LabelSettings {
    PrintLabelLayout layout;
    QString printer;

    static LabelSettings from(const Settings& settings);
    // Writes only the keys whose value differs from the one in force.
    void to(Settings& settings) const;
};

// True for thirteen ASCII digits starting 978 or 979 whose last digit is the EAN-13 check digit.
bool isIsbn13(const QString& code);

// The label of a stored book (its 内部编码, 书籍名称, 单价): EAN-13 when the code is an ISBN-13, else Code 128.
PrintLabel bookLabel(const QString& code, const QString& title, const QString& price);

// The labels of the active books with these serial numbers (序号), in that order; unknown or deleted ones are
// left out.
QList<PrintLabel> labelsOfSerials(Database& db, const QStringList& serials);
// The labels of the whole book list for that search text, in the list's order.
QList<PrintLabel> labelsOfSearch(Database& db, const QString& search);

// The labels as a document for the printer, the preview and the PDF file.
PrintDocument labelDocument(const QList<PrintLabel>& labels, const LabelSettings& settings);
