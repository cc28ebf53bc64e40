/*
 * Keeps the 预约 table's queue of holds per book code and moves each hold through its states as
 * copies are returned, lent or left uncollected. reserveBook adds a waiting hold after
 * checkReserve allows it. assignReturnedCopy makes the oldest waiting hold ready.
 * settleHoldsOnLend collects the borrower's own hold, or sends a ready hold back to waiting.
 * lapseHolds ends overdue ready holds and passes each copy on through assignReturnedCopy. Queue
 * order is the serial, which firstHold reads lowest first. The return and lend steps open no
 * transaction of their own and run inside the caller's.
 */
#include "rental/Holds.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Operators.h"
#include "core/QueryModel.h"
#include "rental/RentalStore.h"

namespace {

const QString HoldColumns =
    QStringLiteral("SELECT 序号,内部编码,书籍名称,人员编码,姓名,电话号码,预约时间,到书时间,状态 FROM 预约");

// The serial is read by position, the other columns by name; an invalid time gives an invalid
// QDateTime.
Hold holdOf(Statement& row) {
    Hold h;
    h.serial = row.value(0).toLongLong();
    h.bookCode = row.text(QStringLiteral("内部编码"));
    h.title = row.text(QStringLiteral("书籍名称"));
    h.personCode = row.text(QStringLiteral("人员编码"));
    h.personName = row.text(QStringLiteral("姓名"));
    h.phone = row.text(QStringLiteral("电话号码"));
    h.reserved = DateTimes::parseStored(row.text(QStringLiteral("预约时间")));
    h.ready = DateTimes::parseStored(row.text(QStringLiteral("到书时间")));
    h.state = row.text(QStringLiteral("状态"));
    return h;
}

// The lowest-serial hold of the code in the given state, so the front of that state's queue.
std::optional<Hold> firstHold(Database& db, const QString& bookCode, const QString& state) {
    Statement row = db.prepare(HoldColumns + QStringLiteral(" WHERE 内部编码=? AND 状态=? ORDER BY 序号 LIMIT 1"));
    row.bind(1, bookCode);
    row.bind(2, state);
    if (!row.next())
        return std::nullopt;
    return holdOf(row);
}

// An invalid time prints as an empty text, as the ready time of a hold that is still waiting does
// on the slip.
QString timeText(const QDateTime& moment) {
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QString();
}

} // namespace

// The exception text is the refusal message, and the reason stays readable in check.
HoldError::HoldError(ReserveCheck why) : std::runtime_error(reserveRefusal(why).toStdString()), check(why) {}

// The checks run in this order. A code with no open loan is refused as NotOut even if the person
// already holds it. A code lent only to this person gives HasIt.
ReserveCheck checkReserve(Database& db, const QString& personCode, const QString& bookCode) {
    if (db.scalar(QStringLiteral("SELECT count(*) FROM 租借单 WHERE 内部编码=? AND 归还时间 IS NULL"), {bookCode})
            .toLongLong() == 0)
        return ReserveCheck::NotOut;
    if (db.scalar(QStringLiteral("SELECT count(*) FROM 租借单 WHERE 内部编码=? AND 人员编码=? AND 归还时间 IS NULL"),
                  {bookCode, personCode})
            .toLongLong() > 0)
        return ReserveCheck::HasIt;
    if (db.scalar(QStringLiteral("SELECT count(*) FROM 预约 WHERE 内部编码=? AND 人员编码=? AND 状态 IN (?,?)"),
                  {bookCode, personCode, HoldState::Waiting, HoldState::Ready})
            .toLongLong() > 0)
        return ReserveCheck::AlreadyHeld;
    return ReserveCheck::Ok;
}

QString reserveRefusal(ReserveCheck check) {
    switch (check) {
    case ReserveCheck::NotOut:
        return QStringLiteral("该书未借出，无需预约！");
    case ReserveCheck::AlreadyHeld:
        return QStringLiteral("该人员已预约此书！");
    case ReserveCheck::HasIt:
        return QStringLiteral("该人员已借有此书！");
    case ReserveCheck::Ok:
        break;
    }
    return {};
}

qint64 reserveBook(Database& db, const DeskPerson& person, const DeskBook& book, const QDateTime& at) {
    requireRight(Right::Rental);
    Transaction transaction(db);
    // The check runs inside the same transaction as the insert, so both see the same rows.
    const ReserveCheck check = checkReserve(db, person.code, book.code);
    if (check != ReserveCheck::Ok)
        throw HoldError(check);
    db.exec(QStringLiteral("INSERT INTO 预约(内部编码,书籍名称,人员编码,姓名,电话号码,预约时间,状态,操作员) "
                           "VALUES(?,?,?,?,?,?,?,?)"),
            {book.code, book.name, person.code, person.name, person.phone, at, HoldState::Waiting,
             Operator::current().account});
    // Read before the commit, while the insert is still the connection's last one.
    const qint64 serial = db.lastInsertRowId();
    transaction.commit();
    return serial;
}

