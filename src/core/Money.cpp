/*
 * Keeps an amount as a signed 64-bit count of units, Scale to the whole unit, with four decimals
 * in text. Every constructor and operator checks the range and throws MoneyError instead of
 * wrapping. Products and shares are worked in __int128 and brought back through roundedQuotient,
 * which rounds half away from zero. parseText is the one parser behind parse, parseExact,
 * parseOrThrow and fromSql's text cases, and unitsText is the one formatter behind toString and
 * toDisplayString.
 */
#include "core/Money.h"

#include <cmath>
#include <limits>

namespace {
constexpr qint64 Max = std::numeric_limits<qint64>::max();
constexpr qint64 Min = std::numeric_limits<qint64>::min();

// Narrows a wide result only when it fits in qint64.
qint64 checkedUnits(__int128 units) {
    if (units > Max || units < Min)
        throw MoneyError("金额超出范围");
    return static_cast<qint64>(units);
}

// numerator / denominator rounded half away from zero (denominator > 0).
__int128 roundedQuotient(__int128 numerator, __int128 denominator) {
    // 7/2 gives quotient 3 and remainder 1; twice the remainder is 2, which is at least 2, so the
    // result is 4. -7/2 gives -4 the same way.
    __int128 quotient = numerator / denominator;
    const __int128 remainder = numerator % denominator;
    const __int128 twice = (remainder < 0 ? -remainder : remainder) * 2;
    if (twice >= denominator)
        quotient += numerator < 0 ? -1 : 1;
    return quotient;
}

QString unitsText(qint64 units) {
    const bool negative = units < 0;
    // Negating in unsigned arithmetic keeps the minimum qint64, which has no signed positive
    // counterpart, correct.
    const quint64 magnitude = negative ? 0 - static_cast<quint64>(units) : static_cast<quint64>(units);
    QString text = QString::number(magnitude / Money::Scale);
    quint64 fraction = magnitude % Money::Scale;
    if (fraction != 0) {
        // A fraction of 500 is padded to "0500", and its trailing zeros are cut to leave "05".
        QString digits = QString::number(fraction).rightJustified(4, u'0');
        while (digits.endsWith(u'0'))
            digits.chop(1);
        text += u'.' + digits;
    }
    return negative ? u'-' + text : text;
}
} // namespace

Money Money::fromInteger(qint64 value) {
    return Money(checkedUnits(static_cast<__int128>(value) * Scale));
}

Money Money::fromDouble(double value) {
    if (!std::isfinite(value))
        throw MoneyError("金额不是有限的数值");
    const double units = std::round(value * Scale);
    // 2^63 is exactly representable; every double below it in magnitude fits.
    if (!(units >= -9223372036854775808.0 && units < 9223372036854775808.0))
        throw MoneyError("金额超出范围");
    // The cast happens only after the range check, because converting a double outside qint64 is
    // undefined.
    return Money(static_cast<qint64>(units));
}

// Integer types are scaled exactly, floating types are rounded, and text is parsed in the C
// locale, so only "." is a point. A null or any other type throws.
Money Money::fromSql(const QVariant& value) {
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::Long:
    case QMetaType::Short:
        return fromInteger(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return fromDouble(value.toDouble());
    case QMetaType::QString:
        return parseOrThrow(value.toString(), QLocale::c());
    case QMetaType::QByteArray:
        return parseOrThrow(QString::fromUtf8(value.toByteArray()), QLocale::c());
    default:
        throw MoneyError(value.isNull() ? "金额为空" : "金额不是数值");
    }
}

std::optional<Money> Money::parse(const QString& text, const QLocale& locale) {
    return parseText(text, locale, false);
}

std::optional<Money> Money::parseExact(const QString& text, const QLocale& locale) {
    return parseText(text, locale, true);
}

// Accepts blanks around the text, an optional sign, digits and one point ('.' or the locale's),
// with no grouping or exponent. The fifth decimal alone decides the rounding and later ones are
// skipped. The sign is applied afterwards, so rounding goes away from zero: "1.23456" keeps 2345
// and rounds up, and "-0.00005" gives minus one unit. ".5" and "5." are accepted, but "." alone is
// not.
std::optional<Money> Money::parseText(const QString& text, const QLocale& locale, bool exact) {
    const QString trimmed = text.trimmed();
    const QString localPoint = locale.decimalPoint();
    qsizetype i = 0;
    const qsizetype n = trimmed.size();
    bool negative = false;
    if (i < n && (trimmed[i] == u'+' || trimmed[i] == u'-')) {
        negative = trimmed[i] == u'-';
        ++i;
    }
    __int128 integerPart = 0;
    __int128 fraction = 0; // the decimals beyond the fourth decide the rounding only
    int decimals = 0;
    bool roundUp = false;
    bool seenDigit = false;
    bool seenPoint = false;
    while (i < n) {
        const QChar c = trimmed[i];
        if (c >= u'0' && c <= u'9') {
            seenDigit = true;
            const int digit = c.unicode() - u'0';
            if (!seenPoint) {
                integerPart = integerPart * 10 + digit;
                // Bounding the integer part at each digit keeps the __int128 from overflowing on
                // long input.
                if (integerPart > Max)
                    return std::nullopt;
            } else if (decimals < 4) {
                fraction = fraction * 10 + digit;
                ++decimals;
            } else {
                // parseExact refuses only non-zero digits here, so "1.230000" is still exact.
                if (exact && digit != 0)
                    return std::nullopt; // the amount would have to be rounded
                if (decimals == 4)
                    roundUp = digit >= 5;
                ++decimals;
            }
            ++i;
        } else if (!seenPoint && c == u'.') {
            seenPoint = true;
            ++i;
        } else if (!seenPoint && !localPoint.isEmpty() && trimmed.mid(i, localPoint.size()) == localPoint) {
            seenPoint = true;
            i += localPoint.size();
        } else {
            return std::nullopt;
        }
    }
    if (!seenDigit)
        return std::nullopt;
    // Pads to four decimals, so the fraction of "1.5" becomes 5000.
    while (decimals < 4) {
        fraction *= 10;
        ++decimals;
    }
    __int128 units = integerPart * Scale + fraction + (roundUp ? 1 : 0);
    if (negative)
        units = -units;
    if (units > Max || units < Min)
        return std::nullopt;
    return Money(static_cast<qint64>(units));
}

