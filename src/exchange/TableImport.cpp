#include "exchange/TableImport.h"

#include "core/Database.h"
#include "core/Operators.h"

#include <QHash>

namespace TableImport {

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
    QHash<QString, int> seen; // code -> the row number that has it
    for (std::size_t r = 0; r < table.rows.size(); ++r) {
        const QStringList& row = table.rows[r];
        const int rowNumber = r < table.rowNumbers.size() ? table.rowNumbers[r] : int(r) + 2;
        QStringList values;
        for (int f = 0; f < fields.size(); ++f) {
            const int column = f < mapping.size() ? mapping.at(f) : -1;
            if (column < 0)
                values << target.defaultValue(f);
            else
                values << (column < row.size() ? row.at(column) : QString());
        }
        const QString reason = target.check(values);
        if (!reason.isEmpty()) {
            result.refused.push_back({rowNumber, reason});
            continue;
        }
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

Outcome run(Database& db, ImportTarget& target, const Plan& plan, ExistingCode existing, const QDateTime& added) {
    requireRight(Right::Records);
    Outcome outcome;
    Transaction transaction(db);
    for (const QStringList& record : plan.records) {
        if (target.exists(db, record.first())) {
            if (existing == ExistingCode::Skip) {
                ++outcome.skipped;
                continue;
            }
            target.update(db, record);
            ++outcome.updated;
        } else {
            target.insert(db, record, added);
            ++outcome.inserted;
        }
    }
    transaction.commit();
    return outcome;
}

} // namespace TableImport
