/*
 * The refund window: a stored bill's number loads the bill into m_bill, and each of its lines is
 * shown as a row with its own quantity box. Every edit re-prices the typed quantities into 本次退款.
 * Confirming validates the quantities, checks the password, the bill's age and what happens to the
 * returned copies, then stores the refund, reloads the bill and prints the slip. Control runs
 * Edit1Enter → clearBill and openBillForRefund → showBill → moveOn, then edits → showAmount →
 * typedLines and refundAmounts, then OKButtonClick → storeRefund → showRefunded or showBill.
 * m_bill is the state they share: the public actions and showAmount check it first, while showBill
 * and showRefunded need it set.
 */
#include "retail/THDAddUnit.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/DatabaseError.h"
#include "core/Operators.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/Buttons.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "retail/BillStore.h"
#include "retail/BillViews.h"
#include "retail/ReceiptPrinting.h"
#include "retail/RefundSettings.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

// The one global window; QPointer turns null by itself once the form is destroyed, so callers can
// test it before use.
QPointer<TTHDAddForm> THDAddForm;

namespace {

// The order must match the header labels in the constructor and the cells built in showBill.
// Quantity holds a QLineEdit cell widget, not an item, and ColumnCount is the number of columns,
// nine.
enum Column { Number, Code, Title, Price, Sold, Amount, Refunded, Refundable, Quantity, ColumnCount };
constexpr int HeaderCount = ColumnCount;

// An operator with no account name is recorded as MainStr.Username instead.
QString operatorAccount() {
    const QString account = Operator::current().account;
    return account.isEmpty() ? MainStr.Username : account;
}

} // namespace

TTHDAddForm::TTHDAddForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("THDAddForm"));
    setWindowTitle(QStringLiteral("退货"));
    resize(960, 520);

    Edit1 = newBillNumberEntry(this, QStringLiteral("原单据号："));

    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    LabeledEdit1 = newHeaderField(panel, "LabeledEdit1", QStringLiteral("制单时间："), QString());
    LabeledEdit2 = newHeaderField(panel, "LabeledEdit2", QStringLiteral("折扣总金额："), QString());
    LabeledEdit3 = newHeaderField(panel, "LabeledEdit3", QStringLiteral("已退金额："), QString());
    LabeledEdit4 = newHeaderField(panel, "LabeledEdit4", QStringLiteral("本次退款："), QString());
    layOutBillHeader(panel, {{LabeledEdit1, LabeledEdit2}, {LabeledEdit3, LabeledEdit4}});

    ListView1 = new QTableWidget(0, HeaderCount, this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("内部编码"),
                                          QStringLiteral("书籍名称"), QStringLiteral("单价"), QStringLiteral("数量"),
                                          QStringLiteral("金额"), QStringLiteral("已退"), QStringLiteral("可退"),
                                          QStringLiteral("退货数量")});
    // The table takes no edits, selection or focus itself: typing happens only in the per-line
    // boxes of the Quantity column, and moveOn passes focus between them.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionMode(QAbstractItemView::NoSelection);
    ListView1->setFocusPolicy(Qt::NoFocus);
    ListView1->verticalHeader()->setVisible(false);
    // The rows are the font height plus 12 px, so the embedded line edits fit.
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 12);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    const QList<int> widths{50, 130, 240, 70, 60, 80, 60, 60, 90};
    for (int c = 0; c < widths.size(); ++c)
        ListView1->setColumnWidth(c, widths[c]);

    AllButton = namedButton(this, "AllButton", QStringLiteral("全部退货"), QSize(100, 30));
    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    ComboBox1->addItems(refundReasons());
    ComboBox1->setCurrentIndex(0);
    auto* reasonLabel = new QLabel(QStringLiteral("退货原因："), this);
    reasonLabel->setBuddy(ComboBox1);
    PasswordEdit = new LabeledEdit(QStringLiteral("密码："), this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setPasswordEntry();
    PasswordEdit->setMaximumWidth(160);
    OKButton = namedButton(this, "OKButton", QStringLiteral("确认退货"), QSize(110, 34));
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* search = new QHBoxLayout();
    search->addWidget(Edit1->label());
    search->addWidget(Edit1);
    search->addStretch(1);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(AllButton);
    bottom->addSpacing(16);
    bottom->addWidget(reasonLabel);
    bottom->addWidget(ComboBox1);
    bottom->addSpacing(16);
    bottom->addWidget(PasswordEdit->label());
    bottom->addWidget(PasswordEdit);
    bottom->addStretch(1);
    bottom->addWidget(OKButton);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->addLayout(search);
    layout->addWidget(panel);
    layout->addWidget(ListView1, 1);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar1);

    setTabOrder(Edit1, AllButton);
    setTabOrder(AllButton, ComboBox1);
    setTabOrder(ComboBox1, PasswordEdit);
    setTabOrder(PasswordEdit, OKButton);

    // The filter lets Enter in the reason box move on, like Enter in the other boxes (see
    // eventFilter).
    ComboBox1->installEventFilter(this);
    connect(Edit1, &LabeledEdit::returnKeyPressed, this, &TTHDAddForm::Edit1Enter);
    connect(PasswordEdit, &LabeledEdit::returnKeyPressed, this, &TTHDAddForm::OKButtonClick);
    connect(AllButton, &QPushButton::clicked, this, &TTHDAddForm::AllButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TTHDAddForm::OKButtonClick);
    // The password box follows the settings while the window is open; showEvent rechecks it
    // because the logged-in operator may have changed.
    connect(&Settings::current(), &Settings::changed, this, &TTHDAddForm::updatePasswordBox);
    updatePasswordBox();
}

