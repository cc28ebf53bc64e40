/*
 * A loan list over a query grid with three column layouts: every loan (all, open or returned),
 * overdue loans, and holds. m_overdue and m_holds record which layout is showing, so column widths
 * are set only when the layout actually changes. The view items, the search box and the copy items
 * all work on the form's query. The overdue item is added to or removed from the view menu as the
 * settings turn due dates on or off, and the notice item shows only in the overdue view. Every
 * loan change announced by the shop events refreshes the grid.
 */
#include "rental/ZJDListUnit.h"

#include "core/Clock.h"
#include "core/QueryModel.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "gui/Clipboard.h"
#include "gui/DataGrid.h"
#include "gui/OneLineValidator.h"
#include "gui/SearchBox.h"
#include "rental/OverdueNoticeDialog.h"
#include "rental/RentalRules.h"
#include "rental/RentalStore.h"

#include <QAction>
#include <QMenu>

// Global handle to the open list; as a QPointer it reads as null once the form is destroyed.
QPointer<TZJDListForm> ZJDListForm;

TZJDListForm::TZJDListForm(QWidget* parent) : QueryListForm(QStringLiteral("DBGrid1"), {}, false, parent) {
    setWindowTitle(QStringLiteral("租借单列表"));
    resize(1100, 460);
    // Each caption list pairs with a width list of the same length (17, 12 and 9 entries). The
    // widths are measured once against this grid, and the loan layout is applied at once because
    // the form opens on all loans.
    m_loanWidths =
        fittedColumnWidths(grid(),
                           {"序号", "人员编码", "姓名", "性别", "押金", "证件号码", "电话号码", "内部编码", "书籍名称",
                            "作者", "单价", "出版发行社", "中图分类号", "介质", "借出时间", "归还时间", "续借"},
                           {0, 60, 40, 30, 60, 140, 90, 90, 130, 60, 60, 60, 60, 40, 120, 120, 30});
    m_overdueWidths = fittedColumnWidths(grid(),
                                         {"序号", "人员编码", "姓名", "电话号码", "证件号码", "内部编码", "书籍名称",
                                          "借出时间", "续借", "应还日期", "逾期天数", "押金"},
                                         {0, 60, 60, 90, 140, 90, 160, 120, 30, 80, 60, 60});
    m_holdWidths = fittedColumnWidths(
        grid(), {"序号", "内部编码", "书籍名称", "人员编码", "姓名", "电话号码", "预约时间", "到书时间", "状态"},
        {0, 90, 160, 60, 60, 90, 120, 120, 40});
    grid()->setColumnWidths(m_loanWidths);

    SearchBox1 = new SearchBox(this);
    SearchBox1->setObjectName(QStringLiteral("SearchBox1"));
    auto* rules = new OneLineValidator(SearchBox1);
    rules->setUpperCase(true); // codes are kept in capitals
    SearchBox1->setValidator(rules);
    setTopWidget(SearchBox1);
    connect(SearchBox1, &SearchBox::invokeSearch, this, &TZJDListForm::SearchBox1InvokeSearch);

    PopupMenu1 = createPopupMenu(QStringLiteral("PopupMenu1"));
    QMenu* copy = addSubMenu(PopupMenu1, QStringLiteral("N1"), QStringLiteral("复制"));
    // Each copy item passes itself to N2Click, which reads the current row's cell in the column
    // whose caption equals the item's text. The captions here must therefore match the grid's
    // column names exactly.
    const auto copyItem = [this, copy](const char* name, const QString& caption) {
        QAction* item = addItem(copy, QString::fromLatin1(name), caption);
        connect(item, &QAction::triggered, this, [this, item] { N2Click(item); });
    };
    copyItem("N2", QStringLiteral("人员编码"));
    copyItem("N3", QStringLiteral("电话号码"));
    copyItem("N4", QStringLiteral("证件号码"));
    addSeparator(copy, QStringLiteral("N5"));
    copyItem("N6", QStringLiteral("内部编码"));
    copyItem("N7", QStringLiteral("书籍名称"));
    QMenu* view = addSubMenu(PopupMenu1, QStringLiteral("N8"), QStringLiteral("查看"));
    connect(addItem(view, QStringLiteral("N11"), QStringLiteral("全部(默认)")), &QAction::triggered, this,
            &TZJDListForm::N11Click);
    connect(addItem(view, QStringLiteral("N9"), QStringLiteral("未归还书籍")), &QAction::triggered, this,
            &TZJDListForm::N9Click);
    connect(addItem(view, QStringLiteral("N10"), QStringLiteral("已归还书籍")), &QAction::triggered, this,
            &TZJDListForm::N10Click);
    // 逾期未还 is in the menu only while a loan period is in force: without due dates nothing is overdue.
    m_viewMenu = view;
    // Kept in members so showOverdueItem can take the item out of this menu and put it back.
    m_overdueItem = addItem(view, QStringLiteral("N12"), QStringLiteral("逾期未还"));
    connect(m_overdueItem, &QAction::triggered, this, &TZJDListForm::N12Click);
    connect(addItem(view, QStringLiteral("N13"), QStringLiteral("预约")), &QAction::triggered, this,
            &TZJDListForm::N13Click);
    // 催还通知 works on the overdue view; it shows there only.
    m_noticeItem = addItem(PopupMenu1, QStringLiteral("N14"), QStringLiteral("催还通知"));
    connect(m_noticeItem, &QAction::triggered, this, &TZJDListForm::N14Click);
    m_noticeItem->setVisible(false);
    // Runs once now for the settings at start, then again on every settings change.
    showOverdueItem();
    connect(&Settings::current(), &Settings::changed, this, &TZJDListForm::showOverdueItem);

    // Every lend, return and renewal at the desk shows here at once.
    connect(&ShopEvents::instance(), &ShopEvents::loanChanged, this, [this] { refresh(); });
}

