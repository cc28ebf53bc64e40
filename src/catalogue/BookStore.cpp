/*
 * Reads, checks and stores the books of 图书资料, and opens the list queries over it. readBook turns
 * the editor's field texts into a checked TBook_TSZL. insertBook and updateBook wrap writeNewBook
 * and rewriteBook in a transaction of their own, while an import calls the two bare writers inside
 * a transaction it holds. At each write, StockSettings decides whether a new book's count becomes
 * its opening stock through settleStock and whether a rewrite leaves 数量 alone. Deleting sets 状态 to
 * 0, and the book lists start from BookColumns with 状态 bound to "1".
 */
#include "catalogue/BookStore.h"

#include "core/Database.h"
#include "core/Integers.h"
#include "core/Operators.h"
#include "core/QueryModel.h"
#include "core/SqlText.h"
#include "core/Stock.h"
#include "core/TextSearch.h"

#include <QStringList>

namespace {

// The shared head of the book lists ends in 状态=?, so a caller binds "1" first and appends its
// further AND conditions and its ORDER BY after it.
const QString BookColumns = QStringLiteral(
    "SELECT 序号,内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,添加时间,备注 FROM 图书资料 WHERE 状态=?");

} // namespace

// The texts are cut to the stored widths before any check runs, so book already holds the
// truncated texts when a check fails.
BookCheck readBook(const BookEntry& entry, TBook_TSZL& book) {
    book.ISBN = entry.code.left(20);
    book.Name = entry.name.left(50);
    book.Publisher = entry.publisher.left(30);
    book.Classification = entry.classification.left(30);
    book.Memo = entry.memo.left(100);
    // The code is tested after trimming, so a code made only of blanks counts as blank. A
    // 25-character code is kept as its first 20 and passes.
    if (trimmedText(book.ISBN).isEmpty())
        return BookCheck::CodeBlank;
    // The quantity and price fields let no sign be typed: a negative one (pasted, or from a file) is refused.
    if (!parseInt32(entry.count, book.Count) || book.Count < 0)
        return BookCheck::CountInvalid;
    // The price field lets only digits and "." be typed, so "." is the separator in every locale. An amount
    // with more decimals than money keeps is refused, never rounded.
    const std::optional<Money> price = Money::parseExact(entry.price);
    // Text that parseExact cannot read gives no value. A price below zero fails as well, so "0"
    // passes and "-1" is refused.
    if (!price || *price < Money())
        return BookCheck::PriceInvalid;
    // The price is assigned only after both checks pass, so a refused price leaves book.Price as
    // it was.
    book.Price = *price;
    return BookCheck::Ok;
}

