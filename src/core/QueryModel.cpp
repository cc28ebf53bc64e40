#include "core/QueryModel.h"

#include "core/Busy.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Money.h"

#include <algorithm>
#include <climits>

namespace {

enum Kind { Plain = 0, DateTime = 1, Currency = 2 };

// One read brings this many chunks; at most MaxChunks stay in memory, whatever the size of the result.
constexpr qint64 WindowChunks = 8;
constexpr std::size_t MaxChunks = 16;

// The statement text ready to be wrapped: blanks and final ";" removed.
QString wrappableText(const QString& sql) {
    QString text = sql.trimmed();
    while (text.endsWith(u';'))
        text = text.chopped(1).trimmed();
    return text;
}

bool isWordCharacter(QChar c) {
    return c.isLetterOrNumber() || c == u'_' || c == u'$' || c.unicode() >= 0x80;
}

// The text without its final ORDER BY clause, when it has one at the outer level and no LIMIT follows it:
// the order does not change how many rows there are, and without it the engine can count far faster (an
// ordered count walks an index and fetches every row by it). Quotes, brackets and comments are skipped.
QString withoutFinalOrderBy(const QString& text) {
    const qsizetype n = text.size();
    int depth = 0;
    qsizetype order = -1;        // start of the last outer "ORDER BY"
    qsizetype pendingOrder = -1; // start of an outer "ORDER" waiting for its "BY"
    bool limitAfter = false;
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text.at(i);
        const QChar next = i + 1 < n ? text.at(i + 1) : QChar();
        if (c == u'\'' || c == u'"' || c == u'`' || c == u'[') {
            const QChar close = c == u'[' ? QChar(u']') : c;
            qsizetype j = i + 1;
            while (j < n) {
                if (text.at(j) == close) {
                    if (close != u']' && j + 1 < n && text.at(j + 1) == close) {
                        j += 2; // a doubled quote inside
                        continue;
                    }
                    break;
                }
                ++j;
            }
            i = j + 1;
        } else if (c == u'-' && next == u'-') {
            const qsizetype end = text.indexOf(u'\n', i);
            i = end < 0 ? n : end + 1;
        } else if (c == u'/' && next == u'*') {
            const qsizetype end = text.indexOf(QLatin1String("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == u'(') {
            ++depth;
            ++i;
        } else if (c == u')') {
            --depth;
            ++i;
        } else if (isWordCharacter(c)) {
            qsizetype j = i;
            while (j < n && isWordCharacter(text.at(j)))
                ++j;
            if (depth == 0) {
                const QString word = text.mid(i, j - i).toUpper();
                if (word == QLatin1String("BY") && pendingOrder >= 0) {
                    order = pendingOrder;
                    limitAfter = false;
                } else if (word == QLatin1String("LIMIT")) {
                    limitAfter = true;
                }
                pendingOrder = word == QLatin1String("ORDER") ? i : -1;
            }
            i = j;
        } else {
            if (!c.isSpace())
                pendingOrder = -1;
            ++i;
        }
    }
    return order > 0 && !limitAfter ? text.left(order) : text;
}

// The kind of a column by its declared type.
int kindOf(const QString& declaredType) {
    const QString type = declaredType.toLower();
    if (type.contains(QLatin1String("date")) || type.contains(QLatin1String("time")))
        return DateTime;
    if (type.contains(QLatin1String("currency")))
        return Currency;
    return Plain;
}

void bindValues(Statement& statement, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values.at(i));
}

} // namespace

QueryModel::QueryModel(Database& db, QObject* parent) : QAbstractTableModel(parent), m_db(db) {}

