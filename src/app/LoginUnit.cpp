/*
 * Runs the login window. Panel1 takes an account and password, and Panel2 takes a new password
 * typed twice; one panel is shown at a time, centred over the status bar. FormCreate makes the
 * built-in account when the database has none, and otherwise shows the last login time. A login
 * verifies the password and asks admitLogin whether the account may take the screen. It then
 * records the login, and any take-over, in the database, sets Operator::current and
 * MainStr.Username, emits loggedIn and closes the window. The key button verifies the same pair
 * before opening Panel2, and keeps the account in MainStr.Username for changePassword.
 */
#include "app/LoginUnit.h"

#include "app/Accounts.h"
#include "app/OperatorStore.h"
#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/DateTimes.h"
#include "core/Secrets.h"
#include "core/TimeTexts.h"
#include "gui/AppContext.h"
#include "gui/LabeledEdit.h"
#include "gui/StatusBar.h"

#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QPainter>
#include <QPushButton>
#include <QShowEvent>
#include <QToolButton>
#include <QVBoxLayout>

// This pointer turns null once the form is destroyed.
QPointer<TLoginForm> LoginForm;

namespace {

const int PasswordMaxLength = 10;

// A small key, drawn here so the button needs no picture file.
QIcon keyIcon() {
    QPixmap picture(20, 20);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(QColor(0x8a, 0x6d, 0x1f));
    pen.setWidthF(2.0);
    painter.setPen(pen);
    painter.drawEllipse(QRectF(2, 2, 8, 8));
    painter.drawLine(QPointF(9, 9), QPointF(17, 17));
    painter.drawLine(QPointF(14, 14), QPointF(16, 12));
    painter.drawLine(QPointF(12, 12), QPointF(14, 10));
    return QIcon(picture);
}

LabeledEdit* addEntry(QGridLayout* grid, int row, const QString& label, QWidget* panel, const QString& name) {
    auto* edit = new LabeledEdit(label, panel);
    edit->setObjectName(name);
    edit->setTypedMaxLength(PasswordMaxLength);
    // Making the edit the label's buddy lets the label's shortcut move focus to the entry.
    edit->label()->setBuddy(edit);
    grid->addWidget(edit->label(), row, 0, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(edit, row, 1);
    return edit;
}

QFrame* makePanel(QWidget* parent, const QString& name) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(name);
    panel->setFrameShape(QFrame::NoFrame);
    return panel;
}

} // namespace

TLoginForm::TLoginForm() {
    setObjectName(QStringLiteral("LoginForm"));
    setWindowTitle(QStringLiteral("系统登陆"));

    // The status bar runs along the bottom; the two panels float above, centred by FormResize.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addStretch(1);
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    outer->addWidget(StatusBar1);

    Panel1 = makePanel(this, QStringLiteral("Panel1"));
    auto* loginGrid = new QGridLayout(Panel1);
    LabeledEdit1 = addEntry(loginGrid, 0, QStringLiteral("账号："), Panel1, QStringLiteral("LabeledEdit1"));
    // The account entry is prefilled with the built-in account, so usually only the password is
    // typed.
    LabeledEdit1->setText(QString::fromLatin1(BuiltInAccount));
    LabeledEdit2 = addEntry(loginGrid, 1, QStringLiteral("密码："), Panel1, QStringLiteral("LabeledEdit2"));
    LabeledEdit2->setPasswordEntry();
    SpeedButton2 = new QToolButton(Panel1);
    SpeedButton2->setObjectName(QStringLiteral("SpeedButton2"));
    SpeedButton2->setAutoRaise(true);
    SpeedButton2->setIcon(keyIcon());
    SpeedButton2->setToolTip(QStringLiteral("修改密码"));
    // Without focus, Tab goes from the password straight to the login button.
    SpeedButton2->setFocusPolicy(Qt::NoFocus);
    loginGrid->addWidget(SpeedButton2, 1, 2);
    SpeedButton1 = new QPushButton(QStringLiteral("登陆"), Panel1);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    loginGrid->addWidget(SpeedButton1, 2, 1);
    loginGrid->setColumnMinimumWidth(1, 160);

    Panel2 = makePanel(this, QStringLiteral("Panel2"));
    auto* changeGrid = new QGridLayout(Panel2);
    LabeledEdit3 = addEntry(changeGrid, 0, QStringLiteral("新密码："), Panel2, QStringLiteral("LabeledEdit3"));
    LabeledEdit3->setPasswordEntry();
    LabeledEdit4 = addEntry(changeGrid, 1, QStringLiteral("再次确认："), Panel2, QStringLiteral("LabeledEdit4"));
    LabeledEdit4->setPasswordEntry();
    auto* buttons = new QHBoxLayout();
    SpeedButton3 = new QPushButton(QStringLiteral("修改"), Panel2);
    SpeedButton3->setObjectName(QStringLiteral("SpeedButton3"));
    SpeedButton4 = new QPushButton(QStringLiteral("取消"), Panel2);
    SpeedButton4->setObjectName(QStringLiteral("SpeedButton4"));
    buttons->addWidget(SpeedButton3);
    buttons->addWidget(SpeedButton4);
    changeGrid->addLayout(buttons, 2, 1);
    changeGrid->setColumnMinimumWidth(1, 160);
    // Keeps the entry column of both panels in the same place.
    changeGrid->setColumnMinimumWidth(2, SpeedButton2->sizeHint().width());

    // The panels are not in the outer layout; centrePanel places them with move(), so their size
    // is fixed at their size hints.
    for (QFrame* panel : {Panel1, Panel2})
        panel->setFixedSize(panel->sizeHint());
    // The window opens on the login panel.
    Panel2->hide();

    connect(LabeledEdit1, &LabeledEdit::returnKeyPressed, this, &TLoginForm::LabeledEdit1KeyPress);
    connect(LabeledEdit2, &LabeledEdit::returnKeyPressed, this, &TLoginForm::LabeledEdit2KeyPress);
    connect(SpeedButton1, &QPushButton::clicked, this, &TLoginForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TLoginForm::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TLoginForm::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TLoginForm::SpeedButton4Click);
}

