#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <map>
#include <memory>
#include <vector>

class Database;
class QTimer;
class Statement;

// The order of a query's rows by key: output columns that, in this order and direction, are exactly the
// query's own final ORDER BY, and whose values together tell every two rows apart (a serial number last, or
// every column of a DISTINCT result). With one, the grid reads far rows from a key it noted on the way
// instead of counting rows from the top.
struct SeekOrder {
    struct Key {
        QString column;
        bool descending = false;
    };
    QList<Key> keys;
    // How the query reads the rows after a key, for an owner that can say it better than a wrapping around its
    // text: given the condition on the result's columns (with "?" placeholders) that the rows after a key meet,
    // the query's own text with that condition inside its WHERE, in the same order and with nothing after the
    // ORDER BY. Its own values come first, the condition's after them. Without it the query is wrapped
    // (SELECT ... FROM (query) WHERE condition), and the engine may not take the key's bound to its index.
    std::function<QString(const QString& keyCondition)> keyBounded;

    bool isEmpty() const { return keys.isEmpty(); }
    static SeekOrder ascending(const QStringList& columns) { return of(columns, false); }
    static SeekOrder descending(const QStringList& columns) { return of(columns, true); }

private:
    static SeekOrder of(const QStringList& columns, bool descending) {
        SeekOrder order;
        for (const QString& column : columns)
            order.keys.append({column, descending});
        return order;
    }
};

// A read-only grid model over one query on the shared connection. It never copies the whole result:
// the row count comes from one count query and rows are read in chunks as the view asks for them.
// Column titles are the column names; date-time columns show in the regional format, Currency columns
// as the shortest money text.
//
// Opened with a seek order, the model walks the result between events in slices of a few milliseconds,
// noting the key of every ChunkRows-th row, and reads a far chunk by key from the nearest note: one screen's
// read wherever the row is. Until the walk has passed a row, the grid reads it by its position when it is near
// the top, reads the last rows in the reverse order (a jump to the end), and leaves a far row in between empty
// until the walk has noted its key (dataChanged then), so that a jump never holds the window. rawValue() and
// text() always give the row, read by its position when need be.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(Database& db, QObject* parent = nullptr);
    ~QueryModel() override;

    // Runs sql with the values bound in placeholder order (throws DatabaseError; the model is then empty).
    // A seek order that does not name output columns of the result is ignored (rows read by position).
    void open(const QString& sql, const QVariantList& values = {}, const SeekOrder& order = {});
    // The same, but only the first firstRows rows are counted now: the rest is counted by the walk between
    // events (the rows grow as it goes), then counted() tells the total. Without a seek order, open().
    void openCountingLater(const QString& sql, const QVariantList& values, const SeekOrder& order, qint64 firstRows);
    // Runs the same text with the same values again.
    void refresh();
    void close();

    Database& database() const { return m_db; }
    QString sql() const { return m_sql; }
    QVariantList values() const { return m_values; }
    qint64 totalRows() const { return m_rows; }
    QStringList columnNames() const { return m_columns; }
    int columnIndex(const QString& name) const;
    // False while a count of openCountingLater is still going on.
    bool countFinal() const { return m_countFinal; }
    // True once every row's chunk can be read by key (or when the rows are read by position only).
    bool walkDone() const { return !m_walking; }
    SeekOrder seekOrder() const { return m_order; }

    // By column name (case-insensitive); an unknown column throws DatabaseError, a row out of range gives
    // a null value / "".
    QVariant rawValue(int row, const QString& column) const; // as stored
    QString text(int row, const QString& column) const;      // as shown in the grid

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static constexpr int ChunkRows = 512;
    // The longest the walk keeps the event loop waiting at one time.
    static constexpr qint64 WalkSliceNs = 5'000'000;
    // On the server, the keys one statement of the walk asks for.
    static constexpr qint64 WalkBatchRows = 8 * ChunkRows;

signals:
    // The count of openCountingLater is final.
    void counted(qint64 rows);

private:
    using Key = std::vector<QVariant>;
    struct Segment {
        QString condition;
        QVariantList values;
    };
    void start(const QString& sql, const QVariantList& values, const SeekOrder& order, qint64 firstRows);
    void stopWalk();
    void walkSome();
    void setRows(qint64 rows);
    // The conditions that, run in turn, give every row after the key in the result's order.
    std::vector<Segment> segmentsAfter(const Key& key) const;
    QString keyColumnList() const;
    // Reads up to limit rows after the key, segment by segment; each row through take(). Returns false when
    // take() asked to stop.
    bool readAfter(const Key& key, const QString& columns, qint64 limit,
                   const std::function<bool(Statement&)>& take) const;
    using Row = std::vector<QVariant>;
    // The row for the grid (mayWait: a far row before the walk noted its key is left empty for now, see above).
    const Row* row(int index, bool mayWait = false) const;
    // Reads the chunk, with neighbours in the direction of reading, into the cache (dropping the least
    // recently used ones when full). A read failure gives an empty chunk, or is thrown when rethrow is set.
    // With mayWait, a chunk far from the top and from the end that the walk has not reached is not read: it is
    // noted as waiting and comes back empty.
    const std::vector<Row>& loadChunk(qint64 chunk, bool rethrow, bool mayWait = false) const;
    // Tells the grid about the waiting chunks whose rows can now be read (all of them when the walk is over).
    void releaseWaiting();
    QString reversedOrderList() const;
    int requiredColumn(const QString& name) const; // throws DatabaseError for an unknown column
    void clearResult();
    QString display(int column, const QVariant& value) const;

    Database& m_db;
    QString m_sql;
    QVariantList m_values;
    QStringList m_columns;
    std::vector<int> m_kinds; // per column: 0 plain, 1 date-time, 2 money
    qint64 m_rows = 0;
    SeekOrder m_order;             // empty: rows read by position
    std::vector<int> m_keyColumns; // the order's columns by position in the result
    bool m_countFinal = true;
    qint64 m_firstRows = -1; // rows counted at the open when the walk counts the rest; -1: all
    bool m_walking = false;
    qint64 m_walked = 0;      // rows the walk has passed
    Key m_walkKey;            // the key of the last of them
    std::vector<Key> m_notes; // note i: the key of row (i + 1) * ChunkRows - 1
    QTimer* m_walkTimer = nullptr;
    bool m_walkBatched = true;               // on the server: keys read in batches (see walkSome)
    std::unique_ptr<Statement> m_walkResult; // on the server, when not: the keys' result, read on from slice to slice
    mutable std::map<qint64, std::vector<Row>> m_chunks; // chunk number -> rows
    mutable std::vector<qint64> m_recent;                // chunk numbers, most recent last
    mutable std::vector<qint64> m_waiting;               // chunks the grid asked for before the walk got there
    QLocale m_locale;
};
