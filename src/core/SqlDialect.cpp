/*
 * Gives the SQL pieces that must be written differently for the server's PostgreSQL and for the
 * file's engine, and rewrites a statement written for the file into the server's form.
 * serverStatementText splits the text into gapless tokens, then Rewriter makes three passes over
 * them: parameters become $1, $2 and so on, each LIKE becomes ILIKE with an empty ESCAPE, and each
 * ORDER BY item gets an explicit NULLS placement. The passes only record edits per token, and
 * run() writes every token out with those edits, so untouched text stays character for character.
 */
#include "core/SqlDialect.h"

#include <QHash>

#include <map>
#include <vector>

// ---------------------------------------------------------------------------------------------------------------
// The pieces

QString SqlDialect::dayNumber(const QString& expression) const {
    // Both forms count whole days, so the difference of two day numbers is the same on either
    // engine even though the numbers themselves differ; dayText turns such a number back into
    // 'YYYY-MM-DD'.
    if (m_engine == DatabaseEngine::PostgreSQL)
        return QStringLiteral("(CAST(%1 AS date)-DATE '2000-01-01')").arg(expression);
    return QStringLiteral("julianday(%1,'start of day')").arg(expression);
}

QString SqlDialect::dayText(const QString& dayNumberExpression) const {
    if (m_engine == DatabaseEngine::PostgreSQL)
        return QStringLiteral("to_char(DATE '2000-01-01'+CAST(%1 AS integer),'YYYY-MM-DD')").arg(dayNumberExpression);
    return QStringLiteral("date(%1)").arg(dayNumberExpression);
}

// Up to 18 leading digits always fit a bigint, whose largest value has 19 digits; text that does
// not start with a digit gives 0. For example '42ab' gives 42 and 'ab' gives 0 on both engines.
QString SqlDialect::leadingInteger(const QString& textExpression) const {
    if (m_engine == DatabaseEngine::PostgreSQL)
        return QStringLiteral("CAST(coalesce(substring(%1 from '^[0-9]{1,18}'),'0') AS bigint)").arg(textExpression);
    return QStringLiteral("CAST(%1 AS INTEGER)").arg(textExpression);
}

// A clause that limits nothing (LIMIT -1 is no limit on the file); placed after a subquery, it
// keeps the engine from merging that subquery into the outer query.
QString SqlDialect::keepSubqueryApart() const {
    return m_engine == DatabaseEngine::PostgreSQL ? QStringLiteral(" OFFSET 0") : QStringLiteral(" LIMIT -1");
}

// On the file, a CROSS JOIN keeps its tables in the written order; the server's planner is left to
// choose its own order.
QString SqlDialect::joinInOrder() const {
    return m_engine == DatabaseEngine::PostgreSQL ? QStringLiteral("JOIN") : QStringLiteral("CROSS JOIN");
}

// Empty on the file, so the caller must put it where a whole ORDER BY clause may either stand or
// be left out.
QString SqlDialect::orderAfterJoin(const QString& order) const {
    return m_engine == DatabaseEngine::PostgreSQL ? QStringLiteral(" ORDER BY ") + order : QString();
}

// On the file, a unary + makes the column an expression, so no index on it serves that term; the
// server gets the column as it is.
QString SqlDialect::withoutIndex(const QString& column) const {
    return m_engine == DatabaseEngine::PostgreSQL ? column : u'+' + column;
}

// On the file, date-times are text: '0' sorts before any text starting with a digit, and ':', the
// character after '9', sorts after all of them. The server compares real timestamps.
QString SqlDialect::lowestDateTime() const {
    return m_engine == DatabaseEngine::PostgreSQL ? QStringLiteral("TIMESTAMP '0001-01-01'") : QStringLiteral("'0'");
}

QString SqlDialect::lowestDay() const {
    return m_engine == DatabaseEngine::PostgreSQL ? QStringLiteral("TIMESTAMP '0001-01-01'")
                                                  : QStringLiteral("'0000-01-01'");
}

QString SqlDialect::highestDateTime() const {
    return m_engine == DatabaseEngine::PostgreSQL ? QStringLiteral("TIMESTAMP '9999-12-31 23:59:59.999'")
                                                  : QStringLiteral("':'");
}

QString SqlDialect::hourKey(const QString& column) const {
    return dateTimePrefix(column, 13);
}

QString SqlDialect::monthKey(const QString& column) const {
    return dateTimePrefix(column, 7);
}

