#pragma once

#include "exchange/TableFile.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class Database;

// The records of one table that an import writes. The first field is the code that keys a record.
class ImportTarget {
public:
    virtual ~ImportTarget() = default;

    virtual QString title() const = 0;      // "图书资料"
    virtual QStringList fields() const = 0; // the table's columns the import fills, the code first
    // The value a field gets when no column of the file is mapped to it (what a new record's editor shows).
    virtual QString defaultValue(int field) const {
        Q_UNUSED(field)
        return {};
    }

    // Checks one record (values in fields() order) as its editor checks a typed record; on success turns the
    // values into what a save stores (e.g. codes in capitals) and returns "", else returns the reason.
    virtual QString check(QStringList& values) const = 0;

    // Inside the import's transaction: is the code stored; insert a new record; rewrite every row of the
    // code as the editor's save does (serial number and added time stay). Throw DatabaseError.
    virtual bool exists(Database& db, const QString& code) = 0;
    virtual void insert(Database& db, const QStringList& values, const QDateTime& added) = 0;
    virtual void update(Database& db, const QStringList& values) = 0;
};

namespace TableImport {

// For each field of the target, the column of the file that fills it (-1: none): the column whose caption
// is the field's name (letter case and blanks around it aside).
QList<int> matchColumns(const QStringList& fields, const QStringList& header);

struct Refusal {
    int rowNumber; // the file's row number
    QString reason;
};

// The file's rows checked under a mapping.
struct Plan {
    std::vector<QStringList> records; // checked values in the target's field order
    std::vector<int> rowNumbers;      // the file's row number of each record
    std::vector<Refusal> refused;     // in file order
};

// Checks every row: refused are rows the target's check refuses and rows whose code an earlier row of the
// file already has.
Plan plan(const ImportTarget& target, const TableData& table, const QList<int>& mapping);

enum class ExistingCode { Skip, Update };

struct Outcome {
    int inserted = 0;
    int updated = 0;
    int skipped = 0;
};

// Writes the records in one transaction: every record or none (throws DatabaseError, rolled back). A code
// the database holds is skipped or updated; new codes are inserted stamped with added.
Outcome run(Database& db, ImportTarget& target, const Plan& plan, ExistingCode existing, const QDateTime& added);

} // namespace TableImport
