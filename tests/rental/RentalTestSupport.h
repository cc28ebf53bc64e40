/*
 * Helpers for the rental tests that write one person, one book or one loan straight into its table
 * with bound values, fixing every column a test does not pass, plus one that empties all three
 * tables.
 */
#pragma once

#include "core/Database.h"
#include "support/TestHelpers.h"

// Rows written straight into the tables, for the windows and the logic to find.

inline void addPerson(Database& db, const QString& code, const QString& status = QStringLiteral("正常"),
                      const QVariant& deposit = 100, const QString& name = QStringLiteral("张三")) {
    // The bound values follow the placeholders in order: code, name, deposit, status. Every other
    // column is the same for each person.
    db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注) "
                           "VALUES(?,?,'男',?,'110101199003071234','13912345678',?,'2016-01-01 08:00:00.000','常客')"),
            {code, name, deposit, status});
}

// A book's status is an int (1 by default), while a person's status is text. The quantity column
// is always 1.
inline void addBook(Database& db, const QString& code, const QString& title = QStringLiteral("红楼梦"),
                    const QVariant& price = 9.5, int status = 1) {
    db.exec(QStringLiteral(
                "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,添加时间,备注) "
                "VALUES(?,?,'曹雪芹',?,1,'人民文学出版社','I242.4','图书',?,'2016-01-01 08:00:00.000','')"),
            {code, title, price, status});
}

// A loan written as the desk writes it; returned is null for an open loan.
inline qint64 addLoan(Database& db, const QString& person, const QString& book, const QString& lent,
                      const QVariant& returned = {}, const QVariant& renewals = 0,
                      const QString& title = QStringLiteral("红楼梦")) {
    // Each loan carries the same person and book details as literals, whatever rows were added.
    // The default empty QVariant binds null, which leaves the loan open.
    db.exec(QStringLiteral("INSERT INTO 租借单(人员编码,姓名,性别,押金,证件号码,电话号码,内部编码,书籍名称,作者,单价,"
                           "出版发行社,中图分类号,介质,借出时间,归还时间,续借) "
                           "VALUES(?,'张三','男',100,'110101199003071234','13912345678',?,?,'曹雪芹',9.5,"
                           "'人民文学出版社','I242.4','图书',?,?,?)"),
            {person, book, title, lent, returned, renewals});
    // The id of the row just written, so a test can point other rows at this loan.
    return db.lastInsertRowId();
}

inline void clearShop(Database& db) {
    db.execBatch(QStringLiteral("DELETE FROM 租借单; DELETE FROM 人员资料; DELETE FROM 图书资料;"));
}
