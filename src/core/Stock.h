#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

class Database;
class Settings;
class Statement;

// The books on the shelves. With stock tracked ([Stock] Track=1), a book's 数量 is the copies on hand, and every
// change of it is one row of 库存流水 (time, book code, change, reason, document number, till, operator), written
// in the same transaction as the sale, refund, loan or return that caused it; every row of 图书资料 holds the sum
// of its code's movements. With Track=0 (the default) nothing reads or changes 数量 besides the book editor.

// Config.ini [Stock]:
//   Track          1: stock is tracked; 0 (default): selling and lending neither check nor change 数量.
//   AllowNegative  1 (default): selling or lending a copy that is not on the shelf warns and goes on; 0: refuses.
//   Low            the book list's "库存不足" view holds the books with at most this many on hand (default 1).
struct StockSettings {
    bool track = false;
    bool allowNegative = true;
    int low = 1;

    static StockSettings from(const Settings& settings);
    // The settings in force for this run (Settings::current()).
    static StockSettings current();
    // Writes only the keys whose value differs from what the settings read.
    void to(Settings& settings) const;
};

namespace StockReason {
inline const QString Opening = QStringLiteral("期初");  // the copies a book had when tracking started
inline const QString Sale = QStringLiteral("销售");     // a checkout
inline const QString Refund = QStringLiteral("退货");   // a refund put back on the shelf
inline const QString Receipt = QStringLiteral("进货");  // goods received
inline const QString Count = QStringLiteral("盘点");    // a stock count
inline const QString WriteOff = QStringLiteral("报损"); // copies written off (a damaged refund)
inline const QString Loan = QStringLiteral("借出");     // lent at the rental desk
inline const QString Return = QStringLiteral("归还");   // returned at the rental desk
} // namespace StockReason

// A sale or loan refused because the copies are not on the shelf ([Stock] AllowNegative=0). Its text is what the
// operator sees.
class StockError : public std::runtime_error {
public:
    explicit StockError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

// The movements one write records, inside the transaction its caller holds. Its two statements are prepared
// once and reused for every line.
class StockMovements {
public:
    StockMovements(Database& db, const QString& document, const QDateTime& at);
    ~StockMovements();

    // Moves the code's 数量 by `change` and records the movement (a change of 0 records nothing). A negative
    // change that would leave fewer than 0 on hand throws StockError when `mayGoNegative` is false.
    void move(const QString& code, qint64 change, const QString& reason, bool mayGoNegative = true);
    // Records a movement without touching 数量 (the two halves of a refund written off, which add up to 0).
    void record(const QString& code, qint64 change, const QString& reason);

private:
    Database& m_db;
    QString m_document;
    QDateTime m_at;
    std::unique_ptr<Statement> m_update;
    std::unique_ptr<Statement> m_checkedUpdate;
    std::unique_ptr<Statement> m_insert;
};

// The copies on hand of the code (数量 of its newest row; 0 when it has none or no row has the code).
qint64 stockOnHand(Database& db, const QString& code);

// The warning or refusal for taking `wanted` copies of a book of which `onHand` are on the shelf; empty when
// they are there. "库存不足：《书名》现有0本" (AllowNegative=1) or "库存不足，不能出库：《书名》现有0本" (0).
QString shortageText(const QString& title, qint64 onHand, bool refused);

// Starts tracking: in one transaction, every code's rows take the 数量 of its newest row, and each code whose
// movements do not add up to it gets one opening movement of the difference (a first start: its whole 数量).
// Returns the number of movements recorded. Throws DatabaseError or PermissionError (the right 设置), nothing
// written then.
qint64 recordOpeningStock(Database& db, const QDateTime& at);

// Inside the caller's transaction: one opening movement for the code when its movements do not add up to its
// 数量 (a new book saved with copies).
void settleStock(Database& db, const QString& code, const QDateTime& at);

// The codes whose 数量, in any of their rows, is not the sum of their movements ("code: 数量 3, movements 2").
QStringList stockMismatches(Database& db);
