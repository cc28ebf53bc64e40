#pragma once

#include <QAbstractTableModel>
#include <QLocale>
#include <QStringList>
#include <QVariant>

#include <map>
#include <vector>

class Database;

// A read-only grid model over one query on the shared connection. It never copies the whole result:
// the row count comes from one count query and rows are read in chunks as the view asks for them.
// Column titles are the column names; date-time columns show in the regional format, Currency columns
// as the shortest money text.
class QueryModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit QueryModel(Database& db, QObject* parent = nullptr);

    // Runs sql with the values bound in placeholder order (throws DatabaseError; the model is then empty).
    void open(const QString& sql, const QVariantList& values = {});
    // Runs the same text with the same values again.
    void refresh();
    void close();

    QString sql() const { return m_sql; }
    QVariantList values() const { return m_values; }
    qint64 totalRows() const { return m_rows; }
    QStringList columnNames() const { return m_columns; }
    int columnIndex(const QString& name) const;

    // By column name (case-insensitive); an unknown column throws DatabaseError, a row out of range gives
    // a null value / "".
    QVariant rawValue(int row, const QString& column) const; // as stored
    QString text(int row, const QString& column) const;      // as shown in the grid

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    static constexpr int ChunkRows = 512;

private:
    using Row = std::vector<QVariant>;
    const Row* row(int index) const;
    // Reads the chunk, with neighbours in the direction of reading, into the cache (dropping the least
    // recently used ones when full). A read failure gives an empty chunk, or is thrown when rethrow is set.
    const std::vector<Row>& loadChunk(qint64 chunk, bool rethrow) const;
    int requiredColumn(const QString& name) const; // throws DatabaseError for an unknown column
    void clearResult();
    QString display(int column, const QVariant& value) const;

    Database& m_db;
    QString m_sql;
    QVariantList m_values;
    QStringList m_columns;
    std::vector<int> m_kinds; // per column: 0 plain, 1 date-time, 2 money
    qint64 m_rows = 0;
    mutable std::map<qint64, std::vector<Row>> m_chunks; // chunk number -> rows
    mutable std::vector<qint64> m_recent;                // chunk numbers, most recent last
    QLocale m_locale;
};
