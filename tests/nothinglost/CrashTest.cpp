// Every write of the shop killed at random moments: a child process (this executable, re-run with
// --crash-child) repeats one write for ever and reports each one that returned; the parent kills it with SIGKILL
// at a random moment, then opens what is on the disk and checks it: the engine's integrity check, the write's own
// all-or-nothing rule, and that the state is the last reported write or the one after it (nothing lost, nothing
// half done). The next child goes on from that state.

#include "CrashHarness.h"

#include "app/Backups.h"
#include "app/Maintenance.h"
#include "app/OperatorStore.h"
#include "catalogue/BookImport.h"
#include "catalogue/BookStore.h"
#include "catalogue/GoodsReceipts.h"
#include "catalogue/PublisherStore.h"
#include "catalogue/StockCount.h"
#include "core/Clock.h"
#include "core/DateTimes.h"
#include "core/Deposits.h"
#include "core/DurableFiles.h"
#include "core/IniFile.h"
#include "core/Operators.h"
#include "core/PasswordHash.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/ShopSettings.h"
#include "core/Stock.h"
#include "core/TextSearch.h"
#include "exchange/TableExport.h"
#include "exchange/TableImport.h"
#include "people/PersonStore.h"
#include "rental/RentalRules.h"
#include "rental/RentalStore.h"
#include "retail/BillStore.h"
#include "retail/CashDrawer.h"
#include "retail/RefundStore.h"
#include "retail/ShiftStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>

#include <unistd.h>

using namespace NothingLost;

namespace {

const QDateTime Base(QDate(2016, 2, 29), QTime(10, 11, 12));

QString mainFile(const QString& folder) {
    return folder + QStringLiteral("/Main");
}

// A violation of a write's rule: what was found.
struct Broken {
    QString why;
};

void require(bool condition, const QString& why) {
    if (!condition)
        throw Broken{why};
}

void openChecked(Database& db, const QString& file) {
    db.open(file, Secrets::databaseKey().view());
    const QString verdict = integrityOf(db);
    require(verdict == QLatin1String("ok"), QStringLiteral("integrity check of %1: %2").arg(file, verdict));
}

// One write under test.
struct CrashWrite {
    // The parent's set-up: the folder's files in state 0.
    std::function<void(const QString& folder)> prepare;
    // The child's write number k (1, 2, ...) on the open database (not opened for a write without one).
    std::function<void(Database& db, const QString& folder, qint64 k)> write;
    // The parent's check after a kill: the state on the disk (the number of the last write that took effect),
    // which must be `reported` (the last write the child reported) or the one after it. Throws Broken.
    std::function<qint64(const QString& folder, qint64 reported)> check;
    bool usesDatabase = true;
    int maxDelayMs = 1200; // the kill comes 0 to this many milliseconds after the child is ready
};

void createShop(const QString& file, const std::function<void(Database&)>& fill = {}) {
    Database db;
    db.open(file, Secrets::databaseKey().view());
    ensureSchema(db);
    if (fill)
        fill(db);
}

// ---------------------------------------------------------------------------------------------------------------
// Checkout: a bill of 60 to 199 lines; its lines all or none, every line with its bill's header values. Every
// other bill is paid in cash and by WeChat (two rows of 付款明细), the others in cash alone (one row): the payments
// are written with the lines or not at all, and add up to 实收.

int linesOfBill(qint64 k) {
    return 60 + int((k * 53) % 140);
}

void checkoutWrite(Database& db, const QString&, qint64 k) {
    QList<BillLine> lines;
    for (int i = 0; i < linesOfBill(k); ++i) {
        CounterBook book{QStringLiteral("B%1").arg(i), QStringLiteral("书%1").arg(i),
                         QStringLiteral("作者"),       Money::fromUnits(125000 + i * 100),
                         QStringLiteral("社"),         QStringLiteral("I%1").arg(i),
                         QStringLiteral("图书")};
        lines.prepend(makeBillLine(book, QString::number(1 + (k + i) % 5), i + 1));
    }
    const BillTotals totals = billTotals(lines, QStringLiteral("0.9"));
    const Money received = *totals.discounted + Money::fromInteger(k % 7);
    QList<Payment> payments;
    if (k % 2 == 0) {
        const Money mobile = Money::fromInteger(k % 50 + 1);
        payments = {{CashMethod, received - mobile}, {QStringLiteral("微信"), mobile}};
    }
    storeBill(db, BillHeader{QString(), QStringLiteral("店%1").arg(k), Base.addSecs(k), 6}, lines, totals, received,
              changeFor(received, *totals.discounted), payments);
}

// The payments of the bill stored by write n: as many rows as it was paid by, adding up to its 实收.
void requirePayments(Database& db, const QString& number, qint64 n) {
    Statement paid = db.prepare(QStringLiteral("SELECT count(*), coalesce(sum(金额),0), (SELECT min(实收) FROM 零售单 "
                                               "WHERE 单据号=?) FROM 付款明细 WHERE 单据号=?"));
    paid.bindAll({number, number});
    require(paid.next(), QStringLiteral("no payment count"));
    require(paid.value(0).toLongLong() == (n % 2 == 0 ? 2 : 1),
            QStringLiteral("bill %1 has %2 payment rows").arg(number).arg(paid.value(0).toLongLong()));
    require(Money::fromSql(paid.value(1)) == Money::fromSql(paid.value(2)),
            QStringLiteral("bill %1: the payments do not add up to 实收").arg(number));
}

qint64 checkoutCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    Statement bills = db.prepare(QStringLiteral(
        "SELECT 单据号, count(*), min(类别数量), count(DISTINCT 书店名称), count(DISTINCT 类别数量), "
        "count(DISTINCT 购书总数量), count(DISTINCT 订单总金额), count(DISTINCT 折扣总金额), count(DISTINCT 实收), "
        "count(DISTINCT 找零), count(DISTINCT 添加时间), min(购书总数量), sum(数量), min(书店名称) "
        "FROM 零售单 GROUP BY 单据号 ORDER BY min(序号)"));
    qint64 n = 0;
    while (bills.next()) {
        ++n;
        const QString number = bills.value(0).toString();
        require(bills.value(13).toString() == QStringLiteral("店%1").arg(n),
                QStringLiteral("bill %1 is from write %2, expected %3").arg(number, bills.value(13).toString()).arg(n));
        require(bills.value(1).toLongLong() == linesOfBill(n) && bills.value(2).toLongLong() == linesOfBill(n),
                QStringLiteral("bill %1 has %2 of its %3 lines")
                    .arg(number)
                    .arg(bills.value(1).toLongLong())
                    .arg(linesOfBill(n)));
        for (int column = 3; column <= 10; ++column)
            require(
                bills.value(column).toLongLong() == 1,
                QStringLiteral("bill %1: the lines disagree on a header value (column %2)").arg(number).arg(column));
        require(bills.value(11).toLongLong() == bills.value(12).toLongLong(),
                QStringLiteral("bill %1: the total quantity is not the sum of its lines").arg(number));
        requirePayments(db, number, n);
    }
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 付款明细 WHERE 单据号 NOT IN (SELECT 单据号 FROM 零售单)"))
                    .toLongLong() == 0,
            QStringLiteral("payments of a bill that is not there"));
    return n;
}

// ---------------------------------------------------------------------------------------------------------------
// The shift, four writes a round, each a minute after the one before: a shift opened with a float of k, k put into
// the drawer, a bill of 10 paid 12 in cash and 3 by WeChat (change 5), the shift closed with k counted. A closed
// shift holds its figures and its two methods, an open one none; the figures add up.

void shiftWrite(Database& db, const QString&, qint64 k) {
    const QDateTime at = Base.addSecs(k * 60);
    Clock::pin(at);
    switch ((k - 1) % 4) {
    case 0:
        startShift(db, Money::fromInteger(k));
        return;
    case 1:
        recordCashMovement(db, Money::fromInteger(k), QStringLiteral("零钱"));
        return;
    case 2: {
        const CounterBook book{QStringLiteral("B1"),   QStringLiteral("书"), QStringLiteral("作者"),
                               Money::fromInteger(10), QStringLiteral("社"), QStringLiteral("I1"),
                               QStringLiteral("图书")};
        const QList<BillLine> lines{makeBillLine(book, QStringLiteral("1"), 1)};
        storeBill(db, BillHeader{QString(), QStringLiteral("店"), at, 6}, lines, billTotals(lines, QStringLiteral("1")),
                  Money::fromInteger(15), Money::fromInteger(5),
                  {{CashMethod, Money::fromInteger(12)}, {QStringLiteral("微信"), Money::fromInteger(3)}});
        return;
    }
    default:
        closeShift(db, Money::fromInteger(k));
        return;
    }
}

