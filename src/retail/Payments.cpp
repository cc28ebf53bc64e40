/*
 * Handles the payment side of a bill. It reads and writes the [Payment] Methods list, settles the
 * amounts paid against the amount due, and stores the accepted payments in 付款明细. methodsOf is the
 * single place where text becomes a method list, and both from and to go through it, so only
 * normalised lists are compared or written. settlePayment checks the amounts and derives received
 * and change. Its payments list is what storePayments writes, one row per amount, with one
 * prepared statement.
 */
#include "retail/Payments.h"

#include "core/Database.h"
#include "core/Settings.h"
#include "core/Till.h"

#include <QDateTime>
#include <QRegularExpression>

namespace {

const QString Section = QStringLiteral("Payment");
const QString MethodsKey = QStringLiteral("Methods");
// As long as 付款明细.付款方式 holds.
constexpr int LongestMethod = 20;

} // namespace

QStringList PaymentSettings::methodsOf(const QString& text) {
    QStringList methods{CashMethod};
    // Half-width and full-width commas and semicolons, and 、, all separate names. For example,
    // "微信，支付宝;现金" gives 现金,微信,支付宝: the trailing 现金 is already first and is skipped.
    static const QRegularExpression separators(QStringLiteral("[,，、;；]"));
    for (const QString& part : text.split(separators)) {
        // A name is cut to 20 characters before the duplicate check, so two names that share their
        // first 20 characters count once.
        const QString method = part.trimmed().left(LongestMethod);
        if (!method.isEmpty() && !methods.contains(method))
            methods.append(method);
    }
    return methods;
}

PaymentSettings PaymentSettings::from(const Settings& settings) {
    PaymentSettings payment;
    payment.methods = methodsOf(settings.value(Section, MethodsKey));
    return payment;
}

void PaymentSettings::to(Settings& settings) const {
    // This compares against the stored list after normalising it, so a stored text that normalises
    // to the same list is left as written.
    if (from(settings).methods != methods)
        settings.setValue(Section, MethodsKey, methods.join(u','));
}

Settlement settlePayment(Money due, const QList<Payment>& paid) {
    Settlement settlement;
    Money nonCash;
    // The += on Money can throw MoneyError when the sum leaves the money range. That is caught
    // below and reported with the same message as a negative amount.
    try {
        for (const Payment& payment : paid) {
            if (payment.amount < Money()) {
                settlement.error = QStringLiteral("实收错误,请检查！");
                return settlement;
            }
            settlement.received += payment.amount;
            if (payment.method != CashMethod)
                nonCash += payment.amount;
            // A zero amount adds nothing, and it is left out of payments, so storePayments gets
            // only real amounts.
            if (payment.amount != Money())
                settlement.payments.append(payment);
        }
    } catch (const MoneyError&) {
        settlement.error = QStringLiteral("实收错误,请检查！");
        return settlement;
    }
    // Example: due 100 with 微信 60 and 银行卡 50 gives nonCash 110, so it is refused. With due 100, 现金
    // 50 and 微信 60, received is 110 and change is 10, which the 50 in cash covers.
    if (nonCash > due) {
        settlement.error = QStringLiteral("非现金支付超过应收");
        return settlement;
    }
    // received - due never exceeds the cash: the card and mobile payments stay within what is due.
    settlement.change = settlement.received > due ? settlement.received - due : Money();
    return settlement;
}

void storePayments(Database& db, const QString& number, const QDateTime& created, const QList<Payment>& payments) {
    Statement insert =
        db.prepare(QStringLiteral("INSERT INTO 付款明细(单据号,付款方式,金额,添加时间,收银台) VALUES(?,?,?,?,?)"));
    // The number, time and till are bound once, before the loop. Only the method and the amount
    // change from row to row.
    insert.bind(1, number);
    insert.bind(4, created);
    insert.bind(5, tillName());
    bool stored = false;
    for (const Payment& payment : payments) {
        if (payment.amount == Money())
            continue;
        insert.bind(2, payment.method);
        insert.bind(3, payment.amount.toString());
        insert.exec();
        insert.reset();
        stored = true;
    }
    if (!stored) {
        insert.bind(2, CashMethod);
        insert.bind(3, Money().toString());
        insert.exec();
    }
}
