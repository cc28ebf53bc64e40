#pragma once

// Stored bills for receipt tests, and reading back what a PDF holds with poppler's and zbar's tools.

#include "core/Database.h"
#include "core/Money.h"
#include "retail/BillStore.h"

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

inline bool haveTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Runs a tool and returns its standard output; the test fails when it does not exit with 0.
inline QByteArray runTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000)) {
        qWarning() << program << "did not finish";
        return {};
    }
    if (exitCode)
        *exitCode = process.exitCode();
    else if (process.exitCode() != 0)
        qWarning() << program << args << process.readAllStandardError();
    return process.readAllStandardOutput();
}

// Text as compared: NFKC, which brings the Kangxi radicals the CJK font's glyphs map back to (⾔) home to their
// ideographs (言). A few CJK radical-supplement characters have no such mapping in Unicode; the ones the font
// gives back for common ideographs are mapped here by hand.
inline QString nfkc(const QString& text) {
    QString result = text.normalized(QString::NormalizationForm_KC);
    static const std::pair<char16_t, char16_t> supplement[] = {
        {u'\u2EA0', u'民'}, {u'\u2EC4', u'西'}, {u'\u2ED8', u'青'}, {u'\u2EE3', u'骨'}, {u'\u2EA9', u'王'},
        {u'\u2EBC', u'肉'}, {u'\u2ECE', u'辶'}, {u'\u2EDD', u'食'}, {u'\u2EE9', u'黄'}, {u'\u2EF3', u'龟'}};
    for (const auto& [radical, ideograph] : supplement)
        result.replace(QChar(radical), QChar(ideograph));
    return result;
}

// The text of a PDF file, page by page in reading order, NFKC-normalised.
inline QString pdfText(const QString& pdf) {
    return nfkc(
        QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})));
}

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
