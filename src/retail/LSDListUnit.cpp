/*
 * Lists stored retail bills, or in a second view their refunds, in a QueryListForm grid, driven by
 * a BillListRequest that holds either a period or a searched text. Every way of filling the grid
 * goes through run(), which stores the request, takes today's date for the period's bounds and
 * opens the query. Bills open with their first lines at once, and a later counted() signal shows
 * the final count and moves to a row that was not loaded yet. The popup menu, also reachable from
 * the keyboard, opens the lookup or a refund for the current line, copies its number, prints its
 * receipt or refund slip, and switches period or view. billStored and refundStored events re-run
 * the current request, keeping the selected bill selected.
 */
#include "retail/LSDListUnit.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/ShopEvents.h"
#include "core/SqlText.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/Clipboard.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/ReceiptPrinting.h"
#include "retail/THDAddUnit.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QStyledItemDelegate>

// The shared instance; being a QPointer it reads null once the form is destroyed.
QPointer<TLSDForm> LSDForm;

namespace {

// 折扣总金额 as the shop reads it: always one decimal.
class OneDecimalDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Only the text drawn changes; the model's value for the cell stays as it is.
    QString displayText(const QVariant& value, const QLocale&) const override { return discountedText(value); }
};

} // namespace

namespace {
// Nine widths for the bills' columns; the refunds' view sets its own seven in showRefunds.
const QList<int> BillColumnWidths{120, 70, 80, 90, 90, 80, 70, 120, 150};
} // namespace

