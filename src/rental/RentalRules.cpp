/*
 * Reads and writes the [Rental] settings and works out due dates, late days and loan fees from
 * them. Each setting is parsed strictly. from() falls back to a default for any value that fails
 * to parse. to() writes a key only when its value differs from the default or the file already has
 * that key. dueDate, overdueDays and loanFee build on one another, and roundedToCent and centsText
 * turn exact Money amounts into charged cents and their text.
 */
#include "rental/RentalRules.h"

#include "core/DateTimes.h"
#include "core/Settings.h"

#include <QLocale>

namespace {

const QString Section = QStringLiteral("Rental");

bool isDigits(const QString& text) {
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace

std::optional<int> RentalRules::parseLoanDays(const QString& text) {
    const QString t = text.trimmed();
    // Only digits pass, so signs, inner spaces and decimals fail. The five-digit limit keeps toInt
    // in range before the MaxLoanDays check: "3651" parses and is then refused, while "123456" is
    // refused on length alone.
    if (!isDigits(t) || t.size() > 5)
        return std::nullopt;
    const int days = t.toInt();
    if (days > MaxLoanDays)
        return std::nullopt;
    return days;
}

std::optional<Money> RentalRules::parseAmount(const QString& text) {
    // "." in every locale: the file and the page read alike.
    const std::optional<Money> amount = Money::parseExact(text.trimmed(), QLocale::c());
    // Negative amounts and a leading "+" are refused even when parseExact accepts them.
    if (!amount || amount->units() < 0 || text.trimmed().startsWith(u'+'))
        return std::nullopt;
    // Kept far below the 64-bit limit so that any count of days times the amount stays in range.
    if (amount->units() > Money::fromInteger(1000000).units())
        return std::nullopt;
    return amount;
}

std::optional<bool> RentalRules::parseFlag(const QString& text) {
    const QString t = text.trimmed();
    if (t == QLatin1String("0"))
        return false;
    if (t == QLatin1String("1"))
        return true;
    return std::nullopt;
}

RentalRules RentalRules::from(const Settings& settings) {
    RentalRules rules;
    const auto read = [&](const char* key) { return settings.value(Section, QString::fromLatin1(key)); };
    rules.loanDays = parseLoanDays(read("LoanDays")).value_or(0);
    rules.feePerLoan = parseAmount(read("FeePerLoan")).value_or(Money());
    rules.feePerDay = parseAmount(read("FeePerDay")).value_or(Money());
    rules.lateFeePerDay = parseAmount(read("LateFeePerDay")).value_or(Money());
    rules.blockOverdue = parseFlag(read("BlockOverdue")).value_or(false);
    rules.depositCover = parseFlag(read("DepositCover")).value_or(false);
    const std::optional<int> holdDays = parseLoanDays(read("HoldDays"));
    // A missing, unreadable or 0 HoldDays falls back to DefaultHoldDays. The other keys fall back
    // to zero or false instead.
    rules.holdDays = holdDays && *holdDays > 0 ? *holdDays : DefaultHoldDays;
    return rules;
}

void RentalRules::to(Settings& settings) const {
    // A key the file does not have stays out of it while its value is the default: the defaults leave
    // Config.ini as it was.
    const auto put = [&settings](const char* key, const QString& value, const QString& defaultValue) {
        const QString name = QString::fromLatin1(key);
        // A value equal to its default is still written when the key is already in the file. An
        // edited value that is set back to its default therefore replaces the old one.
        if (value == defaultValue && settings.value(Section, name).isEmpty())
            return;
        settings.setValue(Section, name, value);
    };
    const QString zero = QStringLiteral("0");
    put("LoanDays", QString::number(loanDays), zero);
    put("FeePerLoan", feePerLoan.toString(), zero);
    put("FeePerDay", feePerDay.toString(), zero);
    put("LateFeePerDay", lateFeePerDay.toString(), zero);
    put("BlockOverdue", blockOverdue ? QStringLiteral("1") : zero, zero);
    put("DepositCover", depositCover ? QStringLiteral("1") : zero, zero);
    put("HoldDays", QString::number(holdDays), QString::number(DefaultHoldDays));
}

QDate dueDate(const QDateTime& lent, int renewals, const RentalRules& rules) {
    if (!rules.hasDueDates() || !lent.isValid())
        return {};
    // A negative renewal count counts as none. For example, with loanDays 14, a loan lent on day D
    // and renewed twice is due on D + 14 × 3 = D + 42.
    const qint64 periods = 1 + qMax(0, renewals);
    return lent.date().addDays(qint64(rules.loanDays) * periods);
}

qint64 overdueDays(const QDate& due, const QDate& day) {
    if (!due.isValid() || !day.isValid())
        return 0;
    // daysTo counts calendar days, so a loan due on D gives 3 on day D+3. Any day on or before the
    // due date gives 0.
    return qMax<qint64>(0, due.daysTo(day));
}

Money roundedToCent(Money amount) {
    constexpr qint64 Cent = Money::Scale / 100;
    const qint64 units = amount.units();
    qint64 cents = units / Cent;
    const qint64 rest = units % Cent;
    // The rounding is half away from zero. A remainder of half a cent or more moves the amount one
    // cent further from zero, for positive and negative amounts alike.
    if ((rest < 0 ? -rest : rest) * 2 >= Cent)
        cents += units < 0 ? -1 : 1;
    return Money::fromUnits(cents * Cent);
}

LoanFee loanFee(const QString& lentText, int renewals, const QDateTime& returned, const RentalRules& rules) {
    LoanFee fee;
    const QDateTime lent = DateTimes::parseStored(lentText.trimmed());
    const QDate returnDay = returned.date();
    // A lend time that cannot be read counts as the return day. Days is then 1, and with no valid
    // due date lateDays is 0.
    const QDate lendDay = lent.isValid() ? lent.date() : returnDay;
    // Both end days count: a loan lent on D and returned on D+2 is charged for 3 days. qMax keeps
    // the count at 1 or more even when the return day falls before the lend day.
    fee.days = qMax<qint64>(1, lendDay.daysTo(returnDay) + 1);
    fee.lateDays = overdueDays(dueDate(lent, renewals, rules), returnDay);
    fee.late = roundedToCent(rules.lateFeePerDay * fee.lateDays);
    // The late part is rounded on its own and then added, so rent always contains exactly the late
    // fee that is shown. For example, with 1 per loan, 0.5 per day over 3 days and 0.2 over 2 late
    // days, the rent is 2.50 + 0.40 = 2.90.
    fee.rent = roundedToCent(rules.feePerLoan + rules.feePerDay * fee.days) + fee.late;
    return fee;
}

QString centsText(Money amount) {
    // The amount is rounded first, so the text matches the amount charged. The sign is written
    // ahead of the magnitude, so -5 cents reads "-0.05"; an integer part of 0 could not carry the
    // sign.
    const qint64 cents = roundedToCent(amount).units() / (Money::Scale / 100);
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + u'.' +
           QString::number(magnitude % 100).rightJustified(2, u'0');
}

QString feeLine(const LoanFee& fee) {
    QString line = QStringLiteral("应收租金：") + centsText(fee.rent) + QStringLiteral(" 元");
    if (fee.late.units() != 0)
        line += QStringLiteral("（其中逾期费 ") + centsText(fee.late) + QStringLiteral(" 元）");
    return line;
}
