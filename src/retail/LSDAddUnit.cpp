#include "retail/LSDAddUnit.h"

#include "retail/BillViews.h"

#include "core/Clock.h"
#include "core/DateTimes.h"
#include "core/Integers.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/Application.h"
#include "gui/Beep.h"
#include "gui/Buttons.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "retail/CounterSettings.h"
#include "retail/LSDPaymentUnit.h"
#include "retail/ReceiptPrinting.h"

#include <QAction>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QPointer<TLSDAddForm> LSDAddForm;

namespace {

const QString CheckoutOpen = QStringLiteral("无效的操作 请先关闭结算窗口再执行本操作");
const QString CodeNotFound = QStringLiteral("系统查询不到相应的内部编码信息,确认是否正确！");
const int MostQuantityDigits = 4;

// "yyyy/MM/dd hh:mm:ss" with the regional date and time separators.
QString creationTimeText(const QDateTime& moment) {
    const QChar d = DateTimes::dateSeparator();
    const QChar t = DateTimes::timeSeparator();
    const QDate date = moment.date();
    const QTime time = moment.time();
    return QString::asprintf("%.4d", date.year()) + d + QString::asprintf("%.2d", date.month()) + d +
           QString::asprintf("%.2d %.2d", date.day(), time.hour()) + t + QString::asprintf("%.2d", time.minute()) + t +
           QString::asprintf("%.2d", time.second());
}

} // namespace

TLSDAddForm::TLSDAddForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("LSDAddForm"));
    setWindowTitle(QStringLiteral("新建零售单"));
    resize(1060, 600);

    XSISBNEdit1 = new LabeledEdit(QStringLiteral("内部编码："), this);
    XSISBNEdit1->setObjectName(QStringLiteral("XSISBNEdit1"));
    XSISBNEdit1->setUpperCase(true);
    XSISBNEdit1->setMinimumWidth(220);
    XSCountEdit2 = new LabeledEdit(QStringLiteral("数量："), this);
    XSCountEdit2->setObjectName(QStringLiteral("XSCountEdit2"));
    XSCountEdit2->setKeyFilter(LabeledEdit::KeyFilter::Digits);
    XSCountEdit2->setText(QStringLiteral("1"));
    XSCountEdit2->setMaximumWidth(90);
    XSAddSpeedButton = namedButton(this, "XSAddSpeedButton", QStringLiteral("添加"), {88, 30});
    XSPaymentSpeedButton = namedButton(this, "XSPaymentSpeedButton", QStringLiteral("结算"), {88, 30});
    SpeedButton3 = namedButton(this, "SpeedButton3", QStringLiteral("重做"), {88, 30});

    // The header shows values only: its panel is disabled.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    XSDJHLabeledEdit1 = newHeaderField(panel, "XSDJHLabeledEdit1", QStringLiteral("单据号："), QString());
    XSSNLabeledEdit2 = newHeaderField(panel, "XSSNLabeledEdit2", QStringLiteral("书店名称："), QString());
    LabeledEdit7 = newHeaderField(panel, "LabeledEdit7", QStringLiteral("制单时间："), QString());
    XSLBLabeledEdit3 = newHeaderField(panel, "XSLBLabeledEdit3", QStringLiteral("类别数量："), QStringLiteral("0"));
    XSGSSLLabeledEdit4 =
        newHeaderField(panel, "XSGSSLLabeledEdit4", QStringLiteral("购书总数量："), QStringLiteral("0"));
    XSJELabeledEdit5 = newHeaderField(panel, "XSJELabeledEdit5", QStringLiteral("订单总金额："), QStringLiteral("0"));
    LabeledEdit8 = newHeaderField(panel, "LabeledEdit8", QStringLiteral("折扣总金额："), QStringLiteral("0"));
    layOutBillHeader(panel, {{XSDJHLabeledEdit1, XSSNLabeledEdit2, LabeledEdit7},
                             {XSLBLabeledEdit3, XSGSSLLabeledEdit4, XSJELabeledEdit5, LabeledEdit8}});

    XSListView = newBillLinesView(this, "XSListView", {50, 130, 230, 110, 70, 60, 80, 150, 100, 50});
    XSListView->setContextMenuPolicy(Qt::CustomContextMenu);
    XSListView->installEventFilter(this);

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    N1 = PopupMenu1->addAction(QStringLiteral("删除该项"));
    N1->setObjectName(QStringLiteral("N1"));
    N2 = PopupMenu1->addAction(QStringLiteral("清空列表"));
    N2->setObjectName(QStringLiteral("N2"));

    auto* entry = new QHBoxLayout();
    entry->addWidget(XSISBNEdit1->label());
    entry->addWidget(XSISBNEdit1);
    entry->addSpacing(12);
    entry->addWidget(XSCountEdit2->label());
    entry->addWidget(XSCountEdit2);
    entry->addSpacing(12);
    entry->addWidget(XSAddSpeedButton);
    entry->addWidget(XSPaymentSpeedButton);
    entry->addWidget(SpeedButton3);
    entry->addStretch(1);

    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(9, 9, 9, 0);
    layout->addLayout(entry);
    layout->addWidget(panel);
    layout->addWidget(XSListView, 1);
    layout->addWidget(StatusBar1);

    setTabOrder(XSISBNEdit1, XSCountEdit2);
    setTabOrder(XSCountEdit2, XSAddSpeedButton);
    setTabOrder(XSAddSpeedButton, XSPaymentSpeedButton);
    setTabOrder(XSPaymentSpeedButton, SpeedButton3);
    setTabOrder(SpeedButton3, XSListView);

    connect(XSISBNEdit1, &LabeledEdit::returnKeyPressed, this, &TLSDAddForm::XSISBNEdit1KeyPress);
    connect(XSCountEdit2, &LabeledEdit::returnKeyPressed, this, &TLSDAddForm::XSCountEdit2KeyPress);
    connect(XSAddSpeedButton, &QPushButton::clicked, this, &TLSDAddForm::XSAddSpeedButtonClick);
    connect(XSPaymentSpeedButton, &QPushButton::clicked, this, &TLSDAddForm::XSPaymentSpeedButtonClick);
    connect(SpeedButton3, &QPushButton::clicked, this, &TLSDAddForm::SpeedButton3Click);
    connect(N1, &QAction::triggered, this, &TLSDAddForm::N1Click);
    connect(N2, &QAction::triggered, this, &TLSDAddForm::N2Click);
    connect(XSListView, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { PopupMenu1->popup(XSListView->viewport()->mapToGlobal(at)); });
    connect(&Settings::current(), &Settings::changed, this, &TLSDAddForm::headerOutOfDate);
    // After a restore the next bill number comes from the restored bills.
    connect(&ShopEvents::instance(), &ShopEvents::databaseReplaced, this, &TLSDAddForm::headerOutOfDate);
    connect(&m_draft, &BillDraft::stored, this, &TLSDAddForm::billStored);
}