Money Money::parseOrThrow(const QString& text, const QLocale& locale) {
    const std::optional<Money> money = parse(text, locale);
    if (!money)
        throw MoneyError(QStringLiteral("“%1”不是有效的金额").arg(text).toStdString());
    return *money;
}

QString Money::toString() const {
    return unitsText(m_units);
}

QString Money::toDisplayString(const QLocale& locale) const {
    QString text = unitsText(m_units);
    // Only the point changes; no grouping separators are added.
    text.replace(u'.', locale.decimalPoint());
    return text;
}

QString Money::toRounded1() const {
    // Rounds to tenths first: 2.35 gives 2.4, and -0.04 rounds to zero tenths, so no sign is shown
    // and the text is "0.0".
    const __int128 tenths = roundedQuotient(m_units, Scale / 10);
    const bool negative = tenths < 0;
    const __int128 magnitude = negative ? -tenths : tenths;
    const QString text = QString::number(static_cast<quint64>(magnitude / 10)) + u'.' +
                         QString::number(static_cast<int>(magnitude % 10));
    return negative ? u'-' + text : text;
}

Money Money::operator+(Money other) const {
    qint64 result;
    if (__builtin_add_overflow(m_units, other.m_units, &result))
        throw MoneyError("金额超出范围");
    return Money(result);
}

Money Money::operator-(Money other) const {
    qint64 result;
    if (__builtin_sub_overflow(m_units, other.m_units, &result))
        throw MoneyError("金额超出范围");
    return Money(result);
}

Money Money::operator*(qint64 factor) const {
    qint64 result;
    if (__builtin_mul_overflow(m_units, factor, &result))
        throw MoneyError("金额超出范围");
    return Money(result);
}

Money Money::operator*(Money other) const {
    // The product is in units squared and is rescaled with rounding, so 1.5 times 2.25 gives
    // 3.375.
    const __int128 product = static_cast<__int128>(m_units) * other.m_units;
    return Money(checkedUnits(roundedQuotient(product, Scale)));
}

Money Money::timesRoundedToTenth(Money factor) const {
    const __int128 product = static_cast<__int128>(m_units) * factor.m_units; // in 1/10^8
    // Rounds the same product to a tenth, so 3.375 becomes 3.4.
    const __int128 tenths = roundedQuotient(product, static_cast<__int128>(Scale) * Scale / 10);
    return Money(checkedUnits(tenths * (Scale / 10)));
}

Money Money::shareRoundedToCent(Money numerator, Money denominator, qint64 count, qint64 of) const {
    // Returns this times numerator times count over denominator times of, rounded to the cent; a
    // zero denominator or zero of gives zero.
    if (denominator.m_units == 0 || of == 0)
        return Money();
    __int128 top = 0;
    __int128 bottom = 0;
    if (__builtin_mul_overflow(static_cast<__int128>(m_units), static_cast<__int128>(numerator.m_units), &top) ||
        __builtin_mul_overflow(top, static_cast<__int128>(count), &top) ||
        __builtin_mul_overflow(static_cast<__int128>(denominator.m_units), static_cast<__int128>(of), &bottom))
        throw MoneyError("金额超出范围");
    // Moves the sign to the numerator because roundedQuotient needs a positive denominator.
    if (bottom < 0) {
        top = -top;
        bottom = -bottom;
    }
    // top / bottom is in units; a cent is Scale / 100 units.
    __int128 centsBottom = 0;
    if (__builtin_mul_overflow(bottom, static_cast<__int128>(Scale / 100), &centsBottom))
        throw MoneyError("金额超出范围");
    // 100 times 1/3 with count and of at 1 gives 3333 cents, which is 33.33.
    return Money(checkedUnits(roundedQuotient(top, centsBottom) * (Scale / 100)));
}

Money Money::operator-() const {
    // The minimum value has no positive counterpart in qint64.
    if (m_units == Min)
        throw MoneyError("金额超出范围");
    return Money(-m_units);
}
