#pragma once

#include "core/Money.h"
#include "core/QueryModel.h"

#include <QDateTime>
#include <QString>
#include <QVariantList>

#include <functional>

class Database;
class QueryModel;

// The texts of the book editor's fields, as they stand.
struct BookEntry {
    QString code;           // A1
    QString name;           // A2
    QString author;         // A10
    QString price;          // A3
    QString count;          // A4
    QString publisher;      // A5
    QString classification; // A6
    QString medium;         // ComboBoxJZ
    QString memo;           // A9
};

// The checked values of one save of the book editor.
struct TBook_TSZL {
    QString ISBN; // the internal code, first 20 characters
    QString Name; // first 50 characters
    Money Price;
    qint32 Count = 0;
    QString Publisher;      // first 30 characters
    QString Classification; // first 30 characters
    QString Memo;           // first 100 characters
};

enum class BookCheck {
    Ok,
    CodeBlank,    // "内部编码错误,请检查！"
    CountInvalid, // "数量错误,请检查！"
    PriceInvalid, // "单价错误,请检查！"
};

// Fills the record from the field texts and checks code, quantity and price, in that order.
BookCheck readBook(const BookEntry& entry, TBook_TSZL& book);

// The values one save writes: the checked record plus the author and the medium as they stand.
struct BookWrite {
    TBook_TSZL book;
    QString author;
    QString medium;
};

// True when some row, active or deleted, holds the internal code.
bool bookCodeExists(Database& db, const QString& code);
// Inserts an active book stamped with the given time, in one transaction. Throws DatabaseError.
void insertBook(Database& db, const BookWrite& write, const QDateTime& added);
// Rewrites every row with the code and makes it active again; serial number and added time stay. One
// transaction; throws DatabaseError.
void updateBook(Database& db, const BookWrite& write);
// The same two writes inside a transaction the caller holds (an import of many books). With stock tracked, a new
// book's count is recorded as its opening stock and a rewrite keeps the stored count.
void writeNewBook(Database& db, const BookWrite& write, const QDateTime& added);
void rewriteBook(Database& db, const BookWrite& write);
// Marks the book with the serial number deleted. One transaction; throws DatabaseError.
void softDeleteBook(Database& db, const QString& serial);

// The one stored publisher whose name contains the typed text; empty when none or several do.
QString completePublisher(Database& db, const QString& typed);

// The book list's query for a search text (as openBookList runs it): its text, values and seek order.
struct BookListQuery {
    QString sql;
    QVariantList values;
    SeekOrder order;
};
// A search reads the substring index first (see TextSearch) when the text allows it; the rows and their order are
// those of the LIKE alone.
BookListQuery bookListQuery(Database& db, const QString& search);

// Opens the book list: every active book newest serial first, or, when the search text is not blank, the
// active books whose code, title, publisher, classification or medium contains it, newest added first.
void openBookList(QueryModel& model, const QString& search);

// The book list's views while stock is tracked: every active book, those with at most `low` copies on hand
// (库存不足), and those with none (零库存, a count below 0 included); newest serial first.
enum class BookView { All, LowStock, OutOfStock };
void openBookView(QueryModel& model, BookView view, int low);

// The stock movements of a book code, newest first: 时间, 原因, 变动, 单据号, 收银台, 操作员.
void openStockMovements(QueryModel& model, const QString& code);

// The medium choice of the editor for a stored medium text ("图书" 0, "期刊" 1, "CD" 2, "其它" 3, else 0).
int mediumIndex(const QString& medium);

// The eleven labelled lines of "书目信息", joined by CR LF; valueOf gives a column's text.
QString bookInformationText(const std::function<QString(const QString& column)>& valueOf);
