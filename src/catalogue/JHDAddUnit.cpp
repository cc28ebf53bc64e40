/*
 * Builds the goods-received window and keeps its receipt lines in m_lines; showLines() redraws
 * them into the table and totals after every change. A code entered in CodeEdit becomes a line
 * through addLine() when the catalogue has an active book with it. Otherwise the code, copies and
 * cost wait in m_pending while the book editor opens, and bookSaved() adds the line when the
 * shop-wide bookChanged event reports that code. OKButtonClick() stores the receipt, keeps its
 * lines in m_lastSaved for label printing and announces each code it stored.
 */
#include "catalogue/JHDAddUnit.h"

#include "catalogue/LabelPrintDialog.h"
#include "catalogue/PublisherStore.h"
#include "catalogue/ShelfLabels.h"
#include "catalogue/TSDAAddUnit.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/DatabaseError.h"
#include "core/Operators.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "core/ShopSettings.h"
#include "gui/AppContext.h"
#include "gui/Application.h"
#include "gui/Beep.h"
#include "gui/Buttons.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/OneLineValidator.h"
#include "gui/StatusBar.h"
#include "retail/BillStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QVBoxLayout>

// Points at the open window; QPointer turns null when the form is destroyed.
QPointer<TJHDAddForm> JHDAddForm;

namespace {

// Column indexes of ListView1. They must stay in the order of the header labels and of the texts
// built in showLines().
enum Column { Code, Title, Price, Cost, Quantity, Amount, ColumnCount };

} // namespace

TJHDAddForm::TJHDAddForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("JHDAddForm"));
    setWindowTitle(QStringLiteral("新建进货单"));
    resize(860, 520);

    SupplierBox = new QComboBox(this);
    SupplierBox->setObjectName(QStringLiteral("SupplierBox"));
    SupplierBox->setEditable(true);
    // A typed supplier is not added to the list, but currentText() still sends it with the
    // receipt.
    SupplierBox->setInsertPolicy(QComboBox::NoInsert);
    SupplierBox->setMinimumWidth(260);
    SupplierBox->lineEdit()->setObjectName(QStringLiteral("SupplierEdit"));
    // The rules of every one-line field: one line, at most 30 characters, nothing the database cannot keep.
    auto* supplierRules = new OneLineValidator(SupplierBox->lineEdit());
    supplierRules->setMaxLength(30);
    SupplierBox->setValidator(supplierRules);
    auto* supplierLabel = new QLabel(QStringLiteral("供应商："), this);
    supplierLabel->setBuddy(SupplierBox);
    CodeEdit = new LabeledEdit(QStringLiteral("内部编码："), this);
    CodeEdit->setObjectName(QStringLiteral("CodeEdit"));
    CodeEdit->setTypedMaxLength(20);
    CodeEdit->setUpperCase(true);
    CodeEdit->setMinimumWidth(200);
    QuantityEdit = new LabeledEdit(QStringLiteral("数量："), this);
    QuantityEdit->setObjectName(QStringLiteral("QuantityEdit"));
    QuantityEdit->setKeyFilter(LabeledEdit::KeyFilter::Digits);
    // Quantity starts at 1 and goes back to 1 after each line is added.
    QuantityEdit->setText(QStringLiteral("1"));
    QuantityEdit->setMaximumWidth(70);
    CostEdit = new LabeledEdit(QStringLiteral("进价："), this);
    CostEdit->setObjectName(QStringLiteral("CostEdit"));
    CostEdit->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
    CostEdit->setMaximumWidth(90);

    ListView1 = new QTableWidget(0, ColumnCount, this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHorizontalHeaderLabels({QStringLiteral("内部编码"), QStringLiteral("书籍名称"),
                                          QStringLiteral("单价"), QStringLiteral("进价"), QStringLiteral("数量"),
                                          QStringLiteral("金额")});
    // Rows cannot be edited in place; a wrong line is deleted and entered again.
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->verticalHeader()->setVisible(false);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    const QList<int> widths{140, 280, 70, 70, 60, 90};
    for (int c = 0; c < widths.size(); ++c)
        ListView1->setColumnWidth(c, widths[c]);
    TotalLabel = new QLabel(this);
    TotalLabel->setObjectName(QStringLiteral("TotalLabel"));
    DeleteButton = namedButton(this, "DeleteButton", QStringLiteral("删除所选行"), QSize(100, 30));
    LabelButton = namedButton(this, "LabelButton", QStringLiteral("打印标签"), QSize(100, 30));
    OKButton = namedButton(this, "OKButton", QStringLiteral("保存进货单"), QSize(120, 34));
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* top = new QHBoxLayout();
    top->addWidget(supplierLabel);
    top->addWidget(SupplierBox);
    top->addStretch(1);
    auto* entry = new QHBoxLayout();
    entry->addWidget(CodeEdit->label());
    entry->addWidget(CodeEdit);
    entry->addSpacing(12);
    entry->addWidget(QuantityEdit->label());
    entry->addWidget(QuantityEdit);
    entry->addSpacing(12);
    entry->addWidget(CostEdit->label());
    entry->addWidget(CostEdit);
    entry->addStretch(1);
    auto* bottom = new QHBoxLayout();
    bottom->addWidget(TotalLabel);
    bottom->addStretch(1);
    bottom->addWidget(DeleteButton);
    bottom->addWidget(LabelButton);
    bottom->addWidget(OKButton);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 0);
    layout->addLayout(top);
    layout->addLayout(entry);
    layout->addWidget(ListView1, 1);
    layout->addLayout(bottom);
    layout->addWidget(StatusBar1);
    setTabOrder(SupplierBox, CodeEdit);
    setTabOrder(CodeEdit, QuantityEdit);
    setTabOrder(QuantityEdit, CostEdit);
    setTabOrder(CostEdit, OKButton);

    connect(CodeEdit, &LabeledEdit::returnKeyPressed, this, &TJHDAddForm::CodeEditEnter);
    // Enter in the quantity or cost field only returns to the code field; only Enter in the code
    // field adds a line.
    connect(QuantityEdit, &LabeledEdit::returnKeyPressed, this, [this] { CodeEdit->setFocus(); });
    connect(CostEdit, &LabeledEdit::returnKeyPressed, this, [this] { CodeEdit->setFocus(); });
    connect(DeleteButton, &QPushButton::clicked, this, &TJHDAddForm::DeleteButtonClick);
    connect(LabelButton, &QPushButton::clicked, this, &TJHDAddForm::LabelButtonClick);
    connect(OKButton, &QPushButton::clicked, this, &TJHDAddForm::OKButtonClick);
    // Lets a book saved in the editor come back here as the pending line.
    connect(&ShopEvents::instance(), &ShopEvents::bookChanged, this, &TJHDAddForm::bookSaved);
    connect(&ShopEvents::instance(), &ShopEvents::publishersChanged, this, &TJHDAddForm::fillSuppliers);
    fillSuppliers();
    setStatus(QStringLiteral("扫描或输入内部编码，回车加入进货单"));
    showLines();
}

