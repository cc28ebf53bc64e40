/*
 * Shows one stored retail bill: the number typed in Edit1 goes to findBill, the bill's header
 * fills the disabled panel, its lines fill the table, and the amount of any refunds shows in red
 * beside the buttons. SpeedButton1Click is the single way a bill is loaded: Enter in the box, the
 * tool button, and the list window (which sets Edit1 first) all call it. It resets the window
 * before the lookup, so a number that finds nothing leaves the window blank. The reprint, preview,
 * PDF and refund buttons read LabeledEdit5, the number of the bill actually loaded, not Edit1, so
 * they do nothing until a lookup has succeeded. A refundStored event for that number refreshes the
 * refund label.
 */
#include "retail/LSDDetailsUnit.h"

#include "retail/BillViews.h"

#include "core/ShopEvents.h"
#include "core/SqlText.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "retail/BillListStore.h"
#include "retail/ReceiptPrinting.h"
#include "retail/RefundStore.h"
#include "retail/THDAddUnit.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

// The shared instance other windows reach, as the list's N7Click does; being a QPointer it reads
// null once the form is destroyed.
QPointer<TLSDCXForm> LSDCXForm;

TLSDCXForm::TLSDCXForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("LSDCXForm"));
    setWindowTitle(QStringLiteral("零售单查询"));
    resize(1080, 520);

    Edit1 = newBillNumberEntry(this, QStringLiteral("查询单据号："));
    QFont labelFont = Edit1->label()->font();
    labelFont.setPointSize(12);
    Edit1->label()->setFont(labelFont);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true); // flat
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SpeedButton1->setIconSize(QSize(24, 24));
    SpeedButton1->setToolTip(QStringLiteral("查询"));

    // The header only shows values: its panel is disabled and none of its boxes takes the focus.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    // Text fields start empty and the count and money fields at "0", the same values reset() puts
    // back, so a blank window looks alike before any search and after one that found nothing.
    LabeledEdit5 = newHeaderField(panel, "LabeledEdit5", QStringLiteral("单据号："), QString());
    LabeledEdit1 = newHeaderField(panel, "LabeledEdit1", QStringLiteral("书店名称："), QString());
    LabeledEdit6 = newHeaderField(panel, "LabeledEdit6", QStringLiteral("制单时间："), QString());
    LabeledEdit2 = newHeaderField(panel, "LabeledEdit2", QStringLiteral("类别数量："), QStringLiteral("0"));
    LabeledEdit3 = newHeaderField(panel, "LabeledEdit3", QStringLiteral("购书总数量："), QStringLiteral("0"));
    LabeledEdit4 = newHeaderField(panel, "LabeledEdit4", QStringLiteral("订单总金额："), QStringLiteral("0"));
    LabeledEdit9 = newHeaderField(panel, "LabeledEdit9", QStringLiteral("折扣总金额："), QStringLiteral("0"));
    LabeledEdit10 = newHeaderField(panel, "LabeledEdit10", QStringLiteral("实收："), QStringLiteral("0"));
    LabeledEdit11 = newHeaderField(panel, "LabeledEdit11", QStringLiteral("找零："), QStringLiteral("0"));
    layOutBillHeader(panel, {{LabeledEdit5, LabeledEdit1, LabeledEdit6},
                             {LabeledEdit2, LabeledEdit3, LabeledEdit4},
                             {LabeledEdit9, LabeledEdit10, LabeledEdit11}});

    // Ten widths, one per cell SpeedButton1Click writes: line number, code, title, author, price,
    // quantity, amount, publisher, classification, medium.
    ListView1 = newBillLinesView(this, "ListView1", {50, 130, 210, 110, 70, 60, 80, 150, 100, 50});
    // Tab then leaves the table for the next widget in the tab order set below, instead of moving
    // from cell to cell.
    ListView1->setTabKeyNavigation(false);

    auto* search = new QHBoxLayout();
    search->addWidget(Edit1->label());
    search->addWidget(Edit1);
    search->addWidget(SpeedButton1);
    search->addStretch(1);
    // The receipt of the bill shown: printed again, previewed, saved as PDF.
    ReprintButton = new QPushButton(QStringLiteral("重印小票"), this);
    ReprintButton->setObjectName(QStringLiteral("ReprintButton"));
    PreviewButton = new QPushButton(QStringLiteral("打印预览"), this);
    PreviewButton->setObjectName(QStringLiteral("PreviewButton"));
    SavePdfButton = new QPushButton(QStringLiteral("保存PDF"), this);
    SavePdfButton->setObjectName(QStringLiteral("SavePdfButton"));
    RefundButton = new QPushButton(QStringLiteral("退货..."), this);
    RefundButton->setObjectName(QStringLiteral("RefundButton"));
    connect(RefundButton, &QPushButton::clicked, this, [this] {
        // Uses the loaded bill, not Edit1, so a number typed but not yet searched is never
        // refunded; openChild may give null, hence the check.
        if (LabeledEdit5->text().isEmpty())
            return;
        if (TTHDAddForm* refund = openChild(THDAddForm))
            refund->openBill(LabeledEdit5->text());
    });
    RefundLabel = new QLabel(this);
    RefundLabel->setObjectName(QStringLiteral("RefundLabel"));
    QFont refundFont = RefundLabel->font();
    refundFont.setBold(true);
    refundFont.setPointSize(12);
    RefundLabel->setFont(refundFont);
    RefundLabel->setStyleSheet(QStringLiteral("color: #c00000"));
    // Wide enough for the text with a five-digit amount, so the buttons to its right do not shift
    // when the label is filled or cleared.
    RefundLabel->setMinimumWidth(QFontMetrics(refundFont).horizontalAdvance(QStringLiteral("已退货：00000.00")));
    search->addWidget(RefundLabel);
    search->addSpacing(12);
    for (QPushButton* button : {ReprintButton, PreviewButton, SavePdfButton, RefundButton}) {
        // Enter on a focused button does not press it.
        button->setAutoDefault(false);
        search->addWidget(button);
    }
    connect(ReprintButton, &QPushButton::clicked, this, [this] {
        // Each receipt action needs a loaded bill; with none, LabeledEdit5 is empty and the click
        // does nothing.
        if (!LabeledEdit5->text().isEmpty())
            reprintReceipt(this, LabeledEdit5->text());
    });
    connect(PreviewButton, &QPushButton::clicked, this, [this] {
        if (!LabeledEdit5->text().isEmpty())
            previewReceipt(this, LabeledEdit5->text());
    });
    connect(SavePdfButton, &QPushButton::clicked, this, [this] {
        if (!LabeledEdit5->text().isEmpty())
            saveReceiptPdf(this, LabeledEdit5->text());
    });

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(panel);
    layout->addWidget(ListView1, 1);

    // The header fields are left out of the chain because their panel is disabled.
    setTabOrder(Edit1, SpeedButton1);
    setTabOrder(SpeedButton1, ListView1);
    setTabOrder(ListView1, ReprintButton);
    setTabOrder(ReprintButton, PreviewButton);
    setTabOrder(PreviewButton, SavePdfButton);
    setTabOrder(SavePdfButton, RefundButton);

    // Enter in the number box runs exactly the same search as the tool button.
    connect(Edit1, &LabeledEdit::returnKeyPressed, this, &TLSDCXForm::SpeedButton1Click); // Edit1KeyPress
    connect(SpeedButton1, &QToolButton::clicked, this, &TLSDCXForm::SpeedButton1Click);
    // A refund of the bill shown shows at once.
    connect(&shopEvents(), &ShopEvents::refundStored, this, [this](const QString&, const QString& bill) {
        // Refunds of any other bill are ignored; the label is read again from the database rather
        // than adjusted.
        if (bill == LabeledEdit5->text())
            showRefunds();
    });
}

