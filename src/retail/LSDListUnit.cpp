#include "retail/LSDListUnit.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/SqlText.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/Clipboard.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/LSDPaymentUnit.h"

#include <QAction>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QMenu>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTimer>

QPointer<TLSDForm> LSDForm;

namespace {

// Rows from the end of what the grid holds at which it takes in the whole result.
constexpr int NearTheEnd = 100;
// The longest run of count steps between two turns of the event loop.
constexpr qint64 CountSliceMs = 40;

// 折扣总金额 as the shop reads it: always one decimal.
class OneDecimalDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QString displayText(const QVariant& value, const QLocale&) const override { return discountedText(value); }
};

} // namespace

TLSDForm::TLSDForm(QWidget* parent)
    : QueryListForm(QStringLiteral("DBGrid1"), {120, 70, 80, 90, 90, 80, 70, 120, 150}, true, parent) {
    setObjectName(QStringLiteral("LSDForm"));
    setWindowTitle(QStringLiteral("零售单列表"));
    resize(1000, 460);
    grid()->setItemDelegateForColumn(int(billListColumns().indexOf(QStringLiteral("折扣总金额"))),
                                     new OneDecimalDelegate(grid()));

    SearchBox1 = new SearchBox(this);
    SearchBox1->setObjectName(QStringLiteral("SearchBox1"));
    setTopWidget(SearchBox1);
    connect(SearchBox1, &SearchBox::invokeSearch, this, &TLSDForm::SearchBox1InvokeSearch);
    connect(SearchBox1, &SearchBox::doubleClicked, this, &TLSDForm::SearchBox1DblClick);

    LSDLBPopupMenu = createPopupMenu(QStringLiteral("LSDLBPopupMenu"));
    connect(addItem(LSDLBPopupMenu, QStringLiteral("N7"), QStringLiteral("查看单据详情")), &QAction::triggered, this,
            &TLSDForm::N7Click);
    QMenu* copy = addSubMenu(LSDLBPopupMenu, QStringLiteral("N9"), QStringLiteral("复制"));
    QAction* copyNumber = addItem(copy, QStringLiteral("N10"), QStringLiteral("单据号"));
    connect(copyNumber, &QAction::triggered, this, [this, copyNumber] { N10Click(copyNumber); });
    addSeparator(LSDLBPopupMenu, QStringLiteral("N11"));
    const std::pair<const char*, QString> periods[] = {
        {"N1", QStringLiteral("本天单据（默认）")}, {"N2", QStringLiteral("本周单据")},
        {"N3", QStringLiteral("本月单据")},         {"N4", QStringLiteral("本年单据")},
        {"N5", QStringLiteral("全部单据")},
    };
    int tag = 1;
    for (const auto& [name, caption] : periods) {
        QAction* item = addItem(LSDLBPopupMenu, QString::fromLatin1(name), caption);
        item->setData(tag++);
        connect(item, &QAction::triggered, this, [this, item] { N1Click(item); });
    }

    // The menu from the keyboard: the menu key or Shift+F10 opens it below the current line.
    auto* menuKey = new QAction(grid());
    menuKey->setShortcuts({QKeySequence(Qt::Key_Menu), QKeySequence(Qt::SHIFT | Qt::Key_F10)});
    menuKey->setShortcutContext(Qt::WidgetShortcut);
    grid()->addAction(menuKey);
    connect(menuKey, &QAction::triggered, this, [this] {
        const QRect line = grid()->visualRect(grid()->currentIndex());
        const QPoint at = line.isValid() ? line.bottomLeft() : QPoint(0, 0);
        LSDLBPopupMenu->popup(grid()->viewport()->mapToGlobal(at));
    });

    m_countTimer = new QTimer(this);
    m_countTimer->setSingleShot(true);
    m_countTimer->setInterval(0);
    connect(m_countTimer, &QTimer::timeout, this, &TLSDForm::countSome);
    connect(grid()->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int) {
        if (!m_whole) {
            const int bottom = grid()->rowAt(grid()->viewport()->height() - 1);
            watchPosition(bottom < 0 ? int(query()->totalRows()) - 1 : bottom);
        }
    });
    connect(grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& current) { watchPosition(current.row()); });

    // Checkout re-runs the list after every stored bill while it is open.
    setBillStoredHook([] {
        if (LSDForm)
            LSDForm->refreshBills();
    });
}

