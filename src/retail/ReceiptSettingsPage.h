#pragma once

#include "gui/SettingsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class Settings;

// The settings page "小票打印": section [Receipt].
class ReceiptSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit ReceiptSettingsPage(QWidget* parent = nullptr);

    void load(const Settings& settings) override;
    // Puts the page's values into settings; false with the reason when one is not valid.
    bool apply(Settings& settings, QString* error) override;

    QComboBox* PrintBox;   // 0 不打印, 1 每单打印, 2 结算后询问
    QComboBox* PrinterBox; // "" (系统默认打印机) and the installed printers
    QComboBox* PaperBox;   // 58 mm, 80 mm, A4
    QLineEdit* FooterEdit;
    QSpinBox* CopiesBox;
    QCheckBox* RentalSlipsBox;
    SharedSettingsNote* sharedNote; // the footer is the shop's, the rest the till's own
};
