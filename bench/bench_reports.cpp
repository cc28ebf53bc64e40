// The reports on the five-year shop: "营业日报" of the busiest day to a painted window, and "销售报表" of one year and
// of all five years to a painted window with its charts, with the longest the window was held up by any one
// event; each next to the bare queries it rests on (the sales summaries, and the lines of the days outside whole
// months), in one piece, and the GROUP BY over the bill lines it read before the summaries. Then what the summaries
// cost (room, and the time to build them at the upgrade), a check of the figures against
// the shop's own sums (every bill's stored texts added as money), and what the indexes cost and bring: the
// report indexes of the loans, and the two indexes of the bills that lead with the columns the bill list's
// nine-column index leads with.

#include "BenchSupport.h"
#include "BenchWindows.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Money.h"
#include "core/Schema.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "reports/ReportStore.h"
#include "reports/XSBBUnit.h"
#include "reports/YYRBUnit.h"
#include "retail/BillListStore.h"
#include "retail/BillStore.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTabWidget>

#include <algorithm>
#include <cstdio>

namespace {

const QString PlainBills = QStringLiteral("SELECT DISTINCT 单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,"
                                          "实收,找零,添加时间 FROM 零售单 WHERE 添加时间 >= ? AND 添加时间 < ?");

using DateTimes::dayText;

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

qint64 fileBytes(Database& db) {
    return db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() *
           db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
}

// Drops an index and returns the bytes the file gave back (the shop is in full auto-vacuum).
qint64 dropIndex(Database& db, const QString& name) {
    const qint64 before = fileBytes(db);
    db.exec(QStringLiteral("DROP INDEX IF EXISTS ") + name);
    return before - fileBytes(db);
}

using Bench::closeWindow;

// The bare engine's share of the day report: the day's bills and its loans.
Bench::Figure bareDay(Database& db, const QDate& day) {
    const QVariantList bounds{dayText(day), dayText(day.addDays(1))};
    return Bench::measure([&] {
        Bench::bareRows(db,
                        QStringLiteral("SELECT count(DISTINCT 单据号),sum(订单总金额),sum(折扣总金额),sum(实收),"
                                       "sum(找零) FROM (") +
                            PlainBills + QStringLiteral(") AS b"),
                        bounds);
        Bench::bareRows(
            db, QStringLiteral("SELECT count(*),sum(押金) FROM 租借单 WHERE 借出时间 >= ? AND 借出时间 < ?"), bounds);
        Bench::bareRows(
            db, QStringLiteral("SELECT count(*),sum(押金) FROM 租借单 WHERE 归还时间 >= ? AND 归还时间 < ?"), bounds);
        Bench::bareRows(
            db,
            QStringLiteral("SELECT count(*) FROM 租借单 WHERE 借出时间 < ? AND (归还时间 IS NULL OR 归还时间 >= ?)"),
            {bounds[1], bounds[1]});
    });
}

// The bare GROUP BY queries over the bill lines of the whole period, in one piece: what the report read before
// the sales summaries.
Bench::Figure bareLines(Database& db, const DateTimes::Period& period, int times) {
    const QVariantList bounds{dayText(period.first), dayText(period.next)};
    return Bench::measure(
        [&] {
            Bench::bareRows(db,
                            QStringLiteral("SELECT substr(添加时间,1,13) h,count(*),sum(折扣总金额) FROM (") +
                                PlainBills + QStringLiteral(") AS b GROUP BY h"),
                            bounds);
            Bench::bareRows(db,
                            QStringLiteral("SELECT 内部编码,出版发行社,sum(数量),sum(金额),max(书籍名称) FROM 零售单 "
                                           "WHERE 添加时间 >= ? AND 添加时间 < ? GROUP BY 1,2"),
                            bounds);
            Bench::bareRows(db,
                            QStringLiteral("SELECT substr(借出时间,1,10) d,count(*) FROM 租借单 WHERE 借出时间 >= ? "
                                           "AND 借出时间 < ? GROUP BY d"),
                            bounds);
        },
        {}, times);
}

// The bare queries the sales report rests on, in one piece: the hours of the period from the summary of hours,
// every whole month from the monthly summaries, the days outside them from the bill lines, the loans per day.
Bench::Figure bareSales(Database& db, const DateTimes::Period& period, int times) {
    const QVariantList bounds{dayText(period.first), dayText(period.next)};
    QDate firstMonth(period.first.year(), period.first.month(), 1);
    if (firstMonth < period.first)
        firstMonth = firstMonth.addMonths(1);
    QDate endMonth(period.next.year(), period.next.month(), 1); // whole months end here
    if (endMonth < firstMonth)
        endMonth = firstMonth;
    const QString monthRange = QStringLiteral("月份 >= '%1' AND 月份 < '%2'")
                                   .arg(firstMonth.toString(QStringLiteral("yyyy-MM")),
                                        endMonth.toString(QStringLiteral("yyyy-MM")));
    const QList<QVariantList> edges{{dayText(period.first), dayText(std::min(firstMonth, period.next))},
                                    {dayText(std::max(endMonth, period.first)), dayText(period.next)}};
    return Bench::measure(
        [&] {
            Bench::bareRows(db,
                            QStringLiteral("SELECT 时段,单据数,购书总数量,折扣总金额 FROM 销售时段汇总 WHERE 时段 >= ? "
                                           "AND 时段 < ?"),
                            bounds);
            Bench::bareRows(db, QStringLiteral("SELECT 内部编码,数量,金额 FROM 销售图书月汇总 WHERE ") + monthRange);
            Bench::bareRows(db, QStringLiteral("SELECT 出版发行社,数量,金额 FROM 销售出版社月汇总 WHERE ") + monthRange);
            for (const QVariantList& edge : edges)
                Bench::bareRows(db,
                                QStringLiteral("SELECT 内部编码,出版发行社,sum(数量),sum(金额),max(书籍名称) FROM "
                                               "零售单 WHERE 添加时间 >= ? AND 添加时间 < ? GROUP BY 1,2"),
                                edge);
            Bench::bareRows(db,
                            QStringLiteral("SELECT substr(借出时间,1,10) d,count(*) FROM 租借单 WHERE 借出时间 >= ? "
                                           "AND 借出时间 < ? GROUP BY d"),
                            bounds);
        },
        {}, times);
}

const QString SummaryQueries =
    QStringLiteral("the summaries of the hours and of the whole months, the other days' lines GROUP BY book and "
                   "publisher, loans per day, in one piece");

struct WindowTimes {
    Bench::Figure painted;
    Bench::Figure longestEvent;
};

WindowTimes timeDayReport(QMdiArea& area, const QDate& day) {
    Clock::pin(QDateTime(day, QTime(21, 0)));
    std::vector<double> ms;
    long peak = 0;
    for (int i = 0; i < Bench::runs(); ++i) {
        Bench::resetPeak();
        QElapsedTimer timer;
        timer.start();
        openChild(YYRBForm);
        (void)area.grab();
        ms.push_back(msSince(timer));
        peak = std::max(peak, Bench::peakKb());
        closeWindow(YYRBForm);
    }
    return {Bench::fromSamples(ms, peak), {}};
}

WindowTimes timeSalesReport(QMdiArea& area, const DateTimes::Period& period, int times) {
    TXSBBForm* form = openChild(XSBBForm);
    while (!form->finished())
        QCoreApplication::processEvents();
    std::vector<double> ms, longest;
    long peak = 0;
    for (int i = 0; i < times; ++i) {
        Bench::resetPeak();
        QElapsedTimer timer;
        timer.start();
        form->run(period);
        double worst = msSince(timer);
        while (!form->finished()) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            worst = std::max(worst, msSince(turn));
        }
        QElapsedTimer paint;
        paint.start();
        (void)area.grab();
        worst = std::max(worst, msSince(paint));
        ms.push_back(msSince(timer));
        longest.push_back(worst);
        peak = std::max(peak, Bench::peakKb());
    }
    closeWindow(form);
    return {Bench::fromSamples(ms, peak), Bench::fromSamples(longest, peak)};
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench::WindowFrame frame;
    QMdiArea& area = frame.area();
    int failures = 0;