qint64 shiftCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    const auto count = [&db](const QString& sql) { return db.scalar(sql).toLongLong(); };
    const qint64 shifts = count(QStringLiteral("SELECT count(*) FROM 交班记录"));
    const qint64 moved = count(QStringLiteral("SELECT count(*) FROM 存取款"));
    const qint64 bills = count(QStringLiteral("SELECT count(DISTINCT 单据号) FROM 零售单"));
    const qint64 closed = count(QStringLiteral("SELECT count(*) FROM 交班记录 WHERE 交班时间 IS NOT NULL"));
    const qint64 n = shifts + moved + bills + closed;
    const qint64 rounds = n / 4;
    const qint64 rest = n % 4;
    require(shifts == rounds + (rest >= 1) && moved == rounds + (rest >= 2) && bills == rounds + (rest >= 3) &&
                closed == rounds,
            QStringLiteral("writes out of order: %1 shifts, %2 movements, %3 bills, %4 closed")
                .arg(shifts)
                .arg(moved)
                .arg(bills)
                .arg(closed));
    require(count(QStringLiteral("SELECT count(*) FROM 付款明细")) == 2 * bills,
            QStringLiteral("a bill without its payments"));
    // Each closed shift: float k, k put in, cash 12 less change 5, counted k + 3 later.
    Statement rows = db.prepare(QStringLiteral(
        "SELECT 序号,备用金,交班时间,现金收款,找零,存取款,应有现金,实点现金,差额,(SELECT count(*) FROM 交班付款 p "
        "WHERE p.交班序号=s.序号),(SELECT min(金额) FROM 存取款 c WHERE c.交班序号=s.序号) FROM 交班记录 s"));
    while (rows.next()) {
        const QString serial = rows.value(0).toString();
        const Money openingFloat = Money::fromSql(rows.value(1));
        if (rows.value(2).isNull()) {
            require(rows.value(9).toLongLong() == 0, QStringLiteral("open shift %1 with methods").arg(serial));
            continue;
        }
        const Money expected = Money::fromSql(rows.value(6));
        require(rows.value(9).toLongLong() == 2, QStringLiteral("shift %1 without its two methods").arg(serial));
        require(Money::fromSql(rows.value(3)) == Money::fromInteger(12) &&
                    Money::fromSql(rows.value(4)) == Money::fromInteger(5) &&
                    Money::fromSql(rows.value(5)) == Money::fromSql(rows.value(10)),
                QStringLiteral("shift %1: its figures are not its own").arg(serial));
        require(expected == openingFloat + Money::fromSql(rows.value(5)) + Money::fromInteger(7) &&
                    Money::fromSql(rows.value(8)) == Money::fromSql(rows.value(7)) - expected,
                QStringLiteral("shift %1: the figures do not add up").arg(serial));
    }
    return n;
}

// ---------------------------------------------------------------------------------------------------------------
// The drawer opened without a sale: write k records opening k; the records are the writes, one each.

void drawerWrite(Database& db, const QString&, qint64) {
    recordDrawerOpening(db);
}

qint64 drawerCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    const qint64 n = db.scalar(QStringLiteral("SELECT count(*) FROM 钱箱记录")).toLongLong();
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 钱箱记录 WHERE 操作员='admin' AND 时间 IS NOT NULL AND "
                                     "收银台 IS NOT NULL"))
                    .toLongLong() == n,
            QStringLiteral("an opening without its moment, operator or till"));
    return n;
}

// ---------------------------------------------------------------------------------------------------------------
// Lend, renew, return: write 3j+1 lends loan j, 3j+2 renews it, 3j+3 returns it. Each loan fully written or not
// at all, a renewal or a return fully applied or not at all. Loans of even j are returned with a fee (1.50 + 0.25 a
// day): the return and its fee row are written together or not at all; loans of odd j are returned free (no fee row).

QString loanBook(qint64 loan) {
    return QStringLiteral("BK%1").arg(loan % 3);
}

void rentalPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注) "
                               "VALUES('P1','张三','男',50,'110101199001011234','13800000000','正常',?, '')"),
                {Base});
        for (int i = 0; i < 3; ++i)
            db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,"
                                   "状态,添加时间,备注) VALUES(?,?,'鲁迅',12.5,1,'社','I210','图书',1,?,'')"),
                    {loanBook(i), QStringLiteral("书%1").arg(i), Base});
    });
}

void rentalWrite(Database& db, const QString&, qint64 k) {
    const qint64 loan = (k - 1) / 3;
    const QDateTime at = Base.addSecs(k * 60);
    switch ((k - 1) % 3) {
    case 0:
        lendBook(db, *findDeskPerson(db, QStringLiteral("P1")), *findDeskBook(db, loanBook(loan)), at);
        return;
    case 1: {
        const std::optional<OpenLoan> open = findOpenLoan(db, QStringLiteral("P1"), loanBook(loan));
        if (!open || !renewLoan(db, open->serial, 9))
            throw DatabaseError(QStringLiteral("write %1: no loan to renew").arg(k));
        return;
    }
    default: {
        const std::optional<OpenLoan> open = findOpenLoan(db, QStringLiteral("P1"), loanBook(loan));
        RentalRules rules;
        if (loan % 2 == 0) {
            rules.feePerLoan = Money::fromUnits(15000);
            rules.feePerDay = Money::fromUnits(2500);
        }
        if (!open || !returnLoan(db, open->serial, at, rules))
            throw DatabaseError(QStringLiteral("write %1: no loan to return").arg(k));
        return;
    }
    }
}

qint64 rentalCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    Statement loans =
        db.prepare(QStringLiteral("SELECT 人员编码,姓名,押金,内部编码,书籍名称,单价,借出时间,归还时间,续借,"
                                  "(SELECT count(*) FROM 租金收入 WHERE 租借单序号=租借单.序号),"
                                  "(SELECT min(租金) FROM 租金收入 WHERE 租借单序号=租借单.序号),"
                                  "(SELECT count(*) FROM 租借收银台 WHERE 租借单序号=租借单.序号),"
                                  "(SELECT min(收银台) FROM 租借收银台 WHERE 租借单序号=租借单.序号),"
                                  "(SELECT min(归还收银台) FROM 租借收银台 WHERE 租借单序号=租借单.序号) "
                                  "FROM 租借单 ORDER BY 序号"));
    QList<QVariantList> rows;
    while (loans.next()) {
        QVariantList row;
        for (int i = 0; i < 14; ++i)
            row << loans.value(i);
        rows << row;
    }
    for (int j = 0; j < rows.size(); ++j) {
        const QVariantList& r = rows.at(j);
        require(r[0].toString() == QLatin1String("P1") && r[1].toString() == QStringLiteral("张三") &&
                    r[2].toDouble() == 50 && r[3].toString() == loanBook(j) &&
                    r[4].toString() == QStringLiteral("书%1").arg(j % 3) && r[5].toDouble() == 12.5,
                QStringLiteral("loan %1 is not fully written").arg(j));
        require(r[6].toString() == DateTimes::storedText(Base.addSecs((3 * j + 1) * 60)),
                QStringLiteral("loan %1: lent time %2").arg(j).arg(r[6].toString()));
        const bool returned = !r[7].isNull();
        const qint64 renewals = r[8].toLongLong();
        require(renewals == 0 || renewals == 1, QStringLiteral("loan %1 renewed %2 times").arg(j).arg(renewals));
        require(!returned || renewals == 1, QStringLiteral("loan %1 returned before its renewal").arg(j));
        if (j + 1 < rows.size())
            require(returned, QStringLiteral("loan %1 is still open though a later one was lent").arg(j));
        const qint64 fees = r[9].toLongLong();
        require(fees == (returned && j % 2 == 0 ? 1 : 0),
                QStringLiteral("loan %1 (%2) has %3 fee rows").arg(j).arg(returned ? "returned" : "open").arg(fees));
        const qint64 days = Base.addSecs((3 * j + 1) * 60).date().daysTo(Base.addSecs((3 * j + 3) * 60).date()) + 1;
        require(fees == 0 || r[10].toDouble() == 1.5 + 0.25 * double(days),
                QStringLiteral("loan %1: fee %2").arg(j).arg(r[10].toString()));
        // The loan's till row: written with the lend, its return till with the return.
        require(r[11].toLongLong() == 1 && r[12].toString() == tillName() && r[13].isNull() != returned,
                QStringLiteral("loan %1 (%2): %3 till rows, lent at '%4', returned at '%5'")
                    .arg(j)
                    .arg(returned ? "returned" : "open")
                    .arg(r[11].toLongLong())
                    .arg(r[12].toString(), r[13].toString()));
    }
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 租金收入 WHERE 租借单序号 NOT IN (SELECT 序号 FROM 租借单)"))
                    .toLongLong() == 0,
            QStringLiteral("a fee row without its loan"));
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 租借收银台 WHERE 租借单序号 NOT IN (SELECT 序号 FROM 租借单)"))
                    .toLongLong() == 0,
            QStringLiteral("a till row without its loan"));
    if (rows.isEmpty())
        return 0;
    const QVariantList& last = rows.last();
    return 3 * (rows.size() - 1) + 1 + last[8].toLongLong() + (last[7].isNull() ? 0 : 1);
}

// Every person's stored deposit equals the sum of the person's deposit movements, and no movement is left
// without its person.
void requireDepositsMatch(Database& db) {
    Statement codes = db.prepare(QStringLiteral("SELECT DISTINCT 人员编码 FROM 人员资料"));
    QStringList all;
    while (codes.next())
        all << codes.text(QStringLiteral("人员编码"));
    for (const QString& code : all)
        require(storedDeposit(db, code) == depositBalance(db, code),
                QStringLiteral("deposit of %1 is %2, its movements sum to %3")
                    .arg(code, storedDeposit(db, code).toString(), depositBalance(db, code).toString()));
    require(
        db.scalar(QStringLiteral("SELECT count(*) FROM 押金流水 WHERE 人员编码 NOT IN (SELECT 人员编码 FROM 人员资料)"))
                .toLongLong() == 0,
        QStringLiteral("a deposit movement without its person"));
}

// ---------------------------------------------------------------------------------------------------------------
// The desk's money and holds, six writes a round j: a deposit taken (even rounds, 10) or paid back (odd rounds, 5)
// from P1; HB lent to P1; HB reserved by P2; HB returned by P1 with its fee of 2 forgiven down to 0.50 (the copy
// then waits for P2); HB lent to P2, collecting the hold; HB returned by P2 free.

void deskMoneyPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        insertPerson(db, PersonRecord{"P1", "张三", "男", "50", "", "", "正常", ""}, Base);
        insertPerson(db, PersonRecord{"P2", "李四", "女", "0", "", "", "正常", ""}, Base);
        db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,"
                               "状态,添加时间,备注) VALUES('HB','书','鲁迅',12.5,1,'社','I210','图书',1,?,'')"),
                {Base});
    });
}

