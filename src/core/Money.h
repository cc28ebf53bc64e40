#pragma once

#include <QLocale>
#include <QString>
#include <QVariant>

#include <compare>
#include <optional>
#include <stdexcept>

// Thrown when an amount leaves the 64-bit range or a text is not an amount.
class MoneyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A money amount: fixed point with four decimals, held as the value times 10000 in a signed 64-bit integer.
class Money {
public:
    static constexpr qint64 Scale = 10000;

    constexpr Money() = default;
    static constexpr Money fromUnits(qint64 units) { return Money(units); }
    static Money fromInteger(qint64 value); // throws MoneyError on overflow
    static Money fromDouble(double value);  // rounded to the nearest 1/10000; throws when out of range or not finite
    // A database value: integer, REAL (rounded to 1/10000) or numeric text; null and other text throw.
    static Money fromSql(const QVariant& value);

    // Accepts optional blanks around, an optional sign, digits with one decimal separator ("." in every
    // locale, and the locale's own); more than four decimals round half away from zero. Empty text and
    // anything else fail.
    static std::optional<Money> parse(const QString& text, const QLocale& locale = QLocale());
    // The same, but an amount with a non-zero digit beyond the fourth decimal fails instead of rounding.
    static std::optional<Money> parseExact(const QString& text, const QLocale& locale = QLocale());
    static Money parseOrThrow(const QString& text, const QLocale& locale = QLocale());

    constexpr qint64 units() const { return m_units; }

    // Shortest general text with "." as separator: "37.5", "120", "0", "-0.25". Safe to bind into SQL.
    QString toString() const;
    // The same with the locale's decimal separator, for display.
    QString toDisplayString(const QLocale& locale = QLocale()) const;
    // Rounded to one decimal, halves away from zero, always one decimal: "37.5", "120.0", "0.0".
    QString toRounded1() const;

    Money operator+(Money other) const; // all arithmetic throws MoneyError on overflow
    Money operator-(Money other) const;
    Money operator*(qint64 factor) const; // exact
    Money operator*(Money other) const;   // exact product, rounded half away from zero to four decimals
    // The exact product rounded once, half away from zero, to one decimal: 12.77 × 0.8888 = 11.349976 gives
    // 11.3 (rounding to four decimals first would give 11.35 and then 11.4). Throws MoneyError on overflow.
    Money timesRoundedToTenth(Money factor) const;
    // this × numerator / denominator × count / of, computed exactly and rounded once, half away from zero, to the
    // cent: a line's share of a discounted total for part of its quantity. Zero when denominator or `of` is zero.
    // Throws MoneyError on overflow.
    Money shareRoundedToCent(Money numerator, Money denominator, qint64 count, qint64 of) const;
    Money operator-() const;
    Money& operator+=(Money other) { return *this = *this + other; }
    Money& operator-=(Money other) { return *this = *this - other; }

    constexpr auto operator<=>(const Money&) const = default;

private:
    constexpr explicit Money(qint64 units) : m_units(units) {}
    static std::optional<Money> parseText(const QString& text, const QLocale& locale, bool exact);
    qint64 m_units = 0;
};
