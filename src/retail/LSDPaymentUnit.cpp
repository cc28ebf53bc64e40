/*
 * Takes payment for a bill draft from the bill entry window. start() binds a BillDraft and shows
 * its order and discounted totals. The amounts typed (cash in Edit3, and with split payment one
 * box per further method) produce the change as they are typed: Edit3Change computes it for a
 * single amount and splitChange for several methods through settlePayment, while Edit4Change
 * clamps it at zero. SpeedButton1Click validates the amounts, asks for confirmation, stores the
 * bill through the draft and closes the window. m_saving blocks a second save while the question
 * is open, and a QPointer to the form checks after that modal question that the form still exists.
 * After the store come the billStored event, the cash drawer and the draft's announceStored, and
 * their errors are reported only once the window has closed.
 */
#include "retail/LSDPaymentUnit.h"

#include "core/DatabaseError.h"
#include "core/Money.h"
#include "core/Operators.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/Application.h"
#include "gui/Beep.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "retail/BillDraft.h"
#include "retail/DrawerOpening.h"
#include "retail/LSDAddUnit.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

// The shared instance; closeEvent sets it to null when this window closes.
QPointer<TLSDPaymentForm> LSDPaymentForm;

namespace {

// Builds one large, bold, right-aligned amount box with its label; every box starts at "0", and
// read-only ones take the focus only from a click.
LabeledEdit* newAmountBox(QWidget* parent, const QString& name, const QString& label, const QColor& colour,
                          bool readOnly) {
    auto* edit = new LabeledEdit(label, parent);
    edit->setObjectName(name);
    edit->setText(QStringLiteral("0"));
    QFont font = edit->font();
    font.setPointSize(22);
    font.setBold(true);
    edit->setFont(font);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setMinimumWidth(220);
    QPalette palette = edit->palette();
    // The colour is set in all three groups so it stays when the window is inactive or the box is
    // disabled.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::Text, colour);
    edit->setPalette(palette);
    QFont labelFont = edit->label()->font();
    labelFont.setPointSize(14);
    edit->label()->setFont(labelFont);
    edit->label()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    if (readOnly) {
        edit->setReadOnly(true);
        edit->setFocusPolicy(Qt::ClickFocus); // skipped by the Tab key
        edit->setSelectAllOnDoubleClick(false);
    }
    return edit;
}

// A shop's takings never reach ten million: an amount with more digits before the point is a code scanned into
// the wrong box, or a key held down.
constexpr int MostWholeDigits = 7;

// Counts the digits before the point, skipping leading zeros and any non-digit. Examples:
// "12345678.5" has eight and fails, "0001234567" has seven and passes. The format itself is
// checked separately by Money::parse.
bool plausibleAmount(const QString& text) {
    const QString trimmed = text.trimmed();
    const qsizetype point = trimmed.indexOf(u'.');
    const QStringView whole = QStringView(trimmed).left(point < 0 ? trimmed.size() : point);
    int digits = 0;
    bool leading = true;
    for (const QChar c : whole) {
        if (!c.isDigit())
            continue;
        if (leading && c == u'0')
            continue; // "00012" is twelve
        leading = false;
        ++digits;
    }
    return digits <= MostWholeDigits;
}

// Compared both with settlePayment's error text and with the status panel's text, so both must use
// this exact string.
const QString NonCashTooMuch = QStringLiteral("非现金支付超过应收");

// Where a drawer that did not open is said: in the bill entry's status bar with a beep, as a failed receipt is (a
// box would take the Enter of the next scan).
void drawerFailed(const QString& message) {
    // With no bill entry window open, a message box is the only place left to say it.
    if (!LSDAddForm) {
        MessageBox::warning(nullptr, message);
        return;
    }
    Beep::beep();
    LSDAddForm->StatusBar1->setPanelText(0, message);
}

} // namespace