TLSDForm::TLSDForm(QWidget* parent) : QueryListForm(QStringLiteral("DBGrid1"), BillColumnWidths, true, parent) {
    setObjectName(QStringLiteral("LSDForm"));
    setWindowTitle(QStringLiteral("零售单列表"));
    resize(1000, 460);
    m_oneDecimal = new OneDecimalDelegate(grid());
    // The column is found by its caption in billListColumns, so the delegate follows it wherever
    // it stands.
    grid()->setItemDelegateForColumn(int(billListColumns().indexOf(QStringLiteral("折扣总金额"))), m_oneDecimal);

    SearchBox1 = new SearchBox(this);
    SearchBox1->setObjectName(QStringLiteral("SearchBox1"));
    // The search box sits above the grid; Enter in it or its search action runs forSearch.
    setTopWidget(SearchBox1);
    connect(SearchBox1, &SearchBox::invokeSearch, this, &TLSDForm::SearchBox1InvokeSearch);
    connect(SearchBox1, &SearchBox::doubleClicked, this, &TLSDForm::SearchBox1DblClick);

    LSDLBPopupMenu = createPopupMenu(QStringLiteral("LSDLBPopupMenu"));
    connect(addItem(LSDLBPopupMenu, QStringLiteral("N7"), QStringLiteral("查看单据详情")), &QAction::triggered, this,
            &TLSDForm::N7Click);
    // A refund against the selected bill.
    connect(addItem(LSDLBPopupMenu, QStringLiteral("NRefund"), QStringLiteral("退货...")), &QAction::triggered, this,
            [this] {
                // In the refunds' view this is the refunded bill's number, so the refund form
                // opens on the original bill.
                const QString number = currentBillNumber();
                if (number.isEmpty())
                    return;
                if (TTHDAddForm* refund = openChild(THDAddForm))
                    refund->openBill(number);
            });
    QMenu* copy = addSubMenu(LSDLBPopupMenu, QStringLiteral("N9"), QStringLiteral("复制"));
    QAction* copyNumber = addItem(copy, QStringLiteral("N10"), QStringLiteral("单据号"));
    // N10Click uses the item's caption "单据号" as the column name to copy from, so the caption must
    // stay equal to that column's name.
    connect(copyNumber, &QAction::triggered, this, [this, copyNumber] { N10Click(copyNumber); });
    // The receipt of the selected bill.
    const std::pair<const char*, QString> receiptItems[] = {{"NReprint", QStringLiteral("重印小票")},
                                                            {"NPreview", QStringLiteral("打印预览")},
                                                            {"NSavePdf", QStringLiteral("保存PDF")}};
    // One handler serves all three items; it tells them apart by objectName, so the names here and
    // the comparisons below must match.
    for (const auto& [name, caption] : receiptItems) {
        QAction* item = addItem(LSDLBPopupMenu, QString::fromLatin1(name), caption);
        connect(item, &QAction::triggered, this, [this, item] {
            if (m_refunds) { // the refund slip of the line
                // A line with no refund number, or no line at all, does nothing.
                const QString refund = currentText(QStringLiteral("退货单号"));
                if (refund.isEmpty())
                    return;
                if (item->objectName() == QLatin1String("NReprint"))
                    reprintRefundSlip(this, refund);
                else if (item->objectName() == QLatin1String("NPreview"))
                    previewRefundSlip(this, refund);
                else
                    saveRefundSlipPdf(this, refund);
                return;
            }
            // In the bills' view the receipt of the line's own bill is printed.
            const QString number = currentText(QStringLiteral("单据号"));
            if (number.isEmpty())
                return;
            if (item->objectName() == QLatin1String("NReprint"))
                reprintReceipt(this, number);
            else if (item->objectName() == QLatin1String("NPreview"))
                previewReceipt(this, number);
            else
                saveReceiptPdf(this, number);
        });
    }
    addSeparator(LSDLBPopupMenu, QStringLiteral("N11"));
    const std::pair<const char*, QString> periods[] = {
        {"N1", QStringLiteral("本天单据（默认）")}, {"N2", QStringLiteral("本周单据")},
        {"N3", QStringLiteral("本月单据")},         {"N4", QStringLiteral("本年单据")},
        {"N5", QStringLiteral("全部单据")},
    };
    // Tags run 1 to 5 in list order, and N1Click casts the tag straight to BillPeriod, so this
    // order follows that enum's values.
    int tag = 1;
    for (const auto& [name, caption] : periods) {
        QAction* item = addItem(LSDLBPopupMenu, QString::fromLatin1(name), caption);
        item->setData(tag++);
        connect(item, &QAction::triggered, this, [this, item] { N1Click(item); });
    }
    addSeparator(LSDLBPopupMenu, QStringLiteral("NViews"));
    connect(addItem(LSDLBPopupMenu, QStringLiteral("NBills"), QStringLiteral("零售单")), &QAction::triggered, this,
            [this] { showRefunds(false); });
    connect(addItem(LSDLBPopupMenu, QStringLiteral("NRefunds"), QStringLiteral("退货单")), &QAction::triggered, this,
            [this] { showRefunds(true); });

    // The menu from the keyboard: the menu key or Shift+F10 opens it below the current line.
    auto* menuKey = new QAction(grid());
    menuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    // Only while the grid has the focus.
    menuKey->setShortcutContext(Qt::WidgetShortcut);
    grid()->addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        const QRect line = grid()->visualRect(grid()->currentIndex());
        // With no current line the menu opens at the grid's top left corner.
        const QPoint at = line.isValid() ? line.bottomLeft() : QPoint(0, 0);
        LSDLBPopupMenu->popup(grid()->viewport()->mapToGlobal(at));
    });

    // The model signals when its later count finishes; counted() then shows it and goes to any
    // pending row.
    connect(query(), &QueryModel::counted, this, &TLSDForm::counted);

    // Every bill stored while the list is open shows in it at once.
    connect(&ShopEvents::instance(), &ShopEvents::billStored, this, &TLSDForm::refreshBills);
    connect(&ShopEvents::instance(), &ShopEvents::refundStored, this, [this] {
        // Refunds only change the refunds' view; new bills reach the bills' view through
        // billStored.
        if (m_refunds)
            refreshBills();
    });
}

void TLSDForm::showRefunds(bool on) {
    // Choosing the view already shown re-runs nothing.
    if (m_refunds == on)
        return;
    m_refunds = on;
    setWindowTitle(on ? QStringLiteral("零售单列表 - 退货单") : QStringLiteral("零售单列表"));
    const int discounted = int(billListColumns().indexOf(QStringLiteral("折扣总金额")));
    // Refunds' amounts keep their own format: the one-decimal delegate is removed in that view and
    // put back for bills.
    grid()->setItemDelegateForColumn(discounted, on ? nullptr : m_oneDecimal);
    grid()->setColumnWidths(on ? QList<int>{130, 120, 150, 80, 80, 90, 90} : BillColumnWidths);
    // The period carries over between views but a search does not: a searched list switches to
    // today's lines. Example: this week's bills become this week's refunds.
    run(BillListRequest::forPeriod(m_request.search ? BillPeriod::Today : m_request.period), 0);
}

QString TLSDForm::currentBillNumber() const {
    return currentText(m_refunds ? QStringLiteral("原单据号") : QStringLiteral("单据号"));
}

TLSDForm::~TLSDForm() = default;

void TLSDForm::FormCreate() {
    // Opens on today's bills, the default period.
    run(BillListRequest::forPeriod(BillPeriod::Today), 0);
}

