#include "people/PersonStore.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/Deposits.h"
#include "core/Operators.h"
#include "core/QueryModel.h"
#include "core/SqlText.h"
#include "core/TextSearch.h"

namespace {

const QString PersonColumns =
    QStringLiteral("SELECT 序号,人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注 FROM 人员资料");

} // namespace

PersonCheck checkPerson(const QString& codeText, const QString& depositText, PersonRecord& person) {
    person.code = trimmedText(codeText);
    if (person.code.isEmpty())
        return PersonCheck::CodeBlank;
    // The deposit field lets only digits and "." be typed, so "." is the separator in every locale. An amount
    // with more decimals than money keeps is refused, never rounded; no sign can be typed, so a negative one
    // (pasted, or from a file) is refused too.
    const std::optional<Money> deposit = Money::parseExact(depositText);
    if (!deposit || *deposit < Money())
        return PersonCheck::DepositInvalid;
    person.deposit = deposit->toString();
    return PersonCheck::Ok;
}

bool personCodeExists(Database& db, const QString& code) {
    return !db.scalar(QStringLiteral("SELECT 人员编码 FROM 人员资料 WHERE 人员编码=? LIMIT 1"), {code}).isNull();
}

void writeNewPerson(Database& db, const PersonRecord& p, const QDateTime& added) {
    requireRight(Right::Records);
    db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注) "
                           "VALUES(:人员编码,:姓名,:性别,:押金,:证件号码,:电话号码,:状态,:添加时间,:备注)"),
            {p.code, p.name, p.sex, p.deposit, p.idNumber, p.phone, p.status, added, p.memo});
    // A deposit is money held: what the person now holds beyond the movements is one movement.
    settleDeposit(db, p.code, DepositKind::Edited, added);
}

void insertPerson(Database& db, const PersonRecord& person, const QDateTime& added) {
    requireRight(Right::Records);
    Transaction transaction(db);
    // Two tills saving the same new code: the second finds the first's record and updates it only when asked.
    db.lockSeries(QStringLiteral("人员资料:") + person.code);
    if (personCodeExists(db, person.code))
        throw DatabaseError(QStringLiteral("人员编码已存在"), DatabaseError::CodeTaken);
    writeNewPerson(db, person, added);
    transaction.commit();
}

void rewritePersons(Database& db, const PersonRecord& p) {
    requireRight(Right::Records);
    db.exec(
        QStringLiteral("UPDATE 人员资料 SET 姓名=?,性别=?,押金=?,证件号码=?,电话号码=?,状态=?,备注=? WHERE 人员编码=?"),
        {p.name, p.sex, p.deposit, p.idNumber, p.phone, p.status, p.memo, p.code});
    settleDeposit(db, p.code, DepositKind::Edited, Clock::nowWholeSeconds());
}

void updatePersons(Database& db, const PersonRecord& person) {
    requireRight(Right::Records);
    Transaction transaction(db);
    rewritePersons(db, person);
    transaction.commit();
}

void openPersonList(QueryModel& model) {
    model.open(PersonColumns + QStringLiteral(" ORDER BY 序号 DESC"), {},
               SeekOrder::descending({QStringLiteral("序号")}));
}

void openPersonSearch(QueryModel& model, const QString& search) {
    const TextSearch::Narrowing narrowed = TextSearch::narrowing(model.database(), TextSearch::List::Persons, search);
    QVariantList values = narrowed.values;
    values << containsPattern(search);
    model.open(PersonColumns + QStringLiteral(" WHERE ") + (narrowed.isEmpty() ? QString() : narrowed.sql + QStringLiteral(" AND ")) +
                   QStringLiteral("人员编码 LIKE ? ORDER BY 序号 DESC"),
               values, SeekOrder::descending({QStringLiteral("序号")}));
}

int sexIndexForIdNumber(const QString& idNumber, int current) {
    // The 17th character of an 18-character identity number is odd for men and even for women.
    if (idNumber.size() != 18)
        return current;
    const QChar c = idNumber.at(16);
    if (c < u'0' || c > u'9')
        return current;
    return (c.unicode() - u'0') % 2 == 1 ? 1 : 0;
}

int sexIndexOf(const QString& sex) {
    return sex == QStringLiteral("女") ? 0 : 1;
}

int statusIndexOf(const QString& status) {
    return status == QStringLiteral("已挂失") ? 0 : 1;
}