void TLSDAddForm::FormCreate() {
    refreshHeader();
}

void TLSDAddForm::showEvent(QShowEvent* event) {
    ChildForm::showEvent(event);
    focusCodeBox();
}

bool TLSDAddForm::FormCloseQuery() {
    if (!LSDPaymentForm)
        return true;
    ChildWindows::bringToFront(LSDPaymentForm);
    LSDPaymentForm->setStatus(QStringLiteral("请先关闭结算窗口或完成结算"));
    return false;
}

bool TLSDAddForm::eventFilter(QObject* watched, QEvent* event) {
    if (watched == XSListView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            XSListViewKeyPress();
            return true;
        }
    }
    return ChildForm::eventFilter(watched, event);
}

void TLSDAddForm::focusCodeBox() {
    XSISBNEdit1->setFocus();
    XSISBNEdit1->selectAll();
}

QString TLSDAddForm::GetXSLSH() {
    const int length = parseSuffixLength(Settings::current().suffixLengthText());
    m_knownNumber = {};
    return billNumberFor(Clock::now().date(), length);
}

// The next number changes only when a bill is stored, the month turns, the suffix length or the database changes:
// each of those asks again (a bill stored behind the counter's back, from the SQL window, is caught when the bill
// is stored, which takes the next free number). A scan then costs no search of the month's bills.
QString TLSDAddForm::billNumberFor(const QDate& day, int suffixLength) {
    const QDate month(day.year(), day.month(), 1);
    if (m_knownNumber.number.isEmpty() || m_knownNumber.month != month || m_knownNumber.suffixLength != suffixLength)
        m_knownNumber = {month, suffixLength, nextBillNumber(AppContext::database(), day, suffixLength)};
    return m_knownNumber.number;
}

void TLSDAddForm::GetXSHeader() {
    const BillTotals figures = m_draft.totals();
    XSLBLabeledEdit3->setText(QString::number(figures.kinds));
    XSGSSLLabeledEdit4->setText(QString::number(figures.quantity));
    XSJELabeledEdit5->setText(figures.orderTotalText());
    // A missing figure leaves the box empty, so checkout never takes a total of an earlier list.
    LabeledEdit8->setText(figures.discountedText());
    if (!figures.complete())
        throw ConversionError(figures.error.toStdString());
}

