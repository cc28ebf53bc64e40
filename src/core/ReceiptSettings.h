#pragma once

#include <QString>

class Settings;

// Section [Receipt] of Config.ini: when and where receipts and rental slips are printed. The defaults print
// nothing, so a shop without a printer sees no change.
struct ReceiptSettings {
    enum class PrintMode { Never = 0, EveryBill = 1, Ask = 2 }; // 不打印, 每单打印, 结算后询问
    enum class Paper { Roll58, Roll80, A4 };

    PrintMode print = PrintMode::Never;
    QString printer; // CUPS queue name; empty: the system's default printer
    Paper paper = Paper::Roll58;
    QString footer = defaultFooter();
    int copies = 1; // 1 to 9
    bool rentalSlips = false;

    static QString defaultFooter() { return QStringLiteral("谢谢惠顾，欢迎再来！"); }

    // A value outside its range reads as its default.
    static ReceiptSettings from(const Settings& settings);
    void to(Settings& settings) const;

    static QString paperText(Paper paper); // "58", "80", "A4"
};