void TJHDAddForm::showEvent(QShowEvent* event) {
    ChildForm::showEvent(event);
    CodeEdit->setFocus();
}

void TJHDAddForm::setStatus(const QString& text) {
    StatusBar1->setPanelText(0, text);
}

void TJHDAddForm::fillSuppliers() {
    // clear() would also wipe the edit text, so the operator's typing is kept and put back
    // afterwards.
    const QString typed = SupplierBox->currentText();
    SupplierBox->clear();
    try {
        SupplierBox->addItems(publisherNames(AppContext::database()));
    } catch (const DatabaseError& error) {
        setStatus(QString::fromUtf8(error.what()));
    }
    // Index -1 keeps the first name from being picked on its own before the typed text returns.
    SupplierBox->setCurrentIndex(-1);
    SupplierBox->setEditText(typed);
}

bool TJHDAddForm::addLine(const QString& code, qint64 quantity, Money cost) {
    const std::optional<CounterBook> book = findActiveBook(AppContext::database(), code);
    if (!book)
        return false;
    // The line takes the catalogue's code, title and selling price; the typed code only finds the
    // book.
    addReceiptLine(m_lines, ReceiptLine{book->code, book->title, book->price, cost, quantity});
    showLines();
    setStatus(QStringLiteral("已加入：《%1》 %2本").arg(book->title).arg(quantity));
    return true;
}

void TJHDAddForm::CodeEditEnter() {
    const QString code = CodeEdit->text().trimmed();
    if (code.isEmpty())
        return;
    try {
        // Quantity and cost are checked before the lookup. A bad value is reported without opening
        // the editor and without touching m_pending.
        const qint64 quantity = parseReceiptQuantity(QuantityEdit->text());
        const Money cost = parseCostPrice(CostEdit->text());
        if (addLine(code, quantity, cost)) {
            CodeEdit->clear();
            // The cost is left as typed, so the next book reuses the same cost price unless it is
            // changed.
            QuantityEdit->setText(QStringLiteral("1"));
            CodeEdit->setFocus();
            return;
        }
        // Not in the catalogue: the editor takes the code and asks the ISBN lookup; the saved book comes back.
        Beep::beep();
        // Replaces any earlier pending code, so only the latest unknown code waits for its book.
        m_pending = Pending{code, quantity, cost};
        setStatus(QStringLiteral("内部编码“%1”不在图书资料中：请在图书资料窗口补全后保存").arg(code));
        CodeEdit->clear();
        TTSDAAddForm* editor = openChild(TSDAAddForm);
        // With no editor the code still waits; a later save of that book from anywhere adds the
        // line.
        if (!editor)
            return;
        editor->A1->setText(code);
        editor->ISBNSpeedButtonClick();
    } catch (const ReceiptError& error) {
        Beep::beep();
        setStatus(error.text());
    } catch (const MoneyError& error) {
        Beep::beep();
        setStatus(QString::fromUtf8(error.what()));
    } catch (const DatabaseError& error) {
        // Database failures are only shown, without a beep.
        setStatus(QString::fromUtf8(error.what()));
    }
}

