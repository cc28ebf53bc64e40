#include "app/ConfigUnit.h"

#include "core/Operators.h"
#include "core/Money.h"
#include "core/Settings.h"
#include "gui/Application.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SettingsPage.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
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

    auto* shopPage = new QWidget(this);
    ShopNameLabeledEdit = new LabeledEdit(QStringLiteral("书店名称："), shopPage);
    ShopNameLabeledEdit->setObjectName(QStringLiteral("ShopNameLabeledEdit"));
    ShopNameLabeledEdit->setTypedMaxLength(20);
    ShopLSZKLabeledEdit = new LabeledEdit(QStringLiteral("零售折扣设置："), shopPage);
    ShopLSZKLabeledEdit->setObjectName(QStringLiteral("ShopLSZKLabeledEdit"));
    ShopLSZKLabeledEdit->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
    LSHLength = makeList(shopPage, QStringLiteral("LSHLength"), 3, 9);
    XJComboBox = makeList(shopPage, QStringLiteral("XJComboBox"), 0, 9);
    Button1 = new QPushButton(QStringLiteral("关闭"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);

    auto* form = new QFormLayout(shopPage);
    form->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    form->addRow(ShopNameLabeledEdit->label(), ShopNameLabeledEdit);
    form->addRow(ShopLSZKLabeledEdit->label(), ShopLSZKLabeledEdit);
    form->addRow(new QLabel(QStringLiteral("单据流水号自动编号后缀长度："), shopPage), LSHLength);
    form->addRow(new QLabel(QStringLiteral("最大续借次数："), shopPage), XJComboBox);
    m_sharedNote = new SharedSettingsNote(QStringLiteral("以上四项"), shopPage);
    form->addRow(m_sharedNote);
    ShopNameLabeledEdit->setMinimumWidth(200);

    // With the shop's page alone the dialog looks as it always has: no tab bar.
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    PageControl1->setTabBarAutoHide(true);
    PageControl1->setDocumentMode(true);
    // Every page's tab in sight: the dialog widens to its tab bar rather than hiding the last tabs behind arrows.
    PageControl1->tabBar()->setUsesScrollButtons(false);
    PageControl1->tabBar()->setElideMode(Qt::ElideNone);
    PageControl1->addTab(shopPage, QStringLiteral("全局设置"));

    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(Button1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(ShopNameLabeledEdit, ShopLSZKLabeledEdit);
    setTabOrder(ShopLSZKLabeledEdit, Button1);

    connect(Button1, &QPushButton::clicked, this, &TConfigForm::Button1Click);
}

void TConfigForm::addPage(SettingsPage* page) {
    page->setParent(this);
    m_pages.append(page);
    PageControl1->addTab(page, page->title());
    page->load(Settings::current());
}

void TConfigForm::FormCreate() {
    const ShopSettings settings = Settings::current().shop();
    ShopNameLabeledEdit->setText(settings.shopName);
    ShopLSZKLabeledEdit->setText(settings.discount);
    // An index outside the list leaves the list with no selected entry.
    LSHLength->setCurrentIndex(settings.suffixLengthIndex >= 0 && settings.suffixLengthIndex < LSHLength->count()
                                   ? settings.suffixLengthIndex
                                   : -1);
    XJComboBox->setCurrentIndex(settings.maxRenewalsIndex >= 0 && settings.maxRenewalsIndex < XJComboBox->count()
                                    ? settings.maxRenewalsIndex
                                    : -1);
    m_sharedNote->follow(Settings::current());
    m_shownShared = Settings::current().sharedValues();
    for (SettingsPage* page : m_pages)
        page->load(Settings::current());
}

int TConfigForm::exec() {
    FormCreate();
    PageControl1->setCurrentIndex(0);
    return QDialog::exec();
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
    if (!FormClose())
        return; // a page refused its values: the dialog stays open on it
    QDialog::done(result);
}

bool TConfigForm::FormClose() {
    // Only an operator holding 设置 changes the settings in force; anybody else closes the dialog unchanged.
    if (!Operator::current().holds(Right::Settings)) {
        reportError(PermissionError(rightName(Right::Settings)));
        return true;
    }
    Settings& settings = Settings::current();
    // A factor is a share of the price: above 0 and at most 1. One that does not convert is the counter's to
    // report, where the operator sees which bill it stops.
    const std::optional<Money> factor = Money::parse(ShopLSZKLabeledEdit->text());
    if (factor && (*factor <= Money() || *factor > Money::parseOrThrow(QStringLiteral("1")))) {
        PageControl1->setCurrentIndex(0);
        MessageBox::show(this, QMessageBox::Warning, QStringLiteral("提示"), QStringLiteral("零售折扣应大于0且不大于1"),
                         QMessageBox::Ok);
        ShopLSZKLabeledEdit->setFocus();
        ShopLSZKLabeledEdit->selectAll();
        return false;
    }
    // Every page checks its values before any is applied, so a refusal applies nothing.
    for (SettingsPage* page : m_pages) {
        Settings probe;
        QString error;
        if (!page->apply(probe, &error)) {
            PageControl1->setCurrentWidget(page);
            MessageBox::show(this, QMessageBox::Warning, QStringLiteral("提示"), error, QMessageBox::Ok);
            return false;
        }
    }
    ShopSettings shop;
    shop.shopName = ShopNameLabeledEdit->text();
    shop.discount = ShopLSZKLabeledEdit->text();
    shop.suffixLengthIndex = LSHLength->currentIndex();
    shop.maxRenewalsIndex = XJComboBox->currentIndex();
    settings.setShop(shop);
    for (SettingsPage* page : m_pages)
        page->apply(settings, nullptr);
    // What another till saved while the dialog was open stays, unless it was changed here too.
    settings.keepOtherTillsChanges(m_shownShared);
    // A failure to write Config.ini is ignored: the values stay in force for this run.
    const bool saved = settings.save();
    // In force at once: an open bill and its checkout follow the new values.
    settings.notifyChanged();
    if (saved || settings.saveError().isEmpty())
        return true;
    // The server did not take the shared settings: they stay as the server has them, and the dialog keeps what
    // was entered, to be closed again once the server can be reached.
    const auto answer = MessageBox::show(
        this, QMessageBox::Warning, QStringLiteral("警告"),
        settings.saveError() +
            QStringLiteral("\n本收银台自己的设置已保存。\n“返回”保留所填内容，可稍后再关闭本窗口保存；"
                           "“放弃修改”则全店共用设置保持服务器上的值。"),
        QMessageBox::Cancel | QMessageBox::Discard, QMessageBox::Cancel,
        {{QMessageBox::Cancel, QStringLiteral("返回")}, {QMessageBox::Discard, QStringLiteral("放弃修改")}});
    return answer == QMessageBox::Discard;
}
