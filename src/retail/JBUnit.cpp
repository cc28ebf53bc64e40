/*
 * The shift window for this till. It shows the open shift's figures, takes cash put in or taken
 * out, compares the counted cash with what is expected, closes the shift, and prints the last
 * close or saves it as PDF. Every change emits shiftChanged, and the form reloads on that and on
 * the other shop events, so load() is where all shown state is rebuilt. m_shift holds the open
 * shift and m_closed the last shift closed in this form, which survives reloads.
 */
#include "retail/JBUnit.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/Operators.h"
#include "core/ReceiptSettings.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "core/Till.h"
#include "gui/AppContext.h"
#include "gui/Buttons.h"
#include "gui/DocumentPrinter.h"
#include "gui/EditorLayout.h"
#include "gui/InputPrompt.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"

#include "gui/StatusBar.h"
#include <QGridLayout>

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QPointer<TJBForm> JBForm;

namespace {

QString errorText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

// Moments in the header and in the open-shift notice, shown to the second.
QString momentText(const QDateTime& moment) {
    return moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace

// Asks for the float, prefilled with 0, and opens a shift with it. Returns false on cancel, on
// text Money cannot parse, and when startShift fails; a ShiftError shows its own message and
// anything else is prefixed 开班失败. Only a success emits shiftChanged.
bool askOpeningFloat(QWidget* parent) {
    const std::optional<QString> typed =
        InputPrompt::ask(parent, QStringLiteral("开班"), QStringLiteral("备用金："), QStringLiteral("0"));
    if (!typed)
        return false;
    const std::optional<Money> amount = Money::parse(*typed);
    if (!amount) {
        MessageBox::warning(parent, QStringLiteral("备用金错误,请检查！"));
        return false;
    }
    try {
        startShift(AppContext::database(), *amount);
    } catch (const ShiftError& error) {
        MessageBox::warning(parent, error.message());
        return false;
    } catch (const std::exception& error) {
        MessageBox::warning(parent, QStringLiteral("开班失败：") + errorText(error));
        return false;
    }
    emit shopEvents().shiftChanged();
    return true;
}

// At login an open shift on this till is kept and reported only on the run's first login. With no
// open shift, the float prompt appears only when shifts are in use, the operator holds the counter
// right, and this till has no shift yet on the clock's date.
void shiftAtLogin(QWidget* parent, bool firstOfRun) {
    try {
        Database& db = AppContext::database();
        if (const std::optional<Shift> open = openShift(db, tillName())) {
            if (firstOfRun)
                MessageBox::information(parent, QStringLiteral("本收银台有未交班的班次（开班：%1，%2），仍在进行。")
                                                    .arg(open->openedBy, momentText(open->opened)));
            return;
        }
        if (!ShiftSettings::from(Settings::current()).use || !Operator::current().holds(Right::Counter))
            return;
        const QString till = tillName();
        for (const Shift& shift : shiftsOfDay(db, Clock::now().date()))
            if (shift.till == till)
                return; // today's first shift is over: the next one opens from the shift window
        askOpeningFloat(parent);
    } catch (const std::exception& error) {
        MessageBox::warning(parent, QStringLiteral("读取班次失败：") + errorText(error));
    }
}

TJBForm::TJBForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("JBForm"));
    setWindowTitle(QStringLiteral("交班"));
    resize(440, 660);

    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setColumnCount(2);
    StringGrid1->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("数值")});
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setColumnWidth(0, 160);

    auto* cashBox = new QGroupBox(QStringLiteral("存取款"), this);
    cashBox->setObjectName(QStringLiteral("GroupBox1"));
    LabeledEdit2 = newLabeledEdit(cashBox, "LabeledEdit2", QStringLiteral("金额："));
    // The amount takes decimal keys only, up to 15 typed characters; the counted cash box below
    // has the same limits.
    LabeledEdit2->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
    LabeledEdit2->setTypedMaxLength(15);
    LabeledEdit3 = newLabeledEdit(cashBox, "LabeledEdit3", QStringLiteral("原因："), 50);
    Button3 = namedButton(cashBox, "Button3", QStringLiteral("存入"));
    Button4 = namedButton(cashBox, "Button4", QStringLiteral("取出"));
    auto* cashGrid = new QGridLayout(cashBox);
    cashGrid->addWidget(LabeledEdit2->label(), 0, 0);
    cashGrid->addWidget(LabeledEdit2, 0, 1);
    cashGrid->addWidget(Button3, 0, 2);
    cashGrid->addWidget(LabeledEdit3->label(), 1, 0);
    cashGrid->addWidget(LabeledEdit3, 1, 1);
    cashGrid->addWidget(Button4, 1, 2);

    Edit1 = newLabeledEdit(this, "Edit1", QStringLiteral("实点现金："));
    Edit1->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
    Edit1->setTypedMaxLength(15);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setMinimumWidth(150);

    Button1 = namedButton(this, "Button1", QStringLiteral("交班"), {}, true);
    Button2 = namedButton(this, "Button2", QStringLiteral("开班"));
    Button5 = namedButton(this, "Button5", QStringLiteral("打印"));
    Button6 = namedButton(this, "Button6", QStringLiteral("保存PDF"));
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* count = new QHBoxLayout;
    count->addWidget(Edit1->label());
    count->addWidget(Edit1);
    count->addWidget(Label2);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button2);
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button5);
    buttons->addWidget(Button6);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(StringGrid1, 1);
    layout->addWidget(cashBox);
    layout->addLayout(count);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    // Tab goes from the counted cash to 交班, then through the cash movement boxes and their two
    // buttons.
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, LabeledEdit2);
    setTabOrder(LabeledEdit2, LabeledEdit3);
    setTabOrder(LabeledEdit3, Button3);
    setTabOrder(Button3, Button4);

    connect(Button1, &QPushButton::clicked, this, &TJBForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TJBForm::Button2Click);
    connect(Button3, &QPushButton::clicked, this, &TJBForm::Button3Click);
    connect(Button4, &QPushButton::clicked, this, &TJBForm::Button4Click);
    connect(Button5, &QPushButton::clicked, this, &TJBForm::Button5Click);
    connect(Button6, &QPushButton::clicked, this, &TJBForm::Button6Click);
    connect(Edit1, &QLineEdit::textChanged, this, &TJBForm::Edit1Change);
    // What the till takes in meanwhile shows at once.
    const auto reload = [this] { load(); };
    for (auto signal : {&ShopEvents::shiftChanged, &ShopEvents::databaseReplaced})
        connect(&shopEvents(), signal, this, reload);
    // Bills, refunds, loans and person changes also reload the form, whether or not they touch
    // this till's shift.
    connect(&shopEvents(), &ShopEvents::billStored, this, reload);
    connect(&shopEvents(), &ShopEvents::refundStored, this, reload);
    connect(&shopEvents(), &ShopEvents::loanChanged, this, reload);
    connect(&shopEvents(), &ShopEvents::personChanged, this, reload);
}

