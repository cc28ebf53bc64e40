/*
 * Runs the stock count window. When the form is built it reads any count left open in the
 * database, and while it holds a session every code entered in CodeEdit is stored at once as one
 * scan through recordCountScan. The held CountSession decides which controls are enabled
 * (showSession), and every button works on it. The differences last read into m_differences fill
 * the grid and also feed the export, the print preview and the book-changed events sent after
 * confirming. Errors from the count functions go to the status bar and leave the form open. A scan
 * refused because the count has ended elsewhere drops the held session.
 */
#include "catalogue/PDUnit.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/DatabaseError.h"
#include "core/Operators.h"
#include "core/PrintDocument.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "exchange/TableExport.h"
#include "gui/AppContext.h"
#include "gui/Beep.h"
#include "gui/Buttons.h"
#include "gui/DocumentPrinter.h"
#include "gui/ExportDialog.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "retail/BillStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QTableWidget>
#include <QVBoxLayout>

// The single count window. As a QPointer it reads null once the form has been deleted.
QPointer<TPDForm> PDForm;

namespace {

// Column titles of the difference grid and of the export, in the order lineTexts fills them. The
// export marks column 1 (内部编码) as text.
const QStringList Headers{QStringLiteral("类别"),     QStringLiteral("内部编码"), QStringLiteral("书籍名称"),
                          QStringLiteral("账面数量"), QStringLiteral("盘点数量"), QStringLiteral("借出"),
                          QStringLiteral("调整")};

// One grid or export row for a difference. A code not in the catalogue has no stock or loans to
// show, so those two cells stay blank, and countChangeText gives it no adjustment either.
QStringList lineTexts(const CountDifference& line) {
    const bool unknown = line.section == CountDifference::Section::Unknown;
    return {countSectionTitle(line.section),
            line.code,
            line.title,
            unknown ? QString() : QString::number(line.onHand),
            QString::number(line.counted),
            unknown ? QString() : QString::number(line.onLoan),
            countChangeText(line)};
}

// The status-bar text for any exception, taken from what() as UTF-8.
QString failureText(const std::exception& error) {
    return QString::fromUtf8(error.what());
}

} // namespace

