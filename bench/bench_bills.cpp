// The retail bill list (its periods, its search, its re-run after a checkout) and the bill lookup on the five-year
// shop, each next to the plain SELECT DISTINCT of the nine header columns over every bill line, run by the bare
// engine on the shop as the generator wrote it (before this version's indexes).
//
// The list opens with its first screens and counts the rest between events, so for each view three figures:
// the first screen, the moment the count shows, and the longest the operator waited on any one event meanwhile.

#include "BenchSupport.h"
#include "BenchWindows.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/QueryModel.h"
#include "core/Schema.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "rental/ZJDAddUnit.h"
#include "retail/BillListStore.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/LSDListUnit.h"
#include "retail/LSDPaymentUnit.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int ScreenRows = 40;

const QString PlainList = QStringLiteral("SELECT DISTINCT 单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,"
                                         "实收,找零,添加时间 FROM 零售单   ");
const QString PlainOrder = QStringLiteral("  ORDER BY 添加时间 DESC");

QString plainPeriod(const QString& start, const QString& end) {
    return PlainList + QStringLiteral("WHERE 添加时间 Between '%1' and  '%2'").arg(start, end) + PlainOrder;
}

// The operator's view of one run of the list: first screen, count shown, longest single wait.
struct ListTimes {
    std::vector<double> firstScreen, countShown, longestWait;
};

double msSince(const QElapsedTimer& timer) {
    return double(timer.nsecsElapsed()) / 1e6;
}

// Runs the action (an operator's click), paints, then turns the event loop until the count shows.
void timeList(ListTimes& times, QMdiArea& area, const std::function<void()>& action) {
    QElapsedTimer total;
    total.start();
    action();
    (void)area.grab();
    const double first = msSince(total);
    double longest = first;
    while (!LSDForm->countShown()) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longest = std::max(longest, msSince(turn));
    }
    (void)area.grab();
    times.firstScreen.push_back(first);
    times.countShown.push_back(msSince(total));
    times.longestWait.push_back(longest);
}

