/*
 * Builds the request to the ISBN lookup service and reads its JSON answers. The host comes from
 * the IsbnLookup/Host entry of an ini file and is checked by parseIsbnServiceHost; when the entry
 * is missing or refused, the default host is used instead. isbnLookupUrl puts the host, the port
 * and the percent-encoded code into an https URL. readIsbnAnswer sorts a response body into not
 * found, unreadable or a book, and priceAmount pulls one number out of the price text.
 */
#include "catalogue/IsbnLookup.h"

#include "core/IniFile.h"
#include "core/SqlText.h"

#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

namespace {

const QString DefaultHost = QStringLiteral("api.douban.com");

// One DNS label: letters, digits and inner hyphens, at most 63 characters.
bool isDnsLabel(QStringView label) {
    // For example, "-ab" and "ab-" are refused while "a-b" passes.
    if (label.isEmpty() || label.size() > 63 || label.front() == u'-' || label.back() == u'-')
        return false;
    // Only ASCII letters, digits and hyphens pass, so a name with non-ASCII characters is refused.
    for (const QChar c : label) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'-';
        if (!ok)
            return false;
    }
    return true;
}

bool isHostName(const QString& host) {
    QStringView name(host);
    if (name.endsWith(u'.'))
        name.chop(1); // the fully qualified form
    // The 253 limit is tested after the trailing dot is removed.
    if (name.isEmpty() || name.size() > 253)
        return false;
    // An empty label, as in "a..b", fails isDnsLabel and so refuses the whole name.
    for (QStringView label : name.split(u'.')) {
        if (!isDnsLabel(label))
            return false;
    }
    return true;
}

// "1" to "65535", digits only.
std::optional<int> parsePort(QStringView text) {
    // At most five digits are read, so the sum cannot overflow int. "0", "65536" and "080000" are
    // all refused.
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int port = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        port = port * 10 + (c.unicode() - u'0');
    }
    if (port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

QString stringValue(const QJsonValue& value) {
    // A JSON number is turned into its text through QVariant. Any other type gives an empty
    // string.
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return value.toVariant().toString();
    return {};
}

} // namespace

IsbnServiceHost defaultIsbnServiceHost() {
    // A port of -1 leaves the port unset in the QUrl, so the scheme's default port is used.
    return {DefaultHost, -1};
}

std::optional<IsbnServiceHost> parseIsbnServiceHost(const QString& setting) {
    const QString text = setting.trimmed();
    // An empty setting gives nothing, and isbnServiceHostSetting then falls back to the default
    // host.
    if (text.isEmpty())
        return std::nullopt;

    QString host;
    QStringView portText;
    bool hasPort = false;
    if (text.startsWith(u'[')) { // [IPv6] or [IPv6]:port
        const qsizetype close = text.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        host = text.mid(1, close - 1);
        QHostAddress address;
        if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv6Protocol ||
            !address.scopeId().isEmpty())
            return std::nullopt;
        const QStringView rest = QStringView(text).mid(close + 1);
        if (!rest.isEmpty()) {
            // After the closing bracket only ":port" may follow.
            if (!rest.startsWith(u':'))
                return std::nullopt;
            hasPort = true;
            portText = rest.mid(1);
        }
        // The address is stored in QHostAddress's own form, so "[0:0:0:0:0:0:0:1]" becomes "::1".
        host = address.toString();
    } else {
        // The text is split at the first colon, so an unbracketed "::1" leaves an empty host,
        // which is then refused.
        const qsizetype colon = text.indexOf(u':');
        if (colon >= 0) {
            hasPort = true;
            portText = QStringView(text).mid(colon + 1);
            host = text.left(colon);
        } else {
            host = text;
        }
        // A name of letters, digits, hyphens and dots covers the IPv4 forms too; everything else (a
        // scheme, "/", "@", "?", "#", "%", blanks) is refused here.
        if (!isHostName(host))
            return std::nullopt;
        host = host.toLower();
    }
    int port = -1;
    // "host:" with nothing after the colon reaches parsePort with empty text and is refused.
    if (hasPort) {
        const std::optional<int> parsed = parsePort(portText);
        if (!parsed)
            return std::nullopt;
        port = *parsed;
    }
    return IsbnServiceHost{host, port};
}

IsbnServiceHost isbnServiceHostSetting(const QString& iniPath) {
    IniFile ini;
    ini.load(iniPath); // a missing file reads as empty
    const std::optional<IsbnServiceHost> host =
        parseIsbnServiceHost(ini.value(QStringLiteral("IsbnLookup"), QStringLiteral("Host")));
    return host ? *host : defaultIsbnServiceHost();
}

