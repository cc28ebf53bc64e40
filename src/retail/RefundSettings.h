#pragma once

class Settings;

// The refunds' section of Config.ini, [Refund]:
//   MaxDays   a bill older than this many days asks once more before its refund; 0 (default): no limit.
//   Password  1 (default): a refund asks for the operator's password; 0: it does not. An operator without the right
//             退货 is always asked, for an administrator's password.
// A value out of range reads as the default.
struct RefundSettings {
    int maxDays = 0;
    bool password = true;

    static RefundSettings from(const Settings& settings);
};