// hourKey asks for 13 characters ("YYYY-MM-DD HH") and monthKey for 7 ("YYYY-MM"). On the file
// these are cut straight from the stored text; the server formats the timestamp first.
QString SqlDialect::dateTimePrefix(const QString& column, int length) const {
    if (m_engine == DatabaseEngine::PostgreSQL) {
        // A midnight moment is stored as the date alone on the file; its prefix is the date there as well.
        const QString format = length >= 13 ? QStringLiteral("YYYY-MM-DD HH24") : QStringLiteral("YYYY-MM-DD");
        const QString text = QStringLiteral("to_char(%1,'%2')").arg(column, format);
        // With an hour key, a midnight moment gives only the 10-character date, matching what
        // substr yields on the file's date-only text.
        if (length >= 13)
            return QStringLiteral("CASE WHEN CAST(%1 AS time)=TIME '00:00' THEN to_char(%1,'YYYY-MM-DD') ELSE %2 END")
                .arg(column, text);
        return QStringLiteral("substr(%1,1,%2)").arg(text).arg(length);
    }
    return QStringLiteral("substr(%1,1,%2)").arg(column).arg(length);
}

// ---------------------------------------------------------------------------------------------------------------
// Rewriting a statement for the server

namespace {

// Space also stands for comments; Text is a '...' literal, and Name is a quoted identifier in
// "...", `...` or [...].
enum class TokenKind { Space, Word, Number, Text, Name, Parameter, Punct };

struct Token {
    TokenKind kind;
    qsizetype begin;
    qsizetype end;
};

bool isWordStart(QChar c) {
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

bool isWordPart(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

std::vector<Token> tokensOf(const QString& sql) {
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = sql.at(i);
        const QChar next = i + 1 < n ? sql.at(i + 1) : QChar();
        qsizetype j = i + 1;
        TokenKind kind = TokenKind::Punct;
        if (c.isSpace()) {
            while (j < n && sql.at(j).isSpace())
                ++j;
            kind = TokenKind::Space;
        } else if (c == u'-' && next == u'-') {
            j = sql.indexOf(u'\n', i);
            j = j < 0 ? n : j + 1;
            kind = TokenKind::Space;
        } else if (c == u'/' && next == u'*') {
            j = sql.indexOf(QLatin1String("*/"), i + 2);
            j = j < 0 ? n : j + 2;
            kind = TokenKind::Space;
        } else if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            while (j < n) {
                if (sql.at(j) == close) {
                    if (close != u']' && j + 1 < n && sql.at(j + 1) == close) {
                        j += 2;
                        continue;
                    }
                    ++j;
                    break;
                }
                ++j;
            }
            kind = c == u'\'' ? TokenKind::Text : TokenKind::Name;
        } else if (c == u'?') {
            while (j < n && sql.at(j).isDigit())
                ++j;
            kind = TokenKind::Parameter;
        } else if ((c == u':' || c == u'@') && isWordStart(next) && !(i > 0 && sql.at(i - 1) == u':')) {
            while (j < n && isWordPart(sql.at(j)))
                ++j;
            kind = TokenKind::Parameter;
        } else if (c == u':' && next == u':') {
            j = i + 2;
        } else if (c.isDigit() || (c == u'.' && next.isDigit())) {
            while (j < n && (sql.at(j).isLetterOrNumber() || sql.at(j) == u'.'))
                ++j;
            kind = TokenKind::Number;
        } else if (isWordStart(c)) {
            while (j < n && isWordPart(sql.at(j)))
                ++j;
            kind = TokenKind::Word;
        }
        tokens.push_back({kind, i, j});
        i = j;
    }
    return tokens;
}

// Edits are kept per token index: m_replace swaps a token's text, while m_before and m_after add
// text around it. Several passes may add to the same token, in the order they run.
class Rewriter {
public:
    explicit Rewriter(const QString& sql) : m_sql(sql), m_tokens(tokensOf(sql)) {}