void deskMoneyWrite(Database& db, const QString&, qint64 k) {
    const qint64 round = (k - 1) / 6;
    const QDateTime at = Base.addSecs(k * 60);
    const QString borrower = (k - 1) % 6 <= 3 ? QStringLiteral("P1") : QStringLiteral("P2");
    switch ((k - 1) % 6) {
    case 0:
        moveDeposit(db, QStringLiteral("P1"), Money::fromInteger(round % 2 ? -5 : 10), at);
        return;
    case 1:
    case 4:
        lendBook(db, *findDeskPerson(db, borrower), *findDeskBook(db, QStringLiteral("HB")), at);
        return;
    case 2:
        reserveBook(db, *findDeskPerson(db, QStringLiteral("P2")), *findDeskBook(db, QStringLiteral("HB")), at);
        return;
    default: {
        const std::optional<OpenLoan> open = findOpenLoan(db, borrower, QStringLiteral("HB"));
        RentalRules rules;
        const FeeWaiver waiver{Money::fromUnits(5000), QStringLiteral("熟客")};
        const bool first = (k - 1) % 6 == 3;
        if (first)
            rules.feePerLoan = Money::fromInteger(2);
        if (!open || !returnLoan(db, open->serial, at, rules, nullptr, first ? &waiver : nullptr))
            throw DatabaseError(QStringLiteral("write %1: no loan to return").arg(k));
        return;
    }
    }
}

// What the shop holds after s writes, as a text, and the same read from the file.
QString deskMoneyExpected(qint64 s) {
    Money deposit = Money::fromInteger(50);
    QStringList loans, holds;
    qint64 waivers = 0;
    for (qint64 j = 0; 6 * j + 1 <= s; ++j) {
        deposit += Money::fromInteger(j % 2 ? -5 : 10);
        if (6 * j + 2 <= s)
            loans << (6 * j + 4 <= s ? QStringLiteral("P1:returned") : QStringLiteral("P1:open"));
        if (6 * j + 3 <= s)
            holds << (6 * j + 5 <= s   ? QStringLiteral("已借")
                      : 6 * j + 4 <= s ? QStringLiteral("到书")
                                       : QStringLiteral("等待"));
        if (6 * j + 4 <= s)
            ++waivers;
        if (6 * j + 5 <= s)
            loans << (6 * j + 6 <= s ? QStringLiteral("P2:returned") : QStringLiteral("P2:open"));
    }
    return QStringLiteral("deposit %1; loans %2; holds %3; waivers %4; fees %4")
        .arg(deposit.toString(), loans.join(u','), holds.join(u','))
        .arg(waivers);
}

qint64 deskMoneyCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    requireDepositsMatch(db);
    QStringList loans, holds;
    qint64 returned = 0;
    Statement loanRows = db.prepare(QStringLiteral("SELECT 人员编码,归还时间 FROM 租借单 ORDER BY 序号"));
    while (loanRows.next()) {
        const bool isReturned = !loanRows.value(1).isNull();
        returned += isReturned ? 1 : 0;
        loans << loanRows.text(QStringLiteral("人员编码")) +
                     (isReturned ? QStringLiteral(":returned") : QStringLiteral(":open"));
    }
    Statement holdRows = db.prepare(QStringLiteral("SELECT 状态 FROM 预约 ORDER BY 序号"));
    while (holdRows.next())
        holds << holdRows.text(QStringLiteral("状态"));
    const qint64 moves = db.scalar(QStringLiteral("SELECT count(*) FROM 押金流水 WHERE 类别<>'资料修改'")).toLongLong();
    const qint64 waivers =
        db.scalar(QStringLiteral("SELECT count(*) FROM 租金减免 WHERE 应收=2 AND 实收=0.5")).toLongLong();
    const qint64 fees = db.scalar(QStringLiteral("SELECT count(*) FROM 租金收入 WHERE 租金=0.5")).toLongLong();
    const qint64 state = moves + loans.size() + holds.size() + returned;
    const QString found =
        QStringLiteral("deposit %1; loans %2; holds %3; waivers %4; fees %5")
            .arg(storedDeposit(db, QStringLiteral("P1")).toString(), loans.join(u','), holds.join(u','))
            .arg(waivers)
            .arg(fees);
    require(found == deskMoneyExpected(state),
            QStringLiteral("after %1 writes: %2, expected %3").arg(state).arg(found, deskMoneyExpected(state)));
    return state;
}

// ---------------------------------------------------------------------------------------------------------------
// Book and person save: odd writes add a new code, even writes rewrite the three rows of one code. Every row of
// a code carries the same version; serial numbers and added times stay.

struct UpsertRows {
    QStringList added;         // codes of the added records, in serial order
    QList<QStringList> shared; // the values of the rewritten code's rows
    QStringList keep;          // serial and added time of those rows
};

qint64 upsertState(const UpsertRows& rows, const QStringList& keptBefore, const QString& what,
                   const std::function<QStringList(qint64 version)>& valuesOf) {
    const qint64 n = rows.added.size();
    for (qint64 i = 0; i < n; ++i)
        require(rows.added.at(i) == QStringLiteral("N%1").arg(2 * i + 1),
                QStringLiteral("%1 %2 added, expected N%3").arg(what, rows.added.at(i)).arg(2 * i + 1));
    require(rows.shared.size() == 3, QStringLiteral("%1 MULTI has %2 rows").arg(what).arg(rows.shared.size()));
    require(rows.keep == keptBefore, QStringLiteral("%1 MULTI lost its serial numbers or added times").arg(what));
    const QStringList first = rows.shared.first();
    for (const QStringList& row : rows.shared)
        require(row == first,
                QStringLiteral("%1 MULTI rows disagree: %2 / %3").arg(what, row.join(','), first.join(',')));
    const qint64 version = first.first().mid(1).toLongLong();
    require(first == valuesOf(version), QStringLiteral("%1 MULTI half rewritten: %2").arg(what, first.join(',')));
    if (version == 2 * n)
        return 2 * n;
    require(n > 0 && version == 2 * n - 2,
            QStringLiteral("%1: %2 records added but MULTI at version %3").arg(what).arg(n).arg(version));
    return 2 * n - 1;
}

QStringList bookValues(qint64 v) {
    return {QStringLiteral("v%1").arg(v),
            QStringLiteral("作者%1").arg(v),
            QString::number(10 + v),
            QString::number(v),
            QStringLiteral("社%1").arg(v),
            QStringLiteral("I%1").arg(v),
            v % 2 ? QStringLiteral("CD") : QStringLiteral("期刊"),
            QStringLiteral("1"),
            QStringLiteral("备注%1").arg(v)};
}

BookWrite bookWrite(const QString& code, qint64 v) {
    const QStringList values = bookValues(v);
    BookWrite w;
    w.book.ISBN = code;
    w.book.Name = values[0];
    w.author = values[1];
    w.book.Price = Money::fromInteger(10 + v);
    w.book.Count = qint32(v);
    w.book.Publisher = values[4];
    w.book.Classification = values[5];
    w.medium = values[6];
    w.book.Memo = values[8];
    return w;
}

void bookPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        for (int i = 0; i < 3; ++i) {
            const BookWrite w = bookWrite(QStringLiteral("MULTI"), 0);
            writeNewBook(db, w, Base.addDays(-i)); // rows of one code, as an older shop may hold
        }
    });
}

void bookWriteStep(Database& db, const QString&, qint64 k) {
    if (k % 2)
        insertBook(db, bookWrite(QStringLiteral("N%1").arg(k), k), Base.addSecs(k));
    else
        updateBook(db, bookWrite(QStringLiteral("MULTI"), k));
}

QStringList rowTexts(Statement& query, int from, int to) {
    QStringList texts;
    for (int i = from; i < to; ++i)
        texts << query.text(query.columnName(i));
    return texts;
}

qint64 bookCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    UpsertRows rows;
    Statement query =
        db.prepare(QStringLiteral("SELECT 内部编码,序号,添加时间,书籍名称,作者,单价,数量,出版发行社,中图分类号,"
                                  "介质,状态,备注 FROM 图书资料 ORDER BY 序号"));
    QList<QStringList> addedValues;
    while (query.next()) {
        const QString code = query.text(QStringLiteral("内部编码"));
        if (code == QLatin1String("MULTI")) {
            rows.shared << rowTexts(query, 3, 12);
            rows.keep << rowTexts(query, 1, 3).join('@');
        } else {
            rows.added << code;
            addedValues << rowTexts(query, 3, 12);
        }
    }
    for (int i = 0; i < rows.added.size(); ++i)
        require(addedValues.at(i) == bookValues(2 * i + 1),
                QStringLiteral("book %1 half written").arg(rows.added.at(i)));
    QStringList kept;
    for (int i = 0; i < 3; ++i)
        kept << QStringLiteral("%1@%2").arg(i + 1).arg(DateTimes::storedText(Base.addDays(-i)));
    return upsertState(rows, kept, QStringLiteral("book"), bookValues);
}

QStringList personValues(qint64 v) {
    return {QStringLiteral("v%1").arg(v),
            v % 2 ? QStringLiteral("女") : QStringLiteral("男"),
            QString::number(v),
            QStringLiteral("ID%1").arg(v),
            QStringLiteral("TEL%1").arg(v),
            v % 3 ? QStringLiteral("正常") : QStringLiteral("已挂失"),
            QStringLiteral("备注%1").arg(v)};
}

PersonRecord personRecord(const QString& code, qint64 v) {
    const QStringList values = personValues(v);
    return PersonRecord{code, values[0], values[1], values[2], values[3], values[4], values[5], values[6]};
}

void personPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        for (int i = 0; i < 3; ++i)
            writeNewPerson(db, personRecord(QStringLiteral("MULTI"), 0), Base.addDays(-i)); // as an older shop may hold
    });
}

void personWriteStep(Database& db, const QString&, qint64 k) {
    if (k % 2)
        insertPerson(db, personRecord(QStringLiteral("N%1").arg(k), k), Base.addSecs(k));
    else
        updatePersons(db, personRecord(QStringLiteral("MULTI"), k));
}

