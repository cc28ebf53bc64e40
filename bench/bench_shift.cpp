// The cashier's shift on the five-year shop: closing a shift that spans the busiest day (every bill of the day
// counted by payment method, the change of each bill, the fees, refunds and deposits of the till), goal at most
// 50 ms, next to the bare queries of the day's payments and change. Then a check of the shift's cash against the
// shop's own sums of that day.

#include "BenchSupport.h"
#include "core/Till.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Money.h"
#include "core/Schema.h"
#include "retail/ShiftStore.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

constexpr double GoalMs = 50;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;

    Database db;
    Bench::openShop(db);
    ensureSchema(db); // the tables and indexes of this version, as every start makes them

    QDate busyDay;
    {
        Statement busiest = db.prepare(QStringLiteral(
            "SELECT %1 d,count(*) c FROM (SELECT DISTINCT 单据号,添加时间 FROM 零售单) AS b GROUP BY d "
            "ORDER BY c DESC LIMIT 1")
                                                      .arg(db.dialect().dateTimePrefix(QStringLiteral("添加时间"), 10)));
        busiest.next();
        busyDay = QDate::fromString(busiest.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        std::printf("busiest day %s with %lld bills\n", qPrintable(DateTimes::dayText(busyDay)),
                    static_cast<long long>(busiest.value(1).toLongLong()));
    }
    const QDateTime opened(busyDay, QTime(0, 0, 1));
    const QDateTime closing(busyDay, QTime(23, 59, 59, 999));
    // The day's bills paid in cash at this till, as the checkout records them: the shop was made without payment
    // rows, and a close over none would measure nothing.
    db.exec(QStringLiteral("INSERT INTO 付款明细(单据号,付款方式,金额,添加时间,收银台) SELECT DISTINCT 单据号,?,实收,"
                           "添加时间,? FROM 零售单 WHERE 添加时间 >= ? AND 添加时间 <= ?"),
            {CashMethod, tillName(), opened, closing});

    // Each run closes a shift opened at the start of the day; the next run starts again from none.
    Shift closed;
    const auto prepare = [&] {
        db.execBatch(QStringLiteral("DELETE FROM 交班付款; DELETE FROM 存取款; DELETE FROM 交班记录;"));
        Clock::pin(opened);
        startShift(db, Money::fromInteger(500));
        Clock::pin(closing);
    };
    const Bench::Figure close = Bench::measure([&] { closed = closeShift(db, Money::fromInteger(500)); }, prepare);

    const QVariantList day{opened, closing};
    const Bench::Figure bare = Bench::measure([&] {
        Statement paid = db.prepare(QStringLiteral(
            "SELECT 付款方式,sum(金额) FROM 付款明细 WHERE 添加时间 >= ? AND 添加时间 <= ? GROUP BY 付款方式"));
        paid.bindAll(day);
        while (paid.next()) {
        }
        db.scalar(QStringLiteral("SELECT sum(找零) FROM (SELECT DISTINCT 单据号,添加时间,找零 FROM 零售单 WHERE "
                                 "添加时间 >= ? AND 添加时间 <= ?) AS b"),
                  day);
    });
    Bench::report(QStringLiteral("交班 over the busiest day %1").arg(DateTimes::dayText(busyDay)), close,
                  QStringLiteral("the day's payments by method, the DISTINCT bills' change"), bare);
    const bool fast = close.medianMs <= GoalMs;
    std::printf("goal: 交班 at most %.0f ms: %s\n", GoalMs, fast ? "met" : "NOT met");
    failures += fast ? 0 : 1;

    // The shift's cash less its change is the day's cash less its change, summed here from the stored texts.
    Money cash;
    Money change;
    Statement rows =
        db.prepare(QStringLiteral("SELECT 付款方式,金额 FROM 付款明细 WHERE 添加时间 >= ? AND 添加时间 <= ?"));
    rows.bindAll(day);
    while (rows.next())
        if (rows.value(0).toString() == CashMethod)
            cash += Money::fromSql(rows.value(1));
    Statement bills = db.prepare(QStringLiteral(
        "SELECT DISTINCT 单据号,添加时间,找零 FROM 零售单 WHERE 添加时间 >= ? AND 添加时间 <= ? AND EXISTS (SELECT 1 "
        "FROM 付款明细 p WHERE p.单据号 = 零售单.单据号 AND p.添加时间 = 零售单.添加时间)"));
    bills.bindAll(day);
    while (bills.next())
        change += Money::fromSql(bills.value(2));
    const bool same = closed.cashReceived == cash && closed.change == change;
    std::printf("check: the day's cash %s less change %s, the shift's %s less %s: %s\n", qPrintable(cash.toString()),
                qPrintable(change.toString()), qPrintable(closed.cashReceived.toString()),
                qPrintable(closed.change.toString()), same ? "same" : "DIFFERENT");
    failures += same ? 0 : 1;

    db.close();
    return Bench::finish(failures);
}
