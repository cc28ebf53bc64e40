/*
 * Keeps the rental desk's loans in 租借单: it finds people and books by code, lends, returns and
 * renews inside transactions, and opens list views into a QueryModel. Lending writes the loan, its
 * till row in 租借收银台, settles holds and moves stock out. Returning stamps the time, records the
 * return till, stores fees and waivers, hands the copy to a waiting hold and moves stock back.
 * Every writing function checks the rental right, then commits only as its last step, so an early
 * false return or a throw leaves nothing written. Due dates are built in SQL through the
 * database's dialect: the lend day number plus the loan period times one plus the renewals.
 */
#include "rental/RentalStore.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/TextSearch.h"
#include "core/Deposits.h"
#include "core/Operators.h"
#include "core/QueryModel.h"
#include "core/ShopSettings.h"
#include "core/SqlText.h"
#include "core/Stock.h"
#include "core/Till.h"
#include "core/TimeTexts.h"
#include "rental/RentalRules.h"

namespace {

// The only status that lets a person borrow, compared after trimming on both the displayed and the
// stored value.
const QString Normal = QStringLiteral("正常");
const QString LoanListColumns = QStringLiteral("SELECT * FROM 租借单");
const QString NewestFirst = QStringLiteral(" ORDER BY 序号 DESC");
// Passed to the list views whose SQL ends in ORDER BY 序号 DESC, so the model seeks rows in the same
// order the query returns them.
const SeekOrder BySerial = SeekOrder::descending({QStringLiteral("序号")});

// Inside the return's transaction: the till the loan came back at, on the loan's till row (a row of its own for a
// loan lent before the tills of loans were kept).
void recordReturnTill(Database& db, qint64 loanSerial) {
    // The UPDATE comes first: zero changed rows means the loan has no till row yet, so one is
    // inserted holding only the return till.
    db.exec(QStringLiteral("UPDATE 租借收银台 SET 归还收银台=? WHERE 租借单序号=?"), {tillName(), loanSerial});
    if (db.changes() == 0)
        db.exec(QStringLiteral("INSERT INTO 租借收银台(租借单序号,归还收银台) VALUES(?,?)"), {loanSerial, tillName()});
}

} // namespace

// With duplicate rows for one code, ORDER BY 序号 LIMIT 1 takes the lowest serial number.
std::optional<DeskPerson> findDeskPerson(Database& db, const QString& code) {
    Statement query =
        db.prepare(QStringLiteral("SELECT 人员编码,姓名,性别,押金,证件号码,电话号码,状态,备注 FROM 人员资料 "
                                  "WHERE 人员编码=? ORDER BY 序号 LIMIT 1"));
    query.bind(1, code);
    if (!query.next())
        return std::nullopt;
    DeskPerson p;
    p.code = query.text(QStringLiteral("人员编码"));
    p.name = query.text(QStringLiteral("姓名"));
    p.sex = query.text(QStringLiteral("性别"));
    p.depositText = query.text(QStringLiteral("押金"));
    p.deposit = query.value(QStringLiteral("押金"));
    p.idNumber = query.text(QStringLiteral("证件号码"));
    p.phone = query.text(QStringLiteral("电话号码"));
    p.status = query.text(QStringLiteral("状态"));
    p.memo = query.text(QStringLiteral("备注"));
    return p;
}

std::optional<DeskBook> findDeskBook(Database& db, const QString& code) {
    Statement query = db.prepare(QStringLiteral("SELECT 内部编码,书籍名称,作者,单价,出版发行社,中图分类号,介质,备注 "
                                                "FROM 图书资料 WHERE 内部编码=? ORDER BY 序号 LIMIT 1"));
    query.bind(1, code);
    if (!query.next())
        return std::nullopt;
    DeskBook b;
    b.code = query.text(QStringLiteral("内部编码"));
    b.name = query.text(QStringLiteral("书籍名称"));
    b.author = query.text(QStringLiteral("作者"));
    b.priceText = query.text(QStringLiteral("单价"));
    b.price = query.value(QStringLiteral("单价"));
    b.publisher = query.text(QStringLiteral("出版发行社"));
    b.classification = query.text(QStringLiteral("中图分类号"));
    b.medium = query.text(QStringLiteral("介质"));
    b.memo = query.text(QStringLiteral("备注"));
    return b;
}

