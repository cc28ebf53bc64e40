#pragma once

#include "gui/SettingsPage.h"

class QCheckBox;
class QLineEdit;

// The settings dialog's page "租借规则": the loan period, the fees and whether an overdue loan blocks lending.
// An entry that does not convert (text, a negative value, more than four decimals) is refused with its
// message and nothing of the page is applied.
class RentalSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit RentalSettingsPage(QWidget* parent = nullptr);

    void load(const Settings& settings) override;
    bool apply(Settings& settings, QString* error) override;

    QLineEdit* loanDaysEdit;      // LoanDays
    QLineEdit* feePerLoanEdit;    // FeePerLoan
    QLineEdit* feePerDayEdit;     // FeePerDay
    QLineEdit* lateFeePerDayEdit; // LateFeePerDay
    QCheckBox* blockOverdueBox;   // BlockOverdue
    QCheckBox* depositCoverBox;   // DepositCover
    QLineEdit* holdDaysEdit;      // HoldDays
    SharedSettingsNote* sharedNote;
};