TLSDForm::~TLSDForm() = default;

void TLSDForm::FormCreate() {
    run(BillListRequest::forPeriod(BillPeriod::Today), 0);
}

void TLSDForm::N1Click(const QAction* item) {
    const int tag = item->data().toInt();
    if (tag < 1 || tag > 5)
        return;
    run(BillListRequest::forPeriod(BillPeriod(tag)), 0);
}

void TLSDForm::SearchBox1InvokeSearch() {
    run(BillListRequest::forSearch(SearchBox1->text()), 0);
}

void TLSDForm::SearchBox1DblClick() {
    SearchBox1->selectAll();
}

void TLSDForm::N7Click() {
    const QString number = currentText(QStringLiteral("单据号"));
    if (number.isEmpty())
        return;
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
    run(m_request, grid()->currentRowIndex());
}

void TLSDForm::run(const BillListRequest& request, int keepRow) {
    m_countTimer->stop();
    m_countSteps.clear();
    m_counting = false;
    m_request = request;
    m_today = Clock::now().date(); // the period's bounds, from today's date at every run

    const BoundQuery first = billListQuery(m_request, m_today, FirstLines);
    query()->open(first.sql, first.values);
    m_whole = query()->totalRows() < FirstLines;
    if (m_whole) {
        showRecordCount();
    } else {
        statusBar()->setPanelText(0, QString()); // until the count is exact
        m_countSteps = billCountSteps(AppContext::database(), m_request, m_today);
        m_counted = 0;
        m_counting = true;
        m_countTimer->start();
        if (keepRow >= FirstLines - NearTheEnd)
            takeEveryLine();
    }
    if (keepRow > 0)
        grid()->goToRow(keepRow);
}

void TLSDForm::countSome() {
    if (!m_counting)
        return;
    QElapsedTimer slice;
    slice.start();
    try {
        while (!m_countSteps.isEmpty() && slice.elapsed() < CountSliceMs)
            m_counted += countBillStep(AppContext::database(), m_countSteps.takeFirst());
    } catch (...) {
        m_countSteps.clear();
        m_counting = false;
        throw; // the default error report shows it
    }
    if (!m_countSteps.isEmpty()) {
        m_countTimer->start();
        return;
    }
    m_counting = false;
    statusBar()->setPanelText(0, recordCountText(m_counted));
}

void TLSDForm::watchPosition(int row) {
    if (m_whole || m_takePending || row < query()->totalRows() - NearTheEnd)
        return;
    // Not inside the view's own handling of the move: right after it.
    m_takePending = true;
    QTimer::singleShot(0, this, [this] {
        m_takePending = false;
        takeEveryLine();
    });
}

QueryListForm::ExportQuery TLSDForm::exportQuery() const {
    if (m_whole)
        return QueryListForm::exportQuery();
    const BoundQuery all = billListQuery(m_request, m_today);
    return {all.sql, all.values, countShown() ? m_counted : -1};
}

void TLSDForm::takeEveryLine() {
    if (m_whole)
        return;
    m_whole = true;
    const int row = grid()->currentRowIndex();
    const int top = grid()->verticalScrollBar()->value();
    const BoundQuery all = billListQuery(m_request, m_today);
    query()->open(all.sql, all.values);
    // The whole result counted itself.
    m_countTimer->stop();
    m_countSteps.clear();
    m_counting = false;
    showRecordCount();
    if (row > 0)
        grid()->goToRow(row);
    grid()->verticalScrollBar()->setValue(top);
}
