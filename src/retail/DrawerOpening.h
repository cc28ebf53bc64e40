#pragma once

#include "gui/DocumentPrinter.h"

class QWidget;

// The cash drawer, opened by the ESC/POS pulse sent as a raw job to the printer it hangs on ([Drawer]).

// After a stored bill paid (partly) in cash: the pulse, when [Drawer] Open is 1. Returns at once; a failure comes
// to failed as "开钱箱失败：<reason>". Never throws: the bill is stored whatever happens here.
void openDrawerAfterSale(PrintFailure failed);

// "开钱箱": an opening without a sale. The opening is recorded (moment, operator, till) before the pulse goes, so
// the drawer never opens unrecorded; with the drawer off ([Drawer] Open 0) it says "未启用钱箱" and records nothing.
// A failure shows "开钱箱失败：<reason>" over parent; when the record cannot be written, nothing opens. Never throws.
void openDrawerOnRequest(QWidget* parent);