qint64 personCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    UpsertRows rows;
    Statement query =
        db.prepare(QStringLiteral("SELECT 人员编码,序号,添加时间,姓名,性别,押金,证件号码,电话号码,状态,备注 "
                                  "FROM 人员资料 ORDER BY 序号"));
    QList<QStringList> addedValues;
    while (query.next()) {
        const QString code = query.text(QStringLiteral("人员编码"));
        if (code == QLatin1String("MULTI")) {
            rows.shared << rowTexts(query, 3, 10);
            rows.keep << rowTexts(query, 1, 3).join('@');
        } else {
            rows.added << code;
            addedValues << rowTexts(query, 3, 10);
        }
    }
    for (int i = 0; i < rows.added.size(); ++i)
        require(addedValues.at(i) == personValues(2 * i + 1),
                QStringLiteral("person %1 half written").arg(rows.added.at(i)));
    QStringList kept;
    for (int i = 0; i < 3; ++i)
        kept << QStringLiteral("%1@%2").arg(i + 1).arg(DateTimes::storedText(Base.addDays(-i)));
    requireDepositsMatch(db);
    return upsertState(rows, kept, QStringLiteral("person"), personValues);
}

// ---------------------------------------------------------------------------------------------------------------
// Book import: odd writes import file A, even ones file B, each 1,000 new codes and the code MULTI (three rows)
// with the values of its file, existing codes updated: every row then carries the values of one file, the
// 1,000 books are all there or none, and MULTI keeps its serial numbers and added times.

constexpr int ImportedBooks = 1000;

// The values of state k: 0 before any import, then file A (odd k) or B (even k).
QStringList importedValues(qint64 k) {
    const int v = k == 0 ? 0 : k % 2 ? 1 : 2;
    return {QStringLiteral("导入%1").arg(v),
            QStringLiteral("作者%1").arg(v),
            QString::number(10 + v),
            QString::number(v),
            QStringLiteral("社%1").arg(v),
            QStringLiteral("I%1").arg(v),
            v % 2 ? QStringLiteral("CD") : QStringLiteral("期刊"),
            QStringLiteral("1"),
            QStringLiteral("备注,%1").arg(v)};
}

void bookImportPrepare(const QString& folder) {
    for (const qint64 k : {1, 2}) {
        const QStringList v = importedValues(k);
        QByteArray csv =
            QStringLiteral("内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,备注\r\n").toUtf8();
        QStringList codes{QStringLiteral("MULTI")};
        for (int i = 0; i < ImportedBooks; ++i)
            codes << QStringLiteral("IMP%1").arg(i, 4, 10, QChar(u'0'));
        for (const QString& code : codes)
            csv += QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,\"%9\"\r\n")
                       .arg(code, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[8])
                       .toUtf8();
        QFile file(folder + (k == 1 ? QStringLiteral("/A.csv") : QStringLiteral("/B.csv")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(csv), csv.size());
    }
    createShop(mainFile(folder), [](Database& db) {
        const QStringList v = importedValues(0);
        BookWrite w;
        w.book.ISBN = QStringLiteral("MULTI");
        w.book.Name = v[0];
        w.author = v[1];
        w.book.Price = Money::fromInteger(10);
        w.book.Count = 0;
        w.book.Publisher = v[4];
        w.book.Classification = v[5];
        w.medium = v[6];
        w.book.Memo = v[8];
        for (int i = 0; i < 3; ++i)
            writeNewBook(db, w, Base.addDays(-i)); // rows of one code, as an older shop may hold
    });
}

void bookImportWrite(Database& db, const QString& folder, qint64 k) {
    BookImport target;
    const TableData table = TableFile::read(folder + (k % 2 ? QStringLiteral("/A.csv") : QStringLiteral("/B.csv")));
    const TableImport::Plan plan =
        TableImport::plan(target, table, TableImport::matchColumns(target.fields(), table.header));
    if (plan.records.size() != std::size_t(ImportedBooks + 1))
        qFatal("the import file reads wrong");
    TableImport::run(db, target, plan, TableImport::ExistingCode::Update, Base.addSecs(k));
}

qint64 bookImportCheck(const QString& folder, qint64 reported) {
    Database db;
    openChecked(db, mainFile(folder));
    Statement query =
        db.prepare(QStringLiteral("SELECT 内部编码,序号,添加时间,书籍名称,作者,单价,数量,出版发行社,中图分类号,"
                                  "介质,状态,备注 FROM 图书资料 ORDER BY 序号"));
    QList<QStringList> values;
    QStringList multiKept;
    QStringList importedAdded;
    while (query.next()) {
        const QString code = query.text(QStringLiteral("内部编码"));
        values << rowTexts(query, 3, 12);
        if (code == QLatin1String("MULTI"))
            multiKept << rowTexts(query, 1, 3).join('@');
        else
            importedAdded << query.text(QStringLiteral("添加时间"));
    }
    QStringList kept;
    for (int i = 0; i < 3; ++i)
        kept << QStringLiteral("%1@%2").arg(i + 1).arg(DateTimes::storedText(Base.addDays(-i)));
    require(multiKept == kept,
            QStringLiteral("MULTI lost its serial numbers or added times: %1").arg(multiKept.join(u' ')));
    require(importedAdded.isEmpty() || importedAdded.size() == ImportedBooks,
            QStringLiteral("half an import: %1 of %2 books").arg(importedAdded.size()).arg(ImportedBooks));
    require(importedAdded.isEmpty() || importedAdded.count(importedAdded.first()) == ImportedBooks,
            QStringLiteral("the imported books carry different added times"));
    for (const QStringList& row : values)
        require(row == values.first(),
                QStringLiteral("a mix of two imports: %1 / %2").arg(values.first().join(u'|'), row.join(u'|')));
    for (qint64 k : {reported, reported + 1}) {
        if (values.first() == importedValues(k) && importedAdded.isEmpty() == (k == 0))
            return k;
    }
    throw Broken{QStringLiteral("the books are neither import %1 nor the next: %2")
                     .arg(reported)
                     .arg(values.first().join(u'|'))};
}

// ---------------------------------------------------------------------------------------------------------------
// Publisher import: odd writes import file A (UTF-8 with a byte-order mark), even ones file B (UTF-16): the list is
// the old list or the new one, whole and in file order.

QStringList publisherNames(char which) {
    QStringList names;
    const int count = which == 'A' ? 700 : which == 'B' ? 1300 : 5;
    for (int i = 0; i < count; ++i)
        names << QStringLiteral("%1出版社%2").arg(QChar(which == 'A' ? u'甲' : which == 'B' ? u'乙' : u'旧')).arg(i);
    return names;
}

void importPrepare(const QString& folder) {
    QFile a(folder + QStringLiteral("/A.txt"));
    QVERIFY(a.open(QIODevice::WriteOnly));
    a.write("\xEF\xBB\xBF" + publisherNames('A').join(QStringLiteral("\r\n")).toUtf8());
    QFile b(folder + QStringLiteral("/B.txt"));
    QVERIFY(b.open(QIODevice::WriteOnly));
    const QString text = QChar(0xFEFF) + publisherNames('B').join(u'\n');
    b.write(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    createShop(mainFile(folder), [](Database& db) {
        for (const QString& name : publisherNames('O'))
            addPublisher(db, name);
    });
}

void importWrite(Database& db, const QString& folder, qint64 k) {
    replacePublishers(db, readPublisherFile(folder + (k % 2 ? QStringLiteral("/A.txt") : QStringLiteral("/B.txt"))));
}

qint64 importCheck(const QString& folder, qint64 reported) {
    Database db;
    openChecked(db, mainFile(folder));
    QStringList names;
    Statement query = db.prepare(QStringLiteral("SELECT 出版发行社 FROM 出版发行社 ORDER BY 序号"));
    while (query.next())
        names << query.value(0).toString();
    const auto listOf = [](qint64 k) { return publisherNames(k == 0 ? 'O' : k % 2 ? 'A' : 'B'); };
    for (qint64 k : {reported, reported + 1}) {
        if (names == listOf(k))
            return k;
    }
    throw Broken{QStringLiteral("the publisher list is neither the old nor the new one: %1 names, first %2")
                     .arg(names.size())
                     .arg(names.value(0))};
}

// ---------------------------------------------------------------------------------------------------------------
// Backup: write k adds person Kk and takes a backup into the history (three kept) and the second place. The newest
// copy opens with the password and is a whole copy of the database after write k-1 or k; every dated backup that
// is there, in both places, is whole; at least two good ones are kept in each place; no temporary file outlives a
// backup that completed. Old copies are pruned only once the new one is whole, so a backup that is killed leaves
// one copy too many until the next one completes: never more than one beyond the three, plus one for each child
// in a row that was killed before it finished a backup (each of those tried the write again under a new name).

constexpr int KeptBackups = 3;

// Children in a row, up to the last kill, that were killed before they reported a write.
int childrenWithoutReport = 0;

BackupSettings crashBackupSettings(const QString& folder) {
    BackupSettings settings;
    settings.keep = KeptBackups;
    settings.secondFolder = folder + QStringLiteral("/Stick");
    return settings;
}

void takeCrashBackup(Database& db, const QString& folder, qint64 k) {
    const BackupSettings settings = crashBackupSettings(folder);
    const BackupResult result =
        takeBackup(db, BackupPlaces::of(mainFile(folder), mainFile(folder) + QStringLiteral(".Backup"), settings),
                   settings, Secrets::databaseKey().view(), BackupCheck::Full, true, Base.addSecs(k));
    if (!result.secondProblem.isEmpty())
        throw DatabaseError(QStringLiteral("the second place took no copy: ") + result.secondProblem);
}

void backupPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        // Enough pages that copying them takes a while.
        Transaction tx(db);
        for (int i = 0; i < 3000; ++i)
            db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码, 备注) VALUES(?, ?)"),
                    {QStringLiteral("X%1").arg(i), QString(200, QChar(u'a' + i % 26))});
        tx.commit();
    });
    QDir().mkpath(folder + QStringLiteral("/Stick"));
    Database db;
    db.open(mainFile(folder), Secrets::databaseKey().view());
    for (int i = 0; i < KeptBackups; ++i)
        takeCrashBackup(db, folder, -KeptBackups + i);
}