void TLoginForm::FormCreate() {
    // The tag reads 0 while the login panel shows and 1 while the password panel does, as set by
    // ShowLoginPanel and ShowPasswordPanel.
    SpeedButton2->setProperty("tag", 0);
    resize(300, height());

    Database& db = AppContext::database();
    // An empty result means there is no built-in account yet. It is then created with the initial
    // password and read back.
    std::vector<AdminAccount> rows = accountsNamed(db, QString::fromLatin1(BuiltInAccount));
    const bool created = rows.empty();
    if (created) {
        try {
            createBuiltInAccount(db, initialAdminPassword(), Clock::nowWholeSeconds());
        } catch (const std::exception&) {
            setStatus(QStringLiteral("账号密码添加失败！"));
            // On failure the status says so, and no welcome text follows.
            return;
        }
        rows = accountsNamed(db, QString::fromLatin1(BuiltInAccount));
        // If the account is still missing after reading it back, the status is left as it was.
        if (rows.empty())
            return;
    }
    // An account made just now has never logged in: its time is only the moment it was made.
    if (created) {
        setStatus(QStringLiteral("欢迎您使用本系统！"));
        return;
    }
    // The stored login time is shown in regional form when it parses; otherwise the stored text is
    // shown as it is.
    const QString stored = rows.front().loginTime.toString();
    const QDateTime lastLogin = DateTimes::parseStored(stored);
    setStatus(QStringLiteral("欢迎您使用本系统！您上次登陆时间为：") +
              (lastLogin.isValid() ? DateTimes::regionalText(lastLogin) : stored));
}

void TLoginForm::showEvent(QShowEvent* event) {
    ChildForm::showEvent(event);
    // Restoring the minimised main window shows every window again by itself (a spontaneous show): that
    // must not drop a password change under way.
    if (!event->spontaneous())
        FormShow();
}

void TLoginForm::resizeEvent(QResizeEvent* event) {
    ChildForm::resizeEvent(event);
    FormResize();
}

void TLoginForm::FormShow() {
    // Each non-spontaneous show starts on the login panel with the password selected, so a
    // password change left half done is dropped.
    Panel2->hide();
    Panel1->show();
    focusPassword();
    FormResize();
}

void TLoginForm::focusPassword() {
    LabeledEdit2->setFocus();
    LabeledEdit2->selectAll();
}

void TLoginForm::FormResize() {
    centrePanel(Panel1);
    centrePanel(Panel2);
}

void TLoginForm::centrePanel(QWidget* panel) {
    // Centred on the main window's outer size, as the panels were always placed.
    const QWidget* frame = window();
    const QSize outer =
        frame != this && qobject_cast<const QMainWindow*>(frame) ? frame->frameGeometry().size() : size();
    // For example, an outer size of 800×600 and a panel of 260×120 place the panel at (270, 240);
    // the division rounds down.
    panel->move((outer.width() - panel->width()) / 2, (outer.height() - panel->height()) / 2);
}

void TLoginForm::setStatus(const QString& text) {
    StatusBar1->setPanelText(0, text);
}