void openPersonLoans(QueryModel& model, const QString& personCode) {
    model.open(
        QStringLiteral("SELECT 序号,内部编码,书籍名称,作者,单价,出版发行社,中图分类号,介质,借出时间,归还时间,续借 "
                       "FROM 租借单 WHERE 人员编码=? ORDER BY 序号 DESC"),
        {personCode}, BySerial);
}

// A code of only spaces counts as missing. The person is checked first, so with both codes empty
// the result is NoPerson.
DeskCheck checkDeskCodes(const QString& personCode, const QString& bookCode) {
    if (trimmedText(personCode).isEmpty())
        return DeskCheck::NoPerson;
    if (trimmedText(bookCode).isEmpty())
        return DeskCheck::NoBook;
    return DeskCheck::Ok;
}

// The displayed status decides before any query runs. Example: stored rows "正常" and "挂失" for one
// code give NotNormal; no stored row at all gives PersonGone.
BorrowCheck checkBorrower(Database& db, const QString& personCode, const QString& displayedStatus) {
    if (trimmedText(displayedStatus) != Normal)
        return BorrowCheck::NotNormal;
    // The card may have been reported lost since the desk looked the person up: the stored status decides
    // too. Every row of the code must allow it.
    Statement query = db.prepare(QStringLiteral("SELECT 状态 FROM 人员资料 WHERE 人员编码=?"));
    query.bind(1, personCode);
    bool found = false;
    while (query.next()) {
        found = true;
        if (trimmedText(query.text(QStringLiteral("状态"))) != Normal)
            return BorrowCheck::NotNormal;
    }
    return found ? BorrowCheck::Allowed : BorrowCheck::PersonGone;
}

qint64 openLoanCount(Database& db, const QString& personCode) {
    // Only rows with no 归还时间 count, so returned loans never add to the number.
    return db.scalar(QStringLiteral("SELECT count(*) FROM 租借单 WHERE 人员编码=? AND 归还时间 IS NULL"), {personCode})
        .toLongLong();
}

QString lendQuestion(const QString& personCode, qint64 openLoans, const QString& title) {
    return QStringLiteral("人员编码：") + personCode + QStringLiteral("  未归还书籍数为：") +
           QString::number(openLoans) + QStringLiteral(" 本\r\n\r\n书籍名称：") + title +
           QStringLiteral("\r\n\r\n 确定要借出该书吗?");
}

// The loan, its till row, the hold settlement and the stock movement share one transaction, so
// they are kept or lost together. The renewal count starts at 0.
qint64 lendBook(Database& db, const DeskPerson& p, const DeskBook& b, const QDateTime& lent) {
    requireRight(Right::Rental);
    Transaction transaction(db);
    db.exec(QStringLiteral("INSERT INTO 租借单(人员编码,姓名,性别,押金,证件号码,电话号码,内部编码,书籍名称,作者,单价,"
                           "出版发行社,中图分类号,介质,借出时间,续借) VALUES(:人员编码,:姓名,:性别,:押金,:证件号码,"
                           ":电话号码,:内部编码,:书籍名称,:作者,:单价,:出版发行社,:中图分类号,:介质,:借出时间,:续借)"),
            {p.code, p.name, p.sex, p.deposit, p.idNumber, p.phone, b.code, b.name, b.author, b.price, b.publisher,
             b.classification, b.medium, lent, 0});
    // Read straight after the loan insert, before the till insert replaces the last row id; the
    // same serial then keys the till row and serves as the stock document.
    const qint64 serial = db.lastInsertRowId();
    db.exec(QStringLiteral("INSERT INTO 租借收银台(租借单序号,收银台,操作员) VALUES(?,?,?)"),
            {serial, tillName(), Operator::current().account});
    settleHoldsOnLend(db, p.code, b.code, lent);
    // With stock tracked, the copy leaves the shelf; the loan's serial number is the movement's document.
    if (const StockSettings stock = StockSettings::current(); stock.track)
        StockMovements(db, QString::number(serial), lent).move(b.code, -1, StockReason::Loan, stock.allowNegative);
    transaction.commit();
    return serial;
}