void backupWrite(Database& db, const QString& folder, qint64 k) {
    db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名) SELECT ?1,'备份' WHERE NOT EXISTS "
                           "(SELECT 1 FROM 人员资料 WHERE 人员编码=?1)"),
            {QStringLiteral("K%1").arg(k)});
    takeCrashBackup(db, folder, k);
    const QStringList leftovers =
        QDir(folder).entryList({QStringLiteral("*.tmp")}, QDir::Files) +
        QDir(folder + QStringLiteral("/Backup")).entryList({QStringLiteral("*.tmp")}, QDir::Files) +
        QDir(folder + QStringLiteral("/Stick/Pagoraq-Backup")).entryList({QStringLiteral("*.tmp")}, QDir::Files);
    if (!leftovers.isEmpty())
        throw DatabaseError(QStringLiteral("a temporary file is left after a completed backup: ") +
                            leftovers.join(u' '));
}

qint64 markersOf(Database& db, const QString& what) {
    Statement query = db.prepare(QStringLiteral("SELECT 人员编码 FROM 人员资料 ORDER BY 序号"));
    qint64 n = 0;
    while (query.next()) {
        ++n;
        require(query.value(0).toString() == QStringLiteral("K%1").arg(n),
                QStringLiteral("%1: person %2 where K%3 belongs").arg(what, query.value(0).toString()).arg(n));
    }
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 图书资料")).toLongLong() == 3000,
            QStringLiteral("%1 lost books").arg(what));
    return n;
}

// Checked read-only as the restore checks a backup; opening it then changes none of its bytes.
void requireWhole(const QString& backup) {
    try {
        checkShopDatabase(backup, Secrets::databaseKey().view());
    } catch (const DatabaseError& error) {
        require(false, QStringLiteral("the backup %1 does not check: %2").arg(backup, QString::fromUtf8(error.what())));
    }
}

qint64 backupCheck(const QString& folder, qint64) {
    qint64 inDatabase = 0;
    {
        Database db;
        openChecked(db, mainFile(folder));
        inDatabase = markersOf(db, QStringLiteral("the database"));
    }
    const QString backup = mainFile(folder) + QStringLiteral(".Backup");
    require(QFileInfo::exists(backup), QStringLiteral("no backup file"));
    requireWhole(backup);
    qint64 inBackup = 0;
    {
        Database db;
        openChecked(db, backup);
        inBackup = markersOf(db, QStringLiteral("the backup"));
    }
    require(inDatabase == inBackup || inDatabase == inBackup + 1,
            QStringLiteral("the database holds %1 writes, its backup %2").arg(inDatabase).arg(inBackup));

    for (const QString& place :
         {folder + QStringLiteral("/Backup"), folder + QStringLiteral("/Stick/Pagoraq-Backup")}) {
        const QStringList kept = datedBackupsIn(place);
        const int most = KeptBackups + 1 + childrenWithoutReport;
        require(kept.size() >= KeptBackups - 1 && kept.size() <= most,
                QStringLiteral("%1 backups kept in %2 (at most %3 allowed)").arg(kept.size()).arg(place).arg(most));
        for (const QString& file : kept)
            requireWhole(file);
        Database newest;
        openChecked(newest, kept.first());
        const qint64 inNewest = markersOf(newest, QStringLiteral("the newest dated backup"));
        require(inNewest >= inDatabase - 1 && inNewest <= inDatabase,
                QStringLiteral("the database holds %1 writes, the newest backup in %2 %3")
                    .arg(inDatabase)
                    .arg(place)
                    .arg(inNewest));
    }
    return inBackup;
}

// ---------------------------------------------------------------------------------------------------------------
// Restore: odd writes restore backup A, even ones backup B; the database opens and is A or B, whole.

void restorePrepare(const QString& folder) {
    for (const char* name : {"A", "B"}) {
        createShop(folder + u'/' + QLatin1String(name), [name](Database& db) {
            Transaction tx(db);
            db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码, 姓名) VALUES(?, '标记')"), {QLatin1String(name)});
            for (int i = 0; i < 3000; ++i)
                db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码, 备注) VALUES(?, ?)"),
                        {QStringLiteral("%1%2").arg(QLatin1String(name)).arg(i), QString(200, QLatin1Char(name[0]))});
            tx.commit();
        });
    }
    QVERIFY(QFile::copy(folder + QStringLiteral("/B"), mainFile(folder)));
}

void restoreWrite(Database& db, const QString& folder, qint64 k) {
    const QString backup = folder + (k % 2 ? QStringLiteral("/A") : QStringLiteral("/B"));
    if (restoreDatabase(db, mainFile(folder), backup, Secrets::databaseKey().view()) != RestoreResult::Restored)
        throw DatabaseError(QStringLiteral("write %1: the restore did not complete").arg(k));
}

qint64 restoreCheck(const QString& folder, qint64 reported) {
    // The next start takes away the copy a killed restore left.
    removeRestoreLeftover(mainFile(folder));
    require(!QFile::exists(mainFile(folder) + QStringLiteral(".restore")),
            QStringLiteral("the restore's copy is left"));
    Database db;
    openChecked(db, mainFile(folder));
    const QVariant marker = db.scalar(QStringLiteral("SELECT group_concat(人员编码) FROM 人员资料"));
    const QString which = marker.toString();
    require(which == QLatin1String("A") || which == QLatin1String("B"),
            QStringLiteral("the database is neither backup: persons %1").arg(which));
    require(
        db.scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE substr(内部编码,1,1)=?"), {which}).toLongLong() ==
            3000,
        QStringLiteral("restored %1 is not whole").arg(which));
    const QString expectedNow = reported % 2 ? QStringLiteral("A") : QStringLiteral("B");
    return which == expectedNow ? reported : reported + 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Export: the book list written to one .xlsx again and again; after a kill the file is the last whole one (or not
// there yet), and the next start removes the hidden part file the killed export left.

void exportPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        Transaction tx(db);
        for (int i = 0; i < 4000; ++i)
            db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,单价,数量,状态) VALUES(?,?,12.5,1,1)"),
                    {QStringLiteral("E%1").arg(i, 5, 10, QChar(u'0')), QString(40, QChar(u'书'))});
        tx.commit();
    });
}

void exportWrite(Database& db, const QString& folder, qint64) {
    TableExport::QueryRowSource rows(db,
                                     QStringLiteral("SELECT 内部编码,书籍名称,单价,数量 FROM 图书资料 ORDER BY 序号"));
    if (TableExport::writeTable(rows, TableExport::Format::Xlsx, folder + QStringLiteral("/Export/books.xlsx")) !=
        TableExport::Result::Written)
        throw DatabaseError(QStringLiteral("the export did not complete"));
}

qint64 exportCheck(const QString& folder, qint64 reported) {
    const QString exportFolder = folder + QStringLiteral("/Export");
    TableExport::removeLeftovers(exportFolder);
    const QStringList left = QDir(exportFolder).entryList(QDir::Files | QDir::Hidden);
    require(left.isEmpty() || left == QStringList{QStringLiteral("books.xlsx")},
            QStringLiteral("left in the export folder: ") + left.join(u' '));
    if (!left.isEmpty()) {
        const TableData table = TableFile::read(exportFolder + QStringLiteral("/books.xlsx"));
        require(table.rows.size() == 4000, QStringLiteral("the exported file is not whole"));
    }
    return reported;
}

// ---------------------------------------------------------------------------------------------------------------
// The settings write: Config.ini is the old file or the new one, never empty, and keeps its other sections.

const QString OtherSection = QStringLiteral("; 本店的设置\n[IsbnLookup]\nHost=127.0.0.1:1\n\n");

void settingsPrepare(const QString& folder) {
    QFile file(folder + QStringLiteral("/Config.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(
        (OtherSection + QStringLiteral("[ShopSeting]\nShopName=店0\nShopLSZK=1\nShopLSHLength=3\nShopXJTime=0\n"))
            .toUtf8());
}

void settingsWrite(Database&, const QString& folder, qint64 k) {
    const QString path = folder + QStringLiteral("/Config.ini");
    // As the settings dialog saves: the settings in force, changed and written.
    Settings inForce;
    inForce.load(path);
    ShopSettings settings = inForce.shop();
    settings.shopName = QStringLiteral("店%1").arg(k);
    settings.maxRenewalsIndex = int(k % 10);
    settings.discount = QStringLiteral("0.%1").arg(k % 10);
    inForce.setShop(settings);
    if (!inForce.save())
        throw DatabaseError(QStringLiteral("write %1: the settings were not saved").arg(k));
    if (QFileInfo::exists(path + QStringLiteral(".tmp")))
        throw DatabaseError(QStringLiteral("a temporary file is left after a completed settings write"));
}

qint64 settingsCheck(const QString& folder, qint64) {
    const QString path = folder + QStringLiteral("/Config.ini");
    const QByteArray bytes = fileBytes(path);
    require(!bytes.isEmpty(), QStringLiteral("Config.ini is empty or gone"));
    IniFile ini;
    require(ini.load(path) && ini.readWithoutLoss(), QStringLiteral("Config.ini does not read"));
    require(ini.value(QStringLiteral("IsbnLookup"), QStringLiteral("Host")) == QLatin1String("127.0.0.1:1"),
            QStringLiteral("Config.ini lost its other section: %1").arg(QString::fromUtf8(bytes)));
    const ShopSettings settings = ShopSettings::load(path);
    const qint64 n = settings.shopName.mid(1).toLongLong();
    require(settings.shopName == QStringLiteral("店%1").arg(n) && settings.maxRenewalsIndex == n % 10 &&
                settings.discount == (n ? QStringLiteral("0.%1").arg(n % 10) : QStringLiteral("1")),
            QStringLiteral("Config.ini is a mix: %1").arg(QString::fromUtf8(bytes)));
    return n;
}

// ---------------------------------------------------------------------------------------------------------------
// The indexes and the sales summaries an upgrade adds, built at start-up: write k drops them, builds them again as
// a start does and adds person Kk. A kill at any moment leaves a whole database, and the next start builds what is
// missing.

void schemaPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        // Enough bill lines that building their indexes takes a while.
        Transaction tx(db);
        for (int i = 0; i < 20000; ++i)
            db.exec(
                QStringLiteral("INSERT INTO 零售单(单据号,书店名称,内部编码,书籍名称,添加时间) VALUES(?,'店',?,?,?)"),
                {QStringLiteral("2016020%1").arg(i / 3, 5, 10, QLatin1Char('0')), QStringLiteral("B%1").arg(i % 97),
                 QString(40, QChar(u'书' + i % 50)), Base.addSecs(i).toString(Qt::ISODate)});
        tx.commit();
    });
}

