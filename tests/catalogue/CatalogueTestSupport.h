/*
 * Writes book rows straight into the 图书资料 table, so the catalogue tests start from known data
 * without going through the editor. BookRow gives a default to every column except the code and
 * the memo, and addBook binds its eleven values in the listed column order and returns
 * db.lastInsertRowId().
 */
#pragma once

#include "core/Database.h"
#include "support/TestHelpers.h"

// A book row written straight into the table, for the windows to find.
struct BookRow {
    QString code = {};
    QString name = QStringLiteral("书名");
    QString author = QStringLiteral("作者");
    QString price = QStringLiteral("9.5");
    int count = 1;
    QString publisher = QStringLiteral("出版社");
    QString classification = QStringLiteral("I247");
    QString medium = QStringLiteral("图书");
    // The list shows books with status 1 and never those with 0.
    int status = 1;
    QString added = QStringLiteral("2016-01-01 08:00:00.000");
    QString memo = {};
};

inline qint64 addBook(Database& db, const BookRow& b) {
    db.exec(QStringLiteral(
                "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,添加时间,备注) "
                "VALUES(?,?,?,?,?,?,?,?,?,?,?)"),
            {b.code, b.name, b.author, b.price, b.count, b.publisher, b.classification, b.medium, b.status, b.added,
             b.memo});
    return db.lastInsertRowId();
}