void TZJDListForm::showOverdueItem() {
    const bool wanted = RentalRules::from(Settings::current()).hasDueDates();
    const bool shown = m_viewMenu->actions().contains(m_overdueItem);
    // Inserting before the fourth action restores the item's place. Without it the menu holds 全部,
    // 未归还, 已归还, 预约, so actions().value(3) is 预约; value returns null past the end, and insertAction
    // with null appends.
    if (wanted && !shown)
        m_viewMenu->insertAction(m_viewMenu->actions().value(3), m_overdueItem);
    else if (!wanted && shown)
        m_viewMenu->removeAction(m_overdueItem);
}

void TZJDListForm::FormCreate() {
    showLoans(LoanView::All);
}

// Restores the widths of whichever loan layout m_overdue names. Callers that change m_overdue
// afterwards set their own widths.
void TZJDListForm::leaveHolds() {
    if (!m_holds)
        return;
    m_holds = false;
    grid()->setColumnWidths(m_overdue ? m_overdueWidths : m_loanWidths);
}

// Hides the notice item and brings back the loan layout before filling the grid with the chosen
// filter.
void TZJDListForm::showLoans(LoanView view) {
    leaveHolds();
    m_noticeItem->setVisible(false);
    if (m_overdue) {
        m_overdue = false;
        grid()->setColumnWidths(m_loanWidths);
    }
    openLoanList(*query(), view);
}

// The overdue query needs the rules for due dates and today's date. The search text narrows it,
// and an empty text means every overdue loan.
void TZJDListForm::openOverdue(const QString& search) {
    leaveHolds();
    m_noticeItem->setVisible(true);
    if (!m_overdue) {
        m_overdue = true;
        grid()->setColumnWidths(m_overdueWidths);
    }
    openOverdueLoans(*query(), RentalRules::from(Settings::current()), Clock::now().date(), search);
}

void TZJDListForm::SearchBox1InvokeSearch() {
    // In the overdue view the search keeps to overdue loans; elsewhere it looks at every loan.
    if (m_overdue) {
        openOverdue(SearchBox1->text());
        return;
    }
    // Any other view, holds included, gets the loan layout back before the search runs over all
    // loans.
    leaveHolds();
    openLoanSearch(*query(), SearchBox1->text());
}

void TZJDListForm::N2Click(const QAction* item) {
    // With no row this puts an empty text on the clipboard.
    CopyToClipboard(grid()->currentText(item->text()));
}

// Each view item clears the search first, so no view opens filtered by text typed for another.
void TZJDListForm::N11Click() {
    SearchBox1->clear();
    showLoans(LoanView::All);
}

void TZJDListForm::N9Click() {
    SearchBox1->clear();
    showLoans(LoanView::Open);
}

void TZJDListForm::N10Click() {
    SearchBox1->clear();
    showLoans(LoanView::Returned);
}

void TZJDListForm::N12Click() {
    SearchBox1->clear();
    openOverdue();
}

// m_overdue is cleared before the hold widths are set, so a later leaveHolds falls back to the
// loan layout.
void TZJDListForm::N13Click() {
    SearchBox1->clear();
    m_noticeItem->setVisible(false);
    m_overdue = false;
    if (!m_holds) {
        m_holds = true;
        grid()->setColumnWidths(m_holdWidths);
    }
    // Copies that waited past the hold days are passed on first, so the view shows the queues as they stand.
    try {
        lapseHolds(query()->database(), Clock::nowWholeSeconds(), RentalRules::from(Settings::current()).holdDays);
    } catch (const std::exception&) {
        // An operator without the rental right sees the holds as stored.
    }
    openHoldList(*query());
}

// The notices are read afresh from the database at the current moment, not from the grid's rows.
// The dialog runs modally.
void TZJDListForm::N14Click() {
    const QDateTime now = Clock::now();
    const QList<OverdueNotice> notices =
        overdueNotices(query()->database(), RentalRules::from(Settings::current()), now);
    TCHTZForm dialog(notices, Settings::current().shopName(), now.date(), this);
    dialog.exec();
}
