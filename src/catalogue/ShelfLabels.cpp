/*
 * Reads and writes the [Labels] layout, tells whether a book code is an ISBN-13, and builds the
 * shelf labels of catalogue books chosen by serial number or by the book list's search.
 * LabelSettings::from checks each value against its range, then trims a sheet layout to what fits
 * on an A4 page. labelDocument puts the labels and that layout into a PrintDocument for printing,
 * preview or PDF.
 */
#include "catalogue/ShelfLabels.h"

#include "catalogue/BookStore.h"
#include "core/Database.h"
#include "core/Settings.h"

#include <QLocale>

#include <cmath>

namespace {

const QString Section = QStringLiteral("Labels");
constexpr qreal SheetWidthMm = 210;
constexpr qreal SheetHeightMm = 297;

// Parsed with the C locale, so the decimal point is always '.', whatever the system's locale. Text
// that is not a number, NaN or infinity, and values outside [low, high] all read as the fallback.
qreal lengthValue(const Settings& settings, const QString& key, qreal fallback, qreal low, qreal high) {
    bool ok = false;
    const double value = QLocale::c().toDouble(settings.value(Section, key).trimmed(), &ok);
    return ok && std::isfinite(value) && value >= low && value <= high ? value : fallback;
}

int countValue(const Settings& settings, const QString& key, int fallback, int low, int high) {
    const int value = settings.intValue(Section, key, fallback);
    return value >= low && value <= high ? value : fallback;
}

// Up to six significant digits in the C locale, e.g. 17.5 gives "17.5" and 40 gives "40".
QString lengthText(qreal value) {
    return QLocale::c().toString(value, 'g', 6);
}

// How many labels of `size` with `gap` between them fit from `start` within `length`; at least one.
int fitting(int wanted, qreal start, qreal size, qreal gap, qreal length) {
    int count = wanted;
    // Example: four labels 50 wide from 17.5 with a gap of 5 end at 17.5+4*50+3*5 = 232.5 > 210,
    // so the count drops to 3, which end at 177.5. The 1e-6 slack keeps a layout that ends exactly
    // at the edge despite rounding.
    while (count > 1 && start + count * size + (count - 1) * gap > length + 1e-6)
        --count;
    return count;
}

} // namespace

LabelSettings LabelSettings::from(const Settings& settings) {
    // A default-built layout supplies the value for any key that is missing or rejected.
    const PrintLabelLayout defaults;
    LabelSettings result;
    PrintLabelLayout& l = result.layout;
    l.widthMm = lengthValue(settings, QStringLiteral("Width"), defaults.widthMm, 10, 200);
    l.heightMm = lengthValue(settings, QStringLiteral("Height"), defaults.heightMm, 10, 280);
    l.columns = countValue(settings, QStringLiteral("Columns"), defaults.columns, 0, 20);
    l.rows = countValue(settings, QStringLiteral("Rows"), defaults.rows, 1, 40);
    l.leftMm = lengthValue(settings, QStringLiteral("Left"), defaults.leftMm, 0, 150);
    l.topMm = lengthValue(settings, QStringLiteral("Top"), defaults.topMm, 0, 250);
    l.spacingXMm = lengthValue(settings, QStringLiteral("SpacingX"), defaults.spacingXMm, 0, 100);
    l.spacingYMm = lengthValue(settings, QStringLiteral("SpacingY"), defaults.spacingYMm, 0, 100);
    result.printer = settings.value(Section, QStringLiteral("Printer")).trimmed();
    // Columns=0 is the one-label-per-page mode, so no sheet fitting applies. With the defaults
    // nothing is trimmed: 17.5+4*40+3*5 = 192.5 ≤ 210 and 13.5+9*30 = 283.5 ≤ 297.
    if (l.columns > 0) {
        // Labels past the sheet's edge would be cut off or lost: keep the ones that fit.
        l.columns = fitting(l.columns, l.leftMm, l.widthMm, l.spacingXMm, SheetWidthMm);
        l.rows = fitting(l.rows, l.topMm, l.heightMm, l.spacingYMm, SheetHeightMm);
    }
    return result;
}

