#pragma once

#include "rental/LoanSlip.h"

class QWidget;

// After a committed lend or return at the desk: prints the loan's slip when the setting RentalSlips is 1.
// Returns at once; a failure shows "打印失败：<reason>" once. Never throws: the loan is stored whatever happens.
void printRentalSlip(QWidget* parent, qint64 loanSerial, LoanSlipKind kind);

struct Hold;
// After a return that a hold waits for: prints the hold slip ("预约到书凭条") when RentalSlips is 1.
void printHoldSlip(QWidget* parent, const Hold& hold, int holdDays);
// After a deposit taken or paid back at the desk: prints its slip ("押金收据" / "押金退还凭条") when RentalSlips is 1.
void printDepositSlip(QWidget* parent, qint64 movementSerial);
