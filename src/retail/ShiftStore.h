#pragma once

#include "core/Money.h"
#include "core/PrintDocument.h"
#include "retail/Payments.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

class Database;
class Settings;

// The cashier's shift at one till: opened with a float (备用金), cash put in or taken out during it (存取款), and
// closed by counting the drawer (交班). A till has at most one open shift; two tills on a server each have theirs.
// The shift counts the money its till took in or paid out from the moment it opened to the moment it closed.

// Section [Shift] of Config.ini:
//   Use  1: the first login of a day at this till asks for the opening float, and the day report takes the
//        counted cash from the shifts; 0 (default): nothing asks, and the day report keeps its own entry.
struct ShiftSettings {
    bool use = false;

    static ShiftSettings from(const Settings& settings);
    // Writes Use only when it differs from what the settings read.
    void to(Settings& settings) const;
};

// A shift the till cannot open, add to or close, with the message the operator sees.
class ShiftError : public std::runtime_error {
public:
    explicit ShiftError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// A shift and its figures: for an open shift up to now, for a closed one as stored at its close.
struct Shift {
    qint64 serial = 0;
    QString till;
    QString openedBy;
    QDateTime opened;
    Money openingFloat;
    QDateTime closed; // invalid while the shift is open
    QString closedBy;

    Money cashReceived;     // paid in cash at the checkout
    Money change;           // given from the cash
    Money fees;             // rental fees taken at the desk (late fees included)
    Money depositsTaken;    // deposits taken at the desk
    Money refundsPaidOut;   // cash paid out for refunds
    Money depositsPaidBack; // deposits paid back at the desk
    Money cashInOut;        // 存取款: put in positive, taken out negative
    QList<Payment> paidBy;  // takings by payment method, cash first

    std::optional<Money> counted; // 实点现金, once closed
    Money expected;               // 应有现金
    Money difference;             // counted less expected, once closed

    bool isOpen() const { return !closed.isValid(); }
    // 备用金 + cash received − change + fees + deposits taken − refunds paid out − deposits paid back ± 存取款.
    Money expectedCash() const;
};

// The open shift of the till with its figures up to now; nothing when the till has none open.
std::optional<Shift> openShift(Database& db, const QString& till);
// The shift with that serial number (open or closed); nothing when there is none.
std::optional<Shift> storedShift(Database& db, qint64 serial);

// Opens a shift at this till ([Database] Till) for the operator logged in, with the float, in one transaction.
// Returns its serial number. Throws ShiftError for a negative float ("备用金不能为负数") or when the till has a
// shift open ("本收银台已开班，请先交班"); DatabaseError when the write fails (nothing is written then).
qint64 startShift(Database& db, Money openingFloat);

// Records cash put into (positive) or taken out of (negative) the drawer during the open shift, with its reason,
// in one transaction. Returns the row's serial number. Throws ShiftError for a zero amount ("金额不能为0"), an
// empty reason ("请输入存取款原因"), a reason of more than 50 characters ("原因不能超过50个字符"), or when the till
// has no shift open ("尚未开班，请先开班").
qint64 recordCashMovement(Database& db, Money amount, const QString& reason);

// Closes the open shift of this till with the counted cash, in one transaction: its figures, the expected cash
// and the difference go into 交班记录, its takings by method into 交班付款. Returns the closed shift as stored.
// Throws ShiftError for a negative count ("实点现金不能为负数") or when the till has no shift open
// ("尚未开班，请先开班").
Shift closeShift(Database& db, Money counted);

// The shifts opened on that day at any till (with a till, at that one), in the order they were opened.
QList<Shift> shiftsOfDay(Database& db, const QDate& day, const QString& till = {});

// An amount as the shift's figures show it, with at least two decimals: "1234.50", "0.00", "-3.25".
QString shiftMoneyText(Money amount);

// The shift's figures as label and value, one row each: what the shift window shows and the Z report prints.
QList<QStringList> shiftFigureRows(const Shift& shift);

// The Z report "交班报表" of a shift for the receipt printer: shop name, till, operators, times, the figures, the
// takings by method, the expected and counted cash and the difference (bold when it is not zero).
PrintDocument shiftReportDocument(const Shift& shift, const QString& shopName);

// The list of shifts "交班记录", newest first: its query and the columns it shows. With `oneTill` only the shifts of
// one till, bound as the query's one value.
QString shiftListSql(bool oneTill = false);
// The tills that have shifts, by name.
QStringList shiftTills(Database& db);