// COALESCE makes a NULL renewal count read as 0; the serial and the count are read by position,
// the lend time by name.
std::optional<OpenLoan> findOpenLoan(Database& db, const QString& personCode, const QString& bookCode) {
    // The oldest first, so that with the same book out twice the result never depends on the engine's order.
    Statement query = db.prepare(QStringLiteral("SELECT 序号,借出时间,COALESCE(续借,0) AS 续借 FROM 租借单 "
                                                "WHERE 人员编码=? AND 内部编码=? AND 归还时间 IS NULL "
                                                "ORDER BY 序号 LIMIT 1"));
    query.bind(1, personCode);
    query.bind(2, bookCode);
    if (!query.next())
        return std::nullopt;
    OpenLoan loan;
    loan.serial = query.value(0).toLongLong();
    loan.lentText = query.text(QStringLiteral("借出时间"));
    loan.renewals = query.value(2).toInt();
    return loan;
}

QString loanQuestion(const QString& bookCode, const QString& title, const OpenLoan& loan, const QString& lastLine) {
    // A lend time that does not parse is shown as stored, and the day count is then left empty.
    const QDateTime lent = DateTimes::parseStored(loan.lentText);
    const QString lentShown = lent.isValid() ? DateTimes::regionalText(lent) : loan.lentText;
    const QString days = lent.isValid() ? DaysSinceText(lent) : QString();
    return QStringLiteral("已经发现：") + bookCode + QStringLiteral(" 的借出记录：\r\n序号：") +
           QString::number(loan.serial) + QStringLiteral("   书籍名称：") + title +
           QStringLiteral("\r\n\r\n该书借出时间为：") + lentShown + QStringLiteral("\r\n距离目前间隔：") + days +
           QStringLiteral(" 天\r\n该书续借次数为：") + QString::number(loan.renewals) + QStringLiteral(" 次\r\n\r\n") +
           lastLine;
}

// The IS NULL condition makes a second return of the same loan change no row, so it returns false
// instead of moving the time.
bool returnLoan(Database& db, qint64 serial, const QDateTime& returned) {
    requireRight(Right::Rental);
    Transaction transaction(db);
    // Always "-" and ":", whatever the regional separators, so that the time reads back.
    db.exec(QStringLiteral("UPDATE 租借单 SET 归还时间=? WHERE 序号=? AND 归还时间 IS NULL"),
            {DateTimes::secondsText(returned), serial});
    // Zero changes means the loan was already returned or does not exist.
    if (db.changes() != 1)
        return false; // rolled back
    recordReturnTill(db, serial);
    // The book code is read back from the loan row by its serial, so the caller only needs the
    // serial.
    if (StockSettings::current().track)
        StockMovements(db, QString::number(serial), returned)
            .move(db.scalar(QStringLiteral("SELECT 内部编码 FROM 租借单 WHERE 序号=?"), {serial}).toString(), 1,
                  StockReason::Return);
    transaction.commit();
    return true;
}

// Example with maxRenewals 2: counts 0 and 1 are allowed, 2 is refused. With -1, every count,
// since none is below 0, is refused.
bool renewalAllowed(int renewals, int maxRenewals) {
    return renewals < maxRenewals;
}

bool renewLoan(Database& db, qint64 serial, int maxRenewals) {
    requireRight(Right::Rental);
    Transaction transaction(db);
    // The limit is tested again in the WHERE clause, so the count never passes maxRenewals even if
    // it changed after the desk read it.
    db.exec(QStringLiteral("UPDATE 租借单 SET 续借=COALESCE(续借,0)+1 "
                           "WHERE 序号=? AND 归还时间 IS NULL AND COALESCE(续借,0)<?"),
            {serial, maxRenewals});
    if (db.changes() != 1)
        return false; // rolled back
    transaction.commit();
    return true;
}

// The three views differ only in their WHERE clause; all share the columns and the newest-first
// order.
void openLoanList(QueryModel& model, LoanView view) {
    switch (view) {
    case LoanView::All:
        model.open(LoanListColumns + NewestFirst, {}, BySerial);
        return;
    case LoanView::Open:
        model.open(LoanListColumns + QStringLiteral(" WHERE 归还时间 IS NULL") + NewestFirst, {}, BySerial);
        return;
    case LoanView::Returned:
        model.open(LoanListColumns + QStringLiteral(" WHERE 归还时间 IS NOT NULL") + NewestFirst, {}, BySerial);
        return;
    }
}