    Database db;
    Bench::openShop(db);
    AppContext::setDatabase(&db);
    ensureSchema(db); // the indexes of this version, as every start makes them

    // The busiest day by bills, the last full year and the whole shop.
    QDate busyDay;
    qint64 busyBills = 0;
    {
        Statement busiest = db.prepare(QStringLiteral(
            "SELECT substr(添加时间,1,10) d,count(*) c FROM (SELECT DISTINCT 单据号,添加时间 FROM 零售单) AS b GROUP BY d "
            "ORDER BY c DESC LIMIT 1"));
        busiest.next();
        busyDay = QDate::fromString(busiest.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        busyBills = busiest.value(1).toLongLong();
    }
    const QDate last =
        DateTimes::parseStored(db.scalar(QStringLiteral("SELECT max(添加时间) FROM 零售单")).toString()).date();
    const QDate first =
        DateTimes::parseStored(db.scalar(QStringLiteral("SELECT min(添加时间) FROM 零售单")).toString()).date();
    const DateTimes::Period oneYear{QDate(last.year() - 1, 1, 1), QDate(last.year(), 1, 1)};
    const DateTimes::Period allYears{first, last.addDays(1)};
    const int longRuns = std::min(Bench::runs(), 3);
    std::printf("busiest day %s with %lld bills; one year %s; all %s to %s\n", qPrintable(dayText(busyDay)),
                static_cast<long long>(busyBills), qPrintable(dayText(oneYear.first)),
                qPrintable(dayText(allYears.first)), qPrintable(dayText(last)));

    if (!Bench::onServer()) {
        // How the engine reads the day's loans still out, for an early and a late day, and a part's lines.
        const auto plan = [&](const QString& sql) {
            Statement p = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            while (p.next())
                std::printf("plan: %s\n", qPrintable(p.value(3).toString()));
        };
        const QString end = QStringLiteral("'") + dayText(busyDay.addDays(1)) + u'\'';
        plan(QStringLiteral("SELECT (SELECT count(*) FROM 租借单 WHERE 借出时间 < %1) - (SELECT count(*) FROM 租借单 "
                            "WHERE 归还时间 < %1 AND +借出时间 < %1)")
                 .arg(end));
        plan(QStringLiteral("SELECT (SELECT count(*) FROM 租借单 WHERE 归还时间 IS NULL AND 借出时间 < %1) + (SELECT "
                            "count(*) FROM 租借单 WHERE 归还时间 >= %1 AND +借出时间 < %1)")
                 .arg(end));
        plan(QStringLiteral(
                 "SELECT 内部编码,出版发行社,sum(数量) FROM 零售单 WHERE 添加时间 >= %1 AND 添加时间 < %1 GROUP "
                 "BY 1,2")
                 .arg(end));
    }

    // The figures against the shop's own sums: every bill of the bill list, its stored texts added as money.
    {
        Money amount, received;
        qint64 bills = 0;
        Statement rows = db.prepare(QStringLiteral("SELECT DISTINCT 单据号,书店名称,类别数量,购书总数量,订单总金额,"
                                                   "折扣总金额,实收,找零,添加时间 FROM 零售单"));
        while (rows.next()) {
            ++bills;
            amount += Money::fromSql(rows.value(5));
            received += Money::fromSql(rows.value(6));
        }
        SalesReport all(allYears);
        all.runAll(db);
        const bool same = all.total().amount == amount && all.total().bills == bills;
        std::printf("check: five years of 折扣总金额 %s over %lld bills, report %s over %lld bills: %s\n",
                    qPrintable(amount.toString()), static_cast<long long>(bills),
                    qPrintable(all.total().amount.toString()), static_cast<long long>(all.total().bills),
                    same ? "equal" : "DIFFERENT");
        failures += same ? 0 : 1;

        const DayTakings day = dayTakings(db, busyDay);
        Money dayReceived;
        Statement dayRows = db.prepare(PlainBills);
        dayRows.bindAll({dayText(busyDay), dayText(busyDay.addDays(1))});
        qint64 dayBills = 0;
        while (dayRows.next()) {
            ++dayBills;
            dayReceived += Money::fromSql(dayRows.value(6));
        }
        const bool daySame = day.received == dayReceived && day.bills == dayBills;
        std::printf("check: busiest day's 实收 %s, report %s: %s\n", qPrintable(dayReceived.toString()),
                    qPrintable(day.received.toString()), daySame ? "equal" : "DIFFERENT");
        failures += daySame ? 0 : 1;
    }

    const auto measureAll = [&](const QString& label) {
        const WindowTimes day = timeDayReport(area, busyDay);
        Bench::report(
            QStringLiteral("营业日报 %1 (%2 bills)%3").arg(dayText(busyDay), Bench::number(busyBills), label),
            day.painted, QStringLiteral("the day's DISTINCT bills summed, loans lent, returned, out"),
            bareDay(db, busyDay));
        const Bench::Figure bareYear = bareSales(db, oneYear, longRuns);
        const WindowTimes year = timeSalesReport(area, oneYear, longRuns);
        Bench::report(QStringLiteral("销售报表 %1%2, painted with charts").arg(oneYear.first.year()).arg(label),
                      year.painted, SummaryQueries, bareYear);
        Bench::report(QStringLiteral("销售报表 %1%2: the bill lines' GROUP BY, as read before the summaries")
                          .arg(oneYear.first.year())
                          .arg(label),
                      bareLines(db, oneYear, longRuns), QStringLiteral("-"), {});
        Bench::report(QStringLiteral("销售报表 %1%2, longest wait on one event").arg(oneYear.first.year()).arg(label),
                      year.longestEvent, QStringLiteral("(the same, in one piece)"), bareYear);
        {
            // The steps alone, outside the window: the longest one and the tables and charts after the last.
            std::vector<double> longest;
            for (int i = 0; i < longRuns; ++i) {
                SalesReport steps(oneYear);
                double worst = 0;
                while (!steps.done()) {
                    QElapsedTimer one;
                    one.start();
                    steps.step(db);
                    worst = std::max(worst, msSince(one));
                }
                longest.push_back(worst);
            }
            Bench::report(QStringLiteral("销售报表 %1%2, longest single step").arg(oneYear.first.year()).arg(label),
                          Bench::fromSamples(longest, Bench::peakKb()), QStringLiteral("(the same, in one piece)"),
                          bareYear);
        }
        return bareYear;
    };
    const auto measureFive = [&](const QString& label) {
        const Bench::Figure bareAll = bareSales(db, allYears, longRuns);
        const WindowTimes all = timeSalesReport(area, allYears, longRuns);
        Bench::report(QStringLiteral("销售报表 five years%1, painted with charts").arg(label), all.painted,
                      SummaryQueries, bareAll);
        Bench::report(QStringLiteral("销售报表 five years%1: the bill lines' GROUP BY, as read before the summaries")
                          .arg(label),
                      bareLines(db, allYears, 1), QStringLiteral("-"), {});
        Bench::report(QStringLiteral("销售报表 five years%1, longest wait on one event").arg(label), all.longestEvent,
                      QStringLiteral("(the same, in one piece)"), bareAll);
        {
            // The steps alone: the longest one, and which it was (the first reads the hours of the whole period,
            // the last the titles of the best sellers).
            SalesReport steps(allYears);
            double worst = 0, total = 0;
            int worstStep = 0;
            while (!steps.done()) {
                QElapsedTimer one;
                one.start();
                steps.step(db);
                const double ms = msSince(one);
                total += ms;
                if (ms > worst) {
                    worst = ms;
                    worstStep = steps.stepsDone();
                }
            }
            std::printf("five years in %d steps: %.1f ms in all, the longest step %d of %d: %.1f ms\n",
                        steps.stepCount(), total, worstStep, steps.stepCount(), worst);
        }
    };
    // What the bill windows do with the two prefix indexes: the bill list's year and day, counted in steps and
    // first lines, and the next bill number (the month's distinct numbers).
    const auto measureBillList = [&](const QString& label) {
        const QDate today = last;
        for (const BillPeriod period : {BillPeriod::Today, BillPeriod::ThisYear}) {
            const BillListRequest request = BillListRequest::forPeriod(period);
            const Bench::Figure count = Bench::measure([&] {
                for (const BoundQuery& step : billCountSteps(db, request, today))
                    countBillStep(db, step);
            });
            const BoundQuery firstLines = billListQuery(request, today, 2048);
            const Bench::Figure lines = Bench::measure([&] { Bench::bareRows(db, firstLines.sql, firstLines.values); });
            const QString name = period == BillPeriod::Today ? QStringLiteral("本天") : QStringLiteral("本年");
            Bench::report(QStringLiteral("bill list %1: count in steps%2").arg(name, label), count,
                          QStringLiteral("its first 2,048 lines"), lines);
        }
        const Bench::Figure next = Bench::measure([&] { nextBillNumber(db, today, 6); });
        Bench::report(QStringLiteral("next bill number%1").arg(label), next, QStringLiteral("-"), {});
    };

    // Pictures of the two reports on this shop for the README, and nothing else, when PAGORAQ_REPORT_SCREENSHOTS
    // names a folder.
    if (const QString folder = qEnvironmentVariable("PAGORAQ_REPORT_SCREENSHOTS"); !folder.isEmpty()) {
        Clock::pin(QDateTime(busyDay, QTime(21, 0)));
        TYYRBForm* day = openChild(YYRBForm);
        day->parentWidget()->resize(440, 660);
        day->Edit1->setText(day->takings().cashExpected().toString() + QStringLiteral("5"));
        (void)area.grab();
        day->parentWidget()->grab().save(folder + QStringLiteral("/report-day.png"));
        closeWindow(day);
        TXSBBForm* sales = openChild(XSBBForm);
        sales->parentWidget()->resize(1000, 720);
        sales->parentWidget()->move(0, 0);
        sales->run(oneYear);
        while (!sales->finished())
            QCoreApplication::processEvents();
        const char* pages[] = {"report-sales-trend", "report-sales-hours", "report-sales-top-books"};
        for (int page = 0; page < 3; ++page) {
            sales->PageControl1->setCurrentIndex(page);
            (void)area.grab();
            sales->parentWidget()->grab().save(folder + u'/' + QString::fromLatin1(pages[page]) +
                                               QStringLiteral(".png"));
        }
        sales->run(allYears);
        while (!sales->finished())
            QCoreApplication::processEvents();
        sales->PageControl1->setCurrentIndex(0);
        (void)area.grab();
        sales->parentWidget()->grab().save(folder + QStringLiteral("/report-sales-five-years.png"));
        closeWindow(sales);
        AppContext::setDatabase(nullptr);
        db.close();
        return Bench::finish(failures); // the pictures only
    }

    measureAll(QString());
    measureFive(QString());
    measureBillList(QString());
    if (Bench::onServer()) {
        // What follows weighs the file's own tables and indexes.
        AppContext::setDatabase(nullptr);
        db.close();
        return Bench::finish(failures);
    }

    // The sales summaries: the room they take, and the time to build them from the bills (once, at the first
    // start of this version).
    {
        qint64 rows = 0;
        for (const char* table : {"销售时段汇总", "销售图书月汇总", "销售出版社月汇总"})
            rows += db.scalar(QStringLiteral("SELECT count(*) FROM ") + QString::fromUtf8(table)).toLongLong();
        const qint64 before = fileBytes(db);
        db.execBatch(QStringLiteral("DROP TABLE 销售时段汇总; DROP TABLE 销售图书月汇总; DROP TABLE 销售出版社月汇总;"));
        std::printf("size: the sales summaries, %lld rows, %.1f MB of %.1f MB\n", static_cast<long long>(rows),
                    double(before - fileBytes(db)) / 1e6, double(before) / 1e6);
        const Bench::Figure build = Bench::measure([&] { buildSalesSummaries(db); }, {}, 1);
        Bench::report(QStringLiteral("building the sales summaries from %1 bill lines (once, at the upgrade)")
                          .arg(Bench::number(db.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong())),
                      build, QStringLiteral("-"), {});
    }

    // The two indexes that lead with the columns the bill list's index leads with: the same without them.
    const qint64 timeIndex = dropIndex(db, QStringLiteral("idx_零售单_添加时间"));
    const qint64 timeNumberIndex = dropIndex(db, QStringLiteral("idx_零售单_添加时间_单据号"));
    std::printf("size: idx_零售单_添加时间 %.1f MB, idx_零售单_添加时间_单据号 %.1f MB\n", double(timeIndex) / 1e6,
                double(timeNumberIndex) / 1e6);
    measureAll(QStringLiteral(" without the two prefix indexes"));
    measureBillList(QStringLiteral(" without the two prefix indexes"));

    // The report indexes of the loans: their size, and the day report without them.
    qint64 loanIndexes = 0;
    for (const char* name : {"idx_租借单_借出时间", "idx_租借单_未归还到期", "idx_租借单_归还借出"}) {
        const qint64 bytes = dropIndex(db, QString::fromUtf8(name));
        loanIndexes += bytes;
        std::printf("size: %s %.1f MB\n", name, double(bytes) / 1e6);
    }
    std::printf("size: the report indexes of the loans %.1f MB of %.1f MB\n", double(loanIndexes) / 1e6,
                double(fileBytes(db)) / 1e6);
    const WindowTimes day = timeDayReport(area, busyDay);
    Bench::report(QStringLiteral("营业日报 %1 without the report indexes of the loans").arg(dayText(busyDay)),
                  day.painted, QStringLiteral("the day's DISTINCT bills summed, loans lent, returned, out"),
                  bareDay(db, busyDay));

    AppContext::setDatabase(nullptr);
    db.close();
    return Bench::finish(failures);
}