void LabelSettings::to(Settings& settings) const {
    const PrintLabelLayout d;
    const PrintLabelLayout& l = layout;
    settings.change(Section, QStringLiteral("Width"), lengthText(l.widthMm), lengthText(d.widthMm));
    settings.change(Section, QStringLiteral("Height"), lengthText(l.heightMm), lengthText(d.heightMm));
    settings.change(Section, QStringLiteral("Columns"), QString::number(l.columns), QString::number(d.columns));
    settings.change(Section, QStringLiteral("Rows"), QString::number(l.rows), QString::number(d.rows));
    settings.change(Section, QStringLiteral("Left"), lengthText(l.leftMm), lengthText(d.leftMm));
    settings.change(Section, QStringLiteral("Top"), lengthText(l.topMm), lengthText(d.topMm));
    settings.change(Section, QStringLiteral("SpacingX"), lengthText(l.spacingXMm), lengthText(d.spacingXMm));
    settings.change(Section, QStringLiteral("SpacingY"), lengthText(l.spacingYMm), lengthText(d.spacingYMm));
    // An empty printer is what this key is compared against.
    settings.change(Section, QStringLiteral("Printer"), printer, QString());
}

bool isIsbn13(const QString& code) {
    // Length and prefix are checked first. Any non-digit inside the loop also rejects the code.
    if (code.size() != 13 || !(code.startsWith(QLatin1String("978")) || code.startsWith(QLatin1String("979"))))
        return false;
    int sum = 0;
    for (int i = 0; i < 13; ++i) {
        const QChar c = code.at(i);
        if (c < u'0' || c > u'9')
            return false;
        const int digit = c.unicode() - u'0';
        // Weights alternate 1 and 3 from the first digit, and the total with the check digit
        // included must be a multiple of 10. Example: 9780306406157 sums to 100, so it passes.
        sum += i % 2 == 0 ? digit : 3 * digit;
    }
    return sum % 10 == 0;
}

PrintLabel bookLabel(const QString& code, const QString& title, const QString& price) {
    return {code, title, price, isIsbn13(code)};
}

QList<PrintLabel> labelsOfSerials(Database& db, const QStringList& serials) {
    QList<PrintLabel> labels;
    Statement statement =
        db.prepare(QStringLiteral("SELECT 内部编码,书籍名称,单价 FROM 图书资料 WHERE 序号=? AND 状态=?"));
    for (const QString& serial : serials) {
        // Reset before each serial so the same statement can be bound and run again. A serial that
        // is not an integer is skipped without a query.
        statement.reset();
        bool number = false;
        const qint64 value = serial.trimmed().toLongLong(&number);
        if (!number)
            continue;
        // Only a row whose 状态 is 1 is taken, and only the first row a serial returns.
        statement.bindAll({value, QStringLiteral("1")});
        if (statement.next())
            labels << bookLabel(statement.text(QStringLiteral("内部编码")), statement.text(QStringLiteral("书籍名称")),
                                statement.text(QStringLiteral("单价")));
    }
    return labels;
}

QList<PrintLabel> labelsOfSearch(Database& db, const QString& search) {
    // Runs the same SQL and values the book list builds for this search, so the labels follow the
    // list's rows and order.
    const BookListQuery query = bookListQuery(db, search);
    Statement statement = db.prepare(query.sql);
    statement.bindAll(query.values);
    QList<PrintLabel> labels;
    while (statement.next())
        labels << bookLabel(statement.text(QStringLiteral("内部编码")), statement.text(QStringLiteral("书籍名称")),
                            statement.text(QStringLiteral("单价")));
    return labels;
}

PrintDocument labelDocument(const QList<PrintLabel>& labels, const LabelSettings& settings) {
    PrintDocument doc;
    doc.title = QStringLiteral("图书标签");
    doc.labels = labels;
    doc.labelLayout = settings.layout;
    return doc;
}