TLSDPaymentForm::TLSDPaymentForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("LSDPaymentForm"));
    setWindowTitle(QStringLiteral("零售单结账"));

    const QColor red(0xd0, 0x00, 0x00);
    const QColor green(0x00, 0x99, 0x00);
    Edit1 = newAmountBox(this, QStringLiteral("Edit1"), QStringLiteral("订单总金额："), Qt::black, true);
    Edit2 = newAmountBox(this, QStringLiteral("Edit2"), QStringLiteral("折扣总金额："), red, true);
    Edit3 = newAmountBox(this, QStringLiteral("Edit3"), QStringLiteral("实收："), green, false);
    Edit3->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
    // Several payment methods: cash in Edit3, then a box per method, then the total received.
    const PaymentSettings payment = PaymentSettings::from(Settings::current());
    // Methods after the first each get a box; Edit3 stands for the first one and is labelled as
    // cash.
    if (payment.split()) {
        Edit3->label()->setText(CashMethod + QStringLiteral("："));
        for (qsizetype i = 1; i < payment.methods.size(); ++i) {
            LabeledEdit* box = newAmountBox(this, QStringLiteral("PayEdit%1").arg(i),
                                            payment.methods.at(i) + QStringLiteral("："), green, false);
            box->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
            // Read back by typedPayments and splitChange to name the payment that box holds.
            box->setProperty("paymentMethod", payment.methods.at(i));
            // Empty rather than "0": an empty box counts as a method not used and is skipped.
            box->clear();
            PayEdits << box;
        }
        // A read-only total of every method; ReceivedEdit stays null without split payment.
        ReceivedEdit = newAmountBox(this, QStringLiteral("ReceivedEdit"), QStringLiteral("实收："), green, true);
    }
    Edit4 = newAmountBox(this, QStringLiteral("Edit4"), QStringLiteral("找零："), red, true);
    SpeedButton1 = new QPushButton(QStringLiteral("确认保存"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoDefault(false);
    SpeedButton1->setMinimumSize(110, 34);
    Button1 = new QPushButton(QStringLiteral("退出"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setAutoDefault(false);
    Button1->setMinimumSize(110, 34);
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* boxes = new QGridLayout();
    int row = 0;
    // One grid row per box, top to bottom in this order, with the label left and the amount right.
    QList<LabeledEdit*> shown{Edit1, Edit2, Edit3};
    shown << PayEdits;
    if (ReceivedEdit)
        shown << ReceivedEdit;
    shown << Edit4;
    for (LabeledEdit* edit : shown) {
        boxes->addWidget(edit->label(), row, 0);
        boxes->addWidget(edit, row, 1);
        ++row;
    }
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton1);
    buttons->addSpacing(16);
    buttons->addWidget(Button1);
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 0);
    layout->addLayout(boxes);
    layout->addSpacing(10);
    layout->addLayout(buttons);
    layout->addSpacing(6);
    layout->addWidget(StatusBar1);

    // Tab goes through the editable amount boxes only, then to the two buttons.
    QWidget* previous = Edit3;
    for (LabeledEdit* box : PayEdits) {
        setTabOrder(previous, box);
        previous = box;
    }
    setTabOrder(previous, SpeedButton1);
    setTabOrder(SpeedButton1, Button1);

    // The filter turns Enter into a save and Escape into closing, in every amount box.
    Edit3->installEventFilter(this);
    connect(Edit3, &QLineEdit::textChanged, this, &TLSDPaymentForm::Edit3Change);
    for (LabeledEdit* box : PayEdits) {
        box->installEventFilter(this);
        connect(box, &QLineEdit::textChanged, this, &TLSDPaymentForm::Edit3Change);
    }
    connect(Edit4, &QLineEdit::textChanged, this, &TLSDPaymentForm::Edit4Change);
    connect(SpeedButton1, &QPushButton::clicked, this, &TLSDPaymentForm::SpeedButton1Click);
    connect(Button1, &QPushButton::clicked, this, &TLSDPaymentForm::Button1Click);
}

void TLSDPaymentForm::setStatus(const QString& text) {
    StatusBar1->setPanelText(0, text);
}

// Called when the draft changes; shows the new totals and recomputes the change against them.
void TLSDPaymentForm::showTotals() {
    if (!m_draft)
        return;
    const BillTotals totals = m_draft->totals();
    Edit1->setText(totals.orderTotalText());
    Edit2->setText(totals.discountedText());
    Edit3Change();
}

void TLSDPaymentForm::start(BillDraft* draft) {
    // The previous draft is disconnected so its later changes no longer update this window.
    if (m_draft)
        disconnect(m_draft, nullptr, this, nullptr);
    m_draft = draft;
    connect(draft, &BillDraft::changed, this, &TLSDPaymentForm::showTotals);
    const BillTotals totals = draft->totals();
    Edit1->setText(totals.orderTotalText());
    Edit2->setText(totals.discountedText());
    for (LabeledEdit* box : PayEdits)
        box->clear();
    Edit3->clear(); // the change event sets the change to "0"
    Edit4->setText(QStringLiteral("0"));
    // Payment boxes are emptied for the new bill, so nothing typed for an earlier bill remains.
    Edit3->setFocus();
}

bool TLSDPaymentForm::eventFilter(QObject* watched, QEvent* event) {
    // The cast only serves the pointer comparison; nothing is called through it.
    const bool amountBox = watched == Edit3 || PayEdits.contains(static_cast<LabeledEdit*>(watched));
    if (amountBox && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // A held-down Enter saves once, yet every Enter is swallowed so the box never sees it.
            if (!key->isAutoRepeat())
                SpeedButton1Click();
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            Button1Click();
            return true;
        }
    }
    return ChildForm::eventFilter(watched, event);
}