// The same contains pattern is bound to both the book code and the person code.
void openLoanSearch(QueryModel& model, const QString& text) {
    const QString pattern = containsPattern(text);
    const TextSearch::Narrowing narrowed = TextSearch::narrowing(model.database(), TextSearch::List::Loans, text);
    if (narrowed.isEmpty()) {
        model.open(LoanListColumns + QStringLiteral(" WHERE 内部编码 LIKE ? OR 人员编码 LIKE ?") + NewestFirst,
                   {pattern, pattern}, BySerial);
        return;
    }
    // The narrowing's values go first because its SQL precedes the two LIKE placeholders in the
    // statement.
    QVariantList values = narrowed.values;
    values << pattern << pattern;
    model.open(LoanListColumns + QStringLiteral(" WHERE ") + narrowed.sql +
                   QStringLiteral(" AND (内部编码 LIKE ? OR 人员编码 LIKE ?)") + NewestFirst,
               values, BySerial);
}

// ---------------------------------------------------------------------------------------------------------------

namespace {

// The due date of a loan row as SQL: the lend date plus one period per loan and renewal ("yyyy-MM-dd"), from
// any of the three stored forms of 借出时间. The period is bound (first placeholder).
QString dueDateSql(const SqlDialect& d) {
    // Example: lend day number N, period 30, renewed once gives day N+60, turned back into a date
    // text.
    return d.dayText(d.dayNumber(QStringLiteral("借出时间")) + QStringLiteral("+?*(1+COALESCE(续借,0))"));
}

using DateTimes::dayText;

} // namespace

// Without due dates the plain person query serves. Placeholders bind in order: today twice (both
// uses of the lateness expression), the loan period inside the subquery, then the person code.
void openPersonLoans(QueryModel& model, const QString& personCode, const RentalRules& rules, const QDate& today) {
    if (!rules.hasDueDates()) {
        openPersonLoans(model, personCode);
        return;
    }
    const SqlDialect& d = model.database().dialect();
    // Today's day number minus the due day. Example: due day N+60, today N+65 gives 5; the CASE
    // keeps only positive values, and a returned loan has no due date, so both columns stay NULL
    // for it.
    const QString late = d.dayNumber(QStringLiteral("?")) + u'-' + d.dayNumber(QStringLiteral("应还日期"));
    model.open(
        QStringLiteral("SELECT 序号,内部编码,书籍名称,作者,单价,出版发行社,中图分类号,介质,借出时间,归还时间,续借,"
                       "应还日期,CASE WHEN %1>0 THEN CAST(%1 AS INTEGER) END AS 逾期天数 FROM "
                       "(SELECT *,CASE WHEN 归还时间 IS NULL THEN ")
                .arg(late) +
            dueDateSql(d) + QStringLiteral(" END AS 应还日期 FROM 租借单 WHERE 人员编码=?) AS l ORDER BY 序号 DESC"),
        {dayText(today), dayText(today), rules.loanDays, personCode});
}

// Binds person code, loan period, then today. The due date must be strictly before today, so a
// loan due today is not yet overdue.
bool hasOverdueLoan(Database& db, const QString& personCode, const RentalRules& rules, const QDate& today) {
    if (!rules.hasDueDates())
        return false;
    return db.scalar(QStringLiteral("SELECT CASE WHEN EXISTS(SELECT 1 FROM 租借单 WHERE 人员编码=? AND 归还时间 IS NULL "
                                    "AND ") +
                         dueDateSql(db.dialect()) + QStringLiteral("<?) THEN 1 ELSE 0 END"),
                     {personCode, rules.loanDays, dayText(today)})
               .toLongLong() != 0;
}

LoanFee returnFee(const OpenLoan& loan, const QDateTime& returned, const RentalRules& rules) {
    return loanFee(loan.lentText, loan.renewals, returned, rules);
}

// The amount is checked before the reason. A valid amount runs from 0 up to, but not including,
// the fee due. Example: rent 5.00 refuses 5.00 and accepts 0, which forgives it all.
QString checkWaiver(const LoanFee& due, const std::optional<Money>& taken, const QString& reason) {
    if (!taken || *taken < Money() || *taken >= due.rent)
        return QStringLiteral("实收租金错误,请检查！");
    if (reason.trimmed().isEmpty())
        return QStringLiteral("请填写减免原因！");
    return {};
}

