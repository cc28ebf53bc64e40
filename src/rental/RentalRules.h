#pragma once

#include "core/Money.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

class Settings;

// The shop's rental rules, section [Rental] of Config.ini. The defaults (no loan period, no fees, no block)
// leave lending, returning and renewing as they were before the rules existed.
struct RentalRules {
    int loanDays = 0;          // LoanDays: the loan period in days; 0 = loans have no due date
    Money feePerLoan;          // FeePerLoan: charged once per loan at its return
    Money feePerDay;           // FeePerDay: charged for each calendar day the loan has begun
    Money lateFeePerDay;       // LateFeePerDay: charged for each calendar day after the due date
    bool blockOverdue = false; // BlockOverdue: refuse a new loan to a person with an overdue loan
    bool depositCover = false; // DepositCover: refuse a loan that the person's deposit does not cover
    int holdDays = 3;          // HoldDays: days a returned copy waits for the person who reserved it

    static constexpr int MaxLoanDays = 3650;
    static constexpr int DefaultHoldDays = 3;

    // The rules in force. A stored value that does not convert (see the parse functions) counts as its
    // default, so a hand-edited file never puts a wrong amount into a fee.
    static RentalRules from(const Settings& settings);
    void to(Settings& settings) const;

    bool hasDueDates() const { return loanDays > 0; }
    bool chargesFees() const { return feePerLoan.units() != 0 || feePerDay.units() != 0 || lateFeePerDay.units() != 0; }

    // Typed entries as the settings page and the file hold them. None for text, a negative value, more than
    // four decimals (amounts) or a fraction or more than MaxLoanDays (days).
    static std::optional<int> parseLoanDays(const QString& text);
    static std::optional<Money> parseAmount(const QString& text);
    static std::optional<bool> parseFlag(const QString& text); // "0" or "1"
};

// The due date of a loan lent at `lent` and renewed `renewals` times: the lend date plus one loan period for
// the loan and one for each renewal. Invalid when the rules set no loan period or the lend time is invalid.
QDate dueDate(const QDateTime& lent, int renewals, const RentalRules& rules);

// The calendar days from the due date to `day` when positive, else 0 (also with no due date).
qint64 overdueDays(const QDate& due, const QDate& day);

// What a return charges: the rent (the per-loan fee, the fee of every day begun and the late fee) and, of it,
// the late fee. Each part is worked out exactly and rounded once, half away from zero, to the cent.
struct LoanFee {
    Money rent;          // the whole amount charged, late fee included
    Money late;          // the part of it that is the late fee
    qint64 days = 0;     // calendar days begun, the lend date and the return date both counted
    qint64 lateDays = 0; // calendar days after the due date
    bool isZero() const { return rent.units() == 0 && late.units() == 0; }
};
// The fee of a loan lent at `lent` (a stored text in any of its forms), renewed `renewals` times, returned at
// `returned`. A lend time that cannot be read counts as lent on the return day (one day, nothing late).
LoanFee loanFee(const QString& lentText, int renewals, const QDateTime& returned, const RentalRules& rules);

// The amount rounded once, half away from zero, to the cent.
Money roundedToCent(Money amount);

// The amount with two decimals and "." ("3.50"), for the operator.
QString centsText(Money amount);

// "应收租金：X 元（其中逾期费 Y 元）", or "应收租金：X 元" with no late fee.
QString feeLine(const LoanFee& fee);