// Clears first, so a bill without refunds, or no bill at all, shows nothing; with one or more
// refunds the label shows "已退货：" followed by refunds.total.
void TLSDCXForm::showRefunds() {
    RefundLabel->clear();
    if (LabeledEdit5->text().isEmpty())
        return;
    const BillRefunds refunds = refundsOfBill(AppContext::database(), LabeledEdit5->text());
    if (refunds.count > 0)
        RefundLabel->setText(QStringLiteral("已退货：") + refunds.total.toString());
}

void TLSDCXForm::showEvent(QShowEvent* event) {
    // The base class runs first; the number box then takes the focus each time the window is
    // shown, ready for typing.
    ChildForm::showEvent(event);
    focusNumberBox();
}

void TLSDCXForm::focusNumberBox() {
    Edit1->setFocus();
    // Selecting the whole text lets the next number typed replace the previous one.
    Edit1->selectAll();
}

// Restores the constructor's starting values: empty texts, "0" counts and amounts, no lines, no
// refund label.
void TLSDCXForm::reset() {
    for (LabeledEdit* edit : {LabeledEdit5, LabeledEdit1, LabeledEdit6})
        edit->clear();
    for (LabeledEdit* edit : {LabeledEdit2, LabeledEdit3, LabeledEdit4, LabeledEdit9, LabeledEdit10, LabeledEdit11})
        edit->setText(QStringLiteral("0"));
    ListView1->setRowCount(0);
    RefundLabel->clear();
}

void TLSDCXForm::SpeedButton1Click() {
    // Blank or spaces only leaves everything as it is and returns before the reset.
    if (trimmedText(Edit1->text()).isEmpty())
        return; // nothing at all: the previous bill stays, the focus stays where it is
    // Reset before the lookup, so a number that finds nothing never leaves the previous bill's
    // data on screen.
    reset();
    // The number exactly as typed, bound as a value.
    const std::optional<ShownBill> bill = findBill(AppContext::database(), Edit1->text());
    if (bill) {
        LabeledEdit5->setText(bill->number);
        LabeledEdit1->setText(bill->shopName);
        LabeledEdit6->setText(bill->created);
        LabeledEdit2->setText(bill->kinds);
        LabeledEdit3->setText(bill->quantity);
        LabeledEdit4->setText(bill->orderTotal);
        LabeledEdit9->setText(bill->discounted);
        LabeledEdit10->setText(bill->received);
        LabeledEdit11->setText(bill->change);
        // Rows are created first so setItem has somewhere to put each cell; row counts from 0
        // while the first column shows row + 1.
        ListView1->setRowCount(int(bill->lines.size()));
        int row = 0;
        for (const ShownBillLine& line : bill->lines) {
            const QStringList cells = {QString::number(row + 1),
                                       line.code,
                                       line.title,
                                       line.author,
                                       line.price,
                                       line.quantity,
                                       line.amount,
                                       line.publisher,
                                       line.classification,
                                       line.medium};
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                // Right-aligns the numbers: the line number (column 0) and price, quantity and
                // amount (columns 4 to 6).
                if (c == 0 || (c >= 4 && c <= 6))
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                ListView1->setItem(row, c, item);
            }
            ++row;
        }
        // Must come after LabeledEdit5 is set, since showRefunds reads the bill number from it.
        showRefunds();
    }
    // Runs whether or not the bill was found, so the next number can be typed at once.
    focusNumberBox();
}