void TLSDPaymentForm::Edit3Change() {
    // Also runs for every payment box; with split payment the change comes from splitChange
    // instead.
    if (splitPayment()) {
        splitChange();
        return;
    }
    if (Edit3->text().trimmed().isEmpty()) {
        Edit4->setText(QStringLiteral("0"));
        return;
    }
    // A discounted total that cannot be computed was reported when it happened (by the bill entry); the
    // change then keeps its text rather than repeating that error at every key.
    const BillTotals totals = m_draft ? m_draft->totals() : BillTotals();
    if (!totals.discounted)
        return;
    try {
        // Example: discounted 87.50 and 100 typed gives 12.50; 80 typed gives -7.50, which
        // Edit4Change then turns into "0".
        const Money change = Money::parseOrThrow(Edit3->text()) - *totals.discounted;
        Edit4->setText(change.toString());
    } catch (const std::exception& error) {
        reportError(error); // the change keeps its previous text
    }
}

// Skips empty boxes; the first box that fails to parse, or fails plausibleAmount, is set in *bad
// and the result is nullopt. With no box typed the list is empty.
std::optional<QList<Payment>> TLSDPaymentForm::typedPayments(LabeledEdit** bad) const {
    QList<Payment> paid;
    QList<LabeledEdit*> boxes{Edit3};
    boxes << PayEdits;
    for (LabeledEdit* box : boxes) {
        if (box->text().trimmed().isEmpty())
            continue;
        const std::optional<Money> amount = Money::parse(box->text());
        if (!amount || !plausibleAmount(box->text())) {
            *bad = box;
            return std::nullopt;
        }
        paid.append({box == Edit3 ? CashMethod : box->property("paymentMethod").toString(), *amount});
    }
    return paid;
}

void TLSDPaymentForm::splitChange() {
    // Only this method's own message is cleared; other statuses stay.
    if (StatusBar1->panelText(0) == NonCashTooMuch)
        setStatus(QString());
    QList<Payment> paid;
    QList<LabeledEdit*> boxes{Edit3};
    boxes << PayEdits;
    try {
        for (LabeledEdit* box : boxes)
            if (!box->text().trimmed().isEmpty())
                paid.append({box == Edit3 ? CashMethod : box->property("paymentMethod").toString(),
                             Money::parseOrThrow(box->text())});
    } catch (const std::exception& error) {
        reportError(error); // the change keeps its previous text
        return;
    }
    // With no amount typed anywhere, both the received total and the change show "0".
    if (paid.isEmpty()) {
        ReceivedEdit->setText(QStringLiteral("0"));
        Edit4->setText(QStringLiteral("0"));
        return;
    }
    const BillTotals totals = m_draft ? m_draft->totals() : BillTotals();
    if (!totals.discounted)
        return;
    const Settlement settlement = settlePayment(*totals.discounted, paid);
    // Non-cash above the amount due still shows what was received, but no change, and the reason
    // goes to the status bar.
    if (settlement.error == NonCashTooMuch) {
        ReceivedEdit->setText(settlement.received.toString());
        Edit4->setText(QStringLiteral("0"));
        setStatus(NonCashTooMuch);
        return;
    }
    if (!settlement.ok()) {
        reportError(settlement.error);
        return;
    }
    ReceivedEdit->setText(settlement.received.toString());
    Edit4->setText(settlement.change.toString());
}

void TLSDPaymentForm::Edit4Change() {
    // A negative change shows as "0"; setting it triggers this method once more with "0", which
    // stops there.
    const std::optional<Money> change = Money::parse(Edit4->text());
    if (change && *change < Money())
        Edit4->setText(QStringLiteral("0"));
}

