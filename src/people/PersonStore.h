#pragma once

#include "core/Money.h"

#include <QDateTime>
#include <QString>

class Database;
class QueryModel;

// The values one save of the person editor writes.
struct PersonRecord {
    QString code; // trimmed
    QString name;
    QString sex;     // "女" or "男"
    QString deposit; // as checked: "." separator
    QString idNumber;
    QString phone;
    QString status; // "已挂失" or "正常"
    QString memo;
};

enum class PersonCheck {
    Ok,
    CodeBlank,      // "人员编码错误,请检查！"
    DepositInvalid, // "押金错误,请检查！"
};

// Trims the code and checks it, then the deposit; on success the record holds the trimmed code and the
// deposit as an amount text.
PersonCheck checkPerson(const QString& codeText, const QString& depositText, PersonRecord& person);

// True when some row holds the person code.
bool personCodeExists(Database& db, const QString& code);
// Inserts one person stamped with the given time, in one transaction. Throws DatabaseError.
void insertPerson(Database& db, const PersonRecord& person, const QDateTime& added);
// Rewrites every row with the code; serial number and added time stay. One transaction; throws DatabaseError.
void updatePersons(Database& db, const PersonRecord& person);
// The same two writes inside a transaction the caller holds (an import of many persons).
void writeNewPerson(Database& db, const PersonRecord& person, const QDateTime& added);
void rewritePersons(Database& db, const PersonRecord& person);

// Opens the person list, newest serial first: everyone, or the persons whose code contains the text.
void openPersonList(QueryModel& model);
void openPersonSearch(QueryModel& model, const QString& search);

// The sex choice (0 "女", 1 "男") an identity document number implies: for an 18-character number, an
// odd 17th digit gives 1 and an even one 0; a letter there or another length keeps the current choice.
int sexIndexForIdNumber(const QString& idNumber, int current);
// The choices of the editor for stored texts: "女" gives 0, anything else 1; "已挂失" gives 0, anything else 1.
int sexIndexOf(const QString& sex);
int statusIndexOf(const QString& status);
