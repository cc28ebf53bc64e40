/*
 * Runs the first-start setup dialog as a stack of pages: the shop name, the administrator's
 * password typed twice, then the receipt, counter and backup settings pages wrapped in frames of
 * their own. NextClick checks the password when its page is left and otherwise moves forward. On
 * the last page, finishSetup applies the optional pages, saves the settings with the shop name,
 * and only then calls FirstStart::finish. Every other way out goes through reject, which calls
 * FirstStart::skip unless m_over shows that the setup already ended.
 */
#include "app/FirstStartUnit.h"

#include "app/Accounts.h"
#include "app/BackupUnit.h"
#include "app/FirstStart.h"
#include "core/Settings.h"
#include "gui/AppContext.h"
#include "gui/LabeledEdit.h"
#include "gui/SettingsPage.h"
#include "retail/CounterSettingsPage.h"
#include "retail/ReceiptSettingsPage.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// This pointer turns null once the dialog, which deletes itself on close, is destroyed.
QPointer<TFirstStartForm> FirstStartForm;

namespace {

const int ShopNameMaxLength = 20; // as in the settings dialog
const int PasswordMaxLength = 10; // as in the login window

// A page: its heading, a line of explanation, then its entries.
QWidget* makePage(const QString& name, const QString& heading, const QString& explanation, QFormLayout** form) {
    // The page is made without a parent; Pages takes it over in addWidget.
    auto* page = new QWidget();
    page->setObjectName(name);
    auto* layout = new QVBoxLayout(page);
    auto* title = new QLabel(heading, page);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    auto* text = new QLabel(explanation, page);
    text->setWordWrap(true);
    layout->addWidget(title);
    layout->addWidget(text);
    layout->addSpacing(8);
    *form = new QFormLayout();
    (*form)->setLabelAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(*form);
    layout->addStretch(1);
    return page;
}

LabeledEdit* addEntry(QFormLayout* form, QWidget* page, const QString& label, const QString& name, int maxLength) {
    auto* edit = new LabeledEdit(label, page);
    edit->setObjectName(name);
    edit->setTypedMaxLength(maxLength);
    edit->setMinimumWidth(200);
    form->addRow(edit->label(), edit);
    return edit;
}

QPushButton* makeButton(const QString& text, const QString& name, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(name);
    button->setAutoDefault(false); // Enter belongs to the entries
    return button;
}

} // namespace