void schemaWrite(Database& db, const QString&, qint64 k) {
    {
        Transaction tx(db);
        QStringList names;
        Statement query =
            db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='index' AND sql NOT NULL"));
        while (query.next())
            names << query.value(0).toString();
        for (const QString& name : names)
            db.exec(QStringLiteral("DROP INDEX \"%1\"").arg(name));
        db.execBatch(
            QStringLiteral("DROP TABLE 销售时段汇总; DROP TABLE 销售图书月汇总; DROP TABLE 销售出版社月汇总;"));
        // Odd writes build the substring index anew; even ones take the bills out of it, so that a search moves
        // its mark over all of them again.
        if (k % 2)
            db.execBatch(QStringLiteral("DROP TABLE 搜索片段;"));
        else
            db.execBatch(QStringLiteral("DELETE FROM 搜索片段 WHERE 值 IN (SELECT 单据号 FROM 零售单); "
                                        "UPDATE 搜索进度 SET 上限=0 WHERE 表名='零售单';"));
        tx.commit();
    }
    ensureSchema(db);
    TextSearch::catchUp(db, 0);
    db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名) VALUES(?,'索引')"), {QStringLiteral("K%1").arg(k)});
}

qint64 schemaCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    qint64 n = 0;
    Statement query = db.prepare(QStringLiteral("SELECT 人员编码 FROM 人员资料 ORDER BY 序号"));
    while (query.next()) {
        ++n;
        require(query.value(0).toString() == QStringLiteral("K%1").arg(n),
                QStringLiteral("person %1 where K%2 belongs").arg(query.value(0).toString()).arg(n));
    }
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong() == 20000,
            QStringLiteral("bill lines lost"));
    // The next start builds what the kill left unbuilt.
    ensureSchema(db);
    require(pendingIndexes(db).isEmpty(), QStringLiteral("indexes still missing after a start"));
    require(!salesSummariesMissing(db), QStringLiteral("sales summaries still missing after a start"));
    // Every bill number below the mark is in the substring index, whatever the kill interrupted.
    require(!TextSearch::indexMissing(db), QStringLiteral("substring index still missing after a start"));
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 零售单 WHERE 序号<=(SELECT 上限 FROM 搜索进度 WHERE "
                                     "表名='零售单') AND 单据号 NOT IN (SELECT 值 FROM 搜索片段)"))
                    .toLongLong() == 0,
            QStringLiteral("bill numbers below the mark missing from the substring index"));
    require(db.scalar(QStringLiteral("SELECT sum(单据数) FROM 销售时段汇总")).toLongLong() ==
                db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT 单据号,添加时间 FROM 零售单)"))
                    .toLongLong(),
            QStringLiteral("the sales summaries do not count every bill"));
    return n;
}

// ---------------------------------------------------------------------------------------------------------------
// Operator accounts: odd writes add an account with a set of rights, even ones change the rights and the name of
// the account added just before. Each write adds its line to 操作员日志 in the same transaction, so the lines
// count the writes; the account, its details and its rights must match that count exactly.

QSet<Right> rightsOfWrite(qint64 k) {
    QSet<Right> rights;
    for (int i = 0; i < allRights().size(); ++i) {
        if ((k >> i) & 1)
            rights.insert(allRights()[i]);
    }
    return rights;
}

void operatorWrite(Database& db, const QString&, qint64 k) {
    OperatorEntry entry;
    entry.account = QStringLiteral("op%1").arg(k % 2 ? k : k - 1);
    entry.name = QStringLiteral("名%1").arg(k);
    entry.password = entry.confirmation = QStringLiteral("pw");
    entry.rights = rightsOfWrite(k);
    const std::optional<QString> refusal =
        k % 2 ? addOperator(db, entry, Base.addSecs(k)) : changeOperator(db, entry, Base.addSecs(k));
    if (refusal)
        throw std::runtime_error(refusal->toStdString());
}

qint64 operatorCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    const qint64 state = db.scalar(QStringLiteral("SELECT count(*) FROM 操作员日志")).toLongLong();
    const qint64 accounts = (state + 1) / 2;
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 管理员 WHERE 账号 LIKE 'op%'")).toLongLong() == accounts,
            QStringLiteral("%1 writes logged, but not %2 accounts").arg(state).arg(accounts));
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 操作员资料")).toLongLong() == accounts,
            QStringLiteral("details of %1 accounts half written").arg(accounts));
    for (qint64 added = 1; added <= state; added += 2) {
        const qint64 last = added + 1 <= state ? added + 1 : added;
        const QString account = QStringLiteral("op%1").arg(added);
        const std::optional<StoredOperator> stored = loadOperator(db, account);
        require(stored && !stored->disabled && stored->who.name == QStringLiteral("名%1").arg(last) &&
                    stored->who.rights == rightsOfWrite(last),
                QStringLiteral("account %1 is not as write %2 left it").arg(account).arg(last));
        Statement hash = db.prepare(QStringLiteral("SELECT 密码 FROM 管理员 WHERE 账号=?"));
        hash.bind(1, account);
        require(hash.next() && verifyPassword(hash.value(0).toString(), QStringLiteral("pw")),
                QStringLiteral("password of %1").arg(account));
    }
    return state;
}

// ---------------------------------------------------------------------------------------------------------------
// Refunds: one bill of 40 lines of a million copies each; write k takes back one copy of every line. Each refund
// whole (its 40 lines, its total their sum) or absent, numbered in order, and the refund summaries in step.

constexpr int RefundLines = 40;

void refundPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        QList<BillLine> lines;
        for (int i = 0; i < RefundLines; ++i) {
            CounterBook book{QStringLiteral("R%1").arg(i),
                             QStringLiteral("书%1").arg(i),
                             QStringLiteral("作者"),
                             Money::fromUnits(99000 + i * 1300),
                             QStringLiteral("社%1").arg(i % 3),
                             QStringLiteral("I"),
                             QStringLiteral("图书")};
            lines.prepend(makeBillLine(book, QStringLiteral("1000000"), i + 1));
        }
        const BillTotals totals = billTotals(lines, QStringLiteral("0.87"));
        storeBill(db, BillHeader{QStringLiteral("201602000001"), QStringLiteral("店"), Base, 6}, lines, totals,
                  *totals.discounted, Money());
    });
}

void refundWrite(Database& db, const QString&, qint64 k) {
    const std::optional<RefundableBill> bill = openBillForRefund(db, QStringLiteral("201602000001"));
    if (!bill)
        throw std::runtime_error("the bill is gone");
    RefundRequest request;
    request.billNumber = bill->number;
    request.reason = QStringLiteral("质量问题");
    request.at = Base.addSecs(k);
    request.operatorAccount = QStringLiteral("admin");
    for (const RefundableLine& line : bill->lines)
        request.lines << RefundLineRequest{line.serial, 1};
    storeRefund(db, request);
}

qint64 refundCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    Statement refunds = db.prepare(QStringLiteral(
        "SELECT h.退货单号, h.原单据号, CAST(round(h.退货金额*10000) AS BIGINT), count(l.序号), "
        "coalesce(sum(l.数量),0), coalesce(sum(CAST(round(l.金额*10000) AS BIGINT)),0) FROM 退货单 h LEFT JOIN "
        "退货明细 l "
        "ON l.退货单号 = h.退货单号 GROUP BY h.序号, h.退货单号, h.原单据号, h.退货金额 ORDER BY h.序号"));
    qint64 n = 0;
    while (refunds.next()) {
        ++n;
        const QString number = refunds.value(0).toString();
        require(number == QStringLiteral("T2016020%1").arg(n, 5, 10, QChar(u'0')),
                QStringLiteral("refund %1 is numbered %2").arg(n).arg(number));
        require(refunds.value(1).toString() == QStringLiteral("201602000001"),
                QStringLiteral("refund %1 of another bill").arg(number));
        require(refunds.value(3).toLongLong() == RefundLines && refunds.value(4).toLongLong() == RefundLines,
                QStringLiteral("refund %1 has %2 of its %3 lines")
                    .arg(number)
                    .arg(refunds.value(3).toLongLong())
                    .arg(RefundLines));
        require(refunds.value(2).toLongLong() == refunds.value(5).toLongLong(),
                QStringLiteral("refund %1: the total is not the sum of its lines").arg(number));
    }
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 退货明细")).toLongLong() == n * RefundLines,
            QStringLiteral("refund lines without their refund"));
    require(db.scalar(QStringLiteral("SELECT coalesce(sum(退货单数),0) FROM 退货时段汇总")).toLongLong() == n &&
                db.scalar(QStringLiteral("SELECT coalesce(sum(数量),0) FROM 退货时段汇总")).toLongLong() ==
                    n * RefundLines &&
                db.scalar(QStringLiteral("SELECT coalesce(sum(数量),0) FROM 退货图书月汇总")).toLongLong() ==
                    n * RefundLines,
            QStringLiteral("the refund summaries are not in step with %1 refunds").arg(n));
    require(db.scalar(QStringLiteral("SELECT count(*) FROM 零售单 WHERE 数量 <> 1000000")).toLongLong() == 0,
            QStringLiteral("the bill's own rows changed"));
    return n;
}

// ---------------------------------------------------------------------------------------------------------------
// Stock tracked: four writes a round j: a bill of 20 lines sold, one copy of each of its lines refunded (back on
// the shelf in even rounds, written off in odd ones), a book lent and returned. Every write's movements are
// there with it or not at all, and every book's count is the sum of its movements.

constexpr int StockBooks = 30;
constexpr int StockBillLines = 20;

