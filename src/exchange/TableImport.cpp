/*
 * Maps a file's columns onto a table's fields, checks every row, and writes the accepted rows in
 * one transaction. matchColumns gives each field a column index. plan reads each row through that
 * mapping, filling unmapped fields with the target's defaults. It refuses rows whose code came
 * from an inexact workbook number, rows the target's check rejects, and rows whose code repeats an
 * earlier row's, and keeps the rest with their file row numbers. run then asks the target, record
 * by record, whether the code is stored, and updates or inserts it. TableImportTarget supplies
 * those database steps for a table whose column names are the field names, with the code first.
 */
#include "exchange/TableImport.h"

#include "core/Database.h"
#include "core/Money.h"
#include "core/Operators.h"

#include <QHash>

namespace {

// A NUL (which ends a text in many programs) or half of a surrogate pair: what no editor lets be typed.
bool holdsInvalidCharacter(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c.isNull())
            return true;
        // A high surrogate must be followed at once by a low one. The pair is stepped over
        // together, so a low surrogate met here on its own is a stray half.
        if (c.isHighSurrogate()) {
            if (i + 1 >= text.size() || !text.at(i + 1).isLowSurrogate())
                return true;
            ++i;
        } else if (c.isLowSurrogate()) {
            return true;
        }
    }
    return false;
}

// Money::fromSql may throw on a stored value it cannot read; the raw text is shown then, so
// stored() still returns a value for that field.
QString moneyText(const QVariant& value) {
    try {
        return Money::fromSql(value).toString();
    } catch (const std::exception&) {
        return value.toString();
    }
}

} // namespace

TableImportTarget::TableImportTarget(QString table, QString title, std::vector<ImportField> fields)
    : m_table(std::move(table)), m_title(std::move(title)), m_fields(std::move(fields)) {}

QStringList TableImportTarget::fields() const {
    QStringList names;
    for (const ImportField& field : m_fields)
        names << QString::fromUtf16(field.name);
    return names;
}

bool TableImportTarget::isCode(int field) const {
    // An index outside m_fields is never a code, so a negative or too large index gives false
    // rather than reading past the vector.
    return field >= 0 && std::size_t(field) < m_fields.size() && m_fields[std::size_t(field)].kind == ImportField::Code;
}

// values needs at least one entry per field. Capitals are applied in place before the length test,
// so a limit is measured on the stored form. The first failing field ends the check, and
// checkRecord runs only when every field passed.
QString TableImportTarget::check(QStringList& values) const {
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
        const ImportField& field = m_fields[f];
        QString& value = values[qsizetype(f)];
        if (holdsInvalidCharacter(value))
            return QStringLiteral("%1含有无效字符").arg(QString::fromUtf16(field.name));
        if (field.upperCase)
            value = value.toUpper();
        if (field.limit > 0 && value.size() > field.limit)
            return QStringLiteral("%1超过%2个字符").arg(QString::fromUtf16(field.name)).arg(field.limit);
    }
    return checkRecord(values);
}

bool TableImportTarget::exists(Database& db, const QString& code) {
    // Table and column names come from the fields, never from the file; only the code is bound.
    // The code counts as stored when the scalar is not null.
    return !db.scalar(QStringLiteral("SELECT %1 FROM %2 WHERE %1=? LIMIT 1").arg(fields().first(), m_table), {code})
                .isNull();
}

QStringList TableImportTarget::stored(Database& db, const QString& code) {
    const QStringList names = fields();
    // Columns are selected in fields() order so that query.value(f) matches m_fields[f]. ORDER BY
    // 序号 DESC picks the newest of several rows sharing the code.
    Statement query = db.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3=? ORDER BY 序号 DESC LIMIT 1")
                                     .arg(names.join(u','), m_table, names.first()));
    query.bindAll({code});
    QStringList values;
    if (!query.next())
        return values;
    for (std::size_t f = 0; f < m_fields.size(); ++f) {
        const QVariant value = query.value(int(f));
        if (value.isNull())
            values << QString();
        else if (m_fields[f].kind == ImportField::Money)
            values << moneyText(value);
        else
            values << value.toString();
    }
    return values;
}

