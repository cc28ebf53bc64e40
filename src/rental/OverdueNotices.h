#pragma once

#include "core/Money.h"
#include "core/PrintDocument.h"

#include <QDateTime>
#include <QList>
#include <QString>

class Database;
struct RentalRules;

// The reminders for late books (催还通知): one notice per borrower with an open loan past its due date.
struct NoticeBook {
    QString code;
    QString title;
    QString lent; // "yyyy-MM-dd"
    QString due;  // "yyyy-MM-dd"
    qint64 lateDays = 0;
    Money fee; // what a return now would charge, late fee included
};

struct OverdueNotice {
    QString personCode;
    QString name;
    QString phone;
    QList<NoticeBook> books; // oldest loan first
    Money fee() const;       // the fees of all the books so far
};

// Every borrower with an overdue loan at `now`, by person code; none with no loan period. The name and phone are
// the person's as stored now (the loan's copies when the person is gone).
QList<OverdueNotice> overdueNotices(Database& db, const RentalRules& rules, const QDateTime& now);

// The notices as one document to print or save (A4), one section per borrower.
PrintDocument noticesDocument(const QList<OverdueNotice>& notices, const QString& shopName, const QDate& today);
// The notices as plain text for a message, one block per borrower, blocks separated by an empty line.
QString noticesText(const QList<OverdueNotice>& notices, const QString& shopName, const QDate& today);
