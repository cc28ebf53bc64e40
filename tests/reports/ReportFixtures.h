#pragma once

// Small shops for the report tests: bills stored as checkout stores them (one row per line, every row with the
// bill's header values) and loans as the rental desk writes them.

#include "core/Database.h"

#include <QList>
#include <QString>

namespace ReportFixture {

struct Line {
    QString code;
    QString title;
    QString publisher;
    int quantity;
    QString amount;
};

struct Bill {
    QString number;
    QString time; // as stored: date alone, 19 or 23 characters
    QString orderTotal = QStringLiteral("100");
    QString discounted = QStringLiteral("100.0");
    QString received = QStringLiteral("100");
    QString change = QStringLiteral("0");
    QList<Line> lines = {
        {QStringLiteral("A1"), QStringLiteral("呐喊"), QStringLiteral("人民文学出版社"), 1, QStringLiteral("100")}};
};

// Two lines at 37.55 and 12.5 (2 copies) under a 0.9 discount (50.05 -> 45.0), paid with 50.
inline Bill discountedBill(const QString& number, const QString& time) {
    return {number,
            time,
            QStringLiteral("50.05"),
            QStringLiteral("45.0"),
            QStringLiteral("50"),
            QStringLiteral("5"),
            {{QStringLiteral("A1"), QStringLiteral("呐喊"), QStringLiteral("人民文学出版社"), 1, QStringLiteral("37.55")},
             {QStringLiteral("A2"), QStringLiteral("围城"), QStringLiteral("人民文学出版社"), 2, QStringLiteral("12.5")}}};
}

// One bill of 活着 at full price, 19, paid with 20.
inline Bill fullPriceBill(const QString& number, const QString& time) {
    return {number,
            time,
            QStringLiteral("19"),
            QStringLiteral("19.0"),
            QStringLiteral("20"),
            QStringLiteral("1"),
            {{QStringLiteral("A3"), QStringLiteral("活着"), QStringLiteral("作家出版社"), 1, QStringLiteral("19")}}};
}

void addBill(Database& db, const Bill& bill);

// A day of two bills, 201602000001 the discounted one and 201602000002 the full-price one: 69.05 ordered, 64
// after the discount, 70 received and 6 given back.
inline void addTwoBills(Database& db, const QString& firstTime, const QString& secondTime) {
    addBill(db, discountedBill(QStringLiteral("201602000001"), firstTime));
    addBill(db, fullPriceBill(QStringLiteral("201602000002"), secondTime));
}

inline void addBill(Database& db, const Bill& bill) {
    int books = 0;
    for (const Line& l : bill.lines)
        books += l.quantity;
    for (const Line& l : bill.lines)
        db.exec(
            "INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,内部编码,书籍名称,"
            "作者,单价,数量,金额,出版发行社,中图分类号,介质,添加时间) "
            "VALUES(?,'书香书店',?,?,?,?,?,?,?,?,'作者',?,?,?,?,'I210','图书',?)",
            {bill.number, int(bill.lines.size()), books, bill.orderTotal, bill.discounted, bill.received, bill.change,
             l.code, l.title, l.amount, l.quantity, l.amount, l.publisher, bill.time});
}

// A loan: lent (bound form) and returned (19 characters, or empty while out), with the person's deposit.
inline void addLoan(Database& db, const QString& lent, const QString& returned, const QString& deposit = "50",
                    int renewals = 0) {
    db.exec("INSERT INTO 租借单(人员编码,姓名,性别,押金,证件号码,电话号码,内部编码,书籍名称,作者,单价,出版发行社,"
            "中图分类号,介质,借出时间,归还时间,续借) "
            "VALUES('P1','张三','男',?,'','','A1','呐喊','鲁迅','12.5','人民文学出版社','I210','图书',?,?,?)",
            {deposit, lent, returned.isEmpty() ? QVariant() : QVariant(returned), renewals});
}

} // namespace ReportFixture