void TLoginForm::LabeledEdit1KeyPress() {
    LabeledEdit2->setFocus();
    // The cursor goes to the end instead of selecting, so a password already typed is kept and can
    // be extended.
    LabeledEdit2->setCursorPosition(LabeledEdit2->text().size());
}

void TLoginForm::LabeledEdit2KeyPress() {
    SpeedButton1Click();
}

void TLoginForm::SpeedButton1Click() {
    Database& db = AppContext::database();
    // A row comes back only when the account and password match, and both kinds of mismatch get
    // the same message.
    const std::optional<AdminAccount> row = verifyAccount(db, LabeledEdit1->text(), LabeledEdit2->text());
    if (!row) {
        setStatus(QStringLiteral("账号或密码不正确 请检查并重新输入！"));
        return;
    }
    // A disabled account stays out; a locked screen takes back its own operator or an administrator.
    const LoginAdmission admission = admitLogin(db, row->account, Operator::current());
    if (admission.refusal) {
        setStatus(*admission.refusal);
        return;
    }
    try {
        // The take-over is recorded with the operator current before the switch, so it has to run
        // before Operator::setCurrent below.
        recordLogin(db, *row, LabeledEdit2->text(), DateTimes::secondsText(Clock::now()));
        if (admission.takesOver)
            recordTakeOver(db, admission.who.account, Operator::current().account, Clock::now());
    } catch (const std::exception&) {
        setStatus(QStringLiteral("登陆时间 操作失败！"));
        return;
    }
    // The password entry is cleared before the window goes, so the next show starts empty.
    LabeledEdit2->clear();
    Operator::setCurrent(admission.who);
    MainStr.Username = row->account;
    emit loggedIn(); // the main window shows the account and attaches its menu
    m_loggedIn = true;
    closeWindow();
}

void TLoginForm::SpeedButton2Click() {
    const std::optional<AdminAccount> row =
        verifyAccount(AppContext::database(), LabeledEdit1->text(), LabeledEdit2->text());
    // The key button needs the same account and password as a login, plus an account that is not
    // disabled; it does not ask admitLogin.
    if (!row || operatorDisabled(AppContext::database(), row->account)) {
        setStatus(QStringLiteral("请输入正确的账号密码！"));
        return;
    }
    ShowPasswordPanel();
    // The verified account is kept for SpeedButton3Click, which changes that account's password.
    MainStr.Username = row->account;
}

void TLoginForm::SpeedButton3Click() {
    // newPasswordProblem returns a message when the pair is refused and nothing when it is
    // accepted.
    if (const std::optional<QString> problem = newPasswordProblem(LabeledEdit3->text(), LabeledEdit4->text())) {
        setStatus(*problem);
        return;
    }
    try {
        changePassword(AppContext::database(), MainStr.Username, LabeledEdit3->text());
    } catch (const std::exception&) {
        setStatus(QStringLiteral("修改密码失败！"));
        return;
    }
    // After a change the operator logs in again with the new password. ShowLoginPanel runs after
    // changePassword, because it clears MainStr.Username.
    setStatus(QStringLiteral("修改密码成功！请重新登陆"));
    LabeledEdit3->clear();
    LabeledEdit4->clear();
    ShowLoginPanel();
    LabeledEdit2->clear();
    focusPassword();
}

// Cancel writes nothing; it only clears both entries and returns to the login panel.
void TLoginForm::SpeedButton4Click() {
    LabeledEdit3->clear();
    LabeledEdit4->clear();
    ShowLoginPanel();
    focusPassword();
}

void TLoginForm::ShowLoginPanel() {
    SpeedButton2->setProperty("tag", 0);
    // With the account cleared, another password change needs a fresh check through the key
    // button.
    MainStr.Username.clear();
    Panel2->hide();
    Panel1->show();
}

void TLoginForm::ShowPasswordPanel() {
    SpeedButton2->setProperty("tag", 1);
    Panel2->show();
    Panel1->hide();
    LabeledEdit3->setFocus();
}

void TLoginForm::showInitialPasswordHint() {
    // This only sets the hint text and moves focus; the database is not touched.
    setStatus(initialAdminPasswordIsBuiltIn() ? QStringLiteral("初始密码：qopsy，请登录后立即修改")
                                              : QStringLiteral("初始密码为部署时设置的密码，请登录后立即修改"));
    focusPassword();
}

void TLoginForm::closeWindow() {
    // Inside an MDI area the sub-window's frame is closed, not just the form within it.
    if (auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget()))
        frame->close();
    else
        close();
}