    // readLikes runs before putNullsInOrder, so where both add text after one token, ESCAPE ''
    // comes before the NULLS placement.
    ServerStatementText run() {
        numberParameters();
        readLikes();
        putNullsInOrder();
        ServerStatementText result;
        for (qsizetype t = 0; t < qsizetype(m_tokens.size()); ++t) {
            if (auto before = m_before.find(t); before != m_before.end())
                result.text += before->second;
            if (auto replaced = m_replace.find(t); replaced != m_replace.end()) {
                // "LIKE?" is two tokens to the file's engine; "ILIKE$1" would be one word to the server's.
                if (!result.text.isEmpty() && !replaced->second.isEmpty() && isWordPart(result.text.back()) &&
                    isWordPart(replaced->second.front()))
                    result.text += u' ';
                result.text += replaced->second;
                const qsizetype end = m_tokens[size_t(t)].end;
                // Without this space, a replacement ending in a word character would merge with a
                // word that follows it in the text.
                if (end < m_sql.size() && isWordPart(m_sql.at(end)) && isWordPart(result.text.back()))
                    result.text += u' ';
            } else
                result.text += textOf(t);
            if (auto after = m_after.find(t); after != m_after.end())
                result.text += after->second;
        }
        result.parameterCount = m_count;
        result.parameterNames = m_names;
        return result;
    }

private:
    QStringView textOf(qsizetype t) const {
        return QStringView(m_sql).mid(m_tokens[std::size_t(t)].begin,
                                      m_tokens[std::size_t(t)].end - m_tokens[std::size_t(t)].begin);
    }
    TokenKind kindOf(qsizetype t) const { return m_tokens[std::size_t(t)].kind; }
    bool isWord(qsizetype t, QLatin1StringView word) const {
        return t >= 0 && t < qsizetype(m_tokens.size()) && kindOf(t) == TokenKind::Word &&
               textOf(t).compare(word, Qt::CaseInsensitive) == 0;
    }
    bool isPunct(qsizetype t, QChar c) const {
        return t >= 0 && t < qsizetype(m_tokens.size()) && kindOf(t) == TokenKind::Punct && textOf(t).size() == 1 &&
               textOf(t).at(0) == c;
    }
    qsizetype nextSignificant(qsizetype t) const {
        ++t;
        while (t < qsizetype(m_tokens.size()) && kindOf(t) == TokenKind::Space)
            ++t;
        return t;
    }
    qsizetype size() const { return qsizetype(m_tokens.size()); }

    // A bare ? takes one more than the highest number so far, ?N takes N, and a name takes a new
    // number on its first use and the same number after that. For a=? AND b=?3 AND c=:x AND d=:x
    // the numbers are $1, $3, $4, $4; m_count is 4, and m_names is "", "", "?3", ":x".
    void numberParameters() {
        QHash<QString, int> named;
        for (qsizetype t = 0; t < size(); ++t) {
            if (kindOf(t) != TokenKind::Parameter)
                continue;
            const QString text = textOf(t).toString();
            int number = 0;
            if (text == QLatin1String("?")) {
                number = m_count + 1;
            } else if (text.startsWith(u'?')) {
                number = text.mid(1).toInt();
            } else {
                number = named.value(text, 0);
                if (number == 0) {
                    number = m_count + 1;
                    named.insert(text, number);
                }
            }
            if (number <= 0)
                number = m_count + 1;
            if (number > m_count) {
                m_count = number;
                while (m_names.size() < m_count)
                    m_names << QString();
            }
            if (text != QLatin1String("?"))
                m_names[number - 1] = text;
            m_replace[t] = u'$' + QString::number(number);
        }
    }

    // The words that end an operand of LIKE at its own depth.
    bool endsOperand(qsizetype t) const {
        // ESCAPE is among these words so that readLikes notices an ESCAPE the statement already
        // has.
        static const char* const Words[] = {"AND",   "OR",     "THEN",  "ELSE",   "WHEN",      "END",
                                            "ORDER", "GROUP",  "LIMIT", "OFFSET", "HAVING",    "UNION",
                                            "WHERE", "EXCEPT", "FROM",  "AS",     "INTERSECT", "ESCAPE",
                                            "IS",    "ASC",    "DESC",  "NOT",    "COLLATE",   "WINDOW"};
        if (kindOf(t) != TokenKind::Word)
            return false;
        for (const char* word : Words)
            if (isWord(t, QLatin1StringView(word)))
                return true;
        return false;
    }

    // Every LIKE becomes ILIKE. Its right operand is read up to a comma, a semicolon, an unmatched
    // ')' or a word of endsOperand outside parentheses. Unless that operand already has an ESCAPE,
    // it then gets ESCAPE '', so a backslash in the pattern matches itself. For example, name LIKE
    // '%' || ? || '%' becomes name ILIKE ('%' || $1 || '%') ESCAPE ''.
    void readLikes() {
        for (qsizetype t = 0; t < size(); ++t) {
            if (!isWord(t, QLatin1StringView("LIKE")))
                continue;
            m_replace[t] = QStringLiteral("ILIKE");
            int depth = 0;
            qsizetype first = -1;
            qsizetype last = -1;
            int significant = 0;
            bool escaped = false;
            qsizetype u = t + 1;
            for (; u < size(); ++u) {
                if (kindOf(u) == TokenKind::Space)
                    continue;
                if (isPunct(u, u'(')) {
                    ++depth;
                } else if (isPunct(u, u')')) {
                    if (depth == 0)
                        break;
                    --depth;
                } else if (depth == 0 && (isPunct(u, u',') || isPunct(u, u';') || endsOperand(u))) {
                    escaped = isWord(u, QLatin1StringView("ESCAPE"));
                    break;
                }
                if (first < 0)
                    first = u;
                last = u;
                ++significant;
            }
            if (escaped || first < 0)
                continue;
            // A single token needs no parentheses; a longer operand is wrapped so that ESCAPE
            // applies to all of it, not just its last term.
            if (significant == 1) {
                m_after[last] += QStringLiteral(" ESCAPE ''");
            } else {
                m_before[first] += u'(';
                m_after[last] += QStringLiteral(") ESCAPE ''");
            }
        }
    }

