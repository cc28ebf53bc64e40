/*
 * Builds the "付款与钱箱" settings page and moves its values between the widgets and Settings. The
 * constructor creates the widgets and lays them out in one QFormLayout. load fills them from
 * PaymentSettings, DrawerSettings and ShiftSettings. apply builds fresh structs from whatever the
 * widgets hold and writes each one with its to(), so without a prior load it writes the widgets'
 * initial values: unchecked boxes, first combo items and 0 ms.
 */
#include "retail/PaymentSettingsPage.h"

#include "core/Settings.h"
#include "retail/CashDrawer.h"
#include "retail/Payments.h"
#include "retail/ShiftStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QSpinBox>

namespace {

// A spin box for one drawer pulse time, from 0 to 510 ms. The arrows move it by 2, but a typed odd
// value within range is kept. The object name lets the box be found by name.
QSpinBox* pulseBox(QWidget* parent, const char* name) {
    auto* box = new QSpinBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setRange(0, 510);
    box->setSingleStep(2);
    box->setSuffix(QStringLiteral(" 毫秒"));
    return box;
}

} // namespace

PaymentSettingsPage::PaymentSettingsPage(QWidget* parent) : SettingsPage(QStringLiteral("付款与钱箱"), parent) {
    setObjectName(QStringLiteral("PaymentSettingsPage"));
    MethodsEdit = new QLineEdit(this);
    MethodsEdit->setObjectName(QStringLiteral("MethodsEdit"));
    MethodsEdit->setMaxLength(200);
    MethodsEdit->setPlaceholderText(QStringLiteral("现金,微信,支付宝,银行卡"));
    auto* methodsNote = new QLabel(
        QStringLiteral("用逗号分隔；现金总在第一位，找零只从现金中给出。只有现金时结账窗口只有一个实收框。"), this);
    methodsNote->setWordWrap(true);

    DrawerOpenBox = new QCheckBox(QStringLiteral("收现金的单据保存后及“开钱箱”（F11）时打开钱箱"), this);
    DrawerOpenBox->setObjectName(QStringLiteral("DrawerOpenBox"));
    DrawerPrinterBox = new QComboBox(this);
    DrawerPrinterBox->setObjectName(QStringLiteral("DrawerPrinterBox"));
    // The first item carries an empty string as its data, and apply stores that as drawer.printer;
    // the header says empty stands for the receipt printer. Installed printers carry their own
    // name as data.
    DrawerPrinterBox->addItem(QStringLiteral("（小票打印机）"), QString());
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        DrawerPrinterBox->addItem(name, name);
    DrawerPinBox = new QComboBox(this);
    DrawerPinBox->setObjectName(QStringLiteral("DrawerPinBox"));
    // The order of these items is the stored value. load selects by drawer.pin and apply stores
    // the current index, so index 0 is pin 2 and index 1 is pin 5.
    DrawerPinBox->addItems({QStringLiteral("引脚2（默认）"), QStringLiteral("引脚5")});
    DrawerOnBox = pulseBox(this, "DrawerOnBox");
    DrawerOffBox = pulseBox(this, "DrawerOffBox");
    ShiftUseBox = new QCheckBox(QStringLiteral("每天首次登录时输入备用金开班，营业日报按交班点钞"), this);
    ShiftUseBox->setObjectName(QStringLiteral("ShiftUseBox"));

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("付款方式："), MethodsEdit);
    form->addRow(QString(), methodsNote);
    form->addRow(QStringLiteral("钱箱："), DrawerOpenBox);
    form->addRow(QStringLiteral("钱箱所接打印机："), DrawerPrinterBox);
    form->addRow(QStringLiteral("钱箱引脚："), DrawerPinBox);
    form->addRow(QStringLiteral("脉冲开启时间："), DrawerOnBox);
    form->addRow(QStringLiteral("脉冲关闭时间："), DrawerOffBox);
    form->addRow(QStringLiteral("交班："), ShiftUseBox);
}

void PaymentSettingsPage::load(const Settings& settings) {
    // methodsOf always puts cash first, so the edit shows a normalised list. For example, a stored
    // "微信,现金" appears as "现金,微信".
    MethodsEdit->setText(PaymentSettings::from(settings).methods.join(u','));
    const DrawerSettings drawer = DrawerSettings::from(settings);
    DrawerOpenBox->setChecked(drawer.open);
    int printer = DrawerPrinterBox->findData(drawer.printer);
    if (printer < 0) { // a queue not installed here (yet): kept as it is
        DrawerPrinterBox->addItem(drawer.printer, drawer.printer);
        printer = DrawerPrinterBox->count() - 1;
    }
    DrawerPrinterBox->setCurrentIndex(printer);
    DrawerPinBox->setCurrentIndex(drawer.pin);
    // QSpinBox clamps setValue to 0–510, so a stored time outside that range is shown clamped, and
    // apply then writes the clamped value back.
    DrawerOnBox->setValue(drawer.onMs);
    DrawerOffBox->setValue(drawer.offMs);
    ShiftUseBox->setChecked(ShiftSettings::from(settings).use);
}

// Every widget here always holds a usable value, so error is never set and the page always returns
// true.
bool PaymentSettingsPage::apply(Settings& settings, QString* /*error*/) {
    PaymentSettings payment;
    // The typed text is normalised before storing: other separators become commas, cash goes first
    // and duplicates are dropped. PaymentSettings::to then writes only when the result differs
    // from what is stored.
    payment.methods = PaymentSettings::methodsOf(MethodsEdit->text());
    payment.to(settings);
    DrawerSettings drawer;
    drawer.open = DrawerOpenBox->isChecked();
    drawer.printer = DrawerPrinterBox->currentData().toString();
    drawer.pin = DrawerPinBox->currentIndex();
    drawer.onMs = DrawerOnBox->value();
    drawer.offMs = DrawerOffBox->value();
    drawer.to(settings);
    ShiftSettings shift;
    shift.use = ShiftUseBox->isChecked();
    shift.to(settings);
    return true;
}
