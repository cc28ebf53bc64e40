#include "app/ConfigUnit.h"

#include "core/ShopSettings.h"
#include "gui/Application.h"
#include "gui/LabeledEdit.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "retail/RetailSettings.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TConfigForm> ConfigForm;

namespace {

QComboBox* makeList(QWidget* parent, const QString& name, int first, int last) {
    auto* list = new QComboBox(parent);
    list->setObjectName(name);
    list->setEditable(false);
    list->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key
    for (int value = first; value <= last; ++value)
        list->addItem(QString::number(value));
    return list;
}

} // namespace

TConfigForm::TConfigForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("ConfigForm"));
    setWindowTitle(QStringLiteral("全局设置"));
    setModal(true);

    ShopNameLabeledEdit = new LabeledEdit(QStringLiteral("书店名称："), this);
    ShopNameLabeledEdit->setObjectName(QStringLiteral("ShopNameLabeledEdit"));
    ShopNameLabeledEdit->setTypedMaxLength(20);
    ShopLSZKLabeledEdit = new LabeledEdit(QStringLiteral("零售折扣设置："), this);
    ShopLSZKLabeledEdit->setObjectName(QStringLiteral("ShopLSZKLabeledEdit"));
    ShopLSZKLabeledEdit->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
    LSHLength = makeList(this, QStringLiteral("LSHLength"), 3, 9);
    XJComboBox = makeList(this, QStringLiteral("XJComboBox"), 0, 9);
    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(ShopNameLabeledEdit->label(), ShopNameLabeledEdit);
    form->addRow(ShopLSZKLabeledEdit->label(), ShopLSZKLabeledEdit);
    form->addRow(new QLabel(QStringLiteral("单据流水号自动编号后缀长度："), this), LSHLength);
    form->addRow(new QLabel(QStringLiteral("最大续借次数："), this), XJComboBox);
    ShopNameLabeledEdit->setMinimumWidth(200);

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ShopNameLabeledEdit, ShopLSZKLabeledEdit);
    setTabOrder(ShopLSZKLabeledEdit, Button1);

    connect(Button1, &QPushButton::clicked, this, &TConfigForm::Button1Click);

    // The retail counter reads the settings from these controls at the moment it needs them.
    setRetailSettingsSource([] {
        RetailSettings settings;
        if (ConfigForm) {
            settings.shopName = ConfigForm->shopNameText();
            settings.discount = ConfigForm->discountText();
            settings.suffixLength = ConfigForm->suffixLengthText();
        }
        return settings;
    });
}

void TConfigForm::FormCreate() {
    const ShopSettings settings = ShopSettings::load(configFilePath());
    ShopNameLabeledEdit->setText(settings.shopName);
    ShopLSZKLabeledEdit->setText(settings.discount);
    // An index outside the list leaves the list with no selected entry.
    LSHLength->setCurrentIndex(settings.suffixLengthIndex >= 0 && settings.suffixLengthIndex < LSHLength->count()
                                   ? settings.suffixLengthIndex
                                   : -1);
    XJComboBox->setCurrentIndex(settings.maxRenewalsIndex >= 0 && settings.maxRenewalsIndex < XJComboBox->count()
                                    ? settings.maxRenewalsIndex
                                    : -1);
}

QString TConfigForm::shopNameText() const {
    return ShopNameLabeledEdit->text();
}

QString TConfigForm::discountText() const {
    return ShopLSZKLabeledEdit->text();
}

QString TConfigForm::suffixLengthText() const {
    return LSHLength->currentIndex() < 0 ? QString() : LSHLength->currentText();
}

int TConfigForm::maxRenewalsIndex() const {
    return XJComboBox->currentIndex();
}

void TConfigForm::Button1Click() {
    close();
}

void TConfigForm::done(int result) {
    FormClose();
    QDialog::done(result);
}

void TConfigForm::FormClose() {
    refreshRetailWindows();
    ShopSettings settings;
    settings.shopName = ShopNameLabeledEdit->text();
    settings.discount = ShopLSZKLabeledEdit->text();
    settings.suffixLengthIndex = LSHLength->currentIndex();
    settings.maxRenewalsIndex = XJComboBox->currentIndex();
    settings.save(configFilePath()); // a failure is ignored: the values stay in force for this run
}

void TConfigForm::refreshRetailWindows() {
    if (!LSDAddForm)
        return;
    try {
        LSDAddForm->refreshHeader();
    } catch (const std::exception& error) {
        reportError(error);
    }
    // Checkout shows and stores the entry window's totals: they follow a changed discount factor at once.
    if (LSDPaymentForm)
        LSDPaymentForm->setTotals(LSDAddForm->XSJELabeledEdit5->text(), LSDAddForm->LabeledEdit8->text());
}