// The fee is worked out from the stored loan inside the same transaction that stamps the return,
// so the charge matches the loan that was closed.
bool returnLoan(Database& db, qint64 serial, const QDateTime& returned, const RentalRules& rules, LoanFee* charged,
                const FeeWaiver* waiver, std::optional<Hold>* hold) {
    requireRight(Right::Rental);
    Transaction transaction(db);
    QVariant personCode;
    QVariant bookCode;
    LoanFee fee;
    {
        Statement loan = db.prepare(QStringLiteral("SELECT 人员编码,内部编码,借出时间,COALESCE(续借,0) FROM 租借单 "
                                                   "WHERE 序号=? AND 归还时间 IS NULL"));
        loan.bind(1, serial);
        if (!loan.next())
            return false; // rolled back
        personCode = loan.value(0);
        bookCode = loan.value(1);
        // The fee comes from the stored lend text and renewal count, as returnFee does for an
        // OpenLoan.
        fee = loanFee(loan.value(2).toString(), loan.value(3).toInt(), returned, rules);
    }
    const QString returnedText = DateTimes::secondsText(returned);
    db.exec(QStringLiteral("UPDATE 租借单 SET 归还时间=? WHERE 序号=? AND 归还时间 IS NULL"), {returnedText, serial});
    // Checked again because the row could have been returned between the read and the write.
    if (db.changes() != 1)
        return false;
    recordReturnTill(db, serial);
    // A waiver is ignored when nothing is due. An invalid one throws, which undoes the return
    // stamp and the till row too.
    if (waiver && !fee.isZero()) {
        if (!checkWaiver(fee, waiver->taken, waiver->reason).isEmpty())
            throw DatabaseError(QStringLiteral("减免无效"));
        db.exec(QStringLiteral("INSERT INTO 租金减免(租借单序号,人员编码,内部编码,应收,实收,原因,时间,操作员,收银台) "
                               "VALUES(?,?,?,?,?,?,?,?,?)"),
                {serial, personCode, bookCode, fee.rent.toString(), waiver->taken.toString(), waiver->reason.trimmed(),
                 returnedText, Operator::current().account, tillName()});
        // What is taken pays the rent first; the late fee is what is left of it.
        const Money rentOnly = fee.rent - fee.late;
        // fee.rent includes the late fee. Example: rent 8 with late 3 gives rentOnly 5; taken 6
        // leaves late 1 and rent 6, while taken 4 leaves late 0 and rent 4.
        fee.late = waiver->taken > rentOnly ? waiver->taken - rentOnly : Money();
        fee.rent = waiver->taken;
    }
    // After a waiver taking 0 the fee is zero, so no income row is written.
    if (!fee.isZero())
        db.exec(QStringLiteral("INSERT INTO 租金收入(租借单序号,人员编码,内部编码,租金,逾期费,收取时间,收银台) "
                               "VALUES(?,?,?,?,?,?,?)"),
                {serial, personCode, bookCode, fee.rent.toString(), fee.late.toString(), returnedText, tillName()});
    // The returned copy goes to a waiting hold inside the transaction, so a failed return assigns
    // nothing.
    std::optional<Hold> held = assignReturnedCopy(db, bookCode.toString(), returned);
    if (StockSettings::current().track)
        StockMovements(db, QString::number(serial), returned).move(bookCode.toString(), 1, StockReason::Return);
    transaction.commit();
    // The output values are set only after the commit, so a caller never sees a hold or fee from a
    // return that failed.
    if (hold)
        *hold = held;
    if (charged)
        *charged = fee;
    return true;
}

