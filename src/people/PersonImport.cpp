/*
 * Adapts the person store to the generic table import. The constructor lists the eight columns,
 * whose order the Field enum below must follow. checkRecord validates a row and rewrites its
 * values in place. insert and update then write through the store's functions that run inside a
 * transaction the caller already holds. The same checks the editor runs apply, so a file row is
 * refused with the same messages a typed record gets.
 */
#include "people/PersonImport.h"

#include "core/Clock.h"
#include "core/Deposits.h"

#include "people/PersonStore.h"

namespace {

// Indexes into each row's values; they must stay in the order of the constructor's column list.
enum Field { Code, Name, Sex, Deposit, IdNumber, Phone, Status, Memo };

// Index order matters: 0 is "女" and 1 "男", as sexIndexForIdNumber returns; for statuses, 1 "正常" is
// the default.
const QStringList Sexes = {QStringLiteral("女"), QStringLiteral("男")};
const QStringList Statuses = {QStringLiteral("已挂失"), QStringLiteral("正常")};

} // namespace

PersonImport::PersonImport()
    // The editor's fields: typed length limit (0: none) and capitals. ID and phone numbers are digits that a
    // spreadsheet may hold as numbers.
    : TableImportTarget(QStringLiteral("人员资料"), QStringLiteral("人员资料"),
                        {
                            {u"人员编码", 20, true, ImportField::Code},
                            {u"姓名", 10, false},
                            {u"性别", 0, false},
                            {u"押金", 0, false, ImportField::Money},
                            {u"证件号码", 30, false, ImportField::Code},
                            {u"电话号码", 15, false, ImportField::Code},
                            {u"状态", 0, false},
                            {u"备注", 0, false},
                        }) {}

QString PersonImport::defaultValue(int field) const {
    return field == Status ? Statuses.at(1) : QString();
}

// Returns an empty text when the row passes, otherwise the message to report; on success the code
// is trimmed and the deposit replaced by its checked amount text.
QString PersonImport::checkRecord(QStringList& values) const {
    PersonRecord person;
    switch (checkPerson(values.at(Code), values.at(Deposit), person)) {
    case PersonCheck::CodeBlank:
        return QStringLiteral("人员编码错误,请检查！");
    case PersonCheck::DepositInvalid:
        return QStringLiteral("押金错误,请检查！");
    case PersonCheck::Ok:
        break;
    }
    values[Code] = person.code;
    values[Deposit] = person.deposit;
    if (values.at(Sex).isEmpty())
        values[Sex] = Sexes.at(sexIndexForIdNumber(values.at(IdNumber), 0));
    else if (!Sexes.contains(values.at(Sex)))
        return QStringLiteral("性别错误,请检查！");
    if (values.at(Status).isEmpty())
        values[Status] = Statuses.at(1);
    else if (!Statuses.contains(values.at(Status)))
        return QStringLiteral("状态错误,请检查！");
    return {};
}

void PersonImport::insert(Database& db, const QStringList& values, const QDateTime& added) {
    PersonRecord person;
    person.code = values.at(Code);
    person.name = values.at(Name);
    person.sex = values.at(Sex);
    person.deposit = values.at(Deposit);
    person.idNumber = values.at(IdNumber);
    person.phone = values.at(Phone);
    person.status = values.at(Status);
    person.memo = values.at(Memo);
    writeNewPerson(db, person, added);
}

// The deposit movement is stamped with the current time, while an insert stamps it with the row's
// added time through writeNewPerson.
void PersonImport::update(Database& db, const QStringList& values, const QList<bool>& written) {
    TableImportTarget::update(db, values, written);
    settleDeposit(db, values.at(Code), DepositKind::Edited, Clock::nowWholeSeconds());
}
