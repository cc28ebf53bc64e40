#include "people/PersonImport.h"

#include "people/PersonStore.h"

namespace {

enum Field { Code, Name, Sex, Deposit, IdNumber, Phone, Status, Memo };

struct FieldRule {
    const char16_t* name;
    int limit; // the editor's typed length limit; 0: none
    bool upperCase;
};
constexpr FieldRule Rules[] = {
    {u"人员编码", 20, true},  {u"姓名", 10, false},     {u"性别", 0, false}, {u"押金", 0, false},
    {u"证件号码", 30, false}, {u"电话号码", 15, false}, {u"状态", 0, false}, {u"备注", 0, false},
};

const QStringList Sexes = {QStringLiteral("女"), QStringLiteral("男")};
const QStringList Statuses = {QStringLiteral("已挂失"), QStringLiteral("正常")};

PersonRecord recordOf(const QStringList& values) {
    PersonRecord person;
    person.code = values.at(Code);
    person.name = values.at(Name);
    person.sex = values.at(Sex);
    person.deposit = values.at(Deposit);
    person.idNumber = values.at(IdNumber);
    person.phone = values.at(Phone);
    person.status = values.at(Status);
    person.memo = values.at(Memo);
    return person;
}

} // namespace

QString PersonImport::title() const {
    return QStringLiteral("人员资料");
}

QStringList PersonImport::fields() const {
    QStringList names;
    for (const FieldRule& rule : Rules)
        names << QString::fromUtf16(rule.name);
    return names;
}

QString PersonImport::defaultValue(int field) const {
    return field == Status ? Statuses.at(1) : QString();
}

QString PersonImport::check(QStringList& values) const {
    for (int f = 0; f < int(std::size(Rules)); ++f) {
        if (Rules[f].upperCase)
            values[f] = values[f].toUpper();
        if (Rules[f].limit > 0 && values[f].size() > Rules[f].limit)
            return QStringLiteral("%1超过%2个字符").arg(QString::fromUtf16(Rules[f].name)).arg(Rules[f].limit);
    }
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

bool PersonImport::exists(Database& db, const QString& code) {
    return personCodeExists(db, code);
}

void PersonImport::insert(Database& db, const QStringList& values, const QDateTime& added) {
    writeNewPerson(db, recordOf(values), added);
}

void PersonImport::update(Database& db, const QStringList& values) {
    rewritePersons(db, recordOf(values));
}