void TTHDAddForm::showEvent(QShowEvent* event) {
    ChildForm::showEvent(event);
    updatePasswordBox();
    Edit1->setFocus();
    Edit1->selectAll();
}

bool TTHDAddForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ComboBox1 && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // Enter moves on: to the password when one is asked, else it stores.
            if (PasswordEdit->isVisible())
                PasswordEdit->setFocus();
            else
                OKButtonClick();
            // Returning true consumes the key, so the combo box does not handle it as well.
            return true;
        }
    }
    return ChildForm::eventFilter(watched, event);
}

void TTHDAddForm::setStatus(const QString& text) {
    StatusBar1->setPanelText(0, text);
}

bool TTHDAddForm::passwordNeeded() const {
    // A password is asked when the refund settings demand one for everyone, or when the current
    // operator lacks the Refund right.
    return RefundSettings::from(Settings::current()).password || !Operator::current().holds(Right::Refund);
}

void TTHDAddForm::updatePasswordBox() {
    const bool needed = passwordNeeded();
    PasswordEdit->setVisible(needed);
    PasswordEdit->label()->setVisible(needed);
}

QLineEdit* TTHDAddForm::quantityEdit(int line) const {
    // This is null for a row with no QLineEdit in the Quantity column, such as a row past the end;
    // callers check it.
    return qobject_cast<QLineEdit*>(ListView1->cellWidget(line, Quantity));
}

void TTHDAddForm::openBill(const QString& number) {
    Edit1->setText(number);
    Edit1Enter();
}

void TTHDAddForm::clearBill() {
    // With m_bill empty, showAmount, AllButtonClick and OKButtonClick treat the window as having
    // no bill.
    m_bill.reset();
    ListView1->setRowCount(0);
    for (LabeledEdit* edit : {LabeledEdit1, LabeledEdit2, LabeledEdit3, LabeledEdit4})
        edit->clear();
}

void TTHDAddForm::Edit1Enter() {
    const QString number = Edit1->text().trimmed();
    // A blank entry does nothing and leaves the bill shown.
    if (number.isEmpty())
        return;
    // The old bill is cleared before the lookup, so a number that is not found leaves an empty
    // window, not the previous bill.
    clearBill();
    m_bill = openBillForRefund(AppContext::database(), number);
    if (!m_bill) {
        setStatus(QStringLiteral("没有单据号为“%1”的零售单").arg(number));
        Edit1->setFocus();
        Edit1->selectAll();
        return;
    }
    showBill();
    // A fully refunded bill is still shown for its figures, but every box is disabled, so focus
    // goes back to the number.
    if (m_bill->fullyRefunded()) {
        setStatus(QStringLiteral("该单据已全部退货"));
        Edit1->setFocus();
        Edit1->selectAll();
        return;
    }
    setStatus(QStringLiteral("请输入各行的退货数量"));
    // Starting from -1, moveOn begins its search at row 0.
    moveOn(-1);
}

