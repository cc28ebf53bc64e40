/*
 * Reads one loan row back from the 租借单 table as display text and lays out the printed slips for
 * lending, returning and deposit movements. findStoredLoan formats the stored moments, works out
 * the due date from the rental rules in force now and the stored renewals, and takes the fee from
 * feeOfLoan. loanSlipDocument prints those texts and adds return-only lines for a return slip.
 * depositSlipDocument builds its slip from a deposit movement alone. Both slip builders share the
 * shop-name header, the operator line and the footer handling.
 */
#include "rental/LoanSlip.h"

#include "core/Database.h"
#include "core/DateTimes.h"
#include "core/Deposits.h"
#include "core/Settings.h"
#include "rental/RentalRules.h"
#include "rental/RentalStore.h"

namespace {

// A NULL column, such as an open loan's 归还时间, becomes empty text. A stored text that does not
// parse is shown exactly as stored rather than dropped.
QString momentText(const QVariant& stored) {
    if (stored.isNull())
        return {};
    const QDateTime moment = DateTimes::parseStored(stored.toString());
    return moment.isValid() ? moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) : stored.toString();
}

} // namespace

std::optional<StoredLoan> findStoredLoan(Database& db, qint64 serial) {
    Statement row = db.prepare(QStringLiteral("SELECT 序号,人员编码,姓名,押金,内部编码,书籍名称,借出时间,归还时间,"
                                              "COALESCE(续借,0) AS 续借 FROM 租借单 WHERE 序号=?"));
    row.bind(1, serial);
    if (!row.next())
        return std::nullopt;
    StoredLoan loan;
    loan.serial = row.value(QStringLiteral("序号")).toLongLong();
    loan.personCode = row.text(QStringLiteral("人员编码"));
    loan.personName = row.text(QStringLiteral("姓名"));
    loan.deposit = row.text(QStringLiteral("押金"));
    loan.bookCode = row.text(QStringLiteral("内部编码"));
    loan.title = row.text(QStringLiteral("书籍名称"));
    loan.lent = momentText(row.value(QStringLiteral("借出时间")));
    loan.returned = momentText(row.value(QStringLiteral("归还时间")));
    // The COALESCE in the query makes a NULL 续借 read as 0 here.
    loan.renewals = int(row.value(QStringLiteral("续借")).toLongLong());
    const RentalRules rules = RentalRules::from(Settings::current());
    // The due date is worked from the raw stored text, not from loan.lent, and under the rules in
    // force at the time of the call. A slip reprinted after the loan period changed therefore
    // shows the due date under the new period.
    const QDate due = dueDate(DateTimes::parseStored(row.text(QStringLiteral("借出时间"))), loan.renewals, rules);
    if (due.isValid())
        loan.due = DateTimes::dayText(due);
    // With no stored fee, rent and lateFee stay empty. A zero late part leaves lateFee empty. The
    // return slip checks exactly these empty strings to leave out its 租金 and 其中逾期费 lines.
    if (const std::optional<LoanFee> fee = feeOfLoan(db, serial)) {
        loan.rent = centsText(fee->rent);
        if (fee->late.units() != 0)
            loan.lateFee = centsText(fee->late);
    }
    return loan;
}

PrintDocument loanSlipDocument(const StoredLoan& loan, LoanSlipKind kind, const LoanSlipContext& context) {
    const QString caption = kind == LoanSlipKind::Lend ? QStringLiteral("借书凭条") : QStringLiteral("还书凭条");
    PrintDocument doc;
    // The document title joins the caption, the person code and the book code, separated by single
    // spaces.
    doc.title = caption + u' ' + loan.personCode + u' ' + loan.bookCode;
    if (!context.shopName.trimmed().isEmpty())
        doc.addTitle(context.shopName);
    doc.addCentered(caption, true);
    doc.addRule();
    doc.addText(QStringLiteral("人员编码：") + loan.personCode);
    doc.addText(QStringLiteral("姓名：") + loan.personName);
    doc.addText(QStringLiteral("内部编码：") + loan.bookCode);
    doc.addText(QStringLiteral("书籍名称：") + loan.title);
    doc.addPair(QStringLiteral("押金："), loan.deposit);
    doc.addText(QStringLiteral("借出时间：") + loan.lent);
    if (!loan.due.isEmpty())
        doc.addText(QStringLiteral("应还日期：") + loan.due);
    if (kind == LoanSlipKind::Return) {
        doc.addText(QStringLiteral("归还时间：") + loan.returned);
        doc.addPair(QStringLiteral("续借："), QString::number(loan.renewals));
        if (!loan.rent.isEmpty())
            doc.addPair(QStringLiteral("租金："), loan.rent);
        if (!loan.lateFee.isEmpty())
            doc.addPair(QStringLiteral("其中逾期费："), loan.lateFee);
    }
    doc.addText(QStringLiteral("操作员：") + context.operatorName);
    doc.addRule();
    if (!context.footer.trimmed().isEmpty())
        doc.addCentered(context.footer);
    return doc;
}

PrintDocument depositSlipDocument(const DepositMovement& m, const LoanSlipContext& context) {
    // The sign of the amount picks the wording. A positive amount is a deposit taken; zero or a
    // negative amount is a deposit paid back, printed as its magnitude, so -50 prints 50.00 under
    // 退还押金.
    const bool taken = m.amount > Money();
    const QString caption = taken ? QStringLiteral("押金收据") : QStringLiteral("押金退还凭条");
    PrintDocument doc;
    doc.title = caption + u' ' + m.personCode;
    if (!context.shopName.trimmed().isEmpty())
        doc.addTitle(context.shopName);
    doc.addCentered(caption, true);
    doc.addRule();
    doc.addText(QStringLiteral("人员编码：") + m.personCode);
    doc.addText(QStringLiteral("姓名：") + m.personName);
    doc.addPair(taken ? QStringLiteral("收取押金：") : QStringLiteral("退还押金："),
                centsText(taken ? m.amount : -m.amount), true);
    doc.addPair(QStringLiteral("当前押金："), centsText(m.balance));
    doc.addText(QStringLiteral("时间：") + m.time);
    doc.addText(QStringLiteral("收银台：") + m.till);
    doc.addText(QStringLiteral("操作员：") + context.operatorName);
    doc.addRule();
    if (!context.footer.trimmed().isEmpty())
        doc.addCentered(context.footer);
    return doc;
}