void TJBForm::FormCreate() {
    load();
    Edit1->setFocus();
}

void TJBForm::focusCashInOut() {
    LabeledEdit2->setFocus();
}

void TJBForm::load() {
    try {
        // A read failure counts as no open shift: every shift control is disabled and the reason
        // stays in the status bar.
        m_shift = openShift(AppContext::database(), tillName());
    } catch (const std::exception& error) {
        m_shift.reset();
        StatusBar1->setPanelText(0, QStringLiteral("读取班次失败：") + errorText(error));
    }
    const QString till = QStringLiteral("收银台：") + tillName();
    if (m_shift)
        Label1->setText(till + QStringLiteral("　开班：%1 %2　备用金：%3")
                                   .arg(m_shift->openedBy, momentText(m_shift->opened))
                                   .arg(shiftMoneyText(m_shift->openingFloat)));
    else
        Label1->setText(till + QStringLiteral("　本收银台尚未开班"));
    // With no open shift the grid is empty; each row puts a label in column 0 and a right-aligned
    // value in column 1.
    const QList<QStringList> rows = m_shift ? shiftFigureRows(*m_shift) : QList<QStringList>{};
    StringGrid1->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem(rows[r][c]);
            if (c == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            StringGrid1->setItem(r, c, item);
        }
    }
    StringGrid1->resizeRowsToContents();
    const bool open = m_shift.has_value();
    // Counting, closing and cash movements need an open shift, and 开班 needs none. Print and PDF
    // depend only on m_closed, so they stay available after the close reloads the form.
    for (QWidget* w : std::initializer_list<QWidget*>{Edit1, Button1, LabeledEdit2, LabeledEdit3, Button3, Button4})
        w->setEnabled(open);
    Button2->setEnabled(!open);
    Button5->setEnabled(m_closed.has_value());
    Button6->setEnabled(m_closed.has_value());
    // Run again because expected may have changed while the typed count stayed the same.
    showDifference();
}

void TJBForm::Edit1Change() {
    showDifference();
}

void TJBForm::showDifference() {
    // Blank shows nothing; text that does not parse shows 实点现金错误, but only while a shift is open.
    const QString typed = Edit1->text().trimmed();
    const std::optional<Money> counted = typed.isEmpty() ? std::nullopt : Money::parse(typed);
    if (!m_shift || !counted) {
        Label2->setText(m_shift && !typed.isEmpty() ? QStringLiteral("实点现金错误") : QString());
        Label2->setStyleSheet({});
        return;
    }
    // Counted minus expected: 498.5 counted against 500 expected gives −1.5, shown in bold red; a
    // zero difference is shown uncoloured.
    const Money difference = *counted - m_shift->expected;
    Label2->setText(QStringLiteral("差额：") + shiftMoneyText(difference));
    Label2->setStyleSheet(difference == Money() ? QString() : QStringLiteral("color: #d00000; font-weight: bold;"));
}

