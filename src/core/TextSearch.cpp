#include "core/TextSearch.h"

#include "core/Database.h"

#include <QStringBuilder>

#include <algorithm>

namespace TextSearch {

namespace {

struct Source {
    List list;
    int id; // the list's number in the dictionary
    QString table;
    QStringList columns;
    bool marked; // rows above a mark are read without the index (no trigger on their inserts)
};

const QList<Source>& sources() {
    static const QList<Source> all{
        {List::Books,
         1,
         QStringLiteral("图书资料"),
         {QStringLiteral("内部编码"), QStringLiteral("书籍名称"), QStringLiteral("出版发行社"),
          QStringLiteral("中图分类号"), QStringLiteral("介质")},
         false},
        {List::Persons, 2, QStringLiteral("人员资料"), {QStringLiteral("人员编码")}, false},
        {List::Bills, 3, QStringLiteral("零售单"), {QStringLiteral("单据号")}, true},
        {List::Loans, 4, QStringLiteral("租借单"), {QStringLiteral("内部编码"), QStringLiteral("人员编码")}, true},
    };
    return all;
}

const Source& sourceOf(List list) {
    for (const Source& source : sources())
        if (source.list == list)
            return source;
    return sources().front();
}

const QString PieceTable = QStringLiteral("搜索片段");
const QString PositionTable = QStringLiteral("搜索位置");
const QString MarkTable = QStringLiteral("搜索进度");
// Indexes the narrowed searches read a column's rows by (the schema has none on these columns).
const QString ExtraIndexes = QStringLiteral(
    "CREATE INDEX IF NOT EXISTS idx_图书资料_出版发行社 ON 图书资料(出版发行社);\n"
    "CREATE INDEX IF NOT EXISTS idx_租借单_内部编码 ON 租借单(内部编码);\n");
const QStringList ExtraIndexNames{QStringLiteral("idx_图书资料_出版发行社"), QStringLiteral("idx_租借单_内部编码")};

// The candidates a piece probe counts up to: a piece held by more values than this narrows too little, and the
// table is read instead.
constexpr qint64 DenseValues = 5000;
// A piece held by fewer values than this is narrow enough: the pieces after it are not counted.
constexpr qint64 FewValues = 64;
constexpr qsizetype MaxProbes = 16;

// The first character of a piece from character n of v decides its length: two from a CJK character on (a word
// of two of them is common), three from any other (digits and letters repeat too much in pairs).
QString widthAt(const QString& v) {
    return QStringLiteral("CASE WHEN unicode(substr(%1,n,1))>=11904 THEN 2 ELSE 3 END").arg(v);
}

// INSERT of the pieces of every value `valuesSelect` gives (one column named v) into the dictionary. A value too
// long to cut gets the empty piece, which every narrowed search takes.
QString piecesInsert(const QString& valuesSelect, const Source& source, bool ordered = false) {
    const QString width = widthAt(QStringLiteral("v"));
    const QString id = QString::number(source.id);
    return QStringLiteral("INSERT OR IGNORE INTO ") % PieceTable % QStringLiteral("(表,片段,值) SELECT ") % id %
           QStringLiteral(",substr(lower(v),n,") % width % QStringLiteral("),v FROM (") % valuesSelect %
           QStringLiteral(") AS s JOIN ") % PositionTable % QStringLiteral(" ON n<=length(v) WHERE length(v)<=") %
           QString::number(LongestCut) % QStringLiteral(" AND n+") % width %
           QStringLiteral("-1<=length(v) UNION ALL SELECT ") % id % QStringLiteral(",'',v FROM (") % valuesSelect %
           QStringLiteral(") AS s WHERE length(v)>") % QString::number(LongestCut) %
           (ordered ? QStringLiteral(" ORDER BY 2,3") : QString()) % QStringLiteral(";\n");
}

QString triggerName(const Source& source, const char* what) {
    return source.table % QStringLiteral("_搜索_") % QString::fromUtf8(what);
}

QStringList triggerNames() {
    QStringList names;
    for (const Source& source : sources()) {
        names << triggerName(source, "新增") << triggerName(source, "修改");
    }
    return names;
}

QString markOf(const Source& source) {
    return QStringLiteral("(SELECT 上限 FROM ") % MarkTable % QStringLiteral(" WHERE 表名='") % source.table %
           QStringLiteral("')");
}

// The triggers of a source: an inserted row's values and an edited row's new values join the dictionary (below
// the mark only, for a marked table; an edit that moves a row below it counts as well).
QString triggersText(const Source& source) {
    QStringList newValues;
    for (const QString& column : source.columns)
        newValues << QStringLiteral("SELECT NEW.") % column % QStringLiteral(" AS v");
    const QString body = piecesInsert(newValues.join(QStringLiteral(" UNION ")), source);
    const QString when = source.marked ? QStringLiteral(" WHEN NEW.序号<=") % markOf(source) : QString();
    const QString edited = (source.marked ? QStringLiteral("序号,") : QString()) % source.columns.join(u',');
    return QStringLiteral("CREATE TRIGGER ") % triggerName(source, "新增") % QStringLiteral(" AFTER INSERT ON ") %
           source.table % when % QStringLiteral(" BEGIN\n") % body % QStringLiteral("END;\nCREATE TRIGGER ") %
           triggerName(source, "修改") % QStringLiteral(" AFTER UPDATE OF ") % edited % QStringLiteral(" ON ") %
           source.table % when % QStringLiteral(" BEGIN\n") % body % QStringLiteral("END;\n");
}

// The distinct values of a source's columns, from the rows the condition (on 序号) keeps.
QString valuesOf(const Source& source, const QString& rows) {
    QStringList parts;
    for (const QString& column : source.columns)
        parts << QStringLiteral("SELECT ") % column % QStringLiteral(" AS v FROM ") % source.table %
                     (rows.isEmpty() ? QString() : QStringLiteral(" WHERE ") % rows);
    return parts.join(QStringLiteral(" UNION "));
}

bool isWide(char32_t c) {
    return c >= 11904;
}

char32_t folded(char32_t c) {
    return c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

} // namespace

QStringList piecesOf(const QString& text) {
    // The parts of the text between wildcards, as code points (the engine counts characters so).
    QStringList pieces;
    std::u32string part;
    const auto cut = [&] {
        for (std::size_t i = 0; i < part.size(); ++i) {
            const std::size_t width = isWide(part[i]) ? 2 : 3;
            if (i + width > part.size())
                continue;
            std::u32string piece;
            for (std::size_t k = 0; k < width; ++k)
                piece += folded(part[i + k]);
            const QString p = QString::fromUcs4(piece.data(), qsizetype(piece.size()));
            if (!pieces.contains(p))
                pieces << p;
        }
        part.clear();
    };
    for (const char32_t c : text.toUcs4()) {
        if (c == U'\0')
            break; // the pattern ends at a NUL
        if (c == U'%' || c == U'_')
            cut();
        else
            part += c;
    }
    cut();
    return pieces;
}

Narrowing narrowing(Database& db, List list, const QString& text) {
    if (db.engine() != DatabaseEngine::SQLCipher)
        return {};
    const QStringList pieces = piecesOf(text);
    if (pieces.isEmpty())
        return {};
    const Source& source = sourceOf(list);
    QVariant mark;
    try {
        if (source.marked) {
            catchUp(db);
            mark = db.scalar(QStringLiteral("SELECT 上限 FROM ") % MarkTable % QStringLiteral(" WHERE 表名=?"),
                             {source.table});
            if (mark.isNull())
                return {};
        }
        // The rarest pieces, counted no further than it matters.
        struct Probe {
            QString piece;
            qint64 values;
        };
        QList<Probe> probes;
        Statement count = db.prepare(QStringLiteral("SELECT count(*) FROM (SELECT 1 FROM ") % PieceTable %
                                     QStringLiteral(" WHERE 表=? AND 片段=? LIMIT ?) AS p"));
        for (const QString& piece : pieces) {
            count.reset();
            count.bindAll({source.id, piece, DenseValues + 1});
            const qint64 values = count.next() ? count.value(0).toLongLong() : 0;
            probes.append({piece, values});
            // A long text: its first pieces narrow it as well as all of them would.
            if (values < FewValues || probes.size() >= MaxProbes)
                break;
        }
        std::stable_sort(probes.begin(), probes.end(),
                         [](const Probe& a, const Probe& b) { return a.values < b.values; });
        if (probes.front().values > DenseValues)
            return {};
        Narrowing result;
        // The values holding the rarest piece and the next rarest two (a value maps to all the rows holding it: a
        // publisher's name to thousands of books), and the values too long to cut.
        QString candidates =
            QStringLiteral("SELECT a.值 FROM ") % PieceTable % QStringLiteral(" AS a WHERE a.表=? AND a.片段=?");
        QVariantList candidateValues{source.id, probes.at(0).piece};
        for (qsizetype i = 1; i < qMin<qsizetype>(probes.size(), 3); ++i) {
            candidates += QStringLiteral(" AND EXISTS(SELECT 1 FROM ") % PieceTable %
                          QStringLiteral(" AS b WHERE b.表=a.表 AND b.片段=? AND b.值=a.值)");
            candidateValues << probes.at(i).piece;
        }
        candidates +=
            QStringLiteral(" UNION ALL SELECT 值 FROM ") % PieceTable % QStringLiteral(" WHERE 表=? AND 片段=''");
        candidateValues << source.id;
        // The rows by their serial numbers, read through each column's index: the engine then fetches the few
        // rows and sorts them, where a condition on the columns could lead it to walk the list's order over
        // every row instead.
        QStringList parts;
        for (const QString& column : source.columns) {
            parts << QStringLiteral("SELECT 序号 FROM ") % source.table % QStringLiteral(" WHERE ") % column %
                         QStringLiteral(" IN (") % candidates % u')';
            result.values += candidateValues;
        }
        if (source.marked) {
            parts << QStringLiteral("SELECT 序号 FROM ") % source.table % QStringLiteral(" WHERE 序号>?");
            result.values << mark;
        }
        result.sql = QStringLiteral("序号 IN (") % parts.join(QStringLiteral(" UNION ALL ")) % u')';
        return result;
    } catch (const DatabaseError&) {
        // No index to read (a database the upgrade has not reached): the search reads the table.
        return {};
    }
}

bool indexMissing(Database& db) {
    if (db.engine() != DatabaseEngine::SQLCipher)
        return false;
    QStringList existing;
    Statement names = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type IN ('table','trigger','index')"));
    while (names.next())
        existing << names.value(0).toString();
    for (const QStringList& wanted :
         {QStringList{PieceTable, PositionTable, MarkTable}, triggerNames(), ExtraIndexNames})
        for (const QString& name : wanted)
            if (!existing.contains(name))
                return true;
    qint64 marks = 0;
    for (const Source& source : sources())
        marks += source.marked ? 1 : 0;
    return db.scalar(QStringLiteral("SELECT count(*) FROM ") % MarkTable).toLongLong() != marks;
}

void buildIndex(Database& db) {
    if (db.engine() != DatabaseEngine::SQLCipher)
        return;
    QString sql;
    for (const QString& trigger : triggerNames())
        sql += QStringLiteral("DROP TRIGGER IF EXISTS ") % trigger % QStringLiteral(";\n");
    for (const QString& table : {PieceTable, PositionTable, MarkTable})
        sql += QStringLiteral("DROP TABLE IF EXISTS ") % table % QStringLiteral(";\n");
    sql += ExtraIndexes;
    sql += QStringLiteral("CREATE TABLE ") % PositionTable % QStringLiteral("(n integer PRIMARY KEY);\n") %
           QStringLiteral("WITH RECURSIVE c(n) AS (SELECT 1 UNION ALL SELECT n+1 FROM c WHERE n<") %
           QString::number(LongestCut) % QStringLiteral(") INSERT INTO ") % PositionTable %
           QStringLiteral("(n) SELECT n FROM c;\n");
    sql += QStringLiteral("CREATE TABLE ") % PieceTable %
           QStringLiteral("(表 integer NOT NULL,片段 text NOT NULL,值 NOT NULL,PRIMARY KEY(表,片段,值)) WITHOUT ROWID;\n");
    sql += QStringLiteral("CREATE TABLE ") % MarkTable %
           QStringLiteral("(表名 text PRIMARY KEY,上限 integer NOT NULL) WITHOUT ROWID;\n");
    for (const Source& source : sources()) {
        if (source.marked)
            sql += QStringLiteral("INSERT INTO ") % MarkTable % QStringLiteral(" SELECT '") % source.table %
                   QStringLiteral("',coalesce(max(序号),0) FROM ") % source.table % QStringLiteral(";\n");
        sql += piecesInsert(valuesOf(source, source.marked ? QStringLiteral("序号<=") % markOf(source) : QString()),
                            source, true);
    }
    for (const Source& source : sources())
        sql += triggersText(source);
    Transaction transaction(db);
    db.execBatch(sql);
    transaction.commit();
}

void catchUp(Database& db, qint64 tail) {
    if (db.engine() != DatabaseEngine::SQLCipher || db.inTransaction())
        return;
    for (const Source& source : sources()) {
        if (!source.marked)
            continue;
        const QVariant mark =
            db.scalar(QStringLiteral("SELECT 上限 FROM ") % MarkTable % QStringLiteral(" WHERE 表名=?"), {source.table});
        if (mark.isNull())
            continue;
        const qint64 top = db.scalar(QStringLiteral("SELECT coalesce(max(序号),0) FROM ") % source.table).toLongLong();
        if (top - mark.toLongLong() <= tail)
            continue;
        Transaction transaction(db);
        // The rows between the mark and the top, with a new mark no other write can have moved (one writer).
        const QString rows = QStringLiteral("序号>") % QString::number(mark.toLongLong()) % QStringLiteral(" AND 序号<=") %
                             QString::number(top);
        db.execBatch(piecesInsert(valuesOf(source, rows), source));
        db.exec(QStringLiteral("UPDATE ") % MarkTable % QStringLiteral(" SET 上限=? WHERE 表名=?"), {top, source.table});
        transaction.commit();
    }
}

QStringList fileTables() {
    return {PieceTable, PositionTable, MarkTable};
}

QString serverIndexText() {
    // A role that may not create the extension keeps searching, without the indexes.
    QString indexes;
    for (const Source& source : sources())
        for (const QString& column : source.columns)
            indexes += QStringLiteral("CREATE INDEX IF NOT EXISTS ") % source.table % QStringLiteral("_搜索_") %
                       column % QStringLiteral(" ON ") % source.table % QStringLiteral(" USING gin (") % column %
                       QStringLiteral(" gin_trgm_ops);\n");
    return QStringLiteral("DO $trgm$ BEGIN\nCREATE EXTENSION IF NOT EXISTS pg_trgm;\n"
                          "EXCEPTION WHEN OTHERS THEN RAISE NOTICE 'pg_trgm: %', SQLERRM;\nEND $trgm$;\n"
                          "DO $trgm$ BEGIN\nIF EXISTS (SELECT 1 FROM pg_extension WHERE extname = 'pg_trgm') THEN\n") %
           indexes % QStringLiteral("END IF;\nEND $trgm$;\n");
}

} // namespace TextSearch
