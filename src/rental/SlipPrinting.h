#pragma once

#include "rental/LoanSlip.h"

class QWidget;

// After a committed lend or return at the desk: prints the loan's slip when the setting RentalSlips is 1.
// Returns at once; a failure shows "打印失败：<reason>" once. Never throws: the loan is stored whatever happens.
void printRentalSlip(QWidget* parent, qint64 loanSerial, LoanSlipKind kind);
