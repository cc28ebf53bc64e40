#pragma once

#include "gui/SettingsPage.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;

// The settings page "付款与钱箱": the payment methods the checkout takes ([Payment]) and the cash drawer on the
// receipt printer ([Drawer]), and the cashier's shift ([Shift]).
class PaymentSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit PaymentSettingsPage(QWidget* parent = nullptr);

    void load(const Settings& settings) override;
    bool apply(Settings& settings, QString* error) override;

    QLineEdit* MethodsEdit;      // 现金,微信,支付宝,银行卡
    QCheckBox* DrawerOpenBox;    // Open
    QComboBox* DrawerPrinterBox; // "" (the receipt printer) and the installed printers; editable
    QComboBox* DrawerPinBox;     // 0: pin 2, 1: pin 5
    QSpinBox* DrawerOnBox;       // ms
    QSpinBox* DrawerOffBox;      // ms
    QCheckBox* ShiftUseBox;      // [Shift] Use
};