bool isbnCodeLengthAccepted(const QString& trimmedCode) {
    // Only the length is checked. "978711" is refused and any 10- or 13-character text passes.
    return trimmedCode.size() == 10 || trimmedCode.size() == 13;
}

QUrl isbnLookupUrl(const IsbnServiceHost& host, const QString& code) {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(host.host);
    url.setPort(host.port);
    // Encoded in full here, so that QUrl keeps %2F, %3F, %23 and %25 as they are: the code stays one segment.
    const QByteArray segment = QUrl::toPercentEncoding(code);
    url.setPath(QStringLiteral("/v2/book/isbn/") + QString::fromLatin1(segment), QUrl::StrictMode);
    return url;
}

QString priceDigits(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        // Everything except digits and dots is dropped, so "1,280.00" becomes "1280.00".
        if ((c >= u'0' && c <= u'9') || c == u'.')
            digits += c;
    }
    return digits;
}

QString priceAmount(const QString& text) {
    // Thousands groups ("1,280.00") first, then a plain number; the first one in the text wins.
    static const QRegularExpression number(
        QStringLiteral("[0-9]{1,3}(?:,[0-9]{3})+(?:\\.[0-9]+)?|[0-9]+(?:\\.[0-9]+)?"));
    // Only the first number counts. "CNY 45.00 (2册)" gives "45.00", and text with no digit gives
    // an empty price.
    const QRegularExpressionMatch match = number.match(text);
    return match.hasMatch() ? priceDigits(match.captured(0)) : QString();
}

QString randomUserAgent() {
    return randomUserAgent(*QRandomGenerator::global());
}

QString randomUserAgent(QRandomGenerator& random) {
    // bounded(n) gives 0 to n-1. The Windows version is therefore 4 to 8, the WebKit major 500 to
    // 549, its minor 0 to 29, the Chrome major 0 to 49 and the Safari major 500 to 549.
    const int windows = 4 + int(random.bounded(5));
    const int webkit = 500 + int(random.bounded(50));
    const int webkitMinor = int(random.bounded(30));
    const int chrome = int(random.bounded(50));
    const int safari = 500 + int(random.bounded(50));
    return QStringLiteral("Mozilla/5.0 (Windows NT %1) AppleWebKit/%2.%3 (KHTML, like Gecko) Chrome/%4.0.0.0 "
                          "Safari/%5.0")
        .arg(windows)
        .arg(webkit)
        .arg(webkitMinor)
        .arg(chrome)
        .arg(safari);
}

bool isbnAnswerIsNotFound(const QByteArray& body) {
    // A raw text match catches the not-found message even when the body is not valid JSON.
    if (body.contains(R"("msg":"book_not_found")"))
        return true;
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    return doc.isObject() && doc.object().value(QLatin1String("msg")).toString() == QLatin1String("book_not_found");
}

IsbnAnswer readIsbnAnswer(const QByteArray& body) {
    IsbnAnswer answer;
    if (isbnAnswerIsNotFound(body)) {
        answer.kind = IsbnAnswer::Kind::NotFound;
        return answer;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return answer; // Unreadable
    const QJsonObject book = doc.object();

    answer.kind = IsbnAnswer::Kind::Book;
    answer.title = trimmedText(stringValue(book.value(QLatin1String("title"))));

    const QJsonValue authors = book.value(QLatin1String("author"));
    QStringList names;
    // The author may come as an array or as a single value. Blank names are dropped either way.
    if (authors.isArray()) {
        for (const QJsonValue& name : authors.toArray()) {
            const QString trimmed = trimmedText(stringValue(name));
            if (!trimmed.isEmpty())
                names << trimmed;
        }
    } else {
        const QString trimmed = trimmedText(stringValue(authors));
        if (!trimmed.isEmpty())
            names << trimmed;
    }
    // For example, the authors "甲" and "乙" become "甲、乙".
    answer.author = names.join(QStringLiteral("、"));

    const QString publisher = stringValue(book.value(QLatin1String("publisher")));
    // The service writes a lone line break where it knows no publisher.
    answer.publisherKnown = publisher != QLatin1String("\n");
    answer.publisher = answer.publisherKnown ? trimmedText(publisher) : QString();

    // The price text is reduced to its first number with the grouping commas removed.
    answer.price = priceAmount(stringValue(book.value(QLatin1String("price"))));
    return answer;
}
