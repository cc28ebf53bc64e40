#pragma once

#include "core/PrintDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <stdexcept>

class Database;

// The stock count ("盘点"): one count at a time for the whole shop, for the books whose 中图分类号 starts with a
// prefix, or for one publisher. Every scan is one row of 盘点明细, stored at once, so that a count cut short by
// closing the program or a crash goes on at the next start. The difference list compares the scans with the
// copies on hand; "确认盘点" writes the counted figures as 盘点 movements in one transaction.
//
// A book's figure on hand is taken as of the moment it was counted: its 数量 less the movements recorded after
// its last scan (after the count's start for a book not scanned), so that sales, loans and receipts during a
// long count are neither lost nor counted twice.

class StockCountError : public std::runtime_error {
public:
    explicit StockCountError(const QString& what) : std::runtime_error(what.toStdString()) {}
    QString text() const { return QString::fromUtf8(what()); }
};

enum class CountScope { Shop, Classification, Publisher };

struct CountSession {
    QString number; // "P" + the bill numbers' monthly rule
    CountScope scope = CountScope::Shop;
    QString scopeValue; // the 中图分类号 prefix or the publisher
    QDateTime started;

    // "全部图书", "中图分类号以“I2”开头", "出版发行社：人民文学出版社"
    QString scopeText() const;
};

// The count going on, if there is one.
std::optional<CountSession> openStockCount(Database& db);

// Starts a count; needs the right 资料. Throws StockCountError while another count goes on or for a blank prefix
// or publisher.
CountSession startStockCount(Database& db, CountScope scope, const QString& value, const QDateTime& at,
                             int suffixLength);

// Ends the count without touching any figure (放弃盘点); its scans stay with it.
void abandonStockCount(Database& db, const CountSession& session, const QDateTime& at);

struct CountScan {
    enum class Kind { Book, Unknown };
    Kind kind = Kind::Book;
    QString title;      // the book's, empty for an unknown code
    qint64 counted = 0; // the code's copies counted so far, this scan included
};

// Records one scan (a row of its own, stored at once): `copies` copies of the code, 1 for a scan; a negative
// number takes back copies counted by mistake. Throws StockCountError for a blank or too long code, a book outside
// the count's books, a correction below 0 copies, or a count that has ended meanwhile.
CountScan recordCountScan(Database& db, const CountSession& session, const QString& code, qint64 copies,
                          const QDateTime& at);

// One line of the difference list.
struct CountDifference {
    enum class Section {
        Unknown,    // scanned, but no active book has the code
        NotScanned, // on hand (or below 0) but not scanned
        Different,  // counted more or fewer than on hand
        OnLoan,     // counted more than on hand while copies are out on loan
    };
    Section section = Section::Different;
    QString code;
    QString title;
    qint64 onHand = 0; // as of the moment it was counted
    qint64 counted = 0;
    qint64 onLoan = 0; // open loans of the code
    qint64 change = 0; // what "确认盘点" moves 数量 by
};

// The section's title as the list shows it.
QString countSectionTitle(CountDifference::Section section);

// The difference list, by section (in the order above), then by code. A few set queries, whatever the number of
// books. Counted copies beyond those on hand that the open loans account for are left as they are: such a copy
// is most likely a loan whose return was not recorded, which the operator settles at the rental desk.
QList<CountDifference> stockCountDifferences(Database& db, const CountSession& session);

// A line's change as the list shows it: "+2", "-1", "0"; empty for an unknown code.
QString countChangeText(const CountDifference& line);

// The printed difference list ("盘点差异表"), by section as stockCountDifferences gives them.
PrintDocument countDifferencesDocument(const CountSession& session, const QList<CountDifference>& differences);

// Writes every difference as one 盘点 movement and ends the count, in one transaction; returns the movements
// written. Needs the right 资料 and stock tracking ([Stock] Track=1). Throws StockCountError, PermissionError or
// DatabaseError with nothing written.
qint64 confirmStockCount(Database& db, const CountSession& session, const QDateTime& at);