void TLSDForm::N1Click(const QAction* item) {
    const int tag = item->data().toInt();
    // A tag outside the five periods does nothing.
    if (tag < 1 || tag > 5)
        return;
    run(BillListRequest::forPeriod(BillPeriod(tag)), 0);
}

void TLSDForm::SearchBox1InvokeSearch() {
    // The text is narrowed through the substring index in run().
    run(BillListRequest::forSearch(SearchBox1->text()), 0);
}

void TLSDForm::SearchBox1DblClick() {
    SearchBox1->selectAll();
}

void TLSDForm::N7Click() {
    const QString number = currentBillNumber();
    if (number.isEmpty())
        return;
    // Fills the lookup's number box and calls its search, just as if the number had been typed
    // there and Enter pressed.
    TLSDCXForm* lookup = openChild(LSDCXForm);
    if (!lookup)
        return;
    lookup->Edit1->setText(number);
    lookup->SpeedButton1Click();
}

void TLSDForm::N10Click(const QAction* item) {
    // With no line this puts an empty text on the clipboard.
    CopyToClipboard(currentText(item->text()));
}

void TLSDForm::refreshBills() {
    // The refunds' view keeps only the row index, not a particular refund.
    if (m_refunds) {
        run(m_request, grid()->currentRowIndex());
        return;
    }
    // The bill selected stays selected: a new bill comes in above it and moves it down a line.
    const int row = grid()->currentRowIndex();
    // A number is remembered only when a line is current and the result is not empty.
    const QString number = row >= 0 && query()->totalRows() > 0 ? currentText(QStringLiteral("单据号")) : QString();
    run(m_request, row);
    // Nothing more to do when no line was selected or the same bill is still on the same row.
    if (number.isEmpty() || currentText(QStringLiteral("单据号")) == number)
        return;
    const int rows = query()->rowCount();
    // A new bill usually moves the selected one down one line, so that row is tried first, then
    // the one above. Example: bill X on row 3, one new bill arrives at the top, X is found on row
    // 4.
    for (const int candidate : {row + 1, row - 1}) {
        if (candidate >= 0 && candidate < rows &&
            query()->rawValue(candidate, QStringLiteral("单据号")).toString() == number) {
            grid()->goToRow(candidate);
            return;
        }
    }
    // Otherwise every loaded row is searched; rows not yet brought in by the count are not.
    for (int candidate = 0; candidate < rows; ++candidate) {
        if (query()->rawValue(candidate, QStringLiteral("单据号")).toString() == number) {
            grid()->goToRow(candidate);
            return;
        }
    }
}

bool TLSDForm::countShown() const {
    // False while counting later is still running for the open query.
    return query()->countFinal();
}

void TLSDForm::run(const BillListRequest& request, int keepRow) {
    // A search reads the substring index afresh at every run (a re-run after checkouts included).
    m_request = request.search ? narrowedSearch(query()->database(), request.searchText) : request;
    m_today = Clock::now().date(); // the period's bounds, from today's date at every run
    // The refunds' query opens whole, so its count is shown at once and nothing is left pending.
    if (m_refunds) {
        const BoundQuery refunds = refundListQuery(m_request, m_today);
        query()->open(refunds.sql, refunds.values);
        m_pendingRow = 0;
        showRecordCount();
        // Row 0 is where a fresh query already stands, so only a later row is moved to.
        if (keepRow > 0)
            grid()->goToRow(keepRow);
        return;
    }

    const BoundQuery all = billListQuery(m_request, m_today);
    // Opens with the first FirstLines counted now and the rest counted later; the order is passed
    // separately so the lines keep their order as the rest is counted.
    query()->openCountingLater(all.sql, all.values, billListOrder(m_request, m_today), FirstLines);
    // Cleared so a pending row from an earlier run is never applied to this one.
    m_pendingRow = 0;
    if (query()->countFinal())
        showRecordCount();
    else
        statusBar()->setPanelText(0, QString()); // until the count is exact
    if (keepRow > 0) {
        grid()->goToRow(keepRow);
        // A row beyond the lines counted so far is remembered. Example: keepRow 500 with 200 rows
        // so far gives m_pendingRow 500, and counted() moves there when counting ends.
        if (keepRow >= query()->totalRows() && !query()->countFinal())
            m_pendingRow = keepRow;
    }
}

void TLSDForm::counted() {
    // Shows the count when it becomes exact, then moves to the row run() could not reach yet, once
    // only.
    showRecordCount();
    if (m_pendingRow > 0)
        grid()->goToRow(m_pendingRow);
    m_pendingRow = 0;
}