TPDForm::TPDForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("PDForm"));
    setWindowTitle(QStringLiteral("盘点"));
    resize(900, 600);

    ScopeBox = new QComboBox(this);
    ScopeBox->setObjectName(QStringLiteral("ScopeBox"));
    // The item order is relied on: StartButtonClick maps index 1 to a classification prefix, index
    // 2 to a publisher and anything else to the whole shop.
    ScopeBox->addItems(
        {QStringLiteral("全部图书"), QStringLiteral("中图分类号开头为"), QStringLiteral("出版发行社为")});
    ScopeEdit = new LabeledEdit(QStringLiteral("范围："), this);
    ScopeEdit->setObjectName(QStringLiteral("ScopeEdit"));
    // The same 30-character limit that startStockCount puts on the trimmed scope value.
    ScopeEdit->setTypedMaxLength(30);
    ScopeEdit->setMinimumWidth(200);
    StartButton = namedButton(this, "StartButton", QStringLiteral("开始盘点"), QSize(100, 30));
    SessionLabel = new QLabel(this);
    SessionLabel->setObjectName(QStringLiteral("SessionLabel"));
    CodeEdit = new LabeledEdit(QStringLiteral("内部编码："), this);
    CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    // Matches the 20-character limit that recordCountScan puts on a code.
    CodeEdit->setTypedMaxLength(20);
    CodeEdit->setUpperCase(true);
    // A 14-point bold copy of the edit's font, shared by the code entry and the last-scan line.
    QFont big = CodeEdit->font();
    big.setPointSize(14);
    big.setBold(true);
    CodeEdit->setFont(big);
    CodeEdit->setMinimumWidth(260);
    LastScanLabel = new QLabel(this);
    LastScanLabel->setObjectName(QStringLiteral("LastScanLabel"));
    LastScanLabel->setFont(big);
    UndoButton = namedButton(this, "UndoButton", QStringLiteral("减一本"), QSize(80, 30));
    DiffButton = namedButton(this, "DiffButton", QStringLiteral("差异表"), QSize(90, 30));
    DiffView = new QTableWidget(0, int(Headers.size()), this);
    DiffView->setObjectName(QStringLiteral("DiffView"));
    DiffView->setHorizontalHeaderLabels(Headers);
    DiffView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DiffView->setSelectionBehavior(QAbstractItemView::SelectRows);
    DiffView->verticalHeader()->setVisible(false);
    DiffView->horizontalHeader()->setStretchLastSection(true);
    // Starting widths for the seven columns, in Headers order. The last column still stretches to
    // the grid's edge.
    const QList<int> widths{140, 130, 260, 70, 70, 50, 60};
    for (int c = 0; c < widths.size(); ++c)
        DiffView->setColumnWidth(c, widths[c]);
    ExportButton = namedButton(this, "ExportButton", QStringLiteral("导出"), QSize(80, 30));
    PrintButton = namedButton(this, "PrintButton", QStringLiteral("打印"), QSize(80, 30));
    ConfirmButton = namedButton(this, "ConfirmButton", QStringLiteral("确认盘点"), QSize(110, 34));
    AbandonButton = namedButton(this, "AbandonButton", QStringLiteral("放弃盘点"), QSize(100, 34));
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* scope = new QHBoxLayout();
    scope->addWidget(ScopeBox);
    scope->addWidget(ScopeEdit->label());
    scope->addWidget(ScopeEdit);
    scope->addWidget(StartButton);
    scope->addStretch(1);
    auto* entry = new QHBoxLayout();
    entry->addWidget(CodeEdit->label());
    entry->addWidget(CodeEdit);
    entry->addWidget(UndoButton);
    entry->addSpacing(12);
    entry->addWidget(LastScanLabel, 1);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(DiffButton);
    bottom->addWidget(ExportButton);
    bottom->addWidget(PrintButton);
    bottom->addStretch(1);
    bottom->addWidget(AbandonButton);
    bottom->addWidget(ConfirmButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->addLayout(scope);
    layout->addWidget(SessionLabel);
    layout->addLayout(entry);
    layout->addWidget(DiffView, 1);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar1);

    connect(StartButton, &QPushButton::clicked, this, &TPDForm::StartButtonClick);
    connect(CodeEdit, &LabeledEdit::returnKeyPressed, this, &TPDForm::CodeEditEnter);
    connect(UndoButton, &QPushButton::clicked, this, &TPDForm::UndoButtonClick);
    connect(DiffButton, &QPushButton::clicked, this, &TPDForm::DiffButtonClick);
    connect(ExportButton, &QPushButton::clicked, this, &TPDForm::ExportButtonClick);
    connect(PrintButton, &QPushButton::clicked, this, &TPDForm::PrintButtonClick);
    connect(ConfirmButton, &QPushButton::clicked, this, &TPDForm::ConfirmButtonClick);
    connect(AbandonButton, &QPushButton::clicked, this, &TPDForm::AbandonButtonClick);
    // ScopeEdit takes a value only for a scope other than 全部图书 (index 0). It starts disabled
    // because the box starts at index 0.
    connect(ScopeBox, &QComboBox::currentIndexChanged, this, [this](int index) { ScopeEdit->setEnabled(index != 0); });
    ScopeEdit->setEnabled(false);
    // Runs last, once every control exists, because it enables and disables them for a count that
    // may already be open.
    takeUpOpenCount();
}

void TPDForm::showEvent(QShowEvent* event) {
    ChildForm::showEvent(event);
    // With a count open, focus goes to the code entry, so scanned codes land there whenever the
    // window is shown.
    if (m_session)
        CodeEdit->setFocus();
}

void TPDForm::setStatus(const QString& text) {
    StatusBar1->setPanelText(0, text);
}

// Looks up the newest open count in the database and sets the controls for it. A DatabaseError
// leaves m_session as it was.
void TPDForm::takeUpOpenCount() {
    try {
        m_session = openStockCount(AppContext::database());
    } catch (const DatabaseError& error) {
        setStatus(failureText(error));
    }
    showSession();
    if (m_session)
        setStatus(QStringLiteral("继续未完成的盘点 %1").arg(m_session->number));
    else
        setStatus(QStringLiteral("选择盘点范围，点“开始盘点”"));
}