void reportList(const QString& view, const ListTimes& times, long peakKb, const QString& bareWork,
                const Bench::Figure& bareScreen, const Bench::Figure& bareCount) {
    Bench::report(QStringLiteral("bill list: %1, first screen").arg(view),
                  Bench::fromSamples(times.firstScreen, peakKb), QStringLiteral("%1: first screen").arg(bareWork),
                  bareScreen);
    Bench::report(QStringLiteral("bill list: %1, count shown").arg(view), Bench::fromSamples(times.countShown, peakKb),
                  QStringLiteral("%1: count").arg(bareWork), bareCount);
    Bench::report(QStringLiteral("bill list: %1, longest wait on one event").arg(view),
                  Bench::fromSamples(times.longestWait, peakKb), QStringLiteral("(the count in one piece)"), bareCount);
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

    // The shop's last day, in the evening: every period is full.
    const QDateTime last =
        DateTimes::parseStored(db.scalar(QStringLiteral("SELECT max(添加时间) FROM 零售单")).toString());
    Clock::pin(QDateTime(last.date(), QTime(20, 30, 0)));
    const QDate today = last.date();
    const QString year = QString::number(today.year());

    // The plain queries, on the shop as generated: first screen and count, each measured apart.
    const int plainRuns = std::min(Bench::runs(), 3);
    const auto plain = [&](const QString& sql, const QVariantList& values = {}) {
        const Bench::Figure screen =
            Bench::measure([&] { Bench::bareRows(db, sql, values, ScreenRows); }, {}, plainRuns);
        const Bench::Figure count = Bench::measure([&] { Bench::bareCount(db, sql, values); }, {}, plainRuns);
        return std::pair{screen, count};
    };
    const auto [plainAllScreen, plainAllCount] = plain(PlainList + PlainOrder);
    const auto [plainYearScreen, plainYearCount] =
        plain(plainPeriod(year + QStringLiteral("-01-01 00:00:00"), year + QStringLiteral("-12-31 23:59:59")));
    const QString day = DateTimes::secondsText(QDateTime(today, QTime(0, 0))).left(10);
    const auto [plainDayScreen, plainDayCount] =
        plain(plainPeriod(day + QStringLiteral(" 00:00:00"), day + QStringLiteral(" 23:59:59")));
    const QString searchText = QStringLiteral("0001");
    const auto [plainSearchScreen, plainSearchCount] =
        plain(PlainList + QStringLiteral("WHERE 单据号 LIKE?") + PlainOrder, {u'%' + searchText + u'%'});
    const QString middleBill =
        db.scalar(QStringLiteral("SELECT 单据号 FROM 零售单 WHERE 序号 = (SELECT max(序号) / 2 FROM 零售单)"))
            .toString();
    const QString longBill =
        db.scalar(QStringLiteral("SELECT 单据号 FROM 零售单 ORDER BY 类别数量 DESC, 序号 DESC LIMIT 1")).toString();
    const QString plainLookup = QStringLiteral("SELECT * FROM 零售单 WHERE 单据号=?");
    const Bench::Figure plainLookupMiddle = Bench::measure([&] { Bench::bareRows(db, plainLookup, {middleBill}); });
    const Bench::Figure plainLookupLong = Bench::measure([&] { Bench::bareRows(db, plainLookup, {longBill}); });

    {
        // Start-up's schema batch: on a shop without this version's indexes it builds them, once.
        QElapsedTimer timer;
        timer.start();
        ensureSchema(db);
        std::printf("schema batch on the shop: %lld ms\n", static_cast<long long>(timer.elapsed()));
    }
    if (!Bench::onServer()) {
        // The list reads its lines from its index, in order, without a sort (the file's own plan).
        const BoundQuery year = billListQuery(BillListRequest::forPeriod(BillPeriod::ThisYear), today, 40);
        Statement plan = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + year.sql);
        plan.bindAll(year.values);
        while (plan.next())
            std::printf("plan of the list's query: %s\n", qPrintable(plan.value(3).toString()));
    }

    TLSDForm* list = openChild(LSDForm);
    QCoreApplication::processEvents();
    const auto item = [&](const char* name) { return list->findChild<QAction*>(QString::fromLatin1(name)); };
    const auto count = [&] { return list->statusBar()->panelText(0); };

    struct View {
        QString name;
        const char* item;
        Bench::Figure screen, total;
    };
    const View views[] = {
        {QStringLiteral("全部单据"), "N5", plainAllScreen, plainAllCount},
        {QStringLiteral("本年单据"), "N4", plainYearScreen, plainYearCount},
        {QStringLiteral("本天单据"), "N1", plainDayScreen, plainDayCount},
    };
    for (const View& view : views) {
        ListTimes times;
        long peak = 0;
        for (int i = 0; i < Bench::runs(); ++i) {
            Bench::resetPeak();
            timeList(times, area, [&] { item(view.item)->trigger(); });
            peak = std::max(peak, Bench::peakKb());
        }
        reportList(QStringLiteral("%1 (%2)").arg(view.name, count()), times, peak, QStringLiteral("plain DISTINCT"),
                   view.screen, view.total);
    }

    {
        ListTimes times;
        long peak = 0;
        for (int i = 0; i < Bench::runs(); ++i) {
            Bench::resetPeak();
            timeList(times, area, [&] {
                list->SearchBox1->setText(searchText);
                list->SearchBox1InvokeSearch();
            });
            peak = std::max(peak, Bench::peakKb());
        }
        reportList(QStringLiteral("search %1 (%2)").arg(searchText, count()), times, peak,
                   QStringLiteral("plain DISTINCT LIKE"), plainSearchScreen, plainSearchCount);
    }

    // Going to the last of every bill (Ctrl+End twice: the end of the first lines, then the real end). The grid
    // then takes in the whole result, which the grid's model counts in one piece, and reads its last lines.
    const auto showAll = [&] {
        item("N5")->trigger();
        while (!list->countShown())
            QCoreApplication::processEvents();
    };
    const Bench::Figure toTheEnd = Bench::measure(
        [&] {
            list->grid()->goToRow(int(list->query()->totalRows()) - 1);
            while (list->query()->totalRows() < TLSDForm::FirstLines + 1)
                QCoreApplication::processEvents();
            list->grid()->goToRow(int(list->query()->totalRows()) - 1);
            (void)area.grab();
        },
        showAll);
    Bench::report(QStringLiteral("bill list: 全部单据, to the last bill"), toTheEnd,
                  QStringLiteral("plain DISTINCT: count"), plainAllCount);

    // A person looked up at the rental desk while 全部单据 counts: the worst moment, a slice of the count just
    // starting as the operator presses the key.
    {
        TZJDForm* desk = openChild(ZJDForm);
        const QString person = db.scalar(QStringLiteral("SELECT 人员编码 FROM 租借单 GROUP BY 人员编码 "
                                                        "ORDER BY count(*) DESC LIMIT 1 OFFSET 50"))
                                   .toString();
        const auto lookUp = [&] {
            desk->personCodeEntry->setText(person);
            desk->SpeedButton1Click();
            (void)area.grab();
        };
        const Bench::Figure alone = Bench::measure(lookUp, [&] {
            showAll();
            QCoreApplication::processEvents();
        });
        int counting = 0;
        const Bench::Figure whileCounting = Bench::measure(
            [&] {
                QCoreApplication::processEvents(); // one slice of the count, then the operator's key
                lookUp();
            },
            [&] {
                item("N5")->trigger();
                QCoreApplication::processEvents();
                counting += list->countShown() ? 0 : 1;
            });
        failures += counting == Bench::runs() ? 0 : 1;
        Bench::report(QStringLiteral("rental desk: person lookup while 全部单据 counts (%1 loans)")
                          .arg(desk->loans->totalRows()),
                      whileCounting, QStringLiteral("the same lookup, nothing counting"), alone);
        delete desk->parentWidget();
        QCoreApplication::processEvents();
    }

    // A sale at the counter while the list shows every bill: checkout re-runs the list before it closes.
    showAll();
    const QString before = count();
    const QString code =
        db.scalar(QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 状态=1 ORDER BY 序号 DESC LIMIT 1")).toString();
    TLSDAddForm* entry = openChild(LSDAddForm);
    ListTimes afterSale;
    long salePeak = 0;
    for (int i = 0; i < Bench::runs(); ++i) {
        entry->XSISBNEdit1->setText(code);
        entry->XSISBNEdit1KeyPress();
        entry->XSCountEdit2KeyPress();
        entry->XSPaymentSpeedButtonClick();
        LSDPaymentForm->Edit3->setText(QStringLiteral("100"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        Bench::resetPeak();
        timeList(afterSale, area, [&] { LSDPaymentForm->SpeedButton1Click(); });
        salePeak = std::max(salePeak, Bench::peakKb());
    }
    failures += count() == QStringLiteral("当前记录数：") +
                               QString::number(before.mid(before.indexOf(u'：') + 1).toLongLong() + Bench::runs())
                    ? 0
                    : 1;
    reportList(QStringLiteral("re-run after a checkout, 全部单据 shown"), afterSale, salePeak,
               QStringLiteral("plain DISTINCT"), plainAllScreen, plainAllCount);
    delete entry->parentWidget();

    // The lookup by number, from the list's command as the operator opens it.
    TLSDCXForm* lookup = openChild(LSDCXForm);
    for (const auto& [what, number, bare] :
         {std::tuple{QStringLiteral("a bill"), middleBill, plainLookupMiddle},
          std::tuple{QStringLiteral("the longest bill"), longBill, plainLookupLong}}) {
        const Bench::Figure find = Bench::measure([&] {
            lookup->Edit1->setText(number);
            lookup->SpeedButton1Click();
        });
        Bench::report(QStringLiteral("bill lookup: %1 (%2 lines)").arg(what).arg(lookup->ListView1->rowCount()), find,
                      QStringLiteral("SELECT * by bill number"), bare);
        const Bench::Figure findAndPaint = Bench::measure([&] {
            lookup->Edit1->setText(number);
            lookup->SpeedButton1Click();
            (void)area.grab();
        });
        Bench::report(QStringLiteral("bill lookup: %1, with painting the frame").arg(what), findAndPaint,
                      QStringLiteral("SELECT * by bill number"), bare);
        failures += lookup->ListView1->rowCount() > 0 ? 0 : 1;
    }

    delete lookup->parentWidget();
    delete list->parentWidget();
    QCoreApplication::processEvents();
    AppContext::setDatabase(nullptr);
    db.close();
    AppContext::setMdiArea(nullptr);
    Clock::unpin();
    return Bench::finish(failures == 0 ? 0 : 1);
}
