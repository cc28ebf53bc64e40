/*
 * Turns the report tables and the day's takings into column-typed rows for table export. Each
 * ReportTable becomes a TableRowSource whose first row gives the captions, and the per-report kind
 * lists say which columns are numbers, money or text. dayTakingsRows builds its own three-column
 * layout that keeps counts and amounts apart. It follows dayTakingsTable's row order (till below
 * the day, payment methods below 实收, shifts at the end), so the export and the printed report list
 * the same figures.
 */
#include "reports/ReportExport.h"

#include <algorithm>

using TableExport::Column;
using TableExport::ColumnKind;

std::unique_ptr<TableExport::TableRowSource> reportRows(const ReportTable& table, const QList<ColumnKind>& kinds) {
    QList<Column> columns;
    QList<QVariantList> rows;
    if (!table.isEmpty()) {
        const QStringList& captions = table.constFirst();
        // Columns beyond the kind list fall back to text, so a short list still exports every
        // column. An empty table gives no columns and no rows.
        for (qsizetype c = 0; c < captions.size(); ++c)
            columns.append({captions.at(c), c < kinds.size() ? kinds.at(c) : ColumnKind::Text});
        for (qsizetype r = 1; r < table.size(); ++r) {
            QVariantList row;
            // Each cell goes in as its text; only the column kind marks it as a number or money.
            for (const QString& cell : table.at(r))
                row.append(cell);
            rows.append(row);
        }
    }
    return std::make_unique<TableExport::TableRowSource>(columns, rows);
}

QList<ColumnKind> salesByDayKinds() {
    return {ColumnKind::Text,   ColumnKind::Number, ColumnKind::Number, ColumnKind::Money, ColumnKind::Money,
            ColumnKind::Number, ColumnKind::Money,  ColumnKind::Money,  ColumnKind::Money};
}

QList<ColumnKind> salesByHourKinds() {
    return {ColumnKind::Text,  ColumnKind::Number, ColumnKind::Number,
            ColumnKind::Money, ColumnKind::Money,  ColumnKind::Money};
}

QList<ColumnKind> topBooksKinds() {
    return {ColumnKind::Number, ColumnKind::Text, ColumnKind::Text, ColumnKind::Number, ColumnKind::Money};
}

QList<ColumnKind> publishersKinds() {
    return {ColumnKind::Text, ColumnKind::Number, ColumnKind::Money};
}

QList<ColumnKind> loansByDayKinds() {
    return {ColumnKind::Text, ColumnKind::Number};
}

QList<ColumnKind> paymentMethodsKinds() {
    return {ColumnKind::Text, ColumnKind::Money};
}

std::unique_ptr<TableExport::TableRowSource> dayTakingsRows(const DayTakings& t,
                                                            const std::optional<Money>& countedCash) {
    // Counts fill 数量 and leave 金额 empty; amounts do the reverse, as preformatted money text.
    const auto count = [](const char* label, qint64 n) {
        return QVariantList{QString::fromUtf8(label), n, QVariant()};
    };
    const auto amount = [](const char* label, Money m) {
        return QVariantList{QString::fromUtf8(label), QVariant(), reportMoneyText(m)};
    };
    QList<QVariantList> rows{
        {QStringLiteral("日期"), bucketLabel(t.day, false), QVariant()},
        count("零售单数", t.bills),
        count("类别数量", t.lines),
        count("购书总数量", t.books),
        amount("订单总金额", t.orderTotal),
        amount("折扣", t.discount()),
        amount("折扣总金额", t.discounted),
        amount("实收", t.received),
        amount("找零", t.change),
        amount("应有现金", t.cashExpected()),
        count("借出", t.loansLent),
        count("归还", t.loansReturned),
        {QStringLiteral("续借"), QStringLiteral("—"), QVariant()},
        amount("借出押金", t.depositLent),
        amount("归还押金", t.depositReturned),
        count("日终未归还", t.loansOutAtEnd),
        amount("租金收入", t.fees),
        amount("收取押金", t.depositTaken),
        amount("退还押金", t.depositPaidBack),
        count("租金减免笔数", t.waivers),
        amount("租金减免金额", t.waived),
        count("退货单数", t.refunds),
        amount("退货金额", t.refunded),
        amount("净销售额", t.netTakings()),
        amount("退款付现", t.cashPaidOut),
    };
    // The till, below the day, when the report is one till's.
    if (!t.till.isEmpty())
        rows.insert(1, {QStringLiteral("收银台"), t.till, QVariant()});
    // 实收 by payment method below 实收, as the report shows them.
    if (std::any_of(t.paidBy.cbegin(), t.paidBy.cend(), [](const MethodTakings& paid) {
            // Only a non-cash method with a nonzero amount brings the breakdown; once it does,
            // every method is listed, cash included.
            return paid.method != QStringLiteral("现金") && paid.amount != Money();
        })) {
        // These rows have no caption row, so the till went in at index 1. The search for 实收 always
        // ends because that row is built above.
        qsizetype row = 0;
        while (rows[row][0].toString() != QStringLiteral("实收"))
            ++row;
        // ++row puts each method right after the one before, so the methods keep paidBy's order
        // under 实收.
        for (const MethodTakings& paid : t.paidBy)
            rows.insert(++row,
                        {QStringLiteral("实收（%1）").arg(paid.method), QVariant(), reportMoneyText(paid.amount)});
    }
    // 差额 is counted minus expected: 95 counted against 100 expected gives -5.
    if (countedCash) {
        rows.append(amount("实点现金", *countedCash));
        rows.append(amount("差额", *countedCash - t.cashExpected()));
    }
    // The day's shifts: a row naming each (till, operator, times), then its figures under its name.
    for (qsizetype i = 0; i < t.shifts.size(); ++i) {
        const Shift& shift = t.shifts[i];
        // Shifts are numbered from 1, and every figure row carries the shift's name so its rows
        // stay apart in a flat export.
        const QString name = QStringLiteral("交班%1").arg(i + 1);
        const auto time = [](const QDateTime& moment) { return moment.toString(QStringLiteral("hh:mm:ss")); };
        // An open shift shows 未交班 in place of its closing time.
        rows.append({name + QStringLiteral(" %1 %2 %3–%4")
                                .arg(shift.till, shift.openedBy, time(shift.opened),
                                     shift.isOpen() ? QStringLiteral("未交班") : time(shift.closed)),
                     QVariant(), QVariant()});
        const auto figure = [&](const QString& label, Money m) {
            rows.append({name + u' ' + label, QVariant(), reportMoneyText(m)});
        };
        figure(QStringLiteral("应有现金"), shift.expected);
        // Counted cash and its difference appear only for a shift that was counted.
        if (shift.counted) {
            figure(QStringLiteral("实点现金"), *shift.counted);
            figure(QStringLiteral("差额"), shift.difference);
        }
        for (const Payment& paid : shift.paidBy)
            figure(QStringLiteral("收款（%1）").arg(paid.method), paid.amount);
    }
    // The three fixed columns match what count and amount fill.
    return std::make_unique<TableExport::TableRowSource>(QList<Column>{{QStringLiteral("项目"), ColumnKind::Text},
                                                                       {QStringLiteral("数量"), ColumnKind::Number},
                                                                       {QStringLiteral("金额"), ColumnKind::Money}},
                                                         rows);
}