bool bookCodeExists(Database& db, const QString& code) {
    // Nothing here filters on 状态, so a deleted row with the code counts as well. A null scalar
    // means that no row matched.
    return !db.scalar(QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 内部编码=? LIMIT 1"), {code}).isNull();
}

void writeNewBook(Database& db, const BookWrite& write, const QDateTime& added) {
    // The right is checked here as well, because an import calls this bare writer directly under
    // its own transaction.
    requireRight(Right::Records);
    const TBook_TSZL& b = write.book;
    // The values follow the order of the column list. 状态 is written as 1, so a new book is active,
    // and the price is stored as Money's text.
    db.exec(QStringLiteral(
                "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,添加时间,备注) "
                "VALUES(:内部编码,:书籍名称,:作者,:单价,:数量,:出版发行社,:中图分类号,:介质,:状态,:添加时间,:备注)"),
            {b.ISBN, b.Name, write.author, b.Price.toString(), b.Count, b.Publisher, b.Classification, write.medium, 1,
             added, b.Memo});
    // With stock tracked, the copies a new book is saved with are its opening stock.
    if (StockSettings::current().track)
        settleStock(db, b.ISBN, added);
}

void insertBook(Database& db, const BookWrite& write, const QDateTime& added) {
    requireRight(Right::Records);
    Transaction transaction(db);
    // Two tills saving the same new code: the second finds the first's record and updates it only when asked.
    db.lockSeries(QStringLiteral("图书资料:") + write.book.ISBN);
    // A deleted row holding the code also blocks the insert. The caller gets CodeTaken, and
    // updateBook on that code makes the row active again.
    if (bookCodeExists(db, write.book.ISBN))
        throw DatabaseError(QStringLiteral("内部编码已存在"), DatabaseError::CodeTaken);
    writeNewBook(db, write, added);
    transaction.commit();
}

void rewriteBook(Database& db, const BookWrite& write) {
    requireRight(Right::Records);
    const TBook_TSZL& b = write.book;
    // With stock tracked, 数量 changes only through the stock movements: a rewrite keeps it.
    if (StockSettings::current().track) {
        // 状态 is set back to 1, so rewriting a deleted code revives it. The WHERE on the code
        // touches every row that holds it.
        db.exec(
            QStringLiteral(
                "UPDATE 图书资料 SET 书籍名称=?,作者=?,单价=?,出版发行社=?,中图分类号=?,介质=?,状态=?,备注=? "
                "WHERE 内部编码=?"),
            {b.Name, write.author, b.Price.toString(), b.Publisher, b.Classification, write.medium, 1, b.Memo, b.ISBN});
        // Without this return, the untracked UPDATE below would also run and overwrite the kept
        // count.
        return;
    }
    // With stock untracked, 数量 is taken from the entry like the other fields.
    db.exec(QStringLiteral(
                "UPDATE 图书资料 SET 书籍名称=?,作者=?,单价=?,数量=?,出版发行社=?,中图分类号=?,介质=?,状态=?,备注=? "
                "WHERE 内部编码=?"),
            {b.Name, write.author, b.Price.toString(), b.Count, b.Publisher, b.Classification, write.medium, 1, b.Memo,
             b.ISBN});
}

void updateBook(Database& db, const BookWrite& write) {
    requireRight(Right::Records);
    Transaction transaction(db);
    rewriteBook(db, write);
    transaction.commit();
}

void softDeleteBook(Database& db, const QString& serial) {
    requireRight(Right::Records);
    Transaction transaction(db);
    // The row is chosen by its 序号, not by its code.
    db.exec(QStringLiteral("UPDATE 图书资料 SET 状态=0 WHERE 序号=?"), {serial});
    transaction.commit();
}

QString completePublisher(Database& db, const QString& typed) {
    // Two rows are enough to tell one match from several, so LIMIT 2 spares reading the rest.
    Statement query = db.prepare(QStringLiteral("SELECT 出版发行社 FROM 出版发行社 WHERE 出版发行社 LIKE ? LIMIT 2"));
    query.bindAll({containsPattern(typed)});
    if (!query.next())
        return {};
    const QString name = query.text(QStringLiteral("出版发行社"));
    // A second row makes the match ambiguous. For example, if "人民" matches two stored names, the
    // result is empty.
    return query.next() ? QString() : name;
}

BookListQuery bookListQuery(Database& db, const QString& search) {
    // With a blank search, only 状态 is bound and the order is the serial number alone.
    if (trimmedText(search).isEmpty())
        return {BookColumns + QStringLiteral(" ORDER BY 序号 DESC"),
                {QStringLiteral("1")},
                SeekOrder::descending({QStringLiteral("序号")})};
    // Books added in the same moment come newest first, as the index of 添加时间 gives them: the serial number
    // says so, and makes every row's key its own.
    const QString pattern = containsPattern(search);
    // The narrowing may be empty. When it is not, its SQL goes between the 状态 test and the LIKE
    // group.
    const TextSearch::Narrowing narrowed = TextSearch::narrowing(db, TextSearch::List::Books, search);
    // The values must follow the placeholder order: 状态 first, then the narrowing's values, then
    // the patterns.
    QVariantList values{QStringLiteral("1")};
    values += narrowed.values;
    // There is one pattern for each of the five LIKE columns. The author is not among them.
    values << pattern << pattern << pattern << pattern << pattern;
    return {BookColumns + (narrowed.isEmpty() ? QString() : QStringLiteral(" AND ") + narrowed.sql) +
                QStringLiteral(" AND (内部编码 LIKE ? OR 书籍名称 LIKE ? OR 出版发行社 LIKE ? "
                               "OR 中图分类号 LIKE ? OR 介质 LIKE ?) ORDER BY 添加时间 DESC,序号 DESC"),
            values, SeekOrder::descending({QStringLiteral("添加时间"), QStringLiteral("序号")})};
}

void openBookList(QueryModel& model, const QString& search) {
    const BookListQuery query = bookListQuery(model.database(), search);
    model.open(query.sql, query.values, query.order);
}

void openBookView(QueryModel& model, BookView view, int low) {
    if (view == BookView::All) {
        openBookList(model, QString());
        return;
    }
    // LowStock binds low and OutOfStock binds 0. coalesce reads a null 数量 as 0. For example, with
    // low 5 the view shows counts 5, 0, -2 and null, but not 6.
    model.open(BookColumns + QStringLiteral(" AND coalesce(数量,0)<=? ORDER BY 序号 DESC"),
               {QStringLiteral("1"), view == BookView::LowStock ? qint64(low) : qint64(0)},
               SeekOrder::descending({QStringLiteral("序号")}));
}

void openStockMovements(QueryModel& model, const QString& code) {
    // 序号 breaks ties between movements of the same time, so each row gets a key of its own for the
    // seek order.
    model.open(QStringLiteral("SELECT 序号,时间,原因,变动,单据号,收银台,操作员 FROM 库存流水 WHERE 内部编码=? "
                              "ORDER BY 时间 DESC,序号 DESC"),
               {code}, SeekOrder::descending({QStringLiteral("时间"), QStringLiteral("序号")}));
}

int mediumIndex(const QString& medium) {
    static const QStringList media = {QStringLiteral("图书"), QStringLiteral("期刊"), QStringLiteral("CD"),
                                      QStringLiteral("其它")};
    // indexOf gives -1 for a text not in the list, and max turns that into 0. An empty or unknown
    // medium therefore selects 图书, and so does "cd", since the match is case-sensitive.
    return std::max(0, int(media.indexOf(medium)));
}

QString bookInformationText(const std::function<QString(const QString& column)>& valueOf) {
    // Each pair holds a label and the column whose value follows it. The array order is the line
    // order of the text.
    static const std::pair<const char16_t*, const char16_t*> lines[] = {
        {u"序    号：", u"序号"},         {u"内部编码：", u"内部编码"},     {u"书籍名称：", u"书籍名称"},
        {u"作    者：", u"作者"},         {u"单    价：", u"单价"},         {u"数    量：", u"数量"},
        {u"出版发行社：", u"出版发行社"}, {u"中图分类号：", u"中图分类号"}, {u"介    质：", u"介质"},
        {u"添加时间：", u"添加时间"},     {u"备    注：", u"备注"},
    };
    QStringList text;
    for (const auto& [label, column] : lines)
        text << QString::fromUtf16(label) + valueOf(QString::fromUtf16(column));
    // The lines are joined with CR LF between them, with none after the last.
    return text.join(QStringLiteral("\r\n"));
}
