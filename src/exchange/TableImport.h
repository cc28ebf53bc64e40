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
    // True for a field that holds a code or a number written as digits (an ID number): a workbook's number
    // cell fills it only when it holds a whole number exactly.
    virtual bool isCode(int field) const { return field == 0; }

    // Checks one record (values in fields() order) as its editor checks a typed record; on success turns the
    // values into what a save stores (e.g. codes in capitals) and returns "", else returns the reason.
    virtual QString check(QStringList& values) const = 0;

    // Inside the import's transaction: is the code stored; its stored values (the newest row) as texts in
    // fields() order, empty when it is not stored; insert a new record; rewrite the fields marked in written
    // of every row of the code, leaving the others as they are (serial number and added time stay). Throw
    // DatabaseError.
    virtual bool exists(Database& db, const QString& code) = 0;
    virtual QStringList stored(Database& db, const QString& code) = 0;
    virtual void insert(Database& db, const QStringList& values, const QDateTime& added) = 0;
    virtual void update(Database& db, const QStringList& values, const QList<bool>& written) = 0;
};

// One field of a table an import fills from a column of the same name.
struct ImportField {
    enum Kind { Text, Code, Money, Integer };
    const char16_t* name;
    int limit = 0;          // the editor's typed length limit; 0: none
    bool upperCase = false; // the editor turns it into capitals
    Kind kind = Text;       // Code: see ImportTarget::isCode; Money and Integer: stored as numbers
};

// An import into one table whose columns carry the fields' names, the code first. The shared part of a
// check (capitals, length limits, characters no text may hold) comes before the table's own checkRecord;
// an update rewrites only the fields the file fills, plus what rewriteAlso() adds ("状态=1").
class TableImportTarget : public ImportTarget {
public:
    QString title() const override { return m_title; }
    QStringList fields() const override;
    bool isCode(int field) const override;
    QString check(QStringList& values) const override;
    bool exists(Database& db, const QString& code) override;
    QStringList stored(Database& db, const QString& code) override;
    void update(Database& db, const QStringList& values, const QList<bool>& written) override;

protected:
    TableImportTarget(QString table, QString title, std::vector<ImportField> fields);
    virtual QString checkRecord(QStringList& values) const = 0;
    virtual QString rewriteAlso() const { return {}; }

private:
    QString m_table;
    QString m_title;
    std::vector<ImportField> m_fields;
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
    QList<bool> mapped;               // per field: a column of the file fills it
    std::vector<QStringList> records; // checked values in the target's field order
    std::vector<int> rowNumbers;      // the file's row number of each record
    std::vector<Refusal> refused;     // in file order
};

// Checks every row: refused are rows the target's check refuses, rows whose code an earlier row of the file
// already has, and rows whose code field came from a workbook's number cell that holds no exact whole number.
Plan plan(const ImportTarget& target, const TableData& table, const QList<int>& mapping);

enum class ExistingCode { Skip, Update };

struct Outcome {
    int inserted = 0;
    int updated = 0;
    int skipped = 0;
    bool cancelled = false; // nothing was written
};

// Hears how many records are written so far now and then; false stops the import (rolled back).
using Progress = std::function<bool(std::size_t done)>;

// Writes the records in one transaction: every record or none (throws DatabaseError, rolled back). A code
// the database holds is skipped or updated in the mapped fields alone; new codes are inserted stamped with
// added.
Outcome run(Database& db, ImportTarget& target, const Plan& plan, ExistingCode existing, const QDateTime& added,
            const Progress& progress = {});

} // namespace TableImport
