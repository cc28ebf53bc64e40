/*
 * Builds the operator-management window on top of a list form: a panel with account, name and two
 * password entries, an administrator box, one box per right and five action buttons, above the
 * accounts grid. Choosing a row loads that account from the operator store into the entries. Each
 * button hands the entries' values to a store function together with the current time. finish()
 * then shows the refusal, or on success reloads the list and returns to the account. Right boxes
 * are matched to rights only by position in allRights(), so every loop over RightBoxes relies on
 * that order.
 */
#include "app/CZYGLUnit.h"

#include "app/OperatorStore.h"
#include "core/Clock.h"
#include "core/QueryModel.h"
#include "gui/AppContext.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"

#include <QCheckBox>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

QPointer<TCZYGLForm> CZYGLForm;

namespace {

// The typed-length cap addEntry gives every entry, name and password entries included, not just
// the account.
const int AccountMaxLength = 10; // as the login's

// Places the label right-aligned in column and the edit in column + 1; setBuddy lets the label's
// mnemonic move focus to the edit.
LabeledEdit* addEntry(QGridLayout* grid, int row, int column, const QString& label, const QString& name,
                      QWidget* panel) {
    auto* edit = new LabeledEdit(label, panel);
    edit->setObjectName(name);
    edit->setTypedMaxLength(AccountMaxLength);
    edit->label()->setBuddy(edit);
    grid->addWidget(edit->label(), row, column, Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(edit, row, column + 1);
    return edit;
}

QPushButton* addButton(QHBoxLayout* strip, const QString& text, const QString& name, QWidget* panel) {
    auto* button = new QPushButton(text, panel);
    button->setObjectName(name);
    strip->addWidget(button);
    return button;
}

} // namespace

TCZYGLForm::TCZYGLForm(QWidget* parent)
    : QueryListForm(QStringLiteral("DBGrid1"), {110, 110, 260, 60, 160}, true, parent) {
    setObjectName(QStringLiteral("CZYGLForm"));
    setWindowTitle(QStringLiteral("操作员管理"));
    resize(760, 520);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::NoFrame);
    auto* layout = new QGridLayout(Panel1);
    layout->setContentsMargins(12, 8, 12, 8);
    LabeledEdit1 = addEntry(layout, 0, 0, QStringLiteral("账号："), QStringLiteral("LabeledEdit1"), Panel1);
    LabeledEdit2 = addEntry(layout, 0, 2, QStringLiteral("姓名："), QStringLiteral("LabeledEdit2"), Panel1);
    LabeledEdit3 = addEntry(layout, 1, 0, QStringLiteral("密码："), QStringLiteral("LabeledEdit3"), Panel1);
    LabeledEdit3->setPasswordEntry();
    LabeledEdit4 = addEntry(layout, 1, 2, QStringLiteral("确认密码："), QStringLiteral("LabeledEdit4"), Panel1);
    LabeledEdit4->setPasswordEntry();

    auto* rights = new QHBoxLayout();
    CheckBox0 = new QCheckBox(QStringLiteral("管理员"), Panel1);
    CheckBox0->setObjectName(QStringLiteral("CheckBox0"));
    CheckBox0->setToolTip(QStringLiteral("管理员拥有全部权限"));
    rights->addWidget(CheckBox0);
    // Counting from 1 leaves CheckBox0 to the administrator box; the right boxes follow in
    // allRights() order.
    int number = 1;
    for (Right right : allRights()) {
        auto* box = new QCheckBox(rightName(right), Panel1);
        box->setObjectName(QStringLiteral("CheckBox%1").arg(number++));
        RightBoxes.append(box);
        rights->addWidget(box);
    }
    rights->addStretch(1);
    layout->addWidget(new QLabel(QStringLiteral("权限："), Panel1), 2, 0, Qt::AlignRight | Qt::AlignVCenter);
    layout->addLayout(rights, 2, 1, 1, 3);

    auto* buttons = new QHBoxLayout();
    Button1 = addButton(buttons, QStringLiteral("添加"), QStringLiteral("Button1"), Panel1);
    Button2 = addButton(buttons, QStringLiteral("修改"), QStringLiteral("Button2"), Panel1);
    Button3 = addButton(buttons, QStringLiteral("停用"), QStringLiteral("Button3"), Panel1);
    Button4 = addButton(buttons, QStringLiteral("启用"), QStringLiteral("Button4"), Panel1);
    Button5 = addButton(buttons, QStringLiteral("重置密码"), QStringLiteral("Button5"), Panel1);
    buttons->addStretch(1);
    layout->addLayout(buttons, 3, 1, 1, 3);
    layout->setColumnStretch(1, 1);
    layout->setColumnStretch(3, 1);
    setTopWidget(Panel1);

