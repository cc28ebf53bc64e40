#pragma once

#include "core/PrintDocument.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <stdexcept>

class Database;
class QueryModel;
struct DeskPerson;
struct DeskBook;

// Holds (预约) on book codes that are out: a borrower reserves a code, the holds of a code queue in their serial
// order, a returned copy waits for the first of them (到书) for the hold days, and is then passed on (the hold
// lapses, 失效) unless it was collected (已借).
namespace HoldState {
inline const QString Waiting = QStringLiteral("等待");
inline const QString Ready = QStringLiteral("到书");
inline const QString Collected = QStringLiteral("已借");
inline const QString Lapsed = QStringLiteral("失效");
} // namespace HoldState

struct Hold {
    qint64 serial = 0;
    QString bookCode;
    QString title;
    QString personCode;
    QString personName;
    QString phone;
    QDateTime reserved;
    QDateTime ready; // when a returned copy began to wait for it; invalid while waiting
    QString state;
};

// Why a book code cannot be reserved for a person.
enum class ReserveCheck {
    Ok,
    NotOut,      // "该书未借出，无需预约！"
    AlreadyHeld, // "该人员已预约此书！"
    HasIt,       // "该人员已借有此书！"
};
ReserveCheck checkReserve(Database& db, const QString& personCode, const QString& bookCode);
QString reserveRefusal(ReserveCheck check);

class HoldError : public std::runtime_error {
public:
    explicit HoldError(ReserveCheck check);
    ReserveCheck check;
};

// Queues a hold of the person on the book code, in one transaction; returns its serial. Throws HoldError when the
// check refuses it, DatabaseError when the write fails.
qint64 reserveBook(Database& db, const DeskPerson& person, const DeskBook& book, const QDateTime& at);

// Lapses the holds whose copy has waited more than holdDays days by `now` and passes each copy on to the next
// waiting hold of its code (which then waits from `now`). In the caller's transaction when one is open; otherwise
// in its own. Returns the number of holds lapsed.
int lapseHolds(Database& db, const QDateTime& now, int holdDays);

// The hold a returned copy of the code waits for (the oldest 到书 hold), or none.
std::optional<Hold> readyHold(Database& db, const QString& bookCode);

// Inside the return's transaction: the first waiting hold of the code gets the returned copy (到书 at `at`).
std::optional<Hold> assignReturnedCopy(Database& db, const QString& bookCode, const QDateTime& at);

// Inside the lend's transaction: the borrower's own hold of the code is collected; a copy that was waiting for
// someone else goes back to waiting (that hold keeps its place at the front of the queue).
void settleHoldsOnLend(Database& db, const QString& personCode, const QString& bookCode, const QDateTime& at);

// "该书已被 <姓名>（<人员编码>）预约"
QString heldForText(const Hold& hold);

// The holds still open (waiting or ready), per book code in queue order.
void openHoldList(QueryModel& model);

// The slip put in a returned copy that waits for its borrower ("预约到书凭条").
PrintDocument holdSlipDocument(const Hold& hold, int holdDays, const QString& shopName, const QString& operatorName);
