#include "core/QueryModel.h"

#include "core/Busy.h"
#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Money.h"

#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <climits>

namespace {

enum Kind { Plain = 0, DateTime = 1, Currency = 2 };

// One read brings this many chunks; at most MaxChunks stay in memory, whatever the size of the result.
constexpr qint64 WindowChunks = 8;
// A read from a noted key costs the same wherever it starts: it brings no more than the screen needs.
constexpr qint64 SeekWindowChunks = 2;
constexpr std::size_t MaxChunks = 16;
// Rows that a read by position passes over in a moment (from the top, or from the end backwards); a grid waits
// for the walk rather than pass over more.
constexpr qint64 PositionReadRows = 8 * 512;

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

QString quotedName(const QString& name) {
    return u'"' + QString(name).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

void bindValues(Statement& statement, const QVariantList& values) {
    for (int i = 0; i < values.size(); ++i)
        statement.bind(i + 1, values.at(i));
}

} // namespace

QueryModel::QueryModel(Database& db, QObject* parent) : QAbstractTableModel(parent), m_db(db) {
    m_walkTimer = new QTimer(this);
    m_walkTimer->setSingleShot(true);
    m_walkTimer->setInterval(0);
    connect(m_walkTimer, &QTimer::timeout, this, &QueryModel::walkSome);
}

QueryModel::~QueryModel() = default;

void QueryModel::open(const QString& sql, const QVariantList& values, const SeekOrder& order) {
    start(sql, values, order, -1);
}

void QueryModel::openCountingLater(const QString& sql, const QVariantList& values, const SeekOrder& order,
                                   qint64 firstRows) {
    start(sql, values, order, order.isEmpty() ? -1 : qMax<qint64>(1, firstRows));
}

void QueryModel::start(const QString& sql, const QVariantList& values, const SeekOrder& order, qint64 firstRows) {
    beginResetModel();
    stopWalk();
    m_sql = sql;
    m_values = values;
    m_firstRows = firstRows;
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

        // The order's columns must each be one column of the result, known by its name.
        std::vector<int> keyColumns;
        for (const SeekOrder::Key& key : order.keys) {
            const int column = int(columns.indexOf(key.column));
            if (column < 0 || columns.lastIndexOf(key.column) != column) {
                keyColumns.clear();
                break;
            }
            keyColumns.push_back(column);
        }

        qint64 rows = 0;
        std::vector<Row> firstChunk;
        bool firstChunkRead = false;
        if (firstRows >= 0 && firstRows <= ChunkRows && !keyColumns.empty()) {
            // Only the first rows now, and they are the grid's first read as well: one read brings both, so
            // that a search whose rows lie far apart scans the table once before its first screen, not twice.
            Statement first =
                m_db.prepare(QStringLiteral("SELECT * FROM (\n%1\n) AS q LIMIT ?").arg(text));
            bindValues(first, values);
            first.bind(int(values.size()) + 1, qint64(ChunkRows));
            const int columnCount = int(columns.size());
            while (first.next()) {
                Row row;
                row.reserve(columnCount);
                for (int c = 0; c < columnCount; ++c)
                    row.push_back(first.value(c));
                firstChunk.push_back(std::move(row));
            }
            rows = qint64(firstChunk.size());
            m_countFinal = rows < ChunkRows;
            firstChunkRead = true;
        } else if (firstRows >= 0 && !keyColumns.empty()) {
            // Only the first rows now: the walk counts the rest.
            Statement count =
                m_db.prepare(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM (\n%1\n) AS q LIMIT ?) AS n").arg(text));
            bindValues(count, values);
            count.bind(int(values.size()) + 1, firstRows);
            rows = count.next() ? count.value(0).toLongLong() : 0;
            m_countFinal = rows < firstRows;
        } else {
            Statement count =
                m_db.prepare(QStringLiteral("SELECT count(*) FROM (\n%1\n) AS q").arg(withoutFinalOrderBy(text)));
            if (count.parameterCount() != values.size()) // the order held some of the values
                count = m_db.prepare(QStringLiteral("SELECT count(*) FROM (\n%1\n) AS q").arg(text));
            bindValues(count, values);
            rows = count.next() ? count.value(0).toLongLong() : 0;
        }

        m_columns = columns;
        m_kinds = std::move(kinds);
        m_rows = rows;
        m_locale = DateTimes::shownLocale();
        if (!keyColumns.empty()) {
            m_order = order;
            m_keyColumns = std::move(keyColumns);
        }
        if (firstChunkRead) {
            if (m_rows > 0) {
                m_chunks[0] = std::move(firstChunk);
                m_recent.push_back(0);
            }
        } else if (m_rows > 0) {
            loadChunk(0, true); // the first rows, and any error of the statement, right away
        }
    } catch (...) {
        clearResult();
        endResetModel();
        throw;
    }
    endResetModel();
    // A walk pays off once a result is longer than a few reads; a count still to come needs it anyway.
    if (!m_keyColumns.empty() && (!m_countFinal || m_rows > ChunkRows)) {
        m_walking = true;
        m_walkTimer->start();
    }
}

