#pragma once

#include "core/DateTimes.h"
#include "core/SqlDialect.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QLocale>
#include <QString>
#include <QVariant>

#include <optional>

class Database;
struct SeekOrder;

// What the bill list shows: the bills of a period, counted from today at the moment the query runs, or the
// bills whose number contains a text, whatever their date.
enum class BillPeriod { Today = 1, ThisWeek = 2, ThisMonth = 3, ThisYear = 4, All = 5 };

struct BillListRequest {
    BillPeriod period = BillPeriod::Today;
    bool search = false; // true: the bills whose number contains searchText, the period is ignored
    QString searchText;  // "%" and "_" act as wildcards; blank lists every bill that has a number
    // The substring index's condition beside the search's LIKE (see narrowedSearch); empty: the LIKE alone.
    QString narrowSql;
    QVariantList narrowValues;

    static BillListRequest forPeriod(BillPeriod period) { return {period, false, {}, {}, {}}; }
    static BillListRequest forSearch(const QString& text) { return {BillPeriod::All, true, text, {}, {}}; }
};

// The search for the text with the substring index read first, when the text allows it: the same lines in the same
// order as forSearch(text) gives them.
BillListRequest narrowedSearch(Database& db, const QString& text);

// A statement text with its values in placeholder order.
struct BoundQuery {
    QString sql;
    QVariantList values;
};

// The column names of the list, in grid order.
QStringList billListColumns();

// One line per bill: the distinct combinations of the nine header columns (a bill's lines share them, so a
// bill is one line; two stored bills that share a number but differ in a header value stay two lines),
// newest first by 添加时间, then by bill number descending, then by the other header values descending. The period's
// bounds come from `today`. With a limit, only the first `limit` lines. The order of billListQuery's lines as the grid
// seeks them: all nine columns, each line's own key, and the rows after a key read with the key's condition inside
// the query.
SeekOrder billListOrder(const BillListRequest& request, const QDate& today);

BoundQuery billListQuery(const BillListRequest& request, const QDate& today, qint64 limit = -1);

// The same lines cut into parts by disjoint ranges of 添加时间 (a month each, plus the rows outside the
// calendar: no time, or a value that is not a date text): counting each part and adding the counts gives the
// number of lines of billListQuery, one short step at a time.
QList<BoundQuery> billCountSteps(Database& db, const BillListRequest& request, const QDate& today);
// The number of lines one step counts.
qint64 countBillStep(Database& db, const BoundQuery& step);

// The list's view of refunds (退货单): one line per refund, newest first, of the same periods, or those whose refund
// number or original bill number contains the searched text.
QStringList refundListColumns();
BoundQuery refundListQuery(const BillListRequest& request, const QDate& today);

// A stored value as the bill windows show it.
QString moneyText(const QVariant& stored);      // shortest: "37.5", "120"; other text as it is
QString discountedText(const QVariant& stored); // one decimal: "90.0", "37.5"; other text as it is
// "yyyy/MM/dd hh:mm:ss" with the locale's separators, also for a bill stored at midnight (date alone).
QString billTimeText(const QVariant& stored, const QLocale& locale = DateTimes::shownLocale());

// One stored bill as the lookup shows it: every value as text.
struct ShownBillLine {
    QString code, title, author, price, quantity, amount, publisher, classification, medium;
};
struct ShownBill {
    QString number, shopName, created, kinds, quantity, orderTotal, discounted, received, change;
    QList<ShownBillLine> lines; // in storage order (序号)
};

// The rows stored under that bill number, exactly as given (not trimmed): the header from the first row, one
// line per row. Nothing when no row has the number.
std::optional<ShownBill> findBill(Database& db, const QString& number);