void TLSDAddForm::refreshHeader() {
    const Settings& settings = Settings::current();
    XSSNLabeledEdit2->setText(settings.shopName());
    m_draft.setDiscount(settings.discountText());
    GetXSHeader();
    // One reading of the clock gives the number's month and the creation time.
    const QDateTime now = Clock::nowWholeSeconds();
    BillHeader header;
    header.suffixLength = parseSuffixLength(settings.suffixLengthText());
    header.number = billNumberFor(now.date(), header.suffixLength);
    header.shopName = settings.shopName();
    header.created = now;
    m_draft.setHeader(header);
    XSDJHLabeledEdit1->setText(header.number);
    LabeledEdit7->setText(creationTimeText(now));
}

void TLSDAddForm::headerOutOfDate() {
    m_knownNumber = {};
    try {
        refreshHeader();
    } catch (const std::exception& error) {
        reportError(error);
    }
}

bool TLSDAddForm::refusedWhileCheckingOut() {
    if (!LSDPaymentForm)
        return false;
    MessageBox::show(this, QMessageBox::Question, QStringLiteral("提示"), CheckoutOpen, QMessageBox::Ok);
    ChildWindows::bringToFront(LSDPaymentForm);
    return true;
}

void TLSDAddForm::insertLineRow(const BillLine& line) {
    XSListView->insertRow(0);
    const QStringList texts = {
        QString::number(line.number), line.book.code,    line.book.title,        line.book.author,
        line.book.price.toString(),   line.quantityText, line.amount.toString(), line.book.publisher,
        line.book.classification,     line.book.medium};
    for (int c = 0; c < texts.size(); ++c)
        XSListView->setItem(0, c, new QTableWidgetItem(texts[c]));
    XSListView->selectRow(0);
    XSListView->setCurrentCell(0, 0);
}

void TLSDAddForm::XSAddSpeedButtonClick() {
    if (refusedWhileCheckingOut())
        return;
    try {
        const std::optional<CounterBook> book = findActiveBook(AppContext::database(), XSISBNEdit1->text());
        if (!book) {
            MessageBox::show(this, QMessageBox::Question, QStringLiteral("提示"), CodeNotFound, QMessageBox::Ok);
            focusCodeBox();
            return;
        }
        if (const QString refused = checkStock(*book, XSCountEdit2->text()); !refused.isEmpty()) {
            refuseScan(refused);
            return;
        }
        insertLineRow(m_draft.addLine(*book, XSCountEdit2->text()));
        refreshHeader();
        XSCountEdit2->setText(QStringLiteral("1"));
        focusCodeBox();
    } catch (const std::exception& error) {
        reportError(error);
    }
}

void TLSDAddForm::scanLine() {
    if (LSDPaymentForm) {
        refuseScan(CheckoutOpen);
        return;
    }
    try {
        const std::optional<CounterBook> book = findActiveBook(AppContext::database(), XSISBNEdit1->text());
        if (!book) {
            refuseScan(CodeNotFound);
            return;
        }
        if (const QString refused = checkStock(*book, XSCountEdit2->text()); !refused.isEmpty()) {
            refuseScan(refused);
            return;
        }
        const BillLine* line = nullptr;
        try {
            line = &m_draft.addLine(*book, XSCountEdit2->text());
        } catch (const ConversionError& error) { // the quantity box holds no quantity
            refuseScan(QString::fromUtf8(error.what()));
            return;
        }
        insertLineRow(*line);
        XSCountEdit2->setText(QStringLiteral("1"));
        focusCodeBox();
        refreshHeader();
    } catch (const std::exception& error) {
        reportError(error);
    }
}

QString TLSDAddForm::checkStock(const CounterBook& book, const QString& quantityText) {
    const StockSettings stock = StockSettings::current();
    qint32 quantity = 0;
    if (!stock.track || !parseInt32(quantityText, quantity) || quantity <= 0)
        return {}; // a quantity that does not convert is refused when the line is made
    qint64 onBill = 0;
    for (const BillLine& line : m_draft.lines())
        if (line.book.code == book.code)
            onBill += line.quantity;
    const qint64 left = stockOnHand(AppContext::database(), book.code) - onBill;
    if (left >= quantity)
        return {};
    const QString text = shortageText(book.title, left, !stock.allowNegative);
    if (!stock.allowNegative)
        return text;
    StatusBar1->setPanelText(0, text); // sold all the same
    return {};
}