void QueryModel::refresh() {
    if (m_sql.isEmpty())
        return;
    const QString sql = m_sql;
    const QVariantList values = m_values;
    const SeekOrder order = m_order;
    start(sql, values, order, m_firstRows);
}

void QueryModel::close() {
    beginResetModel();
    stopWalk();
    clearResult();
    endResetModel();
}

void QueryModel::clearResult() {
    stopWalk();
    m_order = {};
    m_keyColumns.clear();
    m_countFinal = true;
    m_columns.clear();
    m_kinds.clear();
    m_rows = 0;
    m_chunks.clear();
    m_recent.clear();
    m_waiting.clear();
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
    const Row* r = row(index.row(), true);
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

const QueryModel::Row* QueryModel::row(int index, bool mayWait) const {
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
            rows = &loadChunk(chunk, false, mayWait);
        }
    }
    const auto offset = std::size_t(index % ChunkRows);
    return offset < rows->size() ? &(*rows)[offset] : nullptr;
}

const std::vector<QueryModel::Row>& QueryModel::loadChunk(qint64 chunk, bool rethrow, bool mayWait) const {
    // Reaching rows far down costs a scan of every row before them (that is what OFFSET does), so one read
    // brings a window of chunks: ahead of the asked one when the reader goes down, behind it when the reader
    // goes up, around it after a jump. Chunks already here are not read again.
    // The first read of a result brings the asked chunk alone: the screen shows sooner, and the window follows
    // once the reader moves.
    const qint64 window = m_chunks.empty()                               ? 1
                          : chunk > 0 && chunk <= qint64(m_notes.size()) ? SeekWindowChunks
                                                                         : WindowChunks;
    const qint64 lastChunk = qMax<qint64>(0, (m_rows - 1) / ChunkRows);
    qint64 first;
    if (m_chunks.count(chunk - 1))
        first = chunk;
    else if (m_chunks.count(chunk + 1))
        first = chunk - window + 1;
    else
        first = chunk - (window - 1) / 2;
    qint64 last = first + window - 1;
    if (last > lastChunk) {
        first -= last - lastChunk;
        last = lastChunk;
    }
    first = qMax<qint64>(0, first);
    while (first < chunk && m_chunks.count(first))
        ++first;
    while (last > chunk && m_chunks.count(last))
        --last;

    // Rows before the walk got there are read by position, from the nearer end: near the end backwards, in the
    // reverse of the keys' order (a jump to the end is as quick as the top). A grid leaves a row far from both
    // ends for the walk to reach, and is told then.
    const bool byNotes = first > 0 && first <= qint64(m_notes.size());
    const qint64 top = first * ChunkRows;
    const qint64 windowEnd = std::min(m_rows, (last + 1) * ChunkRows);
    const qint64 afterWindow = m_rows - windowEnd;
    const bool byEnd = !byNotes && first > 0 && !m_keyColumns.empty() && m_countFinal && afterWindow < top;
    if (!byNotes && mayWait && m_walking && (byEnd ? afterWindow : top) > PositionReadRows) {
        if (std::find(m_waiting.begin(), m_waiting.end(), chunk) == m_waiting.end())
            m_waiting.push_back(chunk);
        static const std::vector<Row> none;
        return none;
    }

    std::vector<Row> rows;
    try {
        Busy::Scope busy; // once for the whole chunk, not once per row
        const int columns = int(m_columns.size());
        const auto take = [&](Statement& statement) {
            Row row;
            row.reserve(columns);
            for (int c = 0; c < columns; ++c)
                row.push_back(statement.value(c));
            rows.push_back(std::move(row));
            return true;
        };
        const qint64 limit = (last - first + 1) * ChunkRows;
        if (byNotes) {
            // From the key noted just before the window: as fast at the end as at the top.
            readAfter(m_notes[std::size_t(first - 1)], QStringLiteral("*"), limit, take);
        } else if (byEnd) {
            // The keys order every row: the reverse order gives the last rows first, then they are turned round.
            Statement statement =
                m_db.prepare(QStringLiteral("SELECT * FROM (\n%1\n) AS q ORDER BY %2 LIMIT ? OFFSET ?")
                                 .arg(withoutFinalOrderBy(wrappableText(m_sql)), reversedOrderList()));
            bindValues(statement, m_values);
            statement.bind(int(m_values.size()) + 1, windowEnd - top);
            statement.bind(int(m_values.size()) + 2, afterWindow);
            while (statement.next())
                take(statement);
            std::reverse(rows.begin(), rows.end());
        } else {
            Statement statement =
                m_db.prepare(QStringLiteral("SELECT * FROM (\n%1\n) AS q LIMIT ? OFFSET ?").arg(wrappableText(m_sql)));
            bindValues(statement, m_values);
            statement.bind(int(m_values.size()) + 1, limit);
            statement.bind(int(m_values.size()) + 2, first * ChunkRows);
            while (statement.next())
                take(statement);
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

QString QueryModel::reversedOrderList() const {
    QStringList keys;
    for (std::size_t i = 0; i < m_keyColumns.size(); ++i)
        keys << quotedName(m_columns.at(m_keyColumns[i])) +
                    (m_order.keys.at(int(i)).descending ? QStringLiteral(" ASC") : QStringLiteral(" DESC"));
    return keys.join(u',');
}

QString QueryModel::keyColumnList() const {
    QStringList names;
    for (int column : m_keyColumns)
        names << quotedName(m_columns.at(column));
    return names.join(u',');
}

std::vector<QueryModel::Segment> QueryModel::segmentsAfter(const Key& key) const {
    // Row A comes after the key when its first k key columns equal the key's and its next one comes after the
    // key's value in that column's direction; one segment for each k, the longest shared start first, so the
    // segments' rows follow each other in the result's order. The engine sorts NULL before every value: an
    // ascending column has no NULL after a value, a descending one has them after every value (a segment of
    // their own, after the values).
    std::vector<Segment> segments;
    const int keys = int(m_keyColumns.size());
    for (int level = keys - 1; level >= 0; --level) {
        Segment shared;
        QStringList equal;
        for (int j = 0; j < level; ++j) {
            const QString name = quotedName(m_columns.at(m_keyColumns[std::size_t(j)]));
            if (key[std::size_t(j)].isNull()) {
                equal << name + QStringLiteral(" IS NULL");
            } else {
                equal << name + QStringLiteral(" = ?");
                shared.values << key[std::size_t(j)];
            }
        }
        const QString name = quotedName(m_columns.at(m_keyColumns[std::size_t(level)]));
        const QVariant& value = key[std::size_t(level)];
        const auto add = [&](const QString& after, bool bound) {
            Segment segment = shared;
            segment.condition = (QStringList(equal) << after).join(QStringLiteral(" AND "));
            if (bound)
                segment.values << value;
            segments.push_back(std::move(segment));
        };
        if (!m_order.keys.at(level).descending) {
            if (value.isNull())
                add(name + QStringLiteral(" IS NOT NULL"), false);
            else
                add(name + QStringLiteral(" > ?"), true);
        } else if (!value.isNull()) {
            add(name + QStringLiteral(" < ?"), true);
            add(name + QStringLiteral(" IS NULL"), false);
        }
    }
    return segments;
}

bool QueryModel::readAfter(const Key& key, const QString& columns, qint64 limit,
                           const std::function<bool(Statement&)>& take) const {
    const QString text = wrappableText(m_sql);
    for (const Segment& segment : segmentsAfter(key)) {
        if (limit <= 0)
            break;
        QString sql;
        if (m_order.keyBounded) {
            // The owner's query with the key's condition inside, where the engine takes it to the index.
            const QString bounded = m_order.keyBounded(segment.condition);
            sql = columns == QLatin1String("*")
                      ? bounded + QStringLiteral("\nLIMIT ?")
                      : QStringLiteral("SELECT %1 FROM (\n%2\n) AS q LIMIT ?").arg(columns, bounded);
        } else {
            sql = QStringLiteral("SELECT %1 FROM (\n%2\n) AS q WHERE %3 LIMIT ?").arg(columns, text, segment.condition);
        }
        Statement statement = m_db.prepare(sql);
        bindValues(statement, m_values + segment.values + QVariantList{limit});
        while (statement.next()) {
            --limit;
            if (!take(statement))
                return false;
        }
    }
    return true;
}

void QueryModel::stopWalk() {
    m_walkResult.reset();
    m_walkBatched = true;
    m_walking = false;
    m_walked = 0;
    m_walkKey.clear();
    m_notes.clear();
    if (m_walkTimer)
        m_walkTimer->stop();
}

void QueryModel::walkSome() {
    if (!m_walking)
        return;
    QElapsedTimer slice;
    slice.start();
    const std::size_t keys = m_keyColumns.size();
    const auto keyOf = [keys](Statement& statement) {
        Key key;
        key.reserve(keys);
        for (std::size_t c = 0; c < keys; ++c)
            key.push_back(statement.value(int(c)));
        return key;
    };
    // A row's key is read only where it is kept: every ChunkRows-th row, and the row the slice stops at (the
    // walk goes on after it). Every other row only counts.
    const auto take = [&](Statement& statement) {
        const bool noted = ++m_walked % ChunkRows == 0;
        const bool goOn = slice.nsecsElapsed() < WalkSliceNs;
        if (noted || !goOn) {
            Key key = keyOf(statement);
            if (noted)
                m_notes.push_back(key);
            m_walkKey = std::move(key);
        }
        return goOn;
    };
    bool ended = false;
    try {
        if (m_db.engine() == DatabaseEngine::PostgreSQL && m_walkBatched) {
            // The server sends a statement's rows whole: each slice asks for a batch of keys after the last one
            // read, so that a long list never holds the window for the whole of its keys at once. A query the
            // server cannot seek in (it sorts every row for each batch) is read in one piece instead.
            QElapsedTimer asked;
            asked.start();
            qint64 read = 0;
            bool stopped = false;
            const auto counted = [&](Statement& statement) {
                ++read;
                stopped = !take(statement);
                if (!stopped && read == WalkBatchRows)
                    m_walkKey = keyOf(statement); // the next batch starts after the last row of this one
                return !stopped;
            };
            if (m_walked == 0) {
                Statement statement = m_db.prepare(QStringLiteral("SELECT %1 FROM (\n%2\n) AS q LIMIT ?")
                                                       .arg(keyColumnList(), wrappableText(m_sql)));
                bindValues(statement, m_values + QVariantList{WalkBatchRows});
                while (statement.next() && counted(statement)) {
                }
            } else {
                readAfter(m_walkKey, keyColumnList(), WalkBatchRows, counted);
            }
            ended = !stopped && read < WalkBatchRows;
            if (!ended && asked.nsecsElapsed() > 4 * WalkSliceNs) {
                m_walkBatched = false;
                m_walked = 0;
                m_walkKey.clear();
                m_notes.clear();
            }
        } else if (m_db.engine() == DatabaseEngine::PostgreSQL) {
            if (!m_walkResult) {
                m_walkResult = std::make_unique<Statement>(
                    m_db.prepare(QStringLiteral("SELECT %1 FROM (\n%2\n) AS q").arg(keyColumnList(), wrappableText(m_sql))));
                bindValues(*m_walkResult, m_values);
            }
            ended = true;
            while (m_walkResult->next()) {
                if (!take(*m_walkResult)) {
                    ended = false;
                    break;
                }
            }
            if (ended)
                m_walkResult.reset();
        } else if (m_walked == 0) {
            Statement statement =
                m_db.prepare(QStringLiteral("SELECT %1 FROM (\n%2\n) AS q").arg(keyColumnList(), wrappableText(m_sql)));
            bindValues(statement, m_values);
            ended = true;
            while (statement.next()) {
                if (!take(statement)) {
                    ended = false;
                    break;
                }
            }
        } else {
            ended = readAfter(m_walkKey, keyColumnList(), LLONG_MAX, take);
        }
    } catch (const DatabaseError&) {
        m_walkResult.reset();
        // Rows past the notes go on being read by position. A count still to come cannot be given: the error
        // goes to the default report, and the count stays unknown rather than wrong.
        m_walking = false;
        releaseWaiting();
        if (!m_countFinal)
            throw;
        return;
    }
    if (!m_countFinal && m_walked > m_rows)
        setRows(m_walked);
    if (!ended) {
        releaseWaiting();
        m_walkTimer->start();
        return;
    }
    m_walking = false;
    releaseWaiting();
    if (!m_countFinal) {
        setRows(m_walked);
        m_countFinal = true;
        emit counted(m_rows);
    }
}

void QueryModel::releaseWaiting() {
    std::vector<qint64> ready;
    for (auto it = m_waiting.begin(); it != m_waiting.end();) {
        if (!m_walking || *it <= qint64(m_notes.size())) {
            ready.push_back(*it);
            it = m_waiting.erase(it);
        } else {
            ++it;
        }
    }
    const int columns = int(m_columns.size());
    for (const qint64 chunk : ready) {
        const qint64 top = chunk * ChunkRows;
        const qint64 bottom = std::min(m_rows, top + ChunkRows) - 1;
        if (top <= bottom && columns > 0 && bottom < INT_MAX)
            emit dataChanged(index(int(top), 0), index(int(bottom), columns - 1));
    }
}

void QueryModel::setRows(qint64 rows) {
    if (rows == m_rows)
        return;
    // A chunk read short at the old end is read again.
    for (auto it = m_chunks.begin(); it != m_chunks.end();) {
        if (it->second.size() < std::size_t(ChunkRows)) {
            m_recent.erase(std::find(m_recent.begin(), m_recent.end(), it->first));
            it = m_chunks.erase(it);
        } else {
            ++it;
        }
    }
    const int before = rowCount();
    const int after = int(std::min<qint64>(rows, INT_MAX));
    if (after > before) {
        beginInsertRows({}, before, after - 1);
        m_rows = rows;
        endInsertRows();
    } else if (after < before) {
        beginRemoveRows({}, after, before - 1);
        m_rows = rows;
        endRemoveRows();
    } else {
        m_rows = rows;
    }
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
