#pragma once

// Stored bills for receipt tests, and reading back what a PDF holds with poppler's and zbar's tools.

#include "core/Database.h"
#include "core/Money.h"
#include "retail/BillStore.h"
#include "support/PdfReadBack.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

namespace ReceiptCheck {

// A bill of `count` lines stored by the checkout write; titles from the list, cycled. Returns the number.
inline QString storeTestBill(Database& db, const QString& number, const QStringList& titles, int count,
                             const QString& discount = QStringLiteral("0.9")) {
    QList<BillLine> lines;
    for (int i = 0; i < count; ++i) {
        const CounterBook book{QStringLiteral("B%1").arg(i + 1, 3, 10, QChar(u'0')),
                               titles.at(i % titles.size()),
                               QStringLiteral("作者"),
                               Money::parseOrThrow(QStringLiteral("%1.5").arg(10 + i), QLocale::c()),
                               QStringLiteral("出版社"),
                               QStringLiteral("I247"),
                               QStringLiteral("图书")};
        lines.prepend(makeBillLine(book, QString::number(1 + i % 3), i + 1));
    }
    const BillTotals totals = billTotals(lines, discount);
    const Money received = Money::parseOrThrow(QStringLiteral("1000"), QLocale::c());
    BillHeader header{number, QStringLiteral("书香书店"), QDateTime(QDate(2016, 2, 29), QTime(10, 11, 12)), 6};
    return storeBill(db, header, lines, totals, received, changeFor(received, *totals.discounted));
}

using ::haveTool;
using ::nfkc;
using ::pdfText;
using ::runTool;

inline QString withoutSpaces(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s+")));
}

// The width of the first page and the right edge of its rightmost word, in points.
inline std::pair<double, double> pageWidthAndRightmostWord(const QString& pdf) {
    const QString html = QString::fromUtf8(
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), QStringLiteral("-f"), QStringLiteral("1"),
                                              QStringLiteral("-l"), QStringLiteral("1"), pdf, QStringLiteral("-")}));
    const QRegularExpressionMatch page = QRegularExpression(QStringLiteral("<page width=\"([0-9.]+)\"")).match(html);
    double right = 0;
    auto words = QRegularExpression(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\""))
                     .globalMatch(html);
    while (words.hasNext())
        right = std::max(right, words.next().captured(1).toDouble());
    return {page.captured(1).toDouble(), right};
}

// The barcodes zbarimg finds on the pages of a PDF rendered at 300 dpi.
inline QStringList pdfBarcodes(const QString& pdf, const QString& workDir) {
    QDir dir(workDir + QStringLiteral("/pages"));
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf,
                                         dir.filePath(QStringLiteral("page"))});
    QStringList codes;
    for (const QString& page : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        int code = 0;
        const QByteArray out = runTool(QStringLiteral("zbarimg"),
                                       {QStringLiteral("--raw"), QStringLiteral("-q"), dir.filePath(page)}, &code);
        codes << QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    }
    return codes;
}

} // namespace ReceiptCheck
