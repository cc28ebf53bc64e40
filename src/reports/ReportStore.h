#pragma once

#include "core/DateTimes.h"
#include "core/Money.h"
#include "core/PrintDocument.h"
#include "retail/ShiftStore.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariantList>

#include <array>
#include <optional>

class Database;

// What was received by one payment method.
struct MethodTakings {
    QString method;
    Money amount;
    bool operator==(const MethodTakings&) const = default;
};

// The amounts received in the period by payment method (付款明细), cash first, then the other methods by name. A bill
// stored without a split (before the methods were recorded) counts as paid in cash, for the whole shop only: with a
// till, the payments taken at it.
QList<MethodTakings> takingsByMethod(Database& db, const DateTimes::Period& period, const QString& till = {});

// The day's takings: the bills of one day exactly as the bill list shows them (one line per distinct bill
// header, the same period rule), summed in fixed point, and the day's loans. For one till, every figure counts
// only what was stored at that till: the bills by the till of their payments, the refunds, fees, deposits, fees
// forgiven and shifts by their own, the loans by the till they were lent (returned) at. Records stored before
// their tills were kept count for the whole shop only.
struct DayTakings {
    QDate day;
    QString till; // empty: the whole shop
    // Retail: summed over the bill list's lines of the day.
    qint64 bills = 0;                                          // distinct bill numbers
    qint64 lines = 0;                                          // 类别数量 of every bill
    qint64 books = 0;                                          // 购书总数量 of every bill
    Money orderTotal;                                          // 订单总金额
    Money discounted;                                          // 折扣总金额
    Money received;                                            // 实收
    Money change;                                              // 找零
    QList<MethodTakings> paidBy;                               // 实收 by payment method
    Money cashReceived() const;                                // 实收 in cash
    Money discount() const { return orderTotal - discounted; } // 折扣, positive for a discount
    // Refunds stored that day (退货单): how many, what they gave back, and the cash paid out for them.
    qint64 refunds = 0;
    Money refunded;
    Money cashPaidOut;
    Money netTakings() const { return discounted - refunded; } // 净销售额
    // 应有现金: what should be in the drawer, the bills' cash takings (card and mobile payments never reach it) and
    // the rental fees taken at the desk, less the cash paid out for refunds.
    Money cashExpected() const { return cashReceived() - change + fees - cashPaidOut; }
    // Rentals.
    qint64 loansLent = 0;
    qint64 loansReturned = 0;
    Money depositLent;        // 押金 of the loans lent that day
    Money depositReturned;    // 押金 of the loans returned that day
    qint64 loansOutAtEnd = 0; // lent before the day ended and not returned by then (for one till: lent there)
    Money fees;               // rental fees taken that day (租金收入), late fees included
    // Deposits taken and paid back that day (押金流水; money held for the borrowers, never takings).
    Money depositTaken;
    Money depositPaidBack;
    // Fees forgiven at returns that day (租金减免): how many, and the amount forgiven (due less taken).
    qint64 waivers = 0;
    Money waived;
    // The cashiers' shifts opened that day, at every till: what each took by method, the cash it should have
    // held, and once closed the cash counted and the difference.
    QList<Shift> shifts;
    // Renewals that day: a loan keeps only its number of renewals, not when they happened, so the day of a
    // renewal is not known and the report does not claim a figure for it.
};

// Everything of one day, in one short read; with a till, that till's share of it.
DayTakings dayTakings(Database& db, const QDate& day, const QString& till = {});
// The tills named by the records of the day (payments, refunds, fees, deposits, fees forgiven, loans lent or
// returned, shifts opened), by name.
QStringList dayTills(Database& db, const QDate& day);

// The amount of money in a stored Currency column as an exact sum in SQL: every value turned into whole
// ten-thousandths before it is added, so that the sum is an integer and nothing is lost in floating point.
QString unitsSum(const QString& column);

// The periods the sales report offers, counted from `today`.
enum class SalesPeriod { Day, Week, Month, Year, Range };
DateTimes::Period salesPeriod(SalesPeriod period, const QDate& today, const QDate& from = {}, const QDate& to = {});

// Sales per day, or per month when the period is longer than this many days.
inline constexpr int LongestDailyPeriod = 92;
bool groupsByMonth(const DateTimes::Period& period);

struct SalesBucket {
    qint64 bills = 0;
    qint64 books = 0;
    Money amount; // 折扣总金额 of the bills
    // Refunds stored in the bucket (by the refund's own time): how many, the books returned, what they paid out.
    qint64 refunds = 0;
    qint64 returnedBooks = 0;
    Money refunded;
    Money net() const { return amount - refunded; }
};