    connect(CheckBox0, &QCheckBox::toggled, this, &TCZYGLForm::CheckBox0Click);
    connect(Button1, &QPushButton::clicked, this, &TCZYGLForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TCZYGLForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TCZYGLForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TCZYGLForm::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TCZYGLForm::Button5Click);
    connect(grid(), &QAbstractItemView::clicked, this, &TCZYGLForm::DBGrid1CellClick);
    // Both a click and a change of current row (such as moving with the keys) load the account, so
    // the entries follow the grid either way.
    connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &TCZYGLForm::DBGrid1CellClick);
}

void TCZYGLForm::FormCreate() {
    openOperatorList(*query());
    showRecordCount();
    // The list opens on its first account; the entries wait empty for a new one until an account is chosen.
    LabeledEdit1->clear();
    LabeledEdit2->clear();
    CheckBox0->setChecked(false);
    for (QCheckBox* box : RightBoxes)
        box->setChecked(false);
    LabeledEdit1->setFocus();
}

void TCZYGLForm::DBGrid1CellClick() {
    const QString account = grid()->currentText(QStringLiteral("账号"));
    // No account in the current row, or one the store no longer finds, leaves the entries as they
    // are.
    if (account.isEmpty())
        return;
    const std::optional<StoredOperator> stored = loadOperator(AppContext::database(), account);
    if (!stored)
        return;
    LabeledEdit1->setText(stored->who.account);
    LabeledEdit2->setText(stored->who.name);
    // The store gives no password back: the password entries are emptied so nothing typed for the
    // previous account stays.
    clearPasswords();
    CheckBox0->setChecked(stored->who.administrator);
    // RightBoxes[i] stands for allRights()[i], as the constructor built them.
    for (int i = 0; i < RightBoxes.size(); ++i)
        RightBoxes[i]->setChecked(stored->who.rights.contains(allRights()[i]));
    // Called directly because setChecked emits toggled only when the state changes; this keeps the
    // right boxes' enabled state matched to the administrator box either way.
    CheckBox0Click();
}

void TCZYGLForm::CheckBox0Click() {
    // An administrator holds every right: the single rights only count for the other accounts.
    for (QCheckBox* box : RightBoxes)
        box->setEnabled(!CheckBox0->isChecked());
}

// Disabled right boxes still count: an administrator's checked rights go into the entry too. No
// check of the values is made here.
OperatorEntry TCZYGLForm::entry() const {
    OperatorEntry entry;
    entry.account = LabeledEdit1->text();
    entry.name = LabeledEdit2->text();
    entry.password = LabeledEdit3->text();
    entry.confirmation = LabeledEdit4->text();
    entry.administrator = CheckBox0->isChecked();
    for (int i = 0; i < RightBoxes.size(); ++i) {
        if (RightBoxes[i]->isChecked())
            entry.rights.insert(allRights()[i]);
    }
    return entry;
}

void TCZYGLForm::setStatus(const QString& text) {
    statusBar()->setPanelText(0, text);
}

void TCZYGLForm::clearPasswords() {
    LabeledEdit3->clear();
    LabeledEdit4->clear();
}

// On a refusal only the status text changes, so everything typed stays for correction.
void TCZYGLForm::finish(const std::optional<QString>& refusal, const QString& done) {
    if (refusal) {
        setStatus(*refusal);
        return;
    }
    clearPasswords();
    // Read before refresh() reloads the query, to find the account again afterwards.
    const QString account = LabeledEdit1->text();
    refresh();
    // A linear search of the 账号 column; if the account is not in the reloaded list, the grid stays
    // where refresh() left it.
    for (int row = 0; row < int(query()->totalRows()); ++row) {
        if (query()->text(row, QStringLiteral("账号")) == account) {
            grid()->goToRow(row);
            break;
        }
    }
    setStatus(done);
}

void TCZYGLForm::Button1Click() {
    // Clock::now() gives the store the time of the change, for each of the five actions alike.
    finish(addOperator(AppContext::database(), entry(), Clock::now()), QStringLiteral("账号添加成功！"));
}

void TCZYGLForm::Button2Click() {
    finish(changeOperator(AppContext::database(), entry(), Clock::now()), QStringLiteral("账号修改成功！"));
}

void TCZYGLForm::Button3Click() {
    const QString account = LabeledEdit1->text();
    // Only a non-empty account asks first; an answer other than Yes returns without any change,
    // while an empty account goes straight to the store.
    if (!account.isEmpty() &&
        MessageBox::question(this, QStringLiteral("是否停用账号 %1？停用后该账号不能再登陆。").arg(account)) !=
            QMessageBox::Yes)
        return;
    finish(disableOperator(AppContext::database(), account, Clock::now()), QStringLiteral("账号已停用！"));
}

void TCZYGLForm::Button4Click() {
    finish(enableOperator(AppContext::database(), LabeledEdit1->text(), Clock::now()), QStringLiteral("账号已启用！"));
}

void TCZYGLForm::Button5Click() {
    // The reset takes the two password entries directly rather than entry(), so name and rights
    // play no part.
    finish(resetOperatorPassword(AppContext::database(), LabeledEdit1->text(), LabeledEdit3->text(),
                                 LabeledEdit4->text(), Clock::now()),
           QStringLiteral("密码重置成功！"));
}
