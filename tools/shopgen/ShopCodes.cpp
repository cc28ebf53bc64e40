/*
 * Computes and checks the codes the shop's records carry: ISBN-13 check digits, ISBNs built from a
 * registrant and title number, month-prefixed bill numbers and their parsing, and the check
 * character of identity numbers. Each function that reads digit text first checks its length and
 * that it holds only ASCII digits.
 */
#include "shopgen/ShopCodes.h"

namespace ShopCodes {

namespace {
// Empty text also passes, so callers check the length before or alongside this.
bool allDigits(const QString& text) {
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}
} // namespace

QChar isbn13CheckDigit(const QString& firstTwelve) {
    if (firstTwelve.size() != 12 || !allDigits(firstTwelve))
        return QChar();
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (firstTwelve.at(i).unicode() - u'0') * (i % 2 == 0 ? 1 : 3);
    // For 978700000000 the weighted sum is 59, so the check digit is (10 - 9) % 10 = 1; the outer
    // % 10 turns a sum ending in 0 into 0 rather than 10.
    return QChar(u'0' + (10 - sum % 10) % 10);
}

bool isValidIsbn13(const QString& code) {
    return code.size() == 13 && allDigits(code) && isbn13CheckDigit(code.left(12)) == code.at(12);
}

QString chineseIsbn13(int registrant, int title) {
    const QString first = QStringLiteral("9787%1%2").arg(registrant, 3, 10, QChar(u'0')).arg(title, 5, 10, QChar(u'0'));
    return first + isbn13CheckDigit(first);
}

QString billNumber(const QDate& month, qint64 n, int suffixLength) {
    return month.toString(QStringLiteral("yyyyMM")) + QString::number(n).rightJustified(suffixLength, u'0');
}

bool parseBillNumber(const QString& text, const QDate& month, int suffixLength, qint64* n) {
    const QString prefix = month.toString(QStringLiteral("yyyyMM"));
    if (text.size() < prefix.size() + suffixLength || !text.startsWith(prefix))
        return false;
    const QString suffix = text.mid(prefix.size());
    if (!allDigits(suffix))
        return false;
    // A suffix longer than the padding never starts with a zero: the counter only pads, it never adds digits.
    if (suffix.size() > suffixLength && suffix.startsWith(u'0'))
        return false;
    bool ok = false;
    const qint64 value = suffix.toLongLong(&ok);
    // With suffixLength 4, 0012 gives 12, while 0000 is rejected as below one, and a suffix too
    // long for qint64 fails toLongLong.
    if (!ok || value < 1)
        return false;
    if (n)
        *n = value;
    return true;
}

QChar identityCheckCharacter(const QString& firstSeventeen) {
    if (firstSeventeen.size() != 17 || !allDigits(firstSeventeen))
        return QChar();
    static constexpr int Weights[17] = {7, 9, 10, 5, 8, 4, 2, 1, 6, 3, 7, 9, 10, 5, 8, 4, 2};
    static constexpr char16_t Checks[11] = {u'1', u'0', u'X', u'9', u'8', u'7', u'6', u'5', u'4', u'3', u'2'};
    int sum = 0;
    for (int i = 0; i < 17; ++i)
        sum += (firstSeventeen.at(i).unicode() - u'0') * Weights[i];
    // The remainder indexes Checks, so a remainder of 0 gives '1' and 2 gives 'X'.
    return QChar(Checks[sum % 11]);
}

} // namespace ShopCodes