struct ItemSales {
    QString code;        // book code, or the publisher's name
    QString title;       // the book's title as last sold ("" for publishers)
    qint64 quantity = 0; // net of the books returned in the period
    Money amount; // 金额 of the lines (price times quantity, before the bill's discount), net of the books returned
};

// The best sellers a report lists, and whose titles it reads.
inline constexpr int TopBooks = 20;

// The sales report of a period, built in steps (a whole month from the sales summaries, or about four days of bill
// lines, and the loans of either), so that a long period never holds up the window: call step() between events
// until done().
class SalesReport {
public:
    explicit SalesReport(const DateTimes::Period& period);

    const DateTimes::Period& period() const { return m_period; }
    bool byMonth() const { return m_byMonth; }
    // A first step reads the bills of every hour of the period; after the parts of the period, the titles of the
    // best sellers are read in this many steps.
    static constexpr int TitleSteps = 4;
    int stepCount() const { return 1 + int(m_steps.size()) + TitleSteps; }
    int stepsDone() const { return m_next; }
    bool done() const { return m_next >= stepCount(); }
    // Reads the next part of the period. Throws DatabaseError.
    void step(Database& db);
    void runAll(Database& db); // every step at once (tests, exports)
    // Lets go of up to `count` books of a report no longer shown, so that years of them are freed a little at a
    // time between events rather than all at once; true while some are left.
    bool releaseSome(int count);

    // Results, complete once done().
    QList<QDate> bucketStarts() const; // every day (or month) of the period, in order
    SalesBucket bucket(const QDate& start) const { return m_buckets.value(start); }
    SalesBucket total() const;
    const std::array<SalesBucket, 24>& byHour() const { return m_hours; } // by the hour of each bill's time
    // The best sellers; titles are read for the first TopBooks of each list (and for every book sold in the days
    // outside the whole months of the period).
    QList<ItemSales> topBooksByQuantity(int count = TopBooks) const;
    QList<ItemSales> topBooksByAmount(int count = TopBooks) const;
    QList<ItemSales> publishers() const; // by amount, highest first
    qint64 loansOn(const QDate& start) const { return m_loans.value(start); }
    // 实收 of the period's bills by payment method, cash first.
    QList<MethodTakings> paidBy() const;
    qint64 loansTotal() const;

private:
    struct Part {
        DateTimes::Period period;
        bool wholeMonth = false; // read from the monthly summaries
    };
    static QList<Part> partsOf(const DateTimes::Period& span);
    QDate bucketOf(const QDate& day) const;
    void readHours(Database& db);
    void readPart(Database& db, const Part& part);
    void readTitles(Database& db, int titleStep);

    DateTimes::Period m_period;
    bool m_byMonth;
    QList<Part> m_steps;
    int m_next = 0;
    QMap<QDate, SalesBucket> m_buckets;
    std::array<SalesBucket, 24> m_hours{};
    QHash<QString, ItemSales> m_books;
    QHash<QString, ItemSales> m_publishers;
    QMap<QDate, qint64> m_loans;
    QMap<QString, Money> m_paidBy;
    QList<ItemSales> m_topByQuantity, m_topByAmount; // the first TopBooks of each
    QStringList m_titleCodes;                        // the best sellers whose titles are read
};

// A table of a report as rows of texts, first row the column titles: what is shown, printed and exported.
using ReportTable = QList<QStringList>;

ReportTable dayTakingsTable(const DayTakings& takings);
// The tables of a finished sales report.
ReportTable salesByDayTable(const SalesReport& report);
ReportTable salesByHourTable(const SalesReport& report);
ReportTable topBooksTable(const QList<ItemSales>& books);
ReportTable publishersTable(const SalesReport& report);
ReportTable loansByDayTable(const SalesReport& report);
// 付款方式, 实收金额, one row per method, then 合计.
ReportTable paymentMethodsTable(const SalesReport& report);

// The day's report as a document for the receipt printer: shop name, day, the figures (label and right-aligned
// value, one a line, so that it fits a 58 mm roll), the counted cash and its difference to 应有现金 (bold when
// it is not zero: a receipt printer has no red).
PrintDocument dayReportDocument(const DayTakings& takings, const QString& shopName,
                                const std::optional<Money>& countedCash);

// The books on hand now (active books with more than 0 copies), valued at their price (单价) and at their cost: the
// 进价 of the book's last goods receipt. Books never received have no cost; they are counted apart.
struct StockValue {
    Money atPrice;
    Money atCost;
    qint64 withoutCost = 0; // books on hand without a received cost price
};
StockValue stockValue(Database& db);

// A bucket's label: "2024-06-30", or "2024-06" for a month.
QString bucketLabel(const QDate& start, bool byMonth);

// An exact sum as every report shows it, with at least two decimals: "1234.50", "0.00", "-3.25".
QString reportMoneyText(Money amount);
