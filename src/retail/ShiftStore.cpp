/*
 * Opens shifts per till, records cash put in or taken out during them, and closes them, then turns
 * stored shifts into figure rows, a printed report and list SQL. startShift, recordCashMovement
 * and closeShift each run in a transaction under the 交班 series lock. Each looks up the till's open
 * shift through openSerial and refuses when it is missing or, on opening, already present. While a
 * shift is open, readShift works out its figures live through readFigures. closeShift freezes
 * those figures into the 交班记录 row and 交班付款 rows, which readShift afterwards reads back as stored.
 */
#include "retail/ShiftStore.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Deposits.h"
#include "core/Operators.h"
#include "core/Settings.h"
#include "core/SettingsFlags.h"
#include "core/Till.h"

#include <QMap>
#include <QStringBuilder>

namespace {

const QString Section = QStringLiteral("Shift");
const QString UseKey = QStringLiteral("Use");
// Shifts are opened and closed one at a time per till; on the server the tills wait for one another here.
const QString ShiftSeries = QStringLiteral("交班");
// The limit counts characters of the reason after trimming.
constexpr int ReasonLength = 50;

const QString NoOpenShift = QStringLiteral("尚未开班，请先开班");

// A sum of a Currency column in whole ten-thousandths, exact on both engines.
QString unitsOf(const QString& column) {
    // For a column 金额 the result is coalesce(sum(CAST(round(金额*10000) AS BIGINT)),0): zero when no
    // row matches, never NULL.
    return QStringLiteral("coalesce(sum(CAST(round(") % column % QStringLiteral("*10000) AS BIGINT)),0)");
}

// The value is already a count of units; NULL reads as zero.
Money moneyOf(const QVariant& value) {
    return Money::fromUnits(value.isNull() ? 0 : value.toLongLong());
}

// An amount with at least two decimals: "1234.50", "0.00", "-3.25", "12.3456".
QString moneyText(Money amount) {
    const qint64 units = amount.units();
    // The magnitude is built as -(units+1)+1, so even the most negative qint64 converts without
    // overflowing the negation.
    const quint64 magnitude = units < 0 ? quint64(-(units + 1)) + 1 : quint64(units);
    // For example, 12345000 units gives "1234.5000", trimmed below to "1234.50"; -32500 units
    // gives "3.2500", then "3.25", then "-3.25".
    QString text = QString::number(magnitude / quint64(Money::Scale)) + u'.' +
                   QStringLiteral("%1").arg(magnitude % quint64(Money::Scale), 4, 10, QChar(u'0'));
    // Zeros are dropped only while more than two decimals remain, so "0.0000" stops at "0.00".
    while (text.endsWith(u'0') && text.indexOf(u'.') < text.size() - 3)
        text.chop(1);
    return units < 0 ? u'-' + text : text;
}

// An invalid moment, such as an open shift's close time, shows as empty text.
QString momentText(const QDateTime& moment) {
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

QDateTime momentOf(const QVariant& value) {
    return value.isNull() ? QDateTime() : DateTimes::parseStored(value.toString());
}

// The serial number of the till's open shift; 0 when it has none.
qint64 openSerial(Database& db, const QString& till) {
    // With no open shift, min() yields NULL, which reads as 0. If several are open, the lowest
    // serial is the one used.
    return db.scalar(QStringLiteral("SELECT min(序号) FROM 交班记录 WHERE 收银台 = ? AND 交班时间 IS NULL"), {till})
        .toLongLong();
}

// What the till took in and paid out from `from` to `to` (both included), and the cash put in or taken out
// during the shift. Rows stored before the tills were recorded (no 收银台) count at every till.
void readFigures(Database& db, Shift& shift, const QDateTime& to) {
    // Rows without a till match every till, as the comment above describes.
    const QString thisTill = QStringLiteral(" AND (收银台 = ? OR 收银台 IS NULL)");
    // The values follow the placeholders: the lower bound, the upper bound, then the till.
    const QVariantList window{shift.opened, to, shift.till};

    QMap<QString, Money> paid;
    Statement methods = db.prepare(QStringLiteral("SELECT 付款方式,") % unitsOf(QStringLiteral("金额")) %
                                   QStringLiteral(" FROM 付款明细 WHERE 添加时间 >= ? AND 添加时间 <= ?") % thisTill %
                                   QStringLiteral(" GROUP BY 付款方式"));
    methods.bindAll(window);
    while (methods.next())
        paid[methods.value(0).toString()] += moneyOf(methods.value(1));
    shift.paidBy.clear();
    // Cash always comes first, even at zero; the other methods follow in the map's key order.
    shift.cashReceived = paid.value(CashMethod);
    shift.paidBy.append({CashMethod, shift.cashReceived});
    for (auto it = paid.cbegin(); it != paid.cend(); ++it)
        if (it.key() != CashMethod)
            shift.paidBy.append({it.key(), it.value()});

    // The change of the bills paid at this till, once per bill.
    shift.change = moneyOf(db.scalar(
        QStringLiteral("SELECT ") % unitsOf(QStringLiteral("b.找零")) %
            QStringLiteral(
                " FROM (SELECT DISTINCT 单据号,添加时间,找零 FROM 零售单 WHERE 添加时间 >= ? AND 添加时间 <= ?) "
                "AS b WHERE EXISTS (SELECT 1 FROM 付款明细 p WHERE p.单据号 = b.单据号 AND "
                "p.添加时间 = b.添加时间 AND (p.收银台 = ? OR p.收银台 IS NULL))"),
        window));
    // Fees, refunds and deposits are counted by their own time columns within the same inclusive
    // window.
    shift.fees =
        moneyOf(db.scalar(QStringLiteral("SELECT ") % unitsOf(QStringLiteral("租金")) %
                              QStringLiteral(" FROM 租金收入 WHERE 收取时间 >= ? AND 收取时间 <= ?") % thisTill,
                          window));
    shift.refundsPaidOut =
        moneyOf(db.scalar(QStringLiteral("SELECT ") % unitsOf(QStringLiteral("付出现金")) %
                              QStringLiteral(" FROM 退货单 WHERE 退货时间 >= ? AND 退货时间 <= ?") % thisTill,
                          window));
    // The deposits taken and paid back at the desk; a deposit changed in the person editor moves no cash.
    Statement deposits =
        db.prepare(QStringLiteral("SELECT ") % unitsOf(QStringLiteral("CASE WHEN 类别 = ? THEN 金额 END")) % u',' %
                   unitsOf(QStringLiteral("CASE WHEN 类别 = ? THEN -金额 END")) %
                   QStringLiteral(" FROM 押金流水 WHERE 时间 >= ? AND 时间 <= ? AND 收银台 = ?"));
    // The first sum takes taken deposits as they are. The second flips the sign of each paid-back
    // amount, and expectedCash subtracts that figure. Only rows stamped with this till count here.
    deposits.bindAll({DepositKind::Taken, DepositKind::PaidBack, shift.opened, to, shift.till});
    if (deposits.next()) {
        shift.depositsTaken = moneyOf(deposits.value(0));
        shift.depositsPaidBack = moneyOf(deposits.value(1));
    }
    // Cash movements belong to a shift by its serial, not by time, so each one counts in exactly
    // the shift that was open when it was recorded.
    shift.cashInOut = moneyOf(db.scalar(QStringLiteral("SELECT ") % unitsOf(QStringLiteral("金额")) %
                                            QStringLiteral(" FROM 存取款 WHERE 交班序号 = ?"),
                                        {shift.serial}));
    shift.expected = shift.expectedCash();
}

// The shift with that serial number; an open one with its figures up to now unless `figures` is false.
std::optional<Shift> readShift(Database& db, qint64 serial, bool figures = true) {
    // Closed shifts are read from their stored figures; open ones are recomputed.
    Statement row = db.prepare(QStringLiteral(
        "SELECT 序号,收银台,操作员,开班时间,备用金,交班时间,交班操作员,现金收款,找零,租金收入,收取押金,退款付现,"
        "退还押金,存取款,应有现金,实点现金,差额 FROM 交班记录 WHERE 序号 = ?"));
    row.bindAll({serial});
    if (!row.next())
        return std::nullopt;
    Shift shift;
    shift.serial = row.value(0).toLongLong();
    shift.till = row.value(1).toString();
    shift.openedBy = row.value(2).toString();
    shift.opened = momentOf(row.value(3));
    shift.openingFloat = Money::fromSql(row.value(4));
    shift.closed = momentOf(row.value(5));
    if (shift.isOpen()) {
        if (!figures)
            return shift;
        const QDateTime now = Clock::now();
        // If the clock reads earlier than the opening time, the window ends at the opening moment,
        // so it is never empty in reverse.
        readFigures(db, shift, now < shift.opened ? shift.opened : now);
        return shift;
    }
    // A closed shift shows what closeShift stored, so later changes to payments or refunds do not
    // alter it.
    shift.closedBy = row.value(6).toString();
    shift.cashReceived = Money::fromSql(row.value(7));
    shift.change = Money::fromSql(row.value(8));
    shift.fees = Money::fromSql(row.value(9));
    shift.depositsTaken = Money::fromSql(row.value(10));
    shift.refundsPaidOut = Money::fromSql(row.value(11));
    shift.depositsPaidBack = Money::fromSql(row.value(12));
    shift.cashInOut = Money::fromSql(row.value(13));
    shift.expected = Money::fromSql(row.value(14));
    shift.counted = Money::fromSql(row.value(15));
    shift.difference = Money::fromSql(row.value(16));
    // Methods come back in the order closeShift inserted them, which puts cash first.
    Statement methods =
        db.prepare(QStringLiteral("SELECT 付款方式,金额 FROM 交班付款 WHERE 交班序号 = ? ORDER BY 序号"));
    methods.bindAll({serial});
    while (methods.next())
        shift.paidBy.append({methods.value(0).toString(), Money::fromSql(methods.value(1))});
    return shift;
}

} // namespace

ShiftSettings ShiftSettings::from(const Settings& settings) {
    ShiftSettings shift;
    // Shifts are off unless the Use key turns them on.
    shift.use = flagSetting(settings, Section, UseKey, false);
    return shift;
}

void ShiftSettings::to(Settings& settings) const {
    // Nothing is written when the stored value already reads the same, so an unset key matching
    // the default stays unset.
    if (from(settings).use != use)
        settings.setValue(Section, UseKey, use ? QStringLiteral("1") : QStringLiteral("0"));
}

ShiftError::ShiftError(const QString& message) : std::runtime_error(message.toStdString()) {}

Money Shift::expectedCash() const {
    // For example, a float of 200 plus cash 500, less change 30, plus fees 20 and deposits 50,
    // less refunds 40 and deposits paid back 10, less a cash-out of 100, gives 590.
    return openingFloat + cashReceived - change + fees + depositsTaken - refundsPaidOut - depositsPaidBack + cashInOut;
}

std::optional<Shift> openShift(Database& db, const QString& till) {
    const qint64 serial = openSerial(db, till);
    // A serial of 0 means the till has no open shift.
    return serial == 0 ? std::nullopt : readShift(db, serial);
}

std::optional<Shift> storedShift(Database& db, qint64 serial) {
    return readShift(db, serial);
}

qint64 startShift(Database& db, Money openingFloat) {
    requireRight(Right::Counter);
    if (openingFloat < Money())
        throw ShiftError(QStringLiteral("备用金不能为负数"));
    const QString till = tillName();
    Transaction transaction(db);
    // The lock comes before the check, so two sessions on one till cannot both find it closed and
    // both open a shift.
    db.lockSeries(ShiftSeries);
    if (openSerial(db, till) != 0)
        throw ShiftError(QStringLiteral("本收银台已开班，请先交班"));
    // A shift starts after the last one of the till ended, so that each movement counts in one shift only.
    QDateTime opened = Clock::now();
    const QDateTime lastClosed =
        momentOf(db.scalar(QStringLiteral("SELECT max(交班时间) FROM 交班记录 WHERE 收银台 = ?"), {till}));
    // For example, if the last shift closed at 18:00:00.000 and the clock reads 17:59:59, the new
    // shift opens at 18:00:00.001. With inclusive windows, no movement then falls into both
    // shifts.
    if (lastClosed.isValid() && opened <= lastClosed)
        opened = lastClosed.addMSecs(1);
    db.exec(QStringLiteral("INSERT INTO 交班记录(收银台,操作员,开班时间,备用金) VALUES(?,?,?,?)"),
            {till, Operator::current().account, opened, openingFloat.toString()});
    // The new shift's serial is found again as the till's open shift, inside the same transaction.
    const qint64 serial = openSerial(db, till);
    transaction.commit();
    return serial;
}

qint64 recordCashMovement(Database& db, Money amount, const QString& reason) {
    requireRight(Right::Counter);
    const QString why = reason.trimmed();
    // Amounts may be positive or negative; only zero is refused.
    if (amount == Money())
        throw ShiftError(QStringLiteral("金额不能为0"));
    if (why.isEmpty())
        throw ShiftError(QStringLiteral("请输入存取款原因"));
    if (why.size() > ReasonLength)
        throw ShiftError(QStringLiteral("原因不能超过%1个字符").arg(ReasonLength));
    const QString till = tillName();
    Transaction transaction(db);
    db.lockSeries(ShiftSeries);
    const qint64 shift = openSerial(db, till);
    if (shift == 0)
        throw ShiftError(NoOpenShift);
    db.exec(QStringLiteral("INSERT INTO 存取款(时间,收银台,操作员,金额,原因,交班序号) VALUES(?,?,?,?,?,?)"),
            {Clock::now(), till, Operator::current().account, amount.toString(), why, shift});
    // Under the lock, the highest serial of this shift's movements is the row just inserted.
    const qint64 serial =
        db.scalar(QStringLiteral("SELECT max(序号) FROM 存取款 WHERE 交班序号 = ?"), {shift}).toLongLong();
    transaction.commit();
    return serial;
}

Shift closeShift(Database& db, Money counted) {
    requireRight(Right::Counter);
    if (counted < Money())
        throw ShiftError(QStringLiteral("实点现金不能为负数"));
    const QString till = tillName();
    Transaction transaction(db);
    db.lockSeries(ShiftSeries);
    const qint64 serial = openSerial(db, till);
    if (serial == 0)
        throw ShiftError(NoOpenShift);
    // Figures are skipped here because they are computed next up to the closing moment itself.
    std::optional<Shift> open = readShift(db, serial, false);
    Shift& shift = *open;
    const QDateTime now = Clock::now();
    const QDateTime closed = now < shift.opened ? shift.opened : now;
    readFigures(db, shift, closed);
    // For example, counting 580 against an expected 590 stores a difference of -10.
    const Money difference = counted - shift.expected;
    // The IS NULL condition, checked through changes(), makes a shift closed meanwhile fail
    // instead of being overwritten.
    db.exec(
        QStringLiteral("UPDATE 交班记录 SET 交班时间=?,交班操作员=?,现金收款=?,找零=?,租金收入=?,收取押金=?,"
                       "退款付现=?,退还押金=?,存取款=?,应有现金=?,实点现金=?,差额=? WHERE 序号=? AND 交班时间 IS NULL"),
        {closed, Operator::current().account, shift.cashReceived.toString(), shift.change.toString(),
         shift.fees.toString(), shift.depositsTaken.toString(), shift.refundsPaidOut.toString(),
         shift.depositsPaidBack.toString(), shift.cashInOut.toString(), shift.expected.toString(), counted.toString(),
         difference.toString(), serial});
    if (db.changes() != 1)
        throw ShiftError(NoOpenShift);
    // One row per method, cash included even at zero, freezes the takings by method.
    Statement method = db.prepare(QStringLiteral("INSERT INTO 交班付款(交班序号,付款方式,金额) VALUES(?,?,?)"));
    method.bind(1, serial);
    for (const Payment& paid : shift.paidBy) {
        method.bind(2, paid.method);
        method.bind(3, paid.amount.toString());
        method.exec();
        method.reset();
    }
    // The returned shift is read back from what was just stored, so it matches later lookups.
    std::optional<Shift> stored = readShift(db, serial);
    transaction.commit();
    return *stored;
}

// An empty till lists the day's shifts of all tills, by opening time and then serial.
QList<Shift> shiftsOfDay(Database& db, const QDate& day, const QString& till) {
    QList<qint64> serials;
    Statement rows = db.prepare(QStringLiteral("SELECT 序号 FROM 交班记录 WHERE ") %
                                DateTimes::periodCondition(QStringLiteral("开班时间"), DateTimes::dayPeriod(day)) %
                                (till.isEmpty() ? QString() : QStringLiteral(" AND 收银台 = ?")) %
                                QStringLiteral(" ORDER BY 开班时间,序号"));
    if (!till.isEmpty())
        rows.bind(1, till);
    // All serials are read before any shift, so only one statement is stepping at a time.
    while (rows.next())
        serials << rows.value(0).toLongLong();
    QList<Shift> shifts;
    for (const qint64 serial : serials)
        if (std::optional<Shift> shift = readShift(db, serial))
            shifts << *shift;
    return shifts;
}

QString shiftMoneyText(Money amount) {
    return moneyText(amount);
}

QList<QStringList> shiftFigureRows(const Shift& shift) {
    QList<QStringList> rows{
        {QStringLiteral("备用金"), moneyText(shift.openingFloat)},
        {QStringLiteral("现金收款"), moneyText(shift.cashReceived)},
        {QStringLiteral("找零"), moneyText(shift.change)},
        {QStringLiteral("租金收入"), moneyText(shift.fees)},
        {QStringLiteral("收取押金"), moneyText(shift.depositsTaken)},
        {QStringLiteral("退款付现"), moneyText(shift.refundsPaidOut)},
        {QStringLiteral("退还押金"), moneyText(shift.depositsPaidBack)},
        {QStringLiteral("存取款"), moneyText(shift.cashInOut)},
        {QStringLiteral("应有现金"), moneyText(shift.expected)},
    };
    // Only a closed shift has a count, so an open one shows neither 实点现金 nor 差额.
    if (shift.counted) {
        rows.append({QStringLiteral("实点现金"), moneyText(*shift.counted)});
        rows.append({QStringLiteral("差额"), moneyText(shift.difference)});
    }
    for (const Payment& paid : shift.paidBy)
        rows.append({QStringLiteral("收款（%1）").arg(paid.method), moneyText(paid.amount)});
    return rows;
}

PrintDocument shiftReportDocument(const Shift& shift, const QString& shopName) {
    PrintDocument doc;
    doc.title = QStringLiteral("交班报表 ") + shift.till + u' ' + momentText(shift.opened);
    if (!shopName.isEmpty())
        doc.addTitle(shopName);
    doc.addCentered(QStringLiteral("交班报表"), true);
    doc.addRule();
    doc.addPair(QStringLiteral("收银台"), shift.till);
    doc.addPair(QStringLiteral("开班"), shift.openedBy);
    doc.addPair(QStringLiteral("开班时间"), momentText(shift.opened));
    doc.addPair(QStringLiteral("交班"), shift.isOpen() ? QStringLiteral("未交班") : shift.closedBy);
    if (!shift.isOpen())
        doc.addPair(QStringLiteral("交班时间"), momentText(shift.closed));
    doc.addRule();
    for (const QStringList& row : shiftFigureRows(shift)) {
        // A rule goes above the count and above the cash takings row, which opens the takings by
        // method.
        if (row[0] == QStringLiteral("实点现金") || row[0] == QStringLiteral("收款（%1）").arg(CashMethod))
            doc.addRule(); // the count below the figures, the takings by method below the count
        // 应有现金 is always bold; 差额 is bold only when it is not zero.
        const bool bold =
            row[0] == QStringLiteral("应有现金") || (row[0] == QStringLiteral("差额") && shift.difference != Money());
        doc.addPair(row[0], row[1], bold);
    }
    return doc;
}

QString shiftListSql(bool oneTill) {
    // With oneTill, the caller binds the till as the single parameter. Rows come newest first.
    return QStringLiteral(
               "SELECT 序号,收银台,操作员 AS 开班操作员,开班时间,备用金,交班时间,交班操作员,现金收款,找零,租金收入,"
               "收取押金,退款付现,退还押金,存取款,应有现金,实点现金,差额 FROM 交班记录") %
           (oneTill ? QStringLiteral(" WHERE 收银台 = ?") : QString()) %
           QStringLiteral(" ORDER BY 开班时间 DESC,序号 DESC");
}

QStringList shiftTills(Database& db) {
    QStringList tills;
    // Empty and NULL till names are left out of the list.
    Statement rows = db.prepare(
        QStringLiteral("SELECT DISTINCT 收银台 FROM 交班记录 WHERE 收银台 IS NOT NULL AND 收银台 <> '' ORDER BY 1"));
    while (rows.next())
        tills << rows.value(0).toString();
    return tills;
}