void QueryModel::open(const QString& sql, const QVariantList& values) {
    beginResetModel();
    m_sql = sql;
    m_values = values;
    clearResult();
    try {
        Busy::Scope busy;
        const QString text = wrappableText(sql);
        // The columns and their declared types come from the statement itself.
        Statement statement = m_db.prepare(text);
        if (statement.columnCount() == 0)
            throw DatabaseError(QStringLiteral("The statement returns no rows"));
        if (statement.parameterCount() != values.size())
            throw DatabaseError(QStringLiteral("The statement has %1 parameters but %2 values were given")
                                    .arg(statement.parameterCount())
                                    .arg(values.size()));
        QStringList columns = statement.columnNames();
        std::vector<int> kinds;
        for (int i = 0; i < columns.size(); ++i)
            kinds.push_back(kindOf(statement.columnDeclaredType(i)));

        Statement count = m_db.prepare(QStringLiteral("SELECT count(*) FROM (\n%1\n)").arg(withoutFinalOrderBy(text)));
        if (count.parameterCount() != values.size()) // the order held some of the values
            count = m_db.prepare(QStringLiteral("SELECT count(*) FROM (\n%1\n)").arg(text));
        bindValues(count, values);
        const qint64 rows = count.next() ? count.value(0).toLongLong() : 0;

        m_columns = columns;
        m_kinds = std::move(kinds);
        m_rows = rows;
        m_locale = QLocale();
        if (m_rows > 0)
            loadChunk(0, true); // the first rows, and any error of the statement, right away
    } catch (...) {
        clearResult();
        endResetModel();
        throw;
    }
    endResetModel();
}

void QueryModel::refresh() {
    if (m_sql.isEmpty())
        return;
    const QString sql = m_sql;
    const QVariantList values = m_values;
    open(sql, values);
}

void QueryModel::close() {
    beginResetModel();
    clearResult();
    endResetModel();
}

void QueryModel::clearResult() {
    m_columns.clear();
    m_kinds.clear();
    m_rows = 0;
    m_chunks.clear();
    m_recent.clear();
}

int QueryModel::columnIndex(const QString& name) const {
    const int exact = m_columns.indexOf(name);
    if (exact >= 0)
        return exact;
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns.at(i).compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int QueryModel::requiredColumn(const QString& name) const {
    const int column = columnIndex(name);
    if (column < 0)
        throw DatabaseError(QStringLiteral("No column %1 in the result").arg(name));
    return column;
}

QVariant QueryModel::rawValue(int row, const QString& column) const {
    if (row < 0 || row >= m_rows)
        return {};
    const int c = requiredColumn(column);
    const Row* r = this->row(row);
    return r && c < int(r->size()) ? (*r)[c] : QVariant();
}

QString QueryModel::text(int row, const QString& column) const {
    if (row < 0 || row >= m_rows)
        return {};
    const int c = requiredColumn(column);
    const Row* r = this->row(row);
    return r && c < int(r->size()) ? display(c, (*r)[c]) : QString();
}

int QueryModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(std::min<qint64>(m_rows, INT_MAX));
}

int QueryModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant QueryModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return {};
    if (role != Qt::DisplayRole && role != Qt::TextAlignmentRole)
        return {};
    const Row* r = row(index.row());
    if (!r || index.column() >= int(r->size()))
        return {};
    const QVariant& value = (*r)[index.column()];
    if (role == Qt::DisplayRole)
        return display(index.column(), value);
    // Numbers line up on the right, as in a ledger.
    const bool number = m_kinds[index.column()] == Currency || value.typeId() == QMetaType::LongLong ||
                        value.typeId() == QMetaType::Double;
    return QVariant::fromValue(Qt::AlignVCenter | (number ? Qt::AlignRight : Qt::AlignLeft));
}

QVariant QueryModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (orientation == Qt::Horizontal)
        return section >= 0 && section < m_columns.size() ? QVariant(m_columns.at(section)) : QVariant();
    return section + 1;
}

const QueryModel::Row* QueryModel::row(int index) const {
    if (index < 0 || index >= m_rows)
        return nullptr;
    const qint64 chunk = index / ChunkRows;
    const std::vector<Row>* rows = nullptr;
    if (!m_recent.empty() && m_recent.back() == chunk) {
        rows = &m_chunks.find(chunk)->second;
    } else {
        auto found = m_chunks.find(chunk);
        if (found != m_chunks.end()) {
            m_recent.erase(std::find(m_recent.begin(), m_recent.end(), chunk));
            m_recent.push_back(chunk);
            rows = &found->second;
        } else {
            rows = &loadChunk(chunk, false);
        }
    }
    const auto offset = std::size_t(index % ChunkRows);
    return offset < rows->size() ? &(*rows)[offset] : nullptr;
}

