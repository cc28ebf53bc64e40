#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class QRandomGenerator;

// The pieces of the internet ISBN lookup that need no window and no network: the service address, the
// request's browser identity and the reading of the service's answer.

// The host of the book service and, when the setting names one, its port.
struct IsbnServiceHost {
    QString host;  // a DNS name or an IPv4 address, lower case; an IPv6 address without brackets
    int port = -1; // -1: the HTTPS default

    bool operator==(const IsbnServiceHost&) const = default;
};

// The host used when Config.ini names none or names one that is refused.
IsbnServiceHost defaultIsbnServiceHost();

// Reads a "host" or "host:port" setting (blanks around it allowed). Anything else (a scheme, a path, a
// query, a user, a bad port) is refused: nullopt.
std::optional<IsbnServiceHost> parseIsbnServiceHost(const QString& setting);

// The host setting of Config.ini, section "IsbnLookup", key "Host"; the default when the file or the key is
// missing or the value is refused.
IsbnServiceHost isbnServiceHostSetting(const QString& iniPath);

// True for a trimmed code of 10 or 13 characters, the only lengths the lookup sends.
bool isbnCodeLengthAccepted(const QString& trimmedCode);

// https://host[:port]/v2/book/isbn/<code>, the code percent-encoded as one path segment: letters, digits
// and "-._~" go out as they are, everything else ("/", "?", "#", "%", blanks, non-ASCII) as %XX.
QUrl isbnLookupUrl(const IsbnServiceHost& host, const QString& code);

// The text with every character removed that is not "0" to "9" or ".".
QString priceDigits(const QString& text);

// The amount of a price text: its first number ("CNY 108.00 (全3册)" gives "108.00", "1,280.00元" gives
// "1280.00"); empty when the text holds no digit.
QString priceAmount(const QString& text);

// A browser identity for the User-Agent field: "Mozilla/5.0 (Windows NT 4..8) AppleWebKit/500..549.0..29
// (KHTML, like Gecko) Chrome/0..49.0.0.0 Safari/500..549.0", each number drawn uniformly from its range.
QString randomUserAgent();
QString randomUserAgent(QRandomGenerator& random);

// The largest answer body the lookup reads; a longer one counts as a failed request.
constexpr qint64 MaxIsbnAnswerBytes = 1024 * 1024;

// What the service's answer says.
struct IsbnAnswer {
    enum class Kind {
        Unreadable, // not a JSON object: treated like a failed request
        NotFound,   // the service does not know the ISBN
        Book,       // the fields below are filled
    };
    Kind kind = Kind::Unreadable;
    QString title;
    QString author; // the names of the author array joined with "、"
    QString publisher;
    bool publisherKnown = true; // false when the service gave its placeholder (a lone line break)
    QString price;              // priceAmount() of the service's price text
};

// True when the body carries the service's "book_not_found" message, whatever the HTTP status was.
bool isbnAnswerIsNotFound(const QByteArray& body);

// Reads a body the service sent with a success status.
IsbnAnswer readIsbnAnswer(const QByteArray& body);