void TLSDPaymentForm::SpeedButton1Click() {
    if (m_saving)
        return; // a save is running (its question is open): never a second one
    std::optional<Money> received;
    std::optional<QList<Payment>> paid;
    // The box that gets the focus on an error defaults to the cash box.
    LabeledEdit* bad = Edit3;
    if (splitPayment()) {
        paid = typedPayments(&bad);
        // Split payment with every box empty counts as an error, like an unreadable amount.
        if (paid && paid->isEmpty())
            paid.reset(); // nothing typed anywhere
    } else {
        received = Money::parse(Edit3->text());
        if (received && !plausibleAmount(Edit3->text()))
            received.reset();
    }
    if (!received && !paid) {
        setStatus(QStringLiteral("实收错误,请检查！"));
        bad->setFocus();
        bad->selectAll();
        return;
    }
    if (!m_draft)
        return;
    // Set before the modal question, during which another Enter could arrive; the form may also be
    // destroyed while it is open, which is why self is kept.
    m_saving = true;
    const QPointer<TLSDPaymentForm> self(this);
    // The totals stored are those of the lines stored, whatever this window showed last.
    const BillTotals totals = m_draft->totals();
    // Incomplete totals store nothing; the error comes from the totals themselves.
    if (!totals.complete()) {
        m_saving = false;
        reportError(ConversionError(totals.error.toStdString()));
        return;
    }
    // Refreshes the window so the totals shown match the ones about to be stored.
    showTotals();
    // Several methods: the change comes from the cash alone.
    QList<Payment> payments;
    if (paid) {
        const Settlement settlement = settlePayment(*totals.discounted, *paid);
        if (!settlement.ok()) {
            m_saving = false;
            setStatus(settlement.error);
            for (LabeledEdit* box : PayEdits) {
                // Too much non-cash puts the focus on the first filled payment box; other errors
                // leave it on the cash box.
                if (settlement.error == NonCashTooMuch && !box->text().trimmed().isEmpty()) {
                    bad = box;
                    break;
                }
            }
            bad->setFocus();
            bad->selectAll();
            return;
        }
        received = settlement.received;
        payments = settlement.payments;
    }
    // Split payment opens the drawer only when a cash payment is among the settled payments; a
    // single amount opens it whenever it is above zero.
    const bool cashPaid =
        paid ? std::any_of(payments.cbegin(), payments.cend(), [](const Payment& p) { return p.method == CashMethod; })
             : *received > Money();
    // A short payment is stored only when the operator means it: the question names the shortfall, and Enter
    // answers No.
    const QString storeQuestion = QStringLiteral("是否存盘并保存单据?");
    // Example: 100.00 due and 80.00 received asks "实收少于应收 20.00 元" with No as the default.
    const bool shortPaid = totals.discounted && *received < *totals.discounted;
    const QMessageBox::StandardButton answer =
        shortPaid ? MessageBox::question(
                        this,
                        QStringLiteral("实收少于应收 %1 元\n").arg((*totals.discounted - *received).toString()) +
                            storeQuestion,
                        QStringLiteral("提示"), QMessageBox::No)
                  : MessageBox::question(this, storeQuestion);
    if (answer != QMessageBox::Yes) {
        // m_saving is touched only if the form still exists after the question.
        if (self)
            m_saving = false;
        return;
    }
    if (!self || !m_draft)
        return;

    QString number;
    try {
        // Stores the lines, totals and payments and returns the new bill number.
        number = m_draft->store(AppContext::database(), *received, payments);
    } catch (const PermissionError& error) {
        m_saving = false;
        reportError(error);
        return;
    } catch (const StockError& error) {
        // Rolled back: a line takes more copies than the shelf holds ([Stock] AllowNegative=0).
        m_saving = false;
        setStatus(error.text());
        return;
    } catch (const std::exception& error) {
        // Rolled back: nothing of this bill is stored, both windows keep their contents.
        m_saving = false;
        const auto* databaseError = dynamic_cast<const DatabaseError*>(&error);
        setStatus(databaseError && databaseError->connectionLost()
                      ? QStringLiteral("付款失败：与数据库服务器的连接已断开，请重试！")
                      : QStringLiteral("付款失败，请重试！"));
        return;
    }

    // Stored. Whatever fails from here on, this window closes and the entry window starts the next bill.
    const QPointer<BillDraft> draft = m_draft;
    QStringList errors;
    try {
        // The list window's refresh runs inside this emit; an exception from it is kept for later
        // rather than stopping the close.
        emit ShopEvents::instance().billStored(number);
    } catch (const std::exception& error) {
        errors << QString::fromUtf8(error.what());
    }
    // Closed before the drawer, receipt and next bill, so the errors below show after the window
    // has gone.
    close();
    // The drawer first: the customer's change is ready while the receipt is drawn.
    if (cashPaid)
        openDrawerAfterSale(drawerFailed);
    if (draft) {
        try {
            draft->announceStored(number);
        } catch (const std::exception& error) {
            errors << QString::fromUtf8(error.what());
        }
    }
    // Reported in the order they occurred.
    for (const QString& error : errors)
        reportError(error);
}

void TLSDPaymentForm::Button1Click() {
    // Also reached through Escape in any amount box.
    close();
}

void TLSDPaymentForm::closeEvent(QCloseEvent* event) {
    ChildForm::closeEvent(event);
    // Closed windows no longer count as open, though the frame frees them a moment later.
    if (event->isAccepted() && LSDPaymentForm == this)
        LSDPaymentForm = nullptr;
}