void openOverdueLoans(QueryModel& model, const RentalRules& rules, const QDate& today, const QString& search) {
    // The overdue loans are found and put in order from an index of the open loans that holds all the due day
    // needs; only the rows a screen shows are then read from the table. The due day is the day number of the lend
    // date plus one period per loan and renewal, the date the desk shows (a number sorts far faster than the
    // text). The LIMIT keeps the engine from merging the ordered keys into the join, which would read every
    // overdue row whole before sorting.
    const SqlDialect& d = model.database().dialect();
    // A day number rather than the date text used by dueDateSql, so the keys sort and compare as
    // numbers.
    const QString due = d.dayNumber(QStringLiteral("借出时间")) + QStringLiteral("+?*(1+COALESCE(续借,0))");
    // The period is 0 when the rules set no due dates.
    const QVariant period = rules.hasDueDates() ? rules.loanDays : 0;
    QString keys = QStringLiteral("SELECT 序号 AS 键,") + due + QStringLiteral(" AS 到期 FROM 租借单 WHERE 归还时间 IS NULL");
    // Placeholder order is today (for the outer day number), then the period in the key column.
    // Any patterns, then period, today and loan days follow for the filter.
    QVariantList values{dayText(today), period};
    if (!search.isEmpty()) {
        keys += QStringLiteral(" AND (内部编码 LIKE ? OR 人员编码 LIKE ?)");
        const QString pattern = containsPattern(search);
        values << pattern << pattern;
    }
    keys += QStringLiteral(" AND ") + due + u'<' + d.dayNumber(QStringLiteral("?")) +
            QStringLiteral(" AND ?>0 ORDER BY 到期,键") + d.keepSubqueryApart();
    values << period << dayText(today) << rules.loanDays;
    // Days overdue are today's day number minus the due day; the order by due day then serial is
    // repeated after the join so the rows keep the keys' order.
    model.open(QStringLiteral("SELECT t.序号,t.人员编码,t.姓名,t.电话号码,t.证件号码,t.内部编码,t.书籍名称,t.借出时间,"
                              "t.续借,") +
                   d.dayText(QStringLiteral("o.到期")) + QStringLiteral(" AS 应还日期,CAST(") +
                   d.dayNumber(QStringLiteral("?")) + QStringLiteral("-o.到期 AS INTEGER) AS 逾期天数,t.押金 FROM (") +
                   keys + QStringLiteral(") AS o ") + d.joinInOrder() + QStringLiteral(" 租借单 AS t ON t.序号=o.键") +
                   d.orderAfterJoin(QStringLiteral("o.到期,o.键")),
               values);
}

// Sums only 租金, which after a waiver is the amount taken and already includes any late fee. Each
// row is added as Money rather than summed in SQL.
Money feesTaken(Database& db, const DateTimes::Period& period, const QString& till) {
    Statement query = db.prepare(QStringLiteral("SELECT 租金 FROM 租金收入 WHERE ") +
                                 DateTimes::periodCondition(QStringLiteral("收取时间"), period) +
                                 (till.isEmpty() ? QString() : QStringLiteral(" AND 收银台=?")));
    // The till binds at position 1, so the period condition must carry no placeholders of its own.
    if (!till.isEmpty())
        query.bind(1, till);
    Money total;
    while (query.next())
        total += Money::fromSql(query.value(0));
    return total;
}

// With several income rows for one loan, the newest by 序号 wins.
std::optional<LoanFee> feeOfLoan(Database& db, qint64 loanSerial) {
    Statement query =
        db.prepare(QStringLiteral("SELECT 租金,逾期费 FROM 租金收入 WHERE 租借单序号=? ORDER BY 序号 DESC LIMIT 1"));
    query.bind(1, loanSerial);
    if (!query.next())
        return std::nullopt;
    LoanFee fee;
    fee.rent = Money::fromSql(query.value(0));
    fee.late = Money::fromSql(query.value(1));
    return fee;
}

// The till binds at position 1, as in feesTaken, so the period condition must carry no
// placeholders.
WaiverTotals waiversIn(Database& db, const DateTimes::Period& period, const QString& till) {
    WaiverTotals totals;
    Statement rows = db.prepare(QStringLiteral("SELECT 应收,实收 FROM 租金减免 WHERE ") +
                                DateTimes::periodCondition(QStringLiteral("时间"), period) +
                                (till.isEmpty() ? QString() : QStringLiteral(" AND 收银台=?")));
    if (!till.isEmpty())
        rows.bind(1, till);
    while (rows.next()) {
        ++totals.count;
        totals.due += Money::fromSql(rows.value(0));
        totals.taken += Money::fromSql(rows.value(1));
    }
    return totals;
}

// Example: deposit 100, open loans at 30 and 40, book at 50 gives needed 120 and missing 20. When
// the deposit covers the total, missing is 0 rather than negative.
DepositCover depositCover(Database& db, const QString& personCode, const QVariant& bookPrice) {
    DepositCover cover;
    cover.deposit = storedDeposit(db, personCode);
    Statement prices = db.prepare(QStringLiteral("SELECT 单价 FROM 租借单 WHERE 人员编码=? AND 归还时间 IS NULL"));
    prices.bind(1, personCode);
    cover.needed = Money::fromSql(bookPrice);
    while (prices.next())
        cover.needed += Money::fromSql(prices.value(0));
    cover.missing = cover.needed > cover.deposit ? cover.needed - cover.deposit : Money();
    return cover;
}

// The missing amount is shown through centsText.
QString depositCoverRefusal(const DepositCover& cover) {
    return QStringLiteral("押金不足，还差 ") + centsText(cover.missing) + QStringLiteral(" 元，无法借出！");
}
