/*
 * Stores and reads back the ISBN lookup answers in 图书查询结果, keyed by the trimmed code.
 */
#include "catalogue/IsbnAnswers.h"

#include "core/Database.h"

void keepIsbnAnswer(Database& db, const QString& code, const IsbnAnswer& answer, const QDateTime& at) {
    const QString isbn = code.trimmed();
    Transaction transaction(db);
    // Deleting before inserting, inside one transaction, leaves this function's code with a single
    // row.
    db.exec(QStringLiteral("DELETE FROM 图书查询结果 WHERE 编码=?"), {isbn});
    db.exec(QStringLiteral("INSERT INTO 图书查询结果(编码,书籍名称,作者,出版发行社,出版社已知,单价,查询时间) "
                           "VALUES(?,?,?,?,?,?,?)"),
            {isbn, answer.title, answer.author, answer.publisher, answer.publisherKnown ? 1 : 0, answer.price, at});
    transaction.commit();
}

std::optional<IsbnAnswer> keptIsbnAnswer(Database& db, const QString& code) {
    Statement row = db.prepare(QStringLiteral("SELECT 书籍名称,作者,出版发行社,出版社已知,单价 FROM 图书查询结果 "
                                              "WHERE 编码=? ORDER BY 序号 DESC LIMIT 1"));
    row.bindAll({code.trimmed()});
    if (!row.next())
        return std::nullopt;
    IsbnAnswer answer;
    answer.kind = IsbnAnswer::Kind::Book;
    answer.title = row.value(0).toString();
    answer.author = row.value(1).toString();
    answer.publisher = row.value(2).toString();
    // publisherKnown is stored as 1 or 0 and read back as nonzero.
    answer.publisherKnown = row.value(3).toLongLong() != 0;
    answer.price = row.value(4).toString();
    return answer;
}