TFirstStartForm::TFirstStartForm(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FirstStartForm"));
    setWindowTitle(QStringLiteral("首次使用设置"));
    // Because the dialog is deleted on close, FirstStartForm turns null and the pages go with it.
    setAttribute(Qt::WA_DeleteOnClose);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));

    QFormLayout* form = nullptr;
    QWidget* shopPage =
        makePage(QStringLiteral("ShopPage"), QStringLiteral("欢迎使用 Pagoraq"),
                 QStringLiteral("第一次使用前，请填写书店名称并设置管理员密码。书店名称会印在每张零售单上，"
                                "以后可在“系统设置 → 全局设置”中修改。"),
                 &form);
    ShopNameEdit =
        addEntry(form, shopPage, QStringLiteral("书店名称："), QStringLiteral("ShopNameEdit"), ShopNameMaxLength);
    // The entry starts from the shop name already in the settings, and showPage(0) selects it so
    // typing replaces it.
    ShopNameEdit->setText(Settings::current().shopName());
    Pages->addWidget(shopPage);

    QWidget* passwordPage = makePage(QStringLiteral("PasswordPage"), QStringLiteral("管理员密码"),
                                     QStringLiteral("请为管理员账号 admin 设置自己的密码（最多 10 个字符），"
                                                    "输入两次。登陆时使用这个密码。"),
                                     &form);
    PasswordEdit =
        addEntry(form, passwordPage, QStringLiteral("新密码："), QStringLiteral("PasswordEdit"), PasswordMaxLength);
    PasswordEdit->setPasswordEntry();
    ConfirmEdit =
        addEntry(form, passwordPage, QStringLiteral("再次确认："), QStringLiteral("ConfirmEdit"), PasswordMaxLength);
    ConfirmEdit->setPasswordEntry();
    // Index 0 must stay the shop page, because showPage tests for it by index. The password page
    // is found through PasswordEdit's parent widget.
    Pages->addWidget(passwordPage);

    // Optional pages of other settings, after the password: the settings dialog's own pages. Their values are
    // applied and saved with the shop name when the setup finishes, never before.
    addOptionalPage(new ReceiptSettingsPage());
    addOptionalPage(new CounterSettingsPage());
    addOptionalPage(new TBackupSettingsPage());

    StatusLabel = new QLabel(this);
    StatusLabel->setObjectName(QStringLiteral("StatusLabel"));
    // Only errors appear here, and every Next and Back clears it.
    StatusLabel->setStyleSheet(QStringLiteral("color: #b00020;"));

    SkipButton = makeButton(QStringLiteral("跳过"), QStringLiteral("SkipButton"), this);
    BackButton = makeButton(QStringLiteral("上一步"), QStringLiteral("BackButton"), this);
    NextButton = makeButton(QStringLiteral("下一步"), QStringLiteral("NextButton"), this);
    auto* buttons = new QHBoxLayout();
    buttons->addWidget(SkipButton);
    buttons->addStretch(1);
    buttons->addWidget(BackButton);
    buttons->addWidget(NextButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Pages);
    layout->addWidget(StatusLabel);
    layout->addLayout(buttons);
    setMinimumWidth(460);

    // Enter in the first password entry only moves to the confirmation, so the check in NextClick
    // runs once both entries have been typed.
    connect(ShopNameEdit, &LabeledEdit::returnKeyPressed, this, &TFirstStartForm::NextClick);
    connect(PasswordEdit, &LabeledEdit::returnKeyPressed, this, [this] { ConfirmEdit->setFocus(); });
    connect(ConfirmEdit, &LabeledEdit::returnKeyPressed, this, &TFirstStartForm::NextClick);
    connect(NextButton, &QPushButton::clicked, this, &TFirstStartForm::NextClick);
    connect(BackButton, &QPushButton::clicked, this, &TFirstStartForm::BackClick);
    connect(SkipButton, &QPushButton::clicked, this, &TFirstStartForm::SkipClick);

    // This disables Back and sets the Next button's text for the first page.
    showPage(0);
}

// The page's object name defaults to its title, and the frame from makePage gets the same name.
// The page becomes a child of that frame through addRow, and finishSetup uses this to find the
// frame when it shows a refused page.
void TFirstStartForm::addOptionalPage(SettingsPage* page) {
    const QString title = page->title();
    page->setObjectName(page->objectName().isEmpty() ? title : page->objectName());
    // Loaded at once so the page shows the values in force; nothing is written until finishSetup
    // applies it.
    page->load(Settings::current());
    m_optionalPages.append(page);
    // Under a heading of its own, in a frame named as the page.
    QFormLayout* form = nullptr;
    QWidget* frame =
        makePage(page->objectName(), title + QStringLiteral("（可选）"),
                 QStringLiteral("可以不改，直接按“下一步”；以后也可在“系统设置 → 全局设置”中修改。"), &form);
    form->addRow(page);
    Pages->addWidget(frame);
    // Enter moves on from any entry of the page, as on the pages before it (a push button keeps its Enter).
    for (QWidget* child : page->findChildren<QWidget*>())
        if (!qobject_cast<QPushButton*>(child))
            child->installEventFilter(this);
}

// Return or Enter in any filtered widget is consumed, by returning true, and acts as Next, so the
// widget itself never sees the key. Other events pass on.
bool TFirstStartForm::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            NextClick();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool TFirstStartForm::onLastPage() const {
    // With the two fixed pages and three optional ones, count is 5, so the last page is index 4.
    return Pages->currentIndex() == Pages->count() - 1;
}