    // The ends of an ORDER BY's list at its own depth.
    bool endsOrderList(qsizetype t) const {
        // RANGE, ROWS and GROUPS end the ORDER BY inside an OVER (...) window; FOR ends it before
        // a locking clause.
        static const char* const Words[] = {"LIMIT", "OFFSET", "FETCH", "FOR",  "UNION",  "EXCEPT",
                                            "INTERSECT", "WINDOW", "RANGE", "ROWS", "GROUPS"};
        for (const char* word : Words)
            if (isWord(t, QLatin1StringView(word)))
                return true;
        return false;
    }

    // Gives each ORDER BY item the NULL placement of the file's engine, where NULL sorts below
    // every value: NULLS FIRST when ascending and NULLS LAST with DESC. Items are split at commas
    // outside parentheses.
    void putNullsInOrder() {
        for (qsizetype t = 0; t < size(); ++t) {
            if (!isWord(t, QLatin1StringView("ORDER")) || !isWord(nextSignificant(t), QLatin1StringView("BY")))
                continue;
            qsizetype u = nextSignificant(t) + 1;
            int depth = 0;
            std::vector<qsizetype> item;
            const auto finishItem = [&] {
                finishOrderItem(item);
                item.clear();
            };
            for (; u < size(); ++u) {
                if (kindOf(u) == TokenKind::Space)
                    continue;
                if (isPunct(u, u'(')) {
                    ++depth;
                } else if (isPunct(u, u')')) {
                    if (depth == 0)
                        break;
                    --depth;
                } else if (depth == 0 && (isPunct(u, u';') || endsOrderList(u))) {
                    break;
                } else if (depth == 0 && isPunct(u, u',')) {
                    finishItem();
                    continue;
                }
                item.push_back(u);
            }
            finishItem();
            // Scanning resumes at the token that ended the list, so the items just handled are not
            // scanned again.
            t = u - 1;
        }
    }

    void finishOrderItem(std::vector<qsizetype> item) {
        if (item.empty())
            return;
        if (item.size() >= 2 && isWord(item[item.size() - 2], QLatin1StringView("NULLS")))
            return; // already says where its NULLs go
        const qsizetype last = item.back();
        bool descending = false;
        // A trailing ASC or DESC is noted and set aside, so that what remains is the sorted
        // expression itself.
        if (isWord(last, QLatin1StringView("DESC")) || isWord(last, QLatin1StringView("ASC"))) {
            descending = isWord(last, QLatin1StringView("DESC"));
            item.pop_back();
        }
        // The serial of every table is never NULL: its order is left to the primary key's index.
        const qsizetype name = item.back();
        // A column alone, or one qualified as in b.序号 (three tokens), is checked; a quoted name is
        // compared without its quotes.
        const bool qualified = item.size() == 3 && isPunct(item[1], u'.');
        if ((item.size() == 1 || qualified) &&
            (kindOf(name) == TokenKind::Word || kindOf(name) == TokenKind::Name)) {
            QString word = textOf(name).toString();
            if (kindOf(name) == TokenKind::Name)
                word = word.mid(1, word.size() - 2);
            if (word == QStringLiteral("序号"))
                return;
        }
        // The placement goes after the item's last token, which is the ASC or DESC when there is
        // one.
        m_after[last] += descending ? QStringLiteral(" NULLS LAST") : QStringLiteral(" NULLS FIRST");
    }

    // A reference: the Rewriter must not outlive the statement text it was made from.
    const QString& m_sql;
    std::vector<Token> m_tokens;
    std::map<qsizetype, QString> m_replace;
    std::map<qsizetype, QString> m_before;
    std::map<qsizetype, QString> m_after;
    int m_count = 0;
    QStringList m_names;
};

} // namespace

ServerStatementText serverStatementText(const QString& sql) {
    return Rewriter(sql).run();
}
