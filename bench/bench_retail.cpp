// The retail counter on the five-year shop: a scanned code becoming a bill line (lookup, the new line, the
// header with its bill number), once with the second Enter and once with one scan, one line, and the checkout
// of a 100-line bill, each next to the bare SQLCipher work it rests on. The checkout again paid by two methods, and
// again with stock tracked: each next to the cash-only, untracked checkout it must keep pace with.

#include "BenchSupport.h"
#include "BenchWindows.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "retail/BillStore.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDPaymentUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMdiArea>

#include <cstdio>

namespace {

constexpr int BillLines = 100;

void scan(const QString& code) {
    LSDAddForm->XSISBNEdit1->setText(code);
    LSDAddForm->XSCountEdit2->setText(QStringLiteral("1"));
    LSDAddForm->XSAddSpeedButtonClick();
}

// One scan, one line: the scanner types the code and Enter into the code box.
void scanOnce(const QString& code) {
    LSDAddForm->XSISBNEdit1->setText(code);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    QCoreApplication::sendEvent(LSDAddForm->XSISBNEdit1, &enter);
}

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
    {
        // Start-up's schema batch: on a shop without the numbering index this builds it, once.
        QElapsedTimer timer;
        timer.start();
        ensureSchema(db);
        std::printf("schema batch on the shop: %lld ms\n", static_cast<long long>(timer.elapsed()));
    }

