#pragma once

#include <QDate>
#include <QString>

// The codes a shop's records carry: ISBN-13 book codes, bill numbers, identity document numbers.
namespace ShopCodes {

// The check digit of an ISBN-13 (EAN-13) from its first twelve digits: weights 1 and 3 in turn, the digit
// that brings the sum to a multiple of ten. '\0' when the text is not twelve digits.
QChar isbn13CheckDigit(const QString& firstTwelve);
// Thirteen digits whose last one is the right check digit.
bool isValidIsbn13(const QString& code);
// "9787" + three-digit registrant + five-digit title number + check digit (a book from a Chinese publisher).
QString chineseIsbn13(int registrant, int title);

// The bill number the counter gives the n-th bill of a month: "yyyymm" followed by n in decimal, filled
// with zeros on the left to suffixLength digits (more digits when n needs them).
QString billNumber(const QDate& month, qint64 n, int suffixLength);
// True when the text is a bill number of that month and suffix length; n receives its running number.
bool parseBillNumber(const QString& text, const QDate& month, int suffixLength, qint64* n = nullptr);

// The last character of an 18-character identity document number from its first seventeen digits
// (ISO 7064 MOD 11-2): '0'-'9' or 'X'; '\0' when the text is not seventeen digits.
QChar identityCheckCharacter(const QString& firstSeventeen);

} // namespace ShopCodes
