// Refunds on the five-year shop: opening the busiest day's longest bills in the refund window, storing a refund of
// one copy, and the day report of that day with the refunds in it, each next to the bare work it rests on.

#include "BenchSupport.h"
#include "BenchWindows.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "reports/YYRBUnit.h"
#include "retail/RefundStore.h"
#include "retail/THDAddUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>

#include <algorithm>
#include <cstdio>

namespace {

QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

using Bench::closeWindow;

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Bench::WindowFrame frame;
    QMdiArea& area = frame.area();
    int failures = 0;

    const Bench::ShopCopy& copy = Bench::shop();
    Database db;
    Bench::openShop(db, copy.databaseFile());
    AppContext::setDatabase(&db);
    ensureSchema(db);

    // The busiest day by bills, and its longest bills: the refunds are made at the end of that day.
    QDate busyDay;
    {
        Statement busiest = db.prepare(QStringLiteral(
            "SELECT %1 d,count(*) c FROM (SELECT DISTINCT 单据号,添加时间 FROM 零售单) AS b "
            "GROUP BY d ORDER BY c DESC LIMIT 1")
                                                      .arg(db.dialect().dateTimePrefix(QStringLiteral("添加时间"), 10)));
        busiest.next();
        busyDay = QDate::fromString(busiest.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
    }
    QStringList bills;
    qint64 longest = 0;
    {
        Statement q = db.prepare(QStringLiteral("SELECT 单据号,count(*) c FROM 零售单 WHERE 添加时间 >= ? AND "
                                                "添加时间 < ? GROUP BY 单据号 ORDER BY c DESC,单据号 LIMIT 40"));
        q.bindAll({dayText(busyDay), dayText(busyDay.addDays(1))});
        while (q.next()) {
            bills << q.value(0).toString();
            longest = std::max(longest, q.value(1).toLongLong());
        }
    }
    Clock::pin(QDateTime(busyDay, QTime(21, 0)));
    std::printf("busiest day %s; its longest bill has %lld lines\n", qPrintable(dayText(busyDay)),
                static_cast<long long>(longest));

    // Opening a bill: its lines with what was sold, refunded and may still be, painted.
    TTHDAddForm* form = openChild(THDAddForm);
    int next = 0;
    const Bench::Figure open = Bench::measure([&] {
        form->openBill(bills[next++ % bills.size()]);
        QCoreApplication::processEvents();
        (void)area.grab();
    });
    if (form->ListView1->rowCount() == 0) {
        std::fprintf(stderr, "the refund window shows no lines\n");
        ++failures;
    }
    const QString lines = QStringLiteral("SELECT * FROM 零售单 WHERE 单据号=? ORDER BY 序号");
    const QString refunded =
        QStringLiteral("SELECT 原明细序号,sum(数量),sum(金额) FROM 退货明细 WHERE 原单据号=? GROUP BY 原明细序号");
    int bareNext = 0;
    const Bench::Figure bareOpen = Bench::measure([&] {
        const QString number = bills[bareNext++ % bills.size()];
        Bench::bareRows(db, lines, {number});
        Bench::bareRows(db, refunded, {number});
    });
    Bench::report(QStringLiteral("refund window: open a %1-line bill and paint").arg(longest), open,
                  QStringLiteral("the bill's lines + its refunded lines grouped"), bareOpen);

    // Storing a refund of one copy of the first line, a bill after another: the question answered Yes, the
    // refund and its line in one transaction, the bill shown again with it. The operator holds the right to refund
    // and the shop asks no password for it ([Refund] Password=0): the password's key derivation is slow on purpose.
    Settings::current().setValue(QStringLiteral("Refund"), QStringLiteral("Password"), QStringLiteral("0"));
    const qint64 before = db.scalar(QStringLiteral("SELECT count(*) FROM 退货单")).toLongLong();
    int stored = 0;
    const Bench::Figure store = Bench::measure(
        [&] {
            form->OKButtonClick();
            ++stored;
            QCoreApplication::processEvents();
        },
        [&] {
            form->openBill(bills[(next++) % bills.size()]);
            form->quantityEdit(0)->setText(QStringLiteral("1"));
            MessageBox::setNextAnswer(QMessageBox::Yes);
        });
    const qint64 after = db.scalar(QStringLiteral("SELECT count(*) FROM 退货单")).toLongLong();
    if (after != before + stored) {
        std::fprintf(stderr, "refunds stored: %lld, expected %lld; the window says %s\n", static_cast<long long>(after - before),
                     static_cast<long long>(stored), qPrintable(form->StatusBar1->panelText(0)));
        ++failures;
    }
    const QString head = QStringLiteral("INSERT INTO 退货单(退货单号,原单据号,退货时间,操作员,原因,退货金额,付出现金) "
                                        "VALUES(?,?,?,'admin','质量问题','12.5','12.5')");
    const QString line = QStringLiteral("INSERT INTO 退货明细(退货单号,原单据号,原明细序号,内部编码,书籍名称,出版发行社,"
                                        "原价金额,数量,金额,退货时间) VALUES(?,?,1,'X','书名','出版社','12.5',1,'12.5',?)");
    int bareRefund = 0;
    const QString at = dayText(busyDay) + QStringLiteral(" 21:00:00");
    const Bench::Figure bareStore = Bench::measure([&] {
        const QString number = QStringLiteral("TBARE%1").arg(++bareRefund);
        const QString bill = bills[bareRefund % bills.size()];
        Bench::bareExec(db, "BEGIN");
        Bench::bareRows(db, refunded, {bill});
        Bench::bareRows(db, head, {number, bill, at});
        Bench::bareRows(db, line, {number, bill, at});
        Bench::bareExec(db, "COMMIT");
    });
    Bench::report(QStringLiteral("refund window: store a refund of one copy (确认退货 to the bill shown again)"), store,
                  QStringLiteral("refunded lines read + refund and line inserted in one transaction"), bareStore);
    closeWindow(form);

    // The busiest day's report, now with refunds in it.
    const qint64 refunds =
        db.scalar(QStringLiteral("SELECT count(*) FROM 退货单 WHERE 退货时间 >= ? AND 退货时间 < ?"),
                  {dayText(busyDay), dayText(busyDay.addDays(1))})
            .toLongLong();
    std::vector<double> ms;
    long peak = 0;
    for (int i = 0; i < Bench::runs(); ++i) {
        Bench::resetPeak();
        QElapsedTimer timer;
        timer.start();
        openChild(YYRBForm);
        (void)area.grab();
        ms.push_back(double(timer.nsecsElapsed()) / 1e6);
        peak = std::max(peak, Bench::peakKb());
        closeWindow(YYRBForm);
    }
    const QVariantList bounds{dayText(busyDay), dayText(busyDay.addDays(1))};
    const Bench::Figure bareDay = Bench::measure([&] {
        Bench::bareRows(db,
                        QStringLiteral("SELECT count(DISTINCT 单据号),sum(折扣总金额) FROM 零售单 WHERE 添加时间 >= ? "
                                       "AND 添加时间 < ?"),
                        bounds);
        Bench::bareRows(db,
                        QStringLiteral("SELECT count(*),sum(退货金额),sum(付出现金) FROM 退货单 WHERE 退货时间 >= ? "
                                       "AND 退货时间 < ?"),
                        bounds);
    });
    Bench::report(QStringLiteral("营业日报 %1 with %2 refunds, painted").arg(dayText(busyDay)).arg(refunds),
                  Bench::fromSamples(ms, peak), QStringLiteral("the day's bills and refunds summed"), bareDay);

    AppContext::setDatabase(nullptr);
    Clock::unpin();
    return Bench::finish(failures == 0 ? 0 : 1);
}
