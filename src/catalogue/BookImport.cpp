/*
 * Describes book records as an import target: the table name, the field list with length limits,
 * capitals and kinds, the defaults for a new book and the per-record checks. checkRecord fills an
 * empty medium in place and checks the record through readBook. insert builds a BookWrite and
 * hands it to writeNewBook. update defers to the base class but leaves Count unwritten while stock
 * is tracked. The Field enum indexes the values, so its order must match the field list given to
 * the constructor.
 */
#include "catalogue/BookImport.h"

#include "catalogue/BookStore.h"
#include "core/Stock.h"

namespace {

// The positions of a record's values, in the same order as the constructor's field list.
enum Field { Code, Name, Author, Price, Count, Publisher, Classification, Medium, Memo };

// The first entry is the medium used by default, both for a new book and when an imported medium
// is empty.
const QStringList Media = {QStringLiteral("图书"), QStringLiteral("期刊"), QStringLiteral("CD"),
                           QStringLiteral("其它")};

BookEntry entryOf(const QStringList& values) {
    return {values.at(Code),      values.at(Name),           values.at(Author), values.at(Price), values.at(Count),
            values.at(Publisher), values.at(Classification), values.at(Medium), values.at(Memo)};
}

} // namespace

BookImport::BookImport()
    // The editor's fields: typed length limit (0: none) and capitals.
    : TableImportTarget(QStringLiteral("图书资料"), QStringLiteral("图书资料"),
                        {
                            {u"内部编码", 20, true, ImportField::Code},
                            {u"书籍名称", 50, true},
                            {u"作者", 20, true},
                            {u"单价", 0, false, ImportField::Money},
                            {u"数量", 0, false, ImportField::Integer},
                            {u"出版发行社", 30, true},
                            {u"中图分类号", 15, true},
                            {u"介质", 0, false},
                            {u"备注", 100, false},
                        }) {}

QString BookImport::defaultValue(int field) const {
    // What the editor shows for a new book.
    if (field == Count)
        return QStringLiteral("1");
    if (field == Medium)
        return Media.first();
    return {};
}

// It changes values in place: an empty medium is replaced by the default before the checks, so the
// membership test below passes for it.
QString BookImport::checkRecord(QStringList& values) const {
    if (values[Medium].isEmpty())
        values[Medium] = Media.first();
    TBook_TSZL book;
    switch (readBook(entryOf(values), book)) {
    case BookCheck::CodeBlank:
        return QStringLiteral("内部编码错误,请检查！");
    case BookCheck::CountInvalid:
        return QStringLiteral("数量错误,请检查！");
    case BookCheck::PriceInvalid:
        return QStringLiteral("单价错误,请检查！");
    case BookCheck::Ok:
        break;
    }
    // The medium must match one of the four names exactly.
    if (!Media.contains(values.at(Medium)))
        return QStringLiteral("介质错误,请检查！");
    return {};
}

QString BookImport::rewriteAlso() const {
    return QStringLiteral("状态=1"); // a deleted book is active again, as the editor's save makes it
}

void BookImport::insert(Database& db, const QStringList& values, const QDateTime& added) {
    BookWrite write;
    readBook(entryOf(values), write.book);
    write.author = values.at(Author);
    write.medium = values.at(Medium);
    writeNewBook(db, write, added);
}

void BookImport::update(Database& db, const QStringList& values, const QList<bool>& written) {
    QList<bool> rewritten = written;
    // While stock is tracked the count is never overwritten by an update. The size test keeps a
    // shorter flag list from being indexed past its end.
    if (StockSettings::current().track && rewritten.size() > Count)
        rewritten[Count] = false;
    TableImportTarget::update(db, values, rewritten);
}