void TTHDAddForm::showBill() {
    LabeledEdit1->setText(m_bill->created.isValid() ? m_bill->created.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))
                                                    : QString());
    LabeledEdit2->setText(m_bill->discounted.toString());
    LabeledEdit3->setText(m_bill->refundedTotal.toString());
    // Rows follow the order of m_bill->lines, and typedLines relies on this to pair each box with
    // its line's serial.
    ListView1->setRowCount(int(m_bill->lines.size()));
    for (int row = 0; row < m_bill->lines.size(); ++row) {
        const RefundableLine& line = m_bill->lines[row];
        const QStringList cells{QString::number(row + 1),
                                line.code,
                                line.title,
                                line.price.toString(),
                                QString::number(line.sold),
                                line.amount.toString(),
                                QString::number(line.refunded),
                                QString::number(line.refundable())};
        for (int c = 0; c < cells.size(); ++c) {
            auto* item = new QTableWidgetItem(cells[c]);
            // Code and title stay left-aligned; the numeric columns are right-aligned.
            if (c != Code && c != Title)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            ListView1->setItem(row, c, item);
        }
        auto* edit = new QLineEdit(QStringLiteral("0"), ListView1);
        edit->setObjectName(QStringLiteral("QuantityEdit%1").arg(row + 1));
        edit->setAlignment(Qt::AlignRight);
        // A line with nothing left to return gets a disabled box holding 0, which moveOn skips.
        edit->setEnabled(line.refundable() > 0);
        ListView1->setCellWidget(row, Quantity, edit);
        // Each box captures its own row for Enter, and every keystroke recomputes the total.
        connect(edit, &QLineEdit::returnPressed, this, [this, row] { moveOn(row); });
        connect(edit, &QLineEdit::textChanged, this, &TTHDAddForm::showAmount);
    }
    showAmount();
}

// The shown bill's refunded figures again, its lines' boxes back to 0: after a refund of the bill shown.
void TTHDAddForm::showRefunded() {
    LabeledEdit3->setText(m_bill->refundedTotal.toString());
    for (int row = 0; row < m_bill->lines.size(); ++row) {
        const RefundableLine& line = m_bill->lines[row];
        // This reuses the existing items, so the line count must be unchanged; OKButtonClick
        // compares the sizes before calling it.
        ListView1->item(row, Refunded)->setText(QString::number(line.refunded));
        ListView1->item(row, Refundable)->setText(QString::number(line.refundable()));
        if (QLineEdit* edit = quantityEdit(row)) {
            // Blocking textChanged stops showAmount from running once per row on a half-reset
            // table; it runs once at the end.
            const QSignalBlocker quiet(edit);
            edit->setText(QStringLiteral("0"));
            edit->setEnabled(line.refundable() > 0);
        }
    }
    showAmount();
}

// Enter in a line's box (or, for -1, the loaded bill) goes to the next line that may still be returned, after the
// last to the reason.
void TTHDAddForm::moveOn(int line) {
    // Example: with rows 0–3 and row 1 disabled, Enter in row 0 goes to row 2, and Enter in row 3
    // goes to the reason box.
    for (int next = line + 1; next < ListView1->rowCount(); ++next) {
        QLineEdit* edit = quantityEdit(next);
        if (edit && edit->isEnabled()) {
            ListView1->scrollToItem(ListView1->item(next, 0));
            edit->setFocus();
            edit->selectAll();
            return;
        }
    }
    ComboBox1->setFocus();
}

QList<RefundLineRequest> TTHDAddForm::typedLines() const {
    QList<RefundLineRequest> lines;
    // With no bill loaded the loop never runs and the list is empty.
    for (int row = 0; m_bill && row < m_bill->lines.size(); ++row) {
        const QLineEdit* edit = quantityEdit(row);
        qint64 quantity = 0;
        try {
            // A row without a box is parsed as empty text.
            quantity = parseRefundQuantity(edit ? edit->text() : QString());
        } catch (const RefundError& error) {
            // The error is rethrown with the 1-based row in front, e.g. "第3行：" plus the parser's
            // message, so the status bar names the row.
            throw RefundError(QStringLiteral("第%1行：%2").arg(row + 1).arg(error.text()));
        }
        // Each row adds a request, zero quantities included, keyed by the line's serial and not by
        // its position.
        lines << RefundLineRequest{m_bill->lines[row].serial, quantity};
    }
    return lines;
}

void TTHDAddForm::showAmount() {
    LabeledEdit4->clear();
    if (!m_bill)
        return;
    // Any typed quantity that cannot be refunded leaves the total blank, since the catch below
    // swallows the error.
    try {
        Money total;
        for (const Money& amount : refundAmounts(*m_bill, typedLines()))
            total += amount;
        LabeledEdit4->setText(total.toString());
    } catch (const std::exception&) {
        // Not yet a refund that can be stored: confirming says why.
    }
}

void TTHDAddForm::AllButtonClick() {
    if (!m_bill) {
        setStatus(QStringLiteral("请先输入原单据号"));
        Edit1->setFocus();
        return;
    }
    // Each setText fires textChanged, so the total follows; disabled boxes also receive their
    // line's refundable value.
    for (int row = 0; row < m_bill->lines.size(); ++row)
        if (QLineEdit* edit = quantityEdit(row))
            edit->setText(QString::number(m_bill->lines[row].refundable()));
    ComboBox1->setFocus();
}

