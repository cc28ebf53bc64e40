/*
 * The settings page for the rental rules. It has text entries for the loan period, the three
 * amounts and the hold days, and two check boxes for the lending blocks. load() fills the widgets
 * from the rules as RentalRules::from reads them, so an unreadable stored value appears as its
 * default. apply() parses the entries with the same RentalRules parsers and stops at the first bad
 * entry, setting the message and focusing and selecting that entry. It writes nothing until every
 * entry has passed, then hands the full set to RentalRules::to.
 */
#include "rental/RentalSettingsPage.h"

#include "core/Settings.h"
#include "rental/RentalRules.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLineEdit* entry(QWidget* parent, const char* name) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaximumWidth(160);
    return edit;
}

} // namespace

RentalSettingsPage::RentalSettingsPage(QWidget* parent) : SettingsPage(QStringLiteral("租借规则"), parent) {
    setObjectName(QStringLiteral("RentalSettingsPage"));
    loanDaysEdit = entry(this, "LoanDaysEdit");
    feePerLoanEdit = entry(this, "FeePerLoanEdit");
    feePerDayEdit = entry(this, "FeePerDayEdit");
    lateFeePerDayEdit = entry(this, "LateFeePerDayEdit");
    blockOverdueBox = new QCheckBox(QStringLiteral("有逾期未还书籍的人员不能借书"), this);
    blockOverdueBox->setObjectName(QStringLiteral("BlockOverdueCheck"));
    depositCoverBox = new QCheckBox(QStringLiteral("押金不足以抵付未还书籍单价时不能借书"), this);
    depositCoverBox->setObjectName(QStringLiteral("DepositCoverCheck"));
    holdDaysEdit = entry(this, "HoldDaysEdit");

    auto* form = new QFormLayout;
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(QStringLiteral("借期（天）："), loanDaysEdit);
    form->addRow(QStringLiteral("每次租金（元）："), feePerLoanEdit);
    form->addRow(QStringLiteral("每天租金（元）："), feePerDayEdit);
    form->addRow(QStringLiteral("逾期每天加收（元）："), lateFeePerDayEdit);
    form->addRow(QString(), blockOverdueBox);
    form->addRow(QString(), depositCoverBox);
    form->addRow(QStringLiteral("预约保留（天）："), holdDaysEdit);

    // The note states the formulas that dueDate and loanFee apply, so a change to either must be
    // matched in this text.
    auto* note = new QLabel(
        QStringLiteral("借期为 0 时借书没有应还日期，也不计逾期。\n"
                       "应还日期 = 借出日期 + 借期 ×（1 + 续借次数）。\n"
                       "租金 = 每次租金 + 每天租金 × 天数（借出当天与归还当天都计）；\n"
                       "逾期费 = 逾期每天加收 × 应还日期之后的天数。金额最多 4 位小数，收取时四舍五入到分。"),
        this);
    note->setObjectName(QStringLiteral("RentalRulesNote"));
    note->setWordWrap(true);

    // The shared note is refreshed from the settings on each load().
    sharedNote = new SharedSettingsNote(QStringLiteral("租借规则"), this);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addWidget(note);
    layout->addWidget(sharedNote);
    layout->addStretch(1);
}

void RentalSettingsPage::load(const Settings& settings) {
    const RentalRules rules = RentalRules::from(settings);
    loanDaysEdit->setText(QString::number(rules.loanDays));
    feePerLoanEdit->setText(rules.feePerLoan.toString());
    feePerDayEdit->setText(rules.feePerDay.toString());
    lateFeePerDayEdit->setText(rules.lateFeePerDay.toString());
    blockOverdueBox->setChecked(rules.blockOverdue);
    depositCoverBox->setChecked(rules.depositCover);
    holdDaysEdit->setText(QString::number(rules.holdDays));
    sharedNote->follow(settings);
}

bool RentalSettingsPage::apply(Settings& settings, QString* error) {
    // The lambda stores the message when the caller passed a place for it, then focuses and
    // selects the bad entry for retyping. The false it returns leaves the settings untouched,
    // because nothing is written before the final to().
    const auto refuse = [error](QLineEdit* edit, const QString& message) {
        if (error)
            *error = message;
        edit->setFocus();
        edit->selectAll();
        return false;
    };
    // Starts from the defaults and sets every field below from the widgets, so the saved set never
    // carries over values read from the file.
    RentalRules rules;
    const std::optional<int> days = RentalRules::parseLoanDays(loanDaysEdit->text());
    if (!days)
        return refuse(loanDaysEdit,
                      QStringLiteral("借期必须是 0 到 %1 之间的整数天数！").arg(RentalRules::MaxLoanDays));
    rules.loanDays = *days;
    // Each amount entry is paired with the field it fills, and by index with its name in `names`.
    // The order of the two arrays must match, or a message would name the wrong entry.
    const std::pair<QLineEdit*, Money*> amounts[] = {
        {feePerLoanEdit, &rules.feePerLoan},
        {feePerDayEdit, &rules.feePerDay},
        {lateFeePerDayEdit, &rules.lateFeePerDay},
    };
    const QString names[] = {QStringLiteral("每次租金"), QStringLiteral("每天租金"), QStringLiteral("逾期每天加收")};
    for (int i = 0; i < 3; ++i) {
        const std::optional<Money> amount = RentalRules::parseAmount(amounts[i].first->text());
        if (!amount)
            return refuse(amounts[i].first,
                          names[i] + QStringLiteral("必须是不小于 0 的金额，最多 4 位小数（例如 0.5）！"));
        *amounts[i].second = *amount;
    }
    rules.blockOverdue = blockOverdueBox->isChecked();
    rules.depositCover = depositCoverBox->isChecked();
    const std::optional<int> holdDays = RentalRules::parseLoanDays(holdDaysEdit->text());
    // Unlike the loan period, 0 is refused here, because from() would read a stored 0 back as
    // DefaultHoldDays.
    if (!holdDays || *holdDays < 1)
        return refuse(holdDaysEdit,
                      QStringLiteral("预约保留天数必须是 1 到 %1 之间的整数！").arg(RentalRules::MaxLoanDays));
    rules.holdDays = *holdDays;
    rules.to(settings);
    return true;
}