void TJHDAddForm::bookSaved(const QString& code) {
    // Ignores every other save and matches case-insensitively. A pending "abc" is taken by a save
    // of "ABC".
    if (!m_pending || m_pending->code.compare(code, Qt::CaseInsensitive) != 0)
        return;
    // A copy, because addLine() can trigger further events while m_pending is still set.
    const Pending pending = *m_pending;
    try {
        if (!addLine(pending.code, pending.quantity, pending.cost))
            return; // the editor stays open; the book is not there yet
    } catch (const std::exception& error) {
        // The pending code is kept, so a later save of the same book can still add the line.
        setStatus(QString::fromUtf8(error.what()));
        return;
    }
    // Cleared only once the line is in the list.
    m_pending.reset();
    ChildWindows::bringToFront(this);
    CodeEdit->setFocus();
}

void TJHDAddForm::showLines() {
    // The table is rebuilt row for row from m_lines, so row n always shows m_lines[n].
    ListView1->setRowCount(int(m_lines.size()));
    Money total;
    qint64 copies = 0;
    for (int row = 0; row < m_lines.size(); ++row) {
        const ReceiptLine& line = m_lines[row];
        Money amount;
        try {
            // When the amount cannot be computed, the row shows a default Money and the total
            // leaves it out. Its copies are still counted.
            amount = line.amount();
            total += amount;
        } catch (const MoneyError&) {
        }
        copies += line.quantity;
        const QStringList texts{
            line.code,        line.title, line.price.toString(), line.cost.toString(), QString::number(line.quantity),
            amount.toString()};
        for (int c = 0; c < texts.size(); ++c)
            ListView1->setItem(row, c, new QTableWidgetItem(texts[c]));
    }
    // Two lines of 3 and 2 copies give 品种 2 and 总数量 5.
    TotalLabel->setText(QStringLiteral("品种：%1    总数量：%2    进价总金额：%3")
                            .arg(m_lines.size())
                            .arg(copies)
                            .arg(total.toString()));
}

void TJHDAddForm::DeleteButtonClick() {
    const int row = ListView1->currentRow();
    // currentRow() is -1 with nothing selected, and that click does nothing.
    if (row < 0 || row >= m_lines.size())
        return;
    m_lines.removeAt(row);
    showLines();
}

void TJHDAddForm::LabelButtonClick() {
    // The lines on screen, or those of the receipt just saved.
    const QList<ReceiptLine>& lines = m_lines.isEmpty() ? m_lastSaved : m_lines;
    QList<PrintLabel> labels;
    // Walks backwards because m_lines holds the newest line first. Books entered as A then B give
    // A's labels before B's, and a line of 3 copies gives 3 labels.
    for (auto line = lines.crbegin(); line != lines.crend(); ++line)
        for (qint64 i = 0; i < line->quantity; ++i)
            labels << bookLabel(line->code, line->title, line->price.toString());
    // No serials and no search, since setFixedLabels() replaces both choices.
    LabelPrintDialog dialog({}, QString(), this);
    dialog.setFixedLabels(labels, QStringLiteral("收到的图书（%1 张标签）").arg(labels.size()));
    dialog.exec();
}

void TJHDAddForm::OKButtonClick() {
    ReceiptRequest request;
    request.supplier = SupplierBox->currentText();
    request.at = Clock::nowWholeSeconds();
    request.lines = m_lines;
    try {
        // Parsed inside the try, so a bad setting is reported and nothing is stored.
        request.suffixLength = parseSuffixLength(Settings::current().suffixLengthText());
        const QString number = storeGoodsReceipt(AppContext::database(), request);
        // The lines move only after the store succeeds. On any exception m_lines stays intact, so
        // the operator can correct the entry and save again.
        m_lastSaved = m_lines;
        m_lines.clear();
        showLines();
        setStatus(QStringLiteral("进货单 %1 已保存").arg(number));
        // One event per line, so a code on two lines is announced twice.
        for (const ReceiptLine& line : m_lastSaved)
            emit ShopEvents::instance().bookChanged(line.code);
        CodeEdit->setFocus();
    } catch (const ReceiptError& error) {
        setStatus(error.text());
    } catch (const PermissionError& error) {
        setStatus(QString::fromUtf8(error.what()));
    } catch (const ConversionError& error) {
        setStatus(QString::fromUtf8(error.what()));
    } catch (const DatabaseError& error) {
        setStatus(QStringLiteral("保存失败，进货单未保存：") + QString::fromUtf8(error.what()));
    } catch (const MoneyError& error) {
        setStatus(QString::fromUtf8(error.what()));
    }
}