void TableImportTarget::update(Database& db, const QStringList& values, const QList<bool>& written) {
    // The columns are the fields' own names, never the file's captions.
    QStringList assignments;
    QVariantList bound;
    // Starting at 1 keeps the code out of SET, because it is the WHERE key. A field is rewritten
    // only when written marks it, and a short written list leaves the remaining fields alone.
    for (std::size_t f = 1; f < m_fields.size(); ++f) {
        if (qsizetype(f) >= written.size() || !written.at(qsizetype(f)))
            continue;
        const ImportField& field = m_fields[f];
        const QString& value = values.at(qsizetype(f));
        assignments << QString::fromUtf16(field.name) + QStringLiteral("=?");
        if (field.kind == ImportField::Money) {
            // Checked as the editor reads it.
            const std::optional<Money> money = Money::parseExact(value);
            // A money text that parseExact reads is bound in Money's own text form; any other text
            // is bound unchanged.
            bound << (money ? money->toString() : value);
        } else if (field.kind == ImportField::Integer)
            bound << value.toLongLong();
        else
            bound << value;
    }
    // rewriteAlso's fragment joins the SET list as it is, so it must be a whole assignment such as
    // 状态=1.
    const QString also = rewriteAlso();
    if (!also.isEmpty())
        assignments << also;
    // With nothing mapped and nothing extra, no statement is run, since a SET clause cannot be
    // empty.
    if (assignments.isEmpty())
        return;
    // The code is bound last to fill the WHERE placeholder after all the SET ones. Every row
    // holding that code is rewritten.
    bound << values.first();
    db.exec(QStringLiteral("UPDATE %1 SET %2 WHERE %3=?").arg(m_table, assignments.join(u','), fields().first()),
            bound);
}

namespace TableImport {

// Each field takes the first header whose trimmed caption matches it, ignoring case. For example,
// header [" 编号 ", "Name"] with fields ["编号", "name", "价格"] gives [0, 1, -1].
QList<int> matchColumns(const QStringList& fields, const QStringList& header) {
    QList<int> mapping;
    for (const QString& field : fields) {
        int found = -1;
        for (int c = 0; c < header.size() && found < 0; ++c)
            if (header.at(c).trimmed().compare(field, Qt::CaseInsensitive) == 0)
                found = c;
        mapping << found;
    }
    return mapping;
}

Plan plan(const ImportTarget& target, const TableData& table, const QList<int>& mapping) {
    Plan result;
    const QStringList fields = target.fields();
    for (int f = 0; f < fields.size(); ++f)
        result.mapped << (f < mapping.size() && mapping.at(f) >= 0);
    QHash<QString, int> seen; // code -> the row number that has it
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows[r];
        // Without recorded row numbers, row r is reported as file row r+2, so row 0 becomes row 2.
        const int rowNumber = r < table.rowNumbers.size() ? table.rowNumbers[r] : int(r) + 2;
        QStringList values;
        QString reason;
        for (int f = 0; f < fields.size(); ++f) {
            const int column = result.mapped.at(f) ? mapping.at(f) : -1;
            if (column < 0) {
                values << target.defaultValue(f);
                continue;
            }
            // A row shorter than the mapped column fills that field with an empty text.
            values << (column < row.size() ? row.at(column) : QString());
            // Only the first inexact-number complaint in a row is kept, and it stops target.check
            // from running on that row.
            if (reason.isEmpty() && target.isCode(f) && table.isInexactNumber(r, column))
                reason = QStringLiteral("%1“%2”是超过15位的数字，已不是原来的号码（请把该列设为文本后重新输入）")
                             .arg(fields.at(f), values.last());
        }
        if (reason.isEmpty())
            reason = target.check(values);
        if (!reason.isEmpty()) {
            result.refused.push_back({rowNumber, reason});
            continue;
        }
        // Repeats are found on the code after check has turned it into its stored form, so "ab1"
        // and "AB1" clash in a capitalised field. The first row keeps the code, and each later row
        // names that row.
        const auto earlier = seen.constFind(values.first());
        if (earlier != seen.cend()) {
            result.refused.push_back(
                {rowNumber, QStringLiteral("%1与第%2行重复").arg(fields.first()).arg(earlier.value())});
            continue;
        }
        seen.insert(values.first(), rowNumber);
        result.records.push_back(std::move(values));
        result.rowNumbers.push_back(rowNumber);
    }
    return result;
}

Outcome run(Database& db, ImportTarget& target, const Plan& plan, ExistingCode existing, const QDateTime& added,
            const Progress& progress) {
    constexpr std::size_t ProgressEvery = 1000;
    requireRight(Right::Records);
    Outcome outcome;
    Transaction transaction(db);
    std::size_t done = 0;
    for (const QStringList& record : plan.records) {
        // progress is asked before records 0, 1000, 2000 and so on. A false answer drops the
        // counts and returns before commit.
        if (progress && done % ProgressEvery == 0 && !progress(done)) {
            outcome = Outcome{};
            outcome.cancelled = true;
            return outcome; // the transaction rolls back
        }
        ++done;
        if (target.exists(db, record.first())) {
            if (existing == ExistingCode::Skip) {
                ++outcome.skipped;
                continue;
            }
            // plan.mapped is passed as written, so only the fields the file fills are rewritten.
            target.update(db, record, plan.mapped);
            ++outcome.updated;
        } else {
            target.insert(db, record, added);
            ++outcome.inserted;
        }
    }
    transaction.commit();
    // A last report with the full count after the commit; its answer is ignored because nothing
    // can be undone now.
    if (progress)
        progress(done);
    return outcome;
}

} // namespace TableImport