void TTHDAddForm::OKButtonClick() {
    if (!m_bill) {
        setStatus(QStringLiteral("请先输入原单据号"));
        Edit1->setFocus();
        return;
    }
    QList<RefundLineRequest> lines;
    Money total;
    try {
        // Quantities are validated before the password or any question, so a typing error is
        // reported without asking anything.
        lines = typedLines();
        for (const Money& amount : refundAmounts(*m_bill, lines))
            total += amount;
    } catch (const RefundError& error) {
        setStatus(error.text());
        return;
    }
    Database& db = AppContext::database();
    // On failure the message depends on whether the operator holds the right: a wrong password, or
    // a request for an administrator's password.
    if (passwordNeeded() && !refundPasswordAccepted(db, Operator::current(), PasswordEdit->text())) {
        setStatus(Operator::current().holds(Right::Refund) ? QStringLiteral("密码错误，请重新输入")
                                                           : QStringLiteral("没有退货权限：请输入管理员密码"));
        PasswordEdit->setFocus();
        PasswordEdit->selectAll();
        return;
    }
    // The same whole-second time serves the age check and is stored with the refund.
    const QDateTime now = Clock::nowWholeSeconds();
    const int maxDays = RefundSettings::from(Settings::current()).maxDays;
    // A maxDays of 0 or less turns the check off, and a bill without a valid time skips it. With
    // maxDays 7 and a bill made on the 1st, the 9th gives 8 > 7 and asks; the 8th gives 7 and does
    // not ask.
    if (maxDays > 0 && m_bill->created.isValid() && m_bill->created.date().daysTo(now.date()) > maxDays &&
        MessageBox::question(this, QStringLiteral("该单据已超过%1天，是否仍要退货?").arg(maxDays)) != QMessageBox::Yes)
        return;
    if (MessageBox::question(this, QStringLiteral("是否确认退货？退款金额：%1").arg(total.toString())) !=
        QMessageBox::Yes)
        return;
    // With stock tracked, the returned copies go back on the shelf or are written off.
    ReturnedCopies copies = ReturnedCopies::BackToShelf;
    // Only with stock tracked is the operator asked; Cancel, or closing the question, stores
    // nothing.
    if (StockSettings::current().track) {
        switch (MessageBox::show(this, QMessageBox::Question, QStringLiteral("提示"),
                                 QStringLiteral("退回的书如何处理？"),
                                 QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes,
                                 {{QMessageBox::Yes, QStringLiteral("退回书架")},
                                  {QMessageBox::No, QStringLiteral("报损")},
                                  {QMessageBox::Cancel, QStringLiteral("取消")}})) {
        case QMessageBox::Yes:
            break;
        case QMessageBox::No:
            copies = ReturnedCopies::WrittenOff;
            break;
        default:
            return;
        }
    }

    RefundRequest request;
    request.copies = copies;
    request.billNumber = m_bill->number;
    request.lines = lines;
    request.reason = ComboBox1->currentText();
    request.at = now;
    request.operatorAccount = operatorAccount();
    StoredRefund stored;
    try {
        // Parsing is inside the try, so a bad suffix setting is reported in the status bar and
        // storeRefund is never reached.
        request.suffixLength = parseSuffixLength(Settings::current().suffixLengthText());
        stored = storeRefund(db, request);
    } catch (const RefundError& error) {
        setStatus(error.text());
        return;
    } catch (const std::exception& error) {
        setStatus(QStringLiteral("退货失败，请重试！") + QString::fromUtf8(error.what()));
        return;
    }
    // The password is cleared only after a successful store, so the next refund asks for it again.
    PasswordEdit->clear();
    // The number is copied because m_bill is replaced below.
    const QString billNumber = m_bill->number;
    emit shopEvents().refundStored(stored.number, billNumber);
    // The bill again, with this refund counted: its lines are the same, only what they may still return changed.
    std::optional<RefundableBill> again = openBillForRefund(db, billNumber);
    // With the same line count the rows are refreshed in place; otherwise the window is rebuilt,
    // or left empty when the bill can no longer be opened.
    if (again && m_bill && again->lines.size() == m_bill->lines.size()) {
        m_bill = std::move(again);
        showRefunded();
    } else {
        clearBill();
        m_bill = std::move(again);
        if (m_bill)
            showBill();
    }
    const QString done = QStringLiteral("退货成功：退货单号 %1，退款 %2").arg(stored.number, stored.total.toString());
    setStatus(done);
    // The print callback may run after the window is gone; the QPointer is then null and the
    // status is left alone.
    const QPointer<TTHDAddForm> self(this);
    printRefundSlipAfterStore(this, stored.number, [self, done](const QString& message) {
        if (self)
            self->setStatus(done + QStringLiteral("；") + message);
    });
    // Focus returns to the number, ready for the next bill.
    Edit1->setFocus();
    Edit1->selectAll();
}
