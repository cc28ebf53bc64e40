#pragma once

#include "core/Money.h"

#include <QList>
#include <QString>
#include <QStringList>

class Database;
class QDateTime;
class Settings;

// The payment method the change is given from.
inline const QString CashMethod = QStringLiteral("现金");

// Section [Payment] of Config.ini:
//   Methods  the payment methods the checkout takes, separated by commas ("现金,微信,支付宝,银行卡"). Cash is
//            always one of them and comes first; a name given twice counts once. Default (and when blank): 现金
//            alone, and the checkout takes one amount received as it always did.
struct PaymentSettings {
    QStringList methods{CashMethod};

    bool split() const { return methods.size() > 1; }
    static PaymentSettings from(const Settings& settings);
    // The methods of a text as Methods holds them: cash first, each name once, at most 20 characters a name.
    static QStringList methodsOf(const QString& text);
    // Writes Methods only when it differs from what the settings read.
    void to(Settings& settings) const;
};

// What was paid by one method.
struct Payment {
    QString method;
    Money amount;

    bool operator==(const Payment&) const = default;
};

// A bill's payment, settled against what is due.
struct Settlement {
    Money received;          // the sum of the payments: the bill's 实收
    Money change;            // given from the cash
    QList<Payment> payments; // the methods with an amount, in the order given
    QString error;           // why the payment is refused; empty when it is taken

    bool ok() const { return error.isEmpty(); }
};

// Settles the amounts paid by each method against the discounted total due. The change comes from the cash alone:
// card and mobile payments together may not exceed what is due ("非现金支付超过应收"). A payment short of the total is
// taken (the checkout asks first), with change 0. A negative amount or a sum beyond the money range is refused.
Settlement settlePayment(Money due, const QList<Payment>& paid);

// Stores a bill's payments, one row of 付款明细 per method with an amount, with one prepared statement; a bill that
// took nothing (every amount 0) gets one cash row of 0, so that every bill names the till it was stored at. Runs
// inside the caller's transaction (the bill's).
void storePayments(Database& db, const QString& number, const QDateTime& created, const QList<Payment>& payments);