const std::vector<QueryModel::Row>& QueryModel::loadChunk(qint64 chunk, bool rethrow) const {
    // Reaching rows far down costs a scan of every row before them (that is what OFFSET does), so one read
    // brings a window of chunks: ahead of the asked one when the reader goes down, behind it when the reader
    // goes up, around it after a jump. Chunks already here are not read again.
    const qint64 lastChunk = qMax<qint64>(0, (m_rows - 1) / ChunkRows);
    qint64 first;
    if (m_chunks.count(chunk - 1))
        first = chunk;
    else if (m_chunks.count(chunk + 1))
        first = chunk - WindowChunks + 1;
    else
        first = chunk - WindowChunks / 2 + 1;
    qint64 last = first + WindowChunks - 1;
    if (last > lastChunk) {
        first -= last - lastChunk;
        last = lastChunk;
    }
    first = qMax<qint64>(0, first);
    while (first < chunk && m_chunks.count(first))
        ++first;
    while (last > chunk && m_chunks.count(last))
        --last;

    std::vector<Row> rows;
    try {
        Busy::Scope busy; // once for the whole chunk, not once per row
        Statement statement =
            m_db.prepare(QStringLiteral("SELECT * FROM (\n%1\n) LIMIT ? OFFSET ?").arg(wrappableText(m_sql)));
        bindValues(statement, m_values);
        statement.bind(int(m_values.size()) + 1, (last - first + 1) * ChunkRows);
        statement.bind(int(m_values.size()) + 2, first * ChunkRows);
        const int columns = int(m_columns.size());
        while (statement.next()) {
            Row row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row.push_back(statement.value(c));
            rows.push_back(std::move(row));
        }
    } catch (const DatabaseError&) {
        // A grid paints from here: a failing read leaves the asked rows empty until the next refresh rather
        // than raising an error at every repaint.
        if (rethrow)
            throw;
        rows.clear();
        first = last = chunk;
    }

    const auto keep = [this](qint64 number, std::vector<Row>&& chunkRows) {
        auto found = std::find(m_recent.begin(), m_recent.end(), number);
        if (found != m_recent.end())
            m_recent.erase(found);
        m_recent.push_back(number);
        m_chunks[number] = std::move(chunkRows);
    };
    std::vector<Row> asked;
    for (qint64 number = first; number <= last; ++number) {
        const auto begin = std::size_t((number - first) * ChunkRows);
        const auto end = std::min(rows.size(), begin + std::size_t(ChunkRows));
        std::vector<Row> chunkRows;
        if (begin < end)
            chunkRows.assign(std::make_move_iterator(rows.begin() + begin),
                             std::make_move_iterator(rows.begin() + end));
        if (number == chunk)
            asked = std::move(chunkRows);
        else
            keep(number, std::move(chunkRows));
    }
    keep(chunk, std::move(asked)); // the asked chunk is the most recent
    while (m_recent.size() > MaxChunks) {
        m_chunks.erase(m_recent.front());
        m_recent.erase(m_recent.begin());
    }
    return m_chunks.find(chunk)->second;
}

QString QueryModel::display(int column, const QVariant& value) const {
    if (value.isNull())
        return {};
    switch (m_kinds[column]) {
    case DateTime: {
        const QString raw = value.toString();
        const QDateTime moment = DateTimes::parseStored(raw);
        return moment.isValid() ? DateTimes::regionalText(moment, m_locale) : raw;
    }
    case Currency:
        try {
            return Money::fromSql(value).toString();
        } catch (const std::exception&) {
            break;
        }
    default:
        break;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return QString::number(value.toLongLong());
    case QMetaType::Double:
        return QString::number(value.toDouble(), 'g', 15);
    case QMetaType::QByteArray:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}
