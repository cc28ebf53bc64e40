/*
 * Widens loan-grid columns so that both the title and a sample of the widest expected value fit in
 * the grid's own font. Each positive width becomes the larger of itself and the measured text plus
 * padding. Non-positive widths stay as given. Entries of `widths` beyond the length of `columns`
 * are copied unchanged.
 */
#include "rental/LoanColumns.h"

#include "core/DateTimes.h"

#include <QDateTime>
#include <QFontMetrics>
#include <QWidget>

QList<int> loanColumnWidths(const QWidget* grid, const QStringList& columns, const QList<int>& widths) {
    constexpr int Padding = 16; // the cell's margins and grid line
    const QFontMetrics metrics = grid->fontMetrics();
    const QString widestMoment = DateTimes::regionalText(QDateTime(QDate(2016, 12, 28), QTime(23, 58, 58)));
    QList<int> result = widths;
    for (int i = 0; i < result.size() && i < columns.size(); ++i) {
        if (result.at(i) <= 0)
            continue;
        const QString& column = columns.at(i);
        QString widest = column;
        if (column == QStringLiteral("借出时间") || column == QStringLiteral("归还时间"))
            widest = widestMoment;
        else if (column == QStringLiteral("证件号码"))
            widest = QStringLiteral("110101199003078888");
        else if (column == QStringLiteral("电话号码"))
            widest = QStringLiteral("13988888888");
        // The title is measured as well as the sample value, so a long title under a short value
        // still fits. Both are measured in the grid's font, so a larger system font widens the
        // column.
        const int needed = qMax(metrics.horizontalAdvance(widest), metrics.horizontalAdvance(column)) + Padding;
        result[i] = qMax(result.at(i), needed);
    }
    return result;
}