QString stockBook(qint64 i) {
    return QStringLiteral("S%1").arg(i % StockBooks);
}

void trackStock() {
    Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), QStringLiteral("1"));
}

void stockPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        db.exec(
            QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,押金,状态,添加时间) VALUES('P1','张三',50,'正常',?)"),
            {Base});
        for (int i = 0; i < StockBooks; ++i)
            db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,状态,添加时间) "
                                   "VALUES(?,?,'鲁迅',12.5,1000,1,?)"),
                    {stockBook(i), QStringLiteral("书%1").arg(i), Base});
        recordOpeningStock(db, Base);
    });
}

void stockWrite(Database& db, const QString&, qint64 k) {
    trackStock();
    const qint64 round = (k - 1) / 4;
    const QDateTime at = Base.addSecs(k * 60);
    switch ((k - 1) % 4) {
    case 0: {
        QList<BillLine> lines;
        for (int i = 0; i < StockBillLines; ++i)
            lines.prepend(makeBillLine(*findActiveBook(db, stockBook(round + i)), QString::number(1 + i % 3), i + 1));
        const BillTotals totals = billTotals(lines, QStringLiteral("1"));
        storeBill(db, BillHeader{QString(), QStringLiteral("店"), at, 6}, lines, totals, *totals.discounted, Money());
        return;
    }
    case 1: {
        const QString number =
            db.scalar(QStringLiteral("SELECT 单据号 FROM 零售单 ORDER BY 序号 DESC LIMIT 1")).toString();
        const std::optional<RefundableBill> bill = openBillForRefund(db, number);
        RefundRequest request;
        request.billNumber = number;
        request.copies = round % 2 == 0 ? ReturnedCopies::BackToShelf : ReturnedCopies::WrittenOff;
        request.reason = QStringLiteral("质量问题");
        request.at = at;
        request.operatorAccount = QStringLiteral("admin");
        for (const RefundableLine& line : bill->lines)
            request.lines << RefundLineRequest{line.serial, 1};
        storeRefund(db, request);
        return;
    }
    case 2:
        lendBook(db, *findDeskPerson(db, QStringLiteral("P1")), *findDeskBook(db, stockBook(round)), at);
        return;
    default: {
        const std::optional<OpenLoan> open = findOpenLoan(db, QStringLiteral("P1"), stockBook(round));
        RentalRules rules;
        if (round % 2 == 1)
            rules.feePerLoan = Money::fromUnits(15000);
        if (!open || !returnLoan(db, open->serial, at, rules))
            throw DatabaseError(QStringLiteral("write %1: no loan to return").arg(k));
        return;
    }
    }
}

qint64 stockCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    const auto number = [&db](const char* sql) { return db.scalar(QString::fromUtf8(sql)).toLongLong(); };
    const qint64 bills = number("SELECT count(DISTINCT 单据号) FROM 零售单");
    const qint64 refunds = number("SELECT count(*) FROM 退货单");
    const qint64 loans = number("SELECT count(*) FROM 租借单");
    const qint64 returned = number("SELECT count(*) FROM 租借单 WHERE 归还时间 IS NOT NULL");
    const qint64 n = bills + refunds + loans + returned;
    require(
        bills == (n + 3) / 4 && refunds == (n + 2) / 4 && loans == (n + 1) / 4 && returned == n / 4,
        QStringLiteral("%1 bills, %2 refunds, %3 loans, %4 returned").arg(bills).arg(refunds).arg(loans).arg(returned));
    const QStringList mismatches = stockMismatches(db);
    require(mismatches.isEmpty(), QStringLiteral("counts not the sum of their movements: ") + mismatches.join(u';'));
    require(number("SELECT count(*) FROM 库存流水 WHERE 原因='期初'") == StockBooks, QStringLiteral("opening stock"));
    require(-number("SELECT coalesce(sum(变动),0) FROM 库存流水 WHERE 原因='销售'") ==
                number("SELECT coalesce(sum(数量),0) FROM 零售单"),
            QStringLiteral("the sales' movements are not the bills' lines"));
    require(number("SELECT coalesce(sum(变动),0) FROM 库存流水 WHERE 原因='退货'") ==
                number("SELECT coalesce(sum(数量),0) FROM 退货明细"),
            QStringLiteral("the refunds' movements are not the refunds' lines"));
    require(-number("SELECT coalesce(sum(变动),0) FROM 库存流水 WHERE 原因='报损'") ==
                number("SELECT coalesce(sum(数量),0) FROM 退货明细 WHERE 退货单号 IN (SELECT 退货单号 FROM 退货单 "
                       "WHERE 序号 % 2 = 0)"),
            QStringLiteral("the write-offs are not those of the refunds of odd rounds"));
    require(number("SELECT count(*) FROM 库存流水 WHERE 原因='借出'") == loans &&
                number("SELECT count(*) FROM 库存流水 WHERE 原因='归还'") == returned,
            QStringLiteral("the loans' movements are not the loans"));
    return n;
}

// Goods received with stock tracked: a receipt of five lines a write. Every receipt is there whole with its
// movements or not at all, and every count is the sum of its movements.

constexpr int ReceiptBooks = 20;
constexpr int ReceiptLines = 5;

void receiptPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        for (int i = 0; i < ReceiptBooks; ++i)
            db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,单价,数量,状态,添加时间) VALUES(?,?,20,10,1,?)"),
                    {QStringLiteral("R%1").arg(i), QStringLiteral("书%1").arg(i), Base});
        recordOpeningStock(db, Base);
    });
}

void receiptWrite(Database& db, const QString&, qint64 k) {
    trackStock();
    ReceiptRequest request{QStringLiteral("新华书店"), Base.addSecs(k * 60), 6, {}};
    for (int i = 0; i < ReceiptLines; ++i)
        addReceiptLine(request.lines, ReceiptLine{QStringLiteral("R%1").arg((k + i) % ReceiptBooks), QStringLiteral("书"),
                                                  Money::fromInteger(20), Money::fromInteger(12), 1 + i});
    storeGoodsReceipt(db, request);
}

qint64 receiptCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    const auto number = [&db](const char* sql) { return db.scalar(QString::fromUtf8(sql)).toLongLong(); };
    const qint64 receipts = number("SELECT count(*) FROM 进货单");
    require(number("SELECT count(DISTINCT 进货单号) FROM 进货单") == receipts, QStringLiteral("a receipt number twice"));
    require(number("SELECT count(*) FROM 进货明细") == receipts * ReceiptLines,
            QStringLiteral("%1 receipts, but not %2 lines each").arg(receipts).arg(ReceiptLines));
    require(number("SELECT coalesce(sum(变动),0) FROM 库存流水 WHERE 原因='进货'") ==
                number("SELECT coalesce(sum(数量),0) FROM 进货明细"),
            QStringLiteral("the receipts' movements are not their lines"));
    const QStringList mismatches = stockMismatches(db);
    require(mismatches.isEmpty(), QStringLiteral("counts not the sum of their movements: ") + mismatches.join(u';'));
    return receipts;
}

// The stock count, killed while it scans and while it is confirmed: every write scans one code into the count
// going on (the one a killed child left open, or a new one), every tenth confirms it. A scan is there or not,
// a confirmation moves every difference or none, and only one count is ever open.

constexpr int CountBooks = 15;

void countPrepare(const QString& folder) {
    createShop(mainFile(folder), [](Database& db) {
        for (int i = 0; i < CountBooks; ++i)
            db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,单价,数量,状态,添加时间) VALUES(?,?,20,5,1,?)"),
                    {QStringLiteral("K%1").arg(i), QStringLiteral("书%1").arg(i), Base});
        recordOpeningStock(db, Base);
    });
}

void countWrite(Database& db, const QString&, qint64 k) {
    trackStock();
    const QDateTime at = Base.addSecs(k);
    std::optional<CountSession> session = openStockCount(db);
    if (k % 10 == 0) {
        if (!session)
            throw DatabaseError(QStringLiteral("write %1: no count to confirm").arg(k));
        confirmStockCount(db, *session, at);
        return;
    }
    if (!session)
        session = startStockCount(db, CountScope::Shop, QString(), at, 6);
    const qint64 code = k % (CountBooks + 2);
    recordCountScan(db, *session, code < CountBooks ? QStringLiteral("K%1").arg(code) : QStringLiteral("UX%1").arg(code),
                    1, at);
}

qint64 countCheck(const QString& folder, qint64) {
    Database db;
    openChecked(db, mainFile(folder));
    const auto number = [&db](const char* sql) { return db.scalar(QString::fromUtf8(sql)).toLongLong(); };
    const qint64 scans = number("SELECT count(*) FROM 盘点明细");
    const qint64 confirmed = number("SELECT count(*) FROM 盘点单 WHERE 状态='已确认'");
    require(number("SELECT count(*) FROM 盘点单 WHERE 状态='进行中'") <= 1, QStringLiteral("two counts open"));
    require(number("SELECT count(*) FROM 盘点明细 WHERE 盘点单号 NOT IN (SELECT 盘点单号 FROM 盘点单)") == 0,
            QStringLiteral("scans of no count"));
    require(number("SELECT count(*) FROM 库存流水 WHERE 原因='盘点' AND 单据号 NOT IN (SELECT 盘点单号 FROM 盘点单 "
                   "WHERE 状态='已确认')") == 0,
            QStringLiteral("count movements of a count not confirmed"));
    const QStringList mismatches = stockMismatches(db);
    require(mismatches.isEmpty(), QStringLiteral("counts not the sum of their movements: ") + mismatches.join(u';'));
    // After a confirmed count every book holds what its count found (nothing moves the books in between).
    if (confirmed > 0 && number("SELECT count(*) FROM 盘点单 WHERE 状态='进行中'") == 0) {
        Statement books = db.prepare(QStringLiteral(
            "SELECT b.内部编码,b.数量,coalesce((SELECT sum(c.数量) FROM 盘点明细 AS c WHERE c.内部编码=b.内部编码 AND "
            "c.盘点单号=(SELECT max(盘点单号) FROM 盘点单)),0) FROM 图书资料 AS b"));
        while (books.next())
            require(books.value(1).toLongLong() == books.value(2).toLongLong(),
                    QStringLiteral("%1 holds %2, its count found %3")
                        .arg(books.value(0).toString(), books.value(1).toString(), books.value(2).toString()));
    }
    return scans + confirmed;
}