    // The counter works in the shop's last month, so the month's count covers a full month of bills.
    const QDateTime last =
        DateTimes::parseStored(db.scalar(QStringLiteral("SELECT max(添加时间) FROM 零售单")).toString());
    Clock::pin(QDateTime(last.date(), QTime(17, 30, 0)));
    const qint64 lines = db.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong();
    QStringList codes;
    {
        Statement q = db.prepare(QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 状态=1 ORDER BY 序号 LIMIT ?"));
        q.bind(1, qint64(BillLines + 50));
        while (q.next())
            codes << q.value(0).toString();
    }

    openChild(LSDAddForm);
    int next = 0;
    const Bench::Figure ours = Bench::measure([&] {
        scan(codes[next++ % codes.size()]);
        QCoreApplication::processEvents();
        (void)area.grab();
    });
    failures += LSDAddForm->lines().size() == next ? 0 : 1;

    const QDate day = Clock::now().date();
    const QString prefix = billNumberPrefix(day);
    const QString lookup = QStringLiteral("SELECT 内部编码,书籍名称,作者,单价,出版发行社,中图分类号,介质 FROM 图书资料 "
                                          "WHERE 状态=1 AND 内部编码=? ORDER BY 序号 DESC LIMIT 1");
    const QString count = QStringLiteral("SELECT count(DISTINCT 单据号) FROM 零售单 WHERE ") +
                          DateTimes::periodCondition(QStringLiteral("添加时间"), DateTimes::monthPeriod(day));
    const QString highest = QStringLiteral("SELECT max(CAST(substr(CAST(单据号 AS TEXT),7) AS INTEGER)) FROM 零售单 "
                                           "WHERE substr(CAST(单据号 AS TEXT),1,6) = ?");
    int bareNext = 0;
    const Bench::Figure bare = Bench::measure([&] {
        Bench::bareRows(db, lookup, {codes[bareNext++ % codes.size()]});
        Bench::bareRows(db, count);
        Bench::bareRows(db, highest, {prefix});
    });
    Bench::report(
        QStringLiteral("retail entry: scan to line, header and bill number (%1 bill lines)").arg(Bench::number(lines)),
        ours, QStringLiteral("code lookup + month's bill count + highest suffix of the month"), bare);

    // The same with [Counter] ScanAddsLine=1: from the scan's Enter to the painted line.
    Settings::current().setValue(QStringLiteral("Counter"), QStringLiteral("ScanAddsLine"), QStringLiteral("1"));
    const qsizetype linesBefore = LSDAddForm->lines().size();
    int scanned = 0;
    const Bench::Figure oneScan = Bench::measure([&] {
        scanOnce(codes[next++ % codes.size()]);
        ++scanned;
        QCoreApplication::processEvents();
        (void)area.grab();
    });
    failures += LSDAddForm->lines().size() == linesBefore + scanned ? 0 : 1;
    Settings::current().setValue(QStringLiteral("Counter"), QStringLiteral("ScanAddsLine"), QStringLiteral("0"));
    Bench::report(QStringLiteral("retail entry: one scan, one line (ScanAddsLine=1), Enter to painted line"), oneScan,
                  QStringLiteral("code lookup + month's bill count + highest suffix of the month"), bare);

    // Checkout of a 100-line bill: the question answered Yes, all lines in one transaction, the window closed
    // and the entry window reset with the next number.
    const auto fillBill = [&] {
        for (int i = 0; i < BillLines; ++i)
            scan(codes[i]);
        LSDAddForm->XSPaymentSpeedButtonClick();
        LSDPaymentForm->Edit3->setText(QStringLiteral("100000"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
    };
    const qint64 before = db.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong();
    // Clear what the scans above left, so each bill has exactly 100 lines.
    LSDAddForm->resetAfterSave();
    int bills = 0;
    const Bench::Figure checkout = Bench::measure(
        [&] {
            LSDPaymentForm->SpeedButton1Click();
            ++bills;
            QCoreApplication::processEvents();
        },
        fillBill);
    failures += Bench::check(db.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong() ==
                                 before + bills * BillLines,
                             QStringLiteral("every checkout stores its lines"));
    failures += Bench::check(!LSDPaymentForm && LSDAddForm->lines().isEmpty(),
                             QStringLiteral("the checkout closes and empties the entry"));

    const QString insert = QStringLiteral(
        "INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,内部编码,书籍名称,作者,"
        "单价,数量,金额,出版发行社,中图分类号,介质,添加时间) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
    // One line of a bill by the bare engine.
    const auto bareLine = [&](const QString& number, int i) {
        Bench::bareRows(db, insert,
                        {number, QStringLiteral("书香书店"), BillLines, BillLines, QStringLiteral("1250"),
                         QStringLiteral("1250.0"), QStringLiteral("2000"), QStringLiteral("750"), codes[i],
                         QStringLiteral("书名"), QStringLiteral("作者"), QStringLiteral("12.5"), 1,
                         QStringLiteral("12.5"), QStringLiteral("出版社"), QStringLiteral("I247"),
                         QStringLiteral("图书"), QStringLiteral("2024-06-28 17:30:00.000")});
    };
    int bareBill = 0;
    const Bench::Figure bareCheckout = Bench::measure([&] {
        const QString number = prefix + QStringLiteral("BARE%1").arg(++bareBill);
        Bench::bareExec(db, "BEGIN");
        for (int i = 0; i < BillLines; ++i)
            bareLine(number, i);
        Bench::bareExec(db, "COMMIT");
    });
    Bench::report(QStringLiteral("checkout: save a %1-line bill").arg(BillLines), checkout,
                  QStringLiteral("%1 inserts in one transaction").arg(BillLines), bareCheckout);

    // The same checkout paid by two methods: one yuan by WeChat, the rest in cash. The split's rows are written
    // with the bill's.
    Settings::current().setValue(QStringLiteral("Payment"), QStringLiteral("Methods"), QStringLiteral("现金,微信"));
    const qint64 splitBefore = db.scalar(QStringLiteral("SELECT count(*) FROM 付款明细")).toLongLong();
    int splitBills = 0;
    const Bench::Figure split = Bench::measure(
        [&] {
            LSDPaymentForm->SpeedButton1Click();
            ++splitBills;
            QCoreApplication::processEvents();
        },
        [&] {
            fillBill();
            if (!LSDPaymentForm->PayEdits.isEmpty())
                LSDPaymentForm->PayEdits.first()->setText(QStringLiteral("1"));
        });
    failures += Bench::check(db.scalar(QStringLiteral("SELECT count(*) FROM 付款明细")).toLongLong() ==
                                 splitBefore + 2 * splitBills,
                             QStringLiteral("every split bill records both payments"));
    Settings::current().setValue(QStringLiteral("Payment"), QStringLiteral("Methods"), QStringLiteral("现金"));
    const QString payment =
        QStringLiteral("INSERT INTO 付款明细(单据号,付款方式,金额,添加时间) VALUES(?,?,?,'2024-06-28 17:30:00')");
    const Bench::Figure bareSplit = Bench::measure([&] {
        const QString number = prefix + QStringLiteral("BARE%1").arg(++bareBill);
        Bench::bareExec(db, "BEGIN");
        for (int i = 0; i < BillLines; ++i)
            bareLine(number, i);
        Bench::bareRows(db, payment, {number, QStringLiteral("现金"), QStringLiteral("1249")});
        Bench::bareRows(db, payment, {number, QStringLiteral("微信"), QStringLiteral("1")});
        Bench::bareExec(db, "COMMIT");
    });
    Bench::report(QStringLiteral("checkout: save a %1-line bill paid by 现金 and 微信 (the cash-only checkout: %2 ms)")
                      .arg(BillLines)
                      .arg(checkout.medianMs, 0, 'f', 1),
                  split, QStringLiteral("%1 inserts and 2 payment rows in one transaction").arg(BillLines), bareSplit);

    // The same checkout with stock tracked: each line also moves its book's 数量 and records the movement.
    {
        QElapsedTimer timer;
        timer.start();
        qint64 opening = 0;
        try {
            opening = recordOpeningStock(db, Clock::nowWholeSeconds());
        } catch (const std::exception& error) {
            std::printf("the opening stock could not be recorded: %s\n", error.what());
            std::fflush(stdout);
            throw;
        }
        std::printf("opening stock of the shop: %lld movements in %lld ms\n", static_cast<long long>(opening),
                    static_cast<long long>(timer.elapsed()));
    }
    Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), QStringLiteral("1"));
    const qint64 movementsBefore = db.scalar(QStringLiteral("SELECT count(*) FROM 库存流水")).toLongLong();
    int trackedBills = 0;
    const Bench::Figure tracked = Bench::measure(
        [&] {
            LSDPaymentForm->SpeedButton1Click();
            ++trackedBills;
            QCoreApplication::processEvents();
        },
        fillBill);
    failures += Bench::check(db.scalar(QStringLiteral("SELECT count(*) FROM 库存流水")).toLongLong() ==
                                 movementsBefore + qint64(BillLines) * trackedBills,
                             QStringLiteral("every tracked line records its movement"));
    failures += Bench::check(stockMismatches(db).isEmpty(), QStringLiteral("数量 equals its movements' sum"));
    Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), QStringLiteral("0"));
    const QString move = QStringLiteral("UPDATE 图书资料 SET 数量=数量-1 WHERE 内部编码=?");
    const QString movement = QStringLiteral("INSERT INTO 库存流水(时间,内部编码,变动,原因,单据号) VALUES("
                                            "'2024-06-28 17:30:00',?,-1,'销售',?)");
    const Bench::Figure bareTracked = Bench::measure([&] {
        const QString number = prefix + QStringLiteral("BARE%1").arg(++bareBill);
        Bench::bareExec(db, "BEGIN");
        for (int i = 0; i < BillLines; ++i) {
            bareLine(number, i);
            Bench::bareRows(db, move, {codes[i]});
            Bench::bareRows(db, movement, {codes[i], number});
        }
        Bench::bareExec(db, "COMMIT");
    });
    Bench::report(QStringLiteral("checkout: save a %1-line bill, stock tracked (untracked: %2 ms)")
                      .arg(BillLines)
                      .arg(checkout.medianMs, 0, 'f', 1),
                  tracked,
                  QStringLiteral("%1 inserts, %1 数量 updates and %1 movements in one transaction").arg(BillLines),
                  bareTracked);

    delete LSDAddForm.data();
    QCoreApplication::processEvents();
    AppContext::setDatabase(nullptr);
    AppContext::setMdiArea(nullptr);
    Clock::unpin();
    return Bench::finish(failures == 0 ? 0 : 1);
}