// The message stays after the next good scans (they come faster than it can be read) until checkout starts.
void TLSDAddForm::refuseScan(const QString& message) {
    Beep::beep();
    StatusBar1->setPanelText(0, message);
    focusCodeBox();
}

void TLSDAddForm::XSISBNEdit1KeyPress() {
    if (CounterSettings::from(Settings::current()).scanAddsLine) {
        scanLine();
        return;
    }
    if (!XSCountEdit2->text().trimmed().isEmpty()) {
        XSCountEdit2->setFocus();
        XSCountEdit2->selectAll();
    }
}

void TLSDAddForm::XSCountEdit2KeyPress() {
    // No shop sells ten thousand copies on one line: more than four digits in the quantity box are the next
    // book's code, scanned before the quantity was confirmed. The waiting book goes on the bill once and the
    // new code is taken as the next scan.
    const QString typed = XSCountEdit2->text().trimmed();
    if (typed.size() <= MostQuantityDigits) {
        XSAddSpeedButtonClick();
        return;
    }
    XSCountEdit2->setText(QStringLiteral("1"));
    const qsizetype before = m_draft.lines().size();
    XSAddSpeedButtonClick();
    if (m_draft.lines().size() == before)
        return; // refused, and said why: the operator scans again
    XSISBNEdit1->setText(typed);
    XSISBNEdit1KeyPress();
}

void TLSDAddForm::XSListViewKeyPress() {
    N1Click();
}

void TLSDAddForm::N1Click() {
    const int row = XSListView->currentRow();
    if (m_draft.isEmpty() || row < 0 || row >= m_draft.lines().size() || !XSListView->item(row, 0)->isSelected())
        return;
    if (MessageBox::question(this, QStringLiteral("确定删除该项?")) != QMessageBox::Yes)
        return;
    // An open checkout follows the draft: it shows and stores the totals of the shorter list.
    m_draft.removeLine(row);
    XSListView->removeRow(row);
    try {
        GetXSHeader();
    } catch (const std::exception& error) {
        reportError(error);
    }
}

void TLSDAddForm::N2Click() {
    if (refusedWhileCheckingOut())
        return;
    if (m_draft.isEmpty())
        return;
    if (MessageBox::question(this, QStringLiteral("确定清除该列表所有内容?")) != QMessageBox::Yes)
        return;
    m_draft.clear();
    XSListView->setRowCount(0);
    try {
        refreshHeader();
    } catch (const std::exception& error) {
        reportError(error);
        return;
    }
    XSCountEdit2->setText(QStringLiteral("1"));
    focusCodeBox();
}

void TLSDAddForm::SpeedButton3Click() {
    N2Click();
}

void TLSDAddForm::XSPaymentSpeedButtonClick() {
    if (m_draft.isEmpty())
        return;
    try {
        GetXSHeader(); // the totals of these lines with the factor in force; a factor in error stops here
    } catch (const std::exception& error) {
        reportError(error);
        return;
    }
    StatusBar1->setPanelText(0, QString());
    openChild(LSDPaymentForm);
    if (LSDPaymentForm)
        LSDPaymentForm->start(&m_draft);
}

void TLSDAddForm::billStored(const QString& number) {
    // The receipt and the bill list show the number stored; the operator sees it here when it is not the
    // one that was shown.
    if (number != m_draft.header().number)
        StatusBar1->setPanelText(0, QStringLiteral("单据已按 %1 保存").arg(number));
    const bool storedLines = !m_draft.isEmpty();
    resetAfterSave();
    // The counter is ready for the next scan; the receipt spools meanwhile. A failure is said as a refused scan
    // is, with a beep in the status bar: a box would take the Enter of the next scan. The bill list and the
    // lookup reprint it.
    if (storedLines) {
        const QPointer<TLSDAddForm> self(this);
        printReceiptAfterCheckout(this, number, [self](const QString& message) {
            if (!self) { // the counter is closed: nothing waits for a scan
                MessageBox::warning(nullptr, message);
                return;
            }
            Beep::beep();
            self->StatusBar1->setPanelText(0, message);
        });
    }
}

void TLSDAddForm::resetAfterSave() {
    m_draft.clear();
    XSListView->setRowCount(0);
    XSISBNEdit1->clear();
    focusCodeBox();
    GetXSHeader();
    BillHeader header = m_draft.header();
    header.number = GetXSLSH();
    m_draft.setHeader(header);
    XSDJHLabeledEdit1->setText(header.number);
}