const std::map<QString, CrashWrite>& crashWrites() {
    static const std::map<QString, CrashWrite> writes = {
        {QStringLiteral("checkout"),
         {[](const QString& folder) { createShop(mainFile(folder)); }, checkoutWrite, checkoutCheck}},
        {QStringLiteral("rental"), {rentalPrepare, rentalWrite, rentalCheck, true, 800}},
        {QStringLiteral("drawer"),
         {[](const QString& folder) { createShop(mainFile(folder)); }, drawerWrite, drawerCheck, true, 400}},
        {QStringLiteral("shift"),
         {[](const QString& folder) { createShop(mainFile(folder)); }, shiftWrite, shiftCheck, true, 400}},
        {QStringLiteral("deskMoney"), {deskMoneyPrepare, deskMoneyWrite, deskMoneyCheck, true, 800}},
        {QStringLiteral("refund"), {refundPrepare, refundWrite, refundCheck, true, 800}},
        {QStringLiteral("stock"), {stockPrepare, stockWrite, stockCheck, true, 800}},
        {QStringLiteral("receipt"), {receiptPrepare, receiptWrite, receiptCheck, true, 800}},
        {QStringLiteral("count"), {countPrepare, countWrite, countCheck, true, 800}},
        {QStringLiteral("book"), {bookPrepare, bookWriteStep, bookCheck, true, 800}},
        {QStringLiteral("person"), {personPrepare, personWriteStep, personCheck, true, 800}},
        {QStringLiteral("import"), {importPrepare, importWrite, importCheck}},
        {QStringLiteral("bookImport"), {bookImportPrepare, bookImportWrite, bookImportCheck, true, 1200}},
        {QStringLiteral("backup"), {backupPrepare, backupWrite, backupCheck, true, 1500}},
        {QStringLiteral("restore"), {restorePrepare, restoreWrite, restoreCheck, true, 2500}},
        {QStringLiteral("export"), {exportPrepare, exportWrite, exportCheck, true, 1500}},
        {QStringLiteral("settings"), {settingsPrepare, settingsWrite, settingsCheck, false, 400}},
        {QStringLiteral("schema"), {schemaPrepare, schemaWrite, schemaCheck, true, 1500}},
        {QStringLiteral("operators"),
         {[](const QString& folder) { createShop(mainFile(folder)); }, operatorWrite, operatorCheck, true, 1500}},
    };
    return writes;
}

// True when the kill caught a write under way: the database's journal is hot (it was inside a transaction), or a
// temporary file of a backup, a restore, a settings write or an export that this child made is still there.
bool caughtWriting(const QString& folder, const QDateTime& childStarted) {
    QFile journal(mainFile(folder) + QStringLiteral("-journal"));
    if (journal.open(QIODevice::ReadOnly) && journal.read(8) == QByteArray::fromHex("d9d505f920a163d7"))
        return true;
    const QStringList temporaries{QStringLiteral("Main.Backup.tmp"), QStringLiteral("Main.restore"),
                                  QStringLiteral("Config.ini.*")};
    for (const QFileInfo& file : QDir(folder).entryInfoList(temporaries, QDir::Files)) {
        if (file.lastModified() >= childStarted)
            return true;
    }
    // An export's hidden part file.
    for (const QFileInfo& file : QDir(folder + QStringLiteral("/Export"))
                                     .entryInfoList({QStringLiteral(".*.part")}, QDir::Files | QDir::Hidden)) {
        if (file.lastModified() >= childStarted)
            return true;
    }
    return false;
}

void say(const QByteArray& line) {
    const QByteArray text = line + '\n';
    const ssize_t written = ::write(STDOUT_FILENO, text.constData(), size_t(text.size()));
    (void)written;
}

// The child: write after write from `start` on, each reported once it returned, until it is killed.
int crashChild(const QString& name, const QString& folder, qint64 start) {
    const auto found = crashWrites().find(name);
    if (found == crashWrites().end())
        return 2;
    const CrashWrite& write = found->second;
    try {
        Database db;
        if (write.usesDatabase)
            db.open(mainFile(folder), Secrets::databaseKey().view());
        say("ready");
        for (qint64 k = start;; ++k) {
            write.write(db, folder, k);
            say("done " + QByteArray::number(k));
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "crash child %s: %s\n", qPrintable(name), error.what());
        return 3;
    }
}

} // namespace

class CrashTest : public QObject {
    Q_OBJECT

    // Kills the child of one write at random moments until the time budget (or the fixed number of kills) is
    // spent, checking the files after every kill.
    void killRepeatedly(const QString& name) {
        const CrashWrite& write = crashWrites().at(name);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString folder = dir.path();
        write.prepare(folder);
        if (QTest::currentTestFailed())
            return;
        QRandomGenerator random(runSeed() ^ qHash(name));
        QElapsedTimer clock;
        clock.start();
        const int fixedKills = killsPerWrite();
        const qint64 budgetMs = qint64(secondsPerWrite()) * 1000;
        qint64 state = 0;
        childrenWithoutReport = 0;
        int kills = 0;
        int caught = 0;      // kills that caught a write on its way to the disk
        int afterCommit = 0; // kills between a write's end and its report
        while (fixedKills ? kills < fixedKills : (kills == 0 || clock.elapsed() < budgetMs)) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const QDateTime childStarted = QDateTime::currentDateTime().addMSecs(-1);
            child.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--crash-child"), name, folder, QString::number(state + 1)});
            QVERIFY2(child.waitForStarted(), qPrintable(seedText()));
            QVERIFY2(child.waitForReadyRead(120000), qPrintable(name + QStringLiteral(": no ready, ") + seedText()));
            const int delay = int(random.bounded(write.maxDelayMs + 1));
            QTest::qWait(delay);
            QVERIFY2(child.state() == QProcess::Running,
                     qPrintable(QStringLiteral("%1: the child stopped by itself (exit %2) after %3 kills, %4")
                                    .arg(name)
                                    .arg(child.exitCode())
                                    .arg(kills)
                                    .arg(seedText())));
            ::kill(pid_t(child.processId()), SIGKILL);
            QVERIFY(child.waitForFinished(60000));
            ++kills;

            qint64 reported = state;
            for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
                if (line.startsWith("done "))
                    reported = line.mid(5).toLongLong();
            }
            childrenWithoutReport = reported == state ? childrenWithoutReport + 1 : 0;
            if (caughtWriting(folder, childStarted))
                ++caught;
            qint64 found = -1;
            try {
                found = write.check(folder, reported);
            } catch (const Broken& broken) {
                QFAIL(qPrintable(QStringLiteral("%1, kill %2 after %3 ms: %4; %5")
                                     .arg(name)
                                     .arg(kills)
                                     .arg(delay)
                                     .arg(broken.why, seedText())));
            } catch (const std::exception& error) {
                QFAIL(qPrintable(QStringLiteral("%1, kill %2 after %3 ms: %4; %5")
                                     .arg(name)
                                     .arg(kills)
                                     .arg(delay)
                                     .arg(QString::fromUtf8(error.what()), seedText())));
            }
            QVERIFY2(found == reported || found == reported + 1,
                     qPrintable(QStringLiteral("%1, kill %2: the files show write %3, the child reported %4; %5")
                                    .arg(name)
                                    .arg(kills)
                                    .arg(found)
                                    .arg(reported)
                                    .arg(seedText())));
            if (found == reported + 1)
                ++afterCommit;
            state = found;
        }
        qInfo("crash %s: %d kills (%d with a write on its way to the disk, %d after a write ended but before "
              "its report), 0 corruptions; %lld writes on the disk; %s",
              qPrintable(name), kills, caught, afterCommit, state, qPrintable(seedText()));
    }

private slots:
    void initTestCase() { qInfo("%s", qPrintable(seedText())); }
    void checkout() { killRepeatedly(QStringLiteral("checkout")); }
    void lendRenewReturn() { killRepeatedly(QStringLiteral("rental")); }
    void depositsHoldsWaivers() { killRepeatedly(QStringLiteral("deskMoney")); }
    void refund() { killRepeatedly(QStringLiteral("refund")); }
    void stockMovements() { killRepeatedly(QStringLiteral("stock")); }
    void goodsReceipt() { killRepeatedly(QStringLiteral("receipt")); }
    void stockCount() { killRepeatedly(QStringLiteral("count")); }
    void drawerOpening() { killRepeatedly(QStringLiteral("drawer")); }
    void shifts() { killRepeatedly(QStringLiteral("shift")); }
    void bookSave() { killRepeatedly(QStringLiteral("book")); }
    void personSave() { killRepeatedly(QStringLiteral("person")); }
    void publisherImport() { killRepeatedly(QStringLiteral("import")); }
    void bookImport() { killRepeatedly(QStringLiteral("bookImport")); }
    void backup() { killRepeatedly(QStringLiteral("backup")); }
    void restore() { killRepeatedly(QStringLiteral("restore")); }
    void exportBooks() { killRepeatedly(QStringLiteral("export")); }
    void settingsWrite() { killRepeatedly(QStringLiteral("settings")); }
    void schemaUpgrade() { killRepeatedly(QStringLiteral("schema")); }
    void operatorSave() { killRepeatedly(QStringLiteral("operators")); }
};

int main(int argc, char** argv) {
    // The set-ups and the children write as the built-in administrator.
    Operator administrator;
    administrator.account = QStringLiteral("admin");
    administrator.administrator = true;
    Operator::setCurrent(administrator);
    if (argc == 5 && qstrcmp(argv[1], "--crash-child") == 0)
        return crashChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]),
                          QByteArray(argv[4]).toLongLong());
    QCoreApplication app(argc, argv);
    CrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "CrashTest.moc"