void TFirstStartForm::showPage(int index) {
    Pages->setCurrentIndex(index);
    BackButton->setEnabled(index > 0);
    // On the last page the button reads 完成, and NextClick then calls finishSetup instead of moving
    // on.
    NextButton->setText(onLastPage() ? QStringLiteral("完成") : QStringLiteral("下一步"));
    if (index == 0) {
        ShopNameEdit->setFocus();
        ShopNameEdit->selectAll();
    } else if (Pages->currentWidget() == PasswordEdit->parentWidget()) {
        PasswordEdit->setFocus();
    } else {
        // An optional page: its first entry that takes the Tab key.
        for (QWidget* child : Pages->currentWidget()->findChildren<QWidget*>()) {
            // Focus goes to the first enabled child that takes Tab focus; if there is none, focus
            // stays where it was.
            if ((child->focusPolicy() & Qt::TabFocus) && child->isEnabled()) {
                child->setFocus();
                break;
            }
        }
    }
}

void TFirstStartForm::setStatus(const QString& text) {
    StatusLabel->setText(text);
}

void TFirstStartForm::NextClick() {
    // The password is checked when its page is left, so that a mistake is shown where it was typed.
    if (Pages->currentWidget() == PasswordEdit->parentWidget()) {
        if (const std::optional<QString> problem = newPasswordProblem(PasswordEdit->text(), ConfirmEdit->text())) {
            setStatus(*problem);
            PasswordEdit->setFocus();
            PasswordEdit->selectAll();
            return;
        }
    }
    // Any earlier message is cleared before moving on.
    setStatus(QString());
    if (onLastPage())
        finishSetup();
    else
        showPage(Pages->currentIndex() + 1);
}

void TFirstStartForm::BackClick() {
    // Back checks nothing and only clears the message.
    setStatus(QString());
    if (Pages->currentIndex() > 0)
        showPage(Pages->currentIndex() - 1);
}

void TFirstStartForm::finishSetup() {
    // Settings first, through the atomic save; then the password and the end of the setup in one transaction.
    // A kill in between leaves the setup pending, and the next start asks again.
    Settings& settings = Settings::current();
    const QString password = PasswordEdit->text();
    // A refused password brings its page back with the message; nothing has been written at this
    // point.
    if (const std::optional<QString> problem = newPasswordProblem(password, ConfirmEdit->text())) {
        showPage(Pages->indexOf(PasswordEdit->parentWidget()));
        setStatus(*problem);
        return;
    }
    // Pages are applied in order, and the first refusal stops the loop and shows that page's frame
    // and error. Pages applied before it have already changed the settings in memory, but nothing
    // is on disk yet.
    for (SettingsPage* page : m_optionalPages) {
        QString error;
        if (!page->apply(settings, &error)) {
            showPage(Pages->indexOf(page->parentWidget()));
            setStatus(error);
            return;
        }
    }
    // The shop name is taken as typed; nothing here checks it.
    ShopSettings shop = settings.shop();
    shop.shopName = ShopNameEdit->text();
    settings.setShop(shop);
    // A failed save stops the setup before the password step, so the mark stays.
    if (!settings.save()) {
        setStatus(QStringLiteral("设置保存失败！"));
        return;
    }
    try {
        // The password hash and the cleared mark go in one transaction.
        FirstStart::finish(AppContext::database(), password);
    } catch (const std::exception&) {
        // The settings are already saved at this point. The mark stays, so the next start offers
        // the setup again, prefilled with the saved shop name.
        setStatus(QStringLiteral("修改密码失败！"));
        return;
    }
    // Other parts of the program hear of the new settings only after both the save and the
    // transaction succeeded.
    settings.notifyChanged();
    // This is set before accept so that reject no longer calls FirstStart::skip.
    m_over = true;
    accept();
}

void TFirstStartForm::SkipClick() {
    // 跳过 is an ordinary reject; the database work happens there.
    reject();
}

// Escape, the close button and 跳过 all end up here. m_over makes FirstStart::skip run at most once,
// and never after a finished setup.
void TFirstStartForm::reject() {
    if (!m_over) {
        m_over = true;
        // The setup is not offered again; should this write fail, the next start simply asks again.
        try {
            FirstStart::skip(AppContext::database());
        } catch (const std::exception&) {
        }
    }
    QDialog::reject();
}
