#pragma once

#include <QDate>
#include <QString>

#include <functional>

// What a shop that has traded for a while holds: how long it traded, how busy it was, and the settings its
// counter used.
struct ShopPlan {
    QDate lastDay;                                 // the last trading day
    int days = 1826;                               // trading days, ending with lastDay (five years)
    quint64 seed = 1;                              // the same seed and plan give the same shop
    QString shopName = QStringLiteral("墨香书屋"); // 书店名称 on every bill
    int suffixLength = 6;                          // digits of the running number of bill numbers
    QString discount = QStringLiteral("1");        // retail discount factor, as typed in the settings
    int openHour = 9;                              // the shop is open from openHour to closeHour every day
    int closeHour = 20;
    double billsPerHour = 25;
    double loansPerDay = 164;
    qint64 books = 200000;  // catalogue size at the end; a quarter is there on the first day
    qint64 persons = 20000; // borrowers registered at the end

    // A shop that traded `days` days up to lastDay, its catalogue and borrowers in proportion to the
    // five-year shop (200,000 books and 20,000 persons over 1,826 days).
    static ShopPlan forDays(const QDate& lastDay, int days);
    QDate firstDay() const { return lastDay.addDays(1 - days); }
};

// What a generation wrote.
struct ShopCounts {
    qint64 publishers = 0;
    qint64 books = 0;
    qint64 withdrawnBooks = 0; // 状态 0
    qint64 persons = 0;
    qint64 lostCards = 0; // 已挂失
    qint64 bills = 0;
    qint64 billLines = 0;
    qint64 loans = 0;
    qint64 openLoans = 0;    // 归还时间 NULL
    qint64 renewedLoans = 0; // 续借 above 0
};

// Called now and then with the part being written and the share of the whole run done (0 to 1).
using ShopProgress = std::function<void(const QString& part, double done)>;

// Writes the shop into a new encrypted database file (which must not exist yet), with the program's schema
// and indexes, encrypted with the database password setting: publishers, books, persons, retail bills (one
// row per line, every line with its bill's header values, numbered month by month as the counter numbers
// them) and loans. Rows of each table are in the order of their times. Throws DatabaseError or
// std::runtime_error; a half-written file is then left behind for the caller to remove.
ShopCounts generateShop(const QString& file, const ShopPlan& plan, const ShopProgress& progress = {});
