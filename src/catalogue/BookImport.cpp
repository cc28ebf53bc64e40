#include "catalogue/BookImport.h"

#include "catalogue/BookStore.h"

namespace {

enum Field { Code, Name, Author, Price, Count, Publisher, Classification, Medium, Memo };

// The editor's fields: typed length limit (0: none) and capitals.
struct FieldRule {
    const char16_t* name;
    int limit;
    bool upperCase;
};
constexpr FieldRule Rules[] = {
    {u"内部编码", 20, true},   {u"书籍名称", 50, true}, {u"作者", 20, true},
    {u"单价", 0, false},       {u"数量", 0, false},     {u"出版发行社", 30, true},
    {u"中图分类号", 15, true}, {u"介质", 0, false},     {u"备注", 100, false},
};

const QStringList Media = {QStringLiteral("图书"), QStringLiteral("期刊"), QStringLiteral("CD"),
                           QStringLiteral("其它")};

BookWrite writeOf(const QStringList& values) {
    BookWrite write;
    readBook({values.at(Code), values.at(Name), values.at(Author), values.at(Price), values.at(Count),
              values.at(Publisher), values.at(Classification), values.at(Medium), values.at(Memo)},
             write.book);
    write.author = values.at(Author);
    write.medium = values.at(Medium);
    return write;
}

} // namespace

QString BookImport::title() const {
    return QStringLiteral("图书资料");
}

QStringList BookImport::fields() const {
    QStringList names;
    for (const FieldRule& rule : Rules)
        names << QString::fromUtf16(rule.name);
    return names;
}

QString BookImport::defaultValue(int field) const {
    // What the editor shows for a new book.
    if (field == Count)
        return QStringLiteral("1");
    if (field == Medium)
        return Media.first();
    return {};
}

QString BookImport::check(QStringList& values) const {
    for (int f = 0; f < int(std::size(Rules)); ++f) {
        if (Rules[f].upperCase)
            values[f] = values[f].toUpper();
        if (Rules[f].limit > 0 && values[f].size() > Rules[f].limit)
            return QStringLiteral("%1超过%2个字符").arg(QString::fromUtf16(Rules[f].name)).arg(Rules[f].limit);
    }
    if (values[Medium].isEmpty())
        values[Medium] = Media.first();
    TBook_TSZL book;
    switch (readBook({values.at(Code), values.at(Name), values.at(Author), values.at(Price), values.at(Count),
                      values.at(Publisher), values.at(Classification), values.at(Medium), values.at(Memo)},
                     book)) {
    case BookCheck::CodeBlank:
        return QStringLiteral("内部编码错误,请检查！");
    case BookCheck::CountInvalid:
        return QStringLiteral("数量错误,请检查！");
    case BookCheck::PriceInvalid:
        return QStringLiteral("单价错误,请检查！");
    case BookCheck::Ok:
        break;
    }
    if (!Media.contains(values.at(Medium)))
        return QStringLiteral("介质错误,请检查！");
    return {};
}

bool BookImport::exists(Database& db, const QString& code) {
    return bookCodeExists(db, code);
}

void BookImport::insert(Database& db, const QStringList& values, const QDateTime& added) {
    writeNewBook(db, writeOf(values), added);
}

void BookImport::update(Database& db, const QStringList& values) {
    rewriteBook(db, writeOf(values));
}