// The one place the controls follow the session. With no count, the scope choice and 开始盘点 are
// enabled; with one, scanning, differences and ending it. Export and print stay enabled throughout
// and return early without a session.
void TPDForm::showSession() {
    const bool open = m_session.has_value();
    ScopeBox->setEnabled(!open);
    ScopeEdit->setEnabled(!open && ScopeBox->currentIndex() != 0);
    StartButton->setEnabled(!open);
    CodeEdit->setEnabled(open);
    UndoButton->setEnabled(open);
    DiffButton->setEnabled(open);
    ConfirmButton->setEnabled(open);
    AbandonButton->setEnabled(open);
    SessionLabel->setText(open ? QStringLiteral("盘点单号：%1    范围：%2    开始时间：%3")
                                     .arg(m_session->number, m_session->scopeText(),
                                          m_session->started.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")))
                               : QStringLiteral("当前没有进行中的盘点"));
    // Without a session the last scanned code is forgotten, so 减一本 cannot take a copy back from an
    // ended count.
    if (!open) {
        LastScanLabel->clear();
        m_lastCode.clear();
    }
}

void TPDForm::StartButtonClick() {
    const CountScope scope = ScopeBox->currentIndex() == 1   ? CountScope::Classification
                             : ScopeBox->currentIndex() == 2 ? CountScope::Publisher
                                                             : CountScope::Shop;
    try {
        // The start time is passed in, so the stored start time and the date in the count's number
        // come from the same value. The number's suffix length comes from the settings text.
        m_session = startStockCount(AppContext::database(), scope, ScopeEdit->text(), Clock::nowWholeSeconds(),
                                    parseSuffixLength(Settings::current().suffixLengthText()));
        // A new count starts with no differences shown.
        m_differences.clear();
        DiffView->setRowCount(0);
        showSession();
        setStatus(QStringLiteral("盘点 %1 已开始：逐本扫描").arg(m_session->number));
        CodeEdit->setFocus();
    } catch (const StockCountError& error) {
        setStatus(error.text());
        // startStockCount refuses when a count is already open. Reloading takes up that open
        // count, so the form is not left without one.
        takeUpOpenCount();
    } catch (const std::exception& error) {
        setStatus(failureText(error));
    }
}

// Stores one scan of `copies` (1 per entry, -1 for 减一本) and shows the code's running total
// returned by recordCountScan. Nothing happens without a session.
void TPDForm::scan(const QString& code, qint64 copies) {
    if (!m_session)
        return;
    try {
        const CountScan done =
            recordCountScan(AppContext::database(), *m_session, code, copies, Clock::nowWholeSeconds());
        // Set only after a stored scan, and trimmed as the code is stored, so 减一本 works on the
        // last code actually counted.
        m_lastCode = code.trimmed();
        // An unknown code is still stored and later listed under its own heading in the
        // differences. The beep marks it.
        if (done.kind == CountScan::Kind::Unknown) {
            Beep::beep();
            LastScanLabel->setText(QStringLiteral("未知编码 %1：已盘 %2 本").arg(m_lastCode).arg(done.counted));
            setStatus(QStringLiteral("内部编码“%1”不在图书资料中，已记入差异表").arg(m_lastCode));
        } else {
            LastScanLabel->setText(QStringLiteral("《%1》已盘 %2 本").arg(done.title).arg(done.counted));
            setStatus(QStringLiteral("已记录：%1").arg(m_lastCode));
        }
    } catch (const StockCountError& error) {
        // A refused scan stores nothing: out of scope, count already ended, or more taken back
        // than counted.
        Beep::beep();
        setStatus(error.text());
        if (!openStockCount(AppContext::database())) { // ended at another till
            m_session.reset();
            showSession();
        }
    } catch (const DatabaseError& error) {
        Beep::beep();
        setStatus(QStringLiteral("未记录：") + failureText(error));
    }
}

void TPDForm::CodeEditEnter() {
    const QString code = CodeEdit->text();
    // The entry is cleared before the scan, so the next code can be scanned at once even if this
    // one fails. A blank entry stores nothing.
    CodeEdit->clear();
    if (code.trimmed().isEmpty())
        return;
    scan(code, 1);
}

void TPDForm::UndoButtonClick() {
    if (m_lastCode.isEmpty()) {
        setStatus(QStringLiteral("请先扫描要减去的图书"));
        return;
    }
    // Takes one copy off the last code. recordCountScan refuses when the code's total would go
    // below zero, e.g. a total of 0 with -1.
    scan(m_lastCode, -1);
    CodeEdit->setFocus();
}

void TPDForm::DiffButtonClick() {
    if (!m_session)
        return;
    try {
        // Assigned only on success, so after a read error the grid and m_differences keep the
        // previous read.
        m_differences = stockCountDifferences(AppContext::database(), *m_session);
    } catch (const DatabaseError& error) {
        setStatus(failureText(error));
        return;
    }
    // The grid is rebuilt row by row in the order stockCountDifferences returns, which groups the
    // lines by section.
    DiffView->setRowCount(int(m_differences.size()));
    for (int row = 0; row < m_differences.size(); ++row) {
        const QStringList texts = lineTexts(m_differences[row]);
        for (int c = 0; c < texts.size(); ++c)
            DiffView->setItem(row, c, new QTableWidgetItem(texts[c]));
    }
    setStatus(m_differences.isEmpty() ? QStringLiteral("没有差异")
                                      : QStringLiteral("差异 %1 项").arg(m_differences.size()));
}

void TPDForm::ExportButtonClick() {
    // Refreshes the differences first, so the file holds what is stored now. Without a session
    // there is nothing to export.
    DiffButtonClick();
    if (!m_session)
        return;
    QList<QVariantList> rows;
    for (const CountDifference& line : m_differences) {
        QVariantList row;
        for (const QString& text : lineTexts(line))
            row << text;
        rows << row;
    }
    QList<TableExport::Column> columns;
    for (const QString& header : Headers)
        columns << TableExport::Column{header, TableExport::ColumnKind::Auto};
    // Column 1 is 内部编码. It is exported with the Text kind, so a code is written as text rather
    // than judged by its content.
    columns[1].kind = TableExport::ColumnKind::Text;
    // The suggested name is 盘点差异 plus the count number. The lambda holds its own copies of the
    // columns and rows, from which it builds the row source when the dialog asks.
    ExportDialog::exportRows(
        this, QStringLiteral("盘点差异") + m_session->number,
        [columns, rows] { return std::make_unique<TableExport::TableRowSource>(columns, rows); },
        TableExport::Format::Xlsx);
}

void TPDForm::PrintButtonClick() {
    // Refreshes the differences, then shows them as an A4 document in the print preview.
    DiffButtonClick();
    if (!m_session)
        return;
    const PrintDocument doc = countDifferencesDocument(*m_session, m_differences);
    PrintTarget target;
    target.paper = ReceiptSettings::Paper::A4;
    previewDocument(this, doc, target);
}

void TPDForm::ConfirmButtonClick() {
    if (!m_session)
        return;
    // Confirming needs an explicit Yes. confirmStockCount reads the differences again under its
    // lock, so scans made after the last 差异表 also count.
    if (MessageBox::question(
            this, QStringLiteral("确认盘点 %1？差异将按盘点数量记入库存，盘点随即结束。").arg(m_session->number)) !=
        QMessageBox::Yes)
        return;
    try {
        // The number of books given a nonzero adjustment.
        const qint64 written = confirmStockCount(AppContext::database(), *m_session, Clock::nowWholeSeconds());
        // Copied before the session is reset, because the status text needs it.
        const QString number = m_session->number;
        // One book-changed event for each code in the differences this form last read.
        for (const CountDifference& line : m_differences)
            emit ShopEvents::instance().bookChanged(line.code);
        m_session.reset();
        showSession();
        setStatus(QStringLiteral("盘点 %1 已确认：调整 %2 种图书").arg(number).arg(written));
    } catch (const StockCountError& error) {
        setStatus(error.text());
    } catch (const std::exception& error) {
        setStatus(QStringLiteral("确认失败，库存未改动：") + failureText(error));
    }
}

void TPDForm::AbandonButtonClick() {
    if (!m_session)
        return;
    // Abandoning also needs an explicit Yes.
    if (MessageBox::question(this, QStringLiteral("放弃盘点 %1？库存不会改动。").arg(m_session->number)) !=
        QMessageBox::Yes)
        return;
    try {
        abandonStockCount(AppContext::database(), *m_session, Clock::nowWholeSeconds());
        // The status is set before the reset because it reads the session's number.
        setStatus(QStringLiteral("盘点 %1 已放弃").arg(m_session->number));
        m_session.reset();
        m_differences.clear();
        DiffView->setRowCount(0);
        showSession();
    } catch (const std::exception& error) {
        setStatus(failureText(error));
    }
}