int lapseHolds(Database& db, const QDateTime& now, int holdDays) {
    // Opens its own transaction only when the caller has none, and commits only that one.
    std::optional<Transaction> own;
    if (!db.inTransaction())
        own.emplace(db);
    QList<Hold> lapsing;
    {
        Statement rows = db.prepare(HoldColumns + QStringLiteral(" WHERE 状态=? ORDER BY 序号"));
        rows.bind(1, HoldState::Ready);
        while (rows.next()) {
            Hold h = holdOf(rows);
            // Example: a copy ready at noon of day 0 with holdDays 3 lapses on the first run after
            // noon of day 3.
            if (h.ready.isValid() && h.ready.addDays(holdDays) < now)
                lapsing << h;
        }
    }
    for (const Hold& h : lapsing) {
        // The state condition changes only a hold that is still ready.
        db.exec(QStringLiteral("UPDATE 预约 SET 状态=?,完成时间=? WHERE 序号=? AND 状态=?"),
                {HoldState::Lapsed, now, h.serial, HoldState::Ready});
        // The copy goes to the next waiting hold of the code, which becomes ready from `now`.
        assignReturnedCopy(db, h.bookCode, now);
    }
    if (own)
        own->commit();
    // Counts the holds found overdue, not the rows the updates changed.
    return int(lapsing.size());
}

std::optional<Hold> readyHold(Database& db, const QString& bookCode) {
    return firstHold(db, bookCode, HoldState::Ready);
}

std::optional<Hold> assignReturnedCopy(Database& db, const QString& bookCode, const QDateTime& at) {
    std::optional<Hold> next = firstHold(db, bookCode, HoldState::Waiting);
    if (!next)
        return std::nullopt;
    db.exec(QStringLiteral("UPDATE 预约 SET 状态=?,到书时间=? WHERE 序号=?"), {HoldState::Ready, at, next->serial});
    next->state = HoldState::Ready;
    next->ready = at;
    return next;
}

void settleHoldsOnLend(Database& db, const QString& personCode, const QString& bookCode, const QDateTime& at) {
    // Counts the borrower's own waiting or ready holds of this code.
    const qint64 own =
        db.scalar(QStringLiteral("SELECT count(*) FROM 预约 WHERE 内部编码=? AND 人员编码=? AND 状态 IN (?,?)"),
                  {bookCode, personCode, HoldState::Waiting, HoldState::Ready})
            .toLongLong();
    if (own > 0) {
        // The copy that waited for the borrower (if one did) is the one lent.
        db.exec(QStringLiteral("UPDATE 预约 SET 状态=?,完成时间=? WHERE 内部编码=? AND 人员编码=? AND 状态 IN (?,?)"),
                {HoldState::Collected, at, bookCode, personCode, HoldState::Waiting, HoldState::Ready});
        return;
    }
    // Lent to someone else: the first copy waiting for a hold went out, so that hold waits again, still first.
    if (const std::optional<Hold> ready = readyHold(db, bookCode))
        db.exec(QStringLiteral("UPDATE 预约 SET 状态=?,到书时间=NULL WHERE 序号=?"),
                {HoldState::Waiting, ready->serial});
}

QString heldForText(const Hold& hold) {
    return QStringLiteral("该书已被 ") + hold.personName + QStringLiteral("（") + hold.personCode +
           QStringLiteral("）预约");
}

// Waiting and ready holds only, grouped by book code and in serial order within each code.
void openHoldList(QueryModel& model) {
    model.open(HoldColumns + QStringLiteral(" WHERE 状态 IN (?,?) ORDER BY 内部编码,序号"),
               {HoldState::Waiting, HoldState::Ready});
}

// The 保留至 time is the ready time plus holdDays, the same limit after which lapseHolds ends the
// hold.
PrintDocument holdSlipDocument(const Hold& hold, int holdDays, const QString& shopName, const QString& operatorName) {
    const QString caption = QStringLiteral("预约到书凭条");
    PrintDocument doc;
    doc.title = caption + u' ' + hold.personCode + u' ' + hold.bookCode;
    // A blank shop name adds no title line.
    if (!shopName.trimmed().isEmpty())
        doc.addTitle(shopName);
    doc.addCentered(caption, true);
    doc.addRule();
    doc.addText(QStringLiteral("人员编码：") + hold.personCode, true);
    doc.addText(QStringLiteral("姓名：") + hold.personName, true);
    doc.addText(QStringLiteral("电话号码：") + hold.phone);
    doc.addText(QStringLiteral("内部编码：") + hold.bookCode);
    doc.addText(QStringLiteral("书籍名称：") + hold.title);
    doc.addText(QStringLiteral("预约时间：") + timeText(hold.reserved));
    doc.addText(QStringLiteral("到书时间：") + timeText(hold.ready));
    if (hold.ready.isValid())
        doc.addText(QStringLiteral("保留至：") + timeText(hold.ready.addDays(holdDays)));
    doc.addText(QStringLiteral("操作员：") + operatorName);
    doc.addRule();
    return doc;
}