void TJBForm::Button2Click() {
    if (askOpeningFloat(this))
        StatusBar1->setPanelText(0, QStringLiteral("已开班"));
    // Reloads whatever the outcome, so a cancelled or failed opening still shows the current
    // state.
    load();
}

void TJBForm::moveCash(bool in) {
    const std::optional<Money> amount = Money::parse(LabeledEdit2->text());
    // Zero and negative amounts are refused, because the direction comes from the button.
    if (!amount || *amount <= Money()) {
        MessageBox::warning(this, QStringLiteral("金额错误,请检查！"));
        LabeledEdit2->setFocus();
        return;
    }
    try {
        // 存入 stores the amount and 取出 its negation, so 20 taken out is stored as −20.
        recordCashMovement(AppContext::database(), in ? *amount : -*amount, LabeledEdit3->text());
    } catch (const ShiftError& error) {
        MessageBox::warning(this, error.message());
        return;
    } catch (const std::exception& error) {
        MessageBox::warning(this, QStringLiteral("存取款失败：") + errorText(error));
        return;
    }
    // The status shows the typed text before the boxes are cleared.
    StatusBar1->setPanelText(0, (in ? QStringLiteral("已存入 ") : QStringLiteral("已取出 ")) + LabeledEdit2->text());
    LabeledEdit2->clear();
    LabeledEdit3->clear();
    // The form reloads itself through its shiftChanged connection and shows the new figures.
    emit shopEvents().shiftChanged();
}

void TJBForm::Button3Click() {
    moveCash(true);
}

void TJBForm::Button4Click() {
    moveCash(false);
}

void TJBForm::Button1Click() {
    // Text Money cannot parse is refused before the confirmation is asked.
    const std::optional<Money> counted = Money::parse(Edit1->text());
    if (!counted) {
        MessageBox::warning(this, QStringLiteral("实点现金错误,请检查！"));
        Edit1->setFocus();
        return;
    }
    if (MessageBox::question(this, QStringLiteral("确定要交班吗?")) != QMessageBox::Yes)
        return;
    try {
        // The closed shift's figures are kept in m_closed for printing and PDF.
        m_closed = closeShift(AppContext::database(), *counted);
    } catch (const ShiftError& error) {
        MessageBox::warning(this, error.message());
        // Reload after a ShiftError, since the shift's state may have changed meanwhile; other
        // errors leave the form as it was.
        load();
        return;
    } catch (const std::exception& error) {
        MessageBox::warning(this, QStringLiteral("交班失败：") + errorText(error));
        return;
    }
    Edit1->clear();
    StatusBar1->setPanelText(0, QStringLiteral("已交班，差额：") + shiftMoneyText(m_closed->difference));
    // The reload this triggers empties m_shift and enables print and PDF from m_closed.
    emit shopEvents().shiftChanged();
    if (MessageBox::question(this, QStringLiteral("是否打印交班报表?")) == QMessageBox::Yes)
        Button5Click();
}

// Nothing to print until a shift has been closed in this form.
std::optional<PrintDocument> TJBForm::lastReport() const {
    if (!m_closed)
        return std::nullopt;
    return shiftReportDocument(*m_closed, Settings::current().shopName());
}

void TJBForm::Button5Click() {
    // Printed on the target taken from the receipt settings.
    if (const std::optional<PrintDocument> report = lastReport())
        printDocument(this, *report, PrintTarget::from(ReceiptSettings::from(Settings::current())));
}

void TJBForm::Button6Click() {
    const std::optional<PrintDocument> report = lastReport();
    if (!report)
        return;
    // Suggests a file under Export/ in the application path, named 交班报表-<till>-<close moment as
    // yyyyMMdd-hhmmss>.pdf after passing through safeFileName.
    const QString suggested = MainStr.AppPath + QStringLiteral("Export/") +
                              safeFileName(QStringLiteral("交班报表-") + m_closed->till + u'-' +
                                           m_closed->closed.toString(QStringLiteral("yyyyMMdd-hhmmss"))) +
                              QStringLiteral(".pdf");
    const QString path = saveDocumentPdf(this, *report, ReceiptSettings::from(Settings::current()).paper, suggested);
    // An empty path leaves the status bar as it was.
    if (!path.isEmpty())
        StatusBar1->setPanelText(0, QStringLiteral("已保存：") + path);
}
