/*
 * The book list window: a grid over the query with a search box above it and a popup menu on the
 * rows. The search text goes to openBookList, the stock views go to openBookView, and both leave
 * the result in the same query that the grid, the copy items, the editor and the label dialog read
 * from. Actions that use one book read it from the current row by column name. Those that print
 * labels take the selected rows. The stock-only menu entries follow the tracking setting live, and
 * shop events refresh the list under the search or view in force.
 */
#include "catalogue/TSDAListUnit.h"

#include "catalogue/BookStore.h"
#include "catalogue/LabelPrintDialog.h"
#include "catalogue/StockMovementsDialog.h"
#include "catalogue/TSDAAddUnit.h"
#include "core/Database.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/Clipboard.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

#include <algorithm>

// Guarded pointer to the open list window; QPointer turns null by itself once the window is
// destroyed.
QPointer<TTSDAForm> TSDAForm;

// Builds the whole window at once. Every menu action is wired here, and the menu's shape (stock
// entries, separators, order) is fixed for the window's life.
TTSDAForm::TTSDAForm(QWidget* parent)
    : QueryListForm(QStringLiteral("cc"), {0, 103, 172, 60, 47, 47, 135, 69, 65, 129, 146}, true, parent) {
    setWindowTitle(QStringLiteral("图书资料"));
    resize(1097, 402);
    // An ISBN-13 and a time with seconds are never cut off, whatever the system's font.
    grid()->setColumnWidths(fittedColumnWidths(grid(),
                                               {"序号", "内部编码", "书籍名称", "作者", "单价", "数量", "出版发行社",
                                                "中图分类号", "介质", "添加时间", "备注"},
                                               {0, 103, 172, 60, 47, 47, 135, 69, 65, 129, 146}));

    // The search box sits above the grid; invoking a search reruns the book list with its text.
    JCDRSearchBox = new SearchBox(this);
    JCDRSearchBox->setObjectName(QStringLiteral("JCDRSearchBox"));
    setTopWidget(JCDRSearchBox);
    connect(JCDRSearchBox, &SearchBox::invokeSearch, this, &TTSDAForm::JCDRSearchBoxInvokeSearch);

    JCDAPopupMenu = createPopupMenu(QStringLiteral("JCDAPopupMenu"));
    connect(addItem(JCDAPopupMenu, QStringLiteral("N1"), QStringLiteral("修改")), &QAction::triggered, this,
            &TTSDAForm::N1Click);
    QMenu* copy = addSubMenu(JCDAPopupMenu, QStringLiteral("N16"), QStringLiteral("复制"));
    // The five copy items share one slot. Each lambda captures its own action, so N17Click
    // receives the item that fired and copyColumnNamedBy can tell the column from it.
    const std::pair<const char*, QString> columns[] = {
        {"N17", QStringLiteral("内部编码")},   {"N19", QStringLiteral("书籍名称")},   {"N2", QStringLiteral("作者")},
        {"N20", QStringLiteral("出版发行社")}, {"N18", QStringLiteral("中图分类号")},
    };
    for (const auto& [name, caption] : columns) {
        QAction* item = addItem(copy, QString::fromLatin1(name), caption);
        connect(item, &QAction::triggered, this, [this, item] { N17Click(item); });
    }
    addSeparator(copy, QStringLiteral("N23"));
    connect(addItem(copy, QStringLiteral("N22"), QStringLiteral("书目信息")), &QAction::triggered, this,
            &TTSDAForm::N22Click);
    connect(addItem(JCDAPopupMenu, QStringLiteral("N24"), QStringLiteral("打印标签...")), &QAction::triggered, this,
            &TTSDAForm::N24Click);
    // While stock is tracked: the views of the books short of copies, and a book's movements.
    ViewMenu = addSubMenu(JCDAPopupMenu, QStringLiteral("N25"), QStringLiteral("查看"));
    // Each view item clears the search and reopens the list through showView with its own view.
    connect(addItem(ViewMenu, QStringLiteral("N26"), QStringLiteral("全部(默认)")), &QAction::triggered, this,
            [this] { showView(BookView::All); });
    connect(addItem(ViewMenu, QStringLiteral("N27"), QStringLiteral("库存不足")), &QAction::triggered, this,
            [this] { showView(BookView::LowStock); });
    connect(addItem(ViewMenu, QStringLiteral("N28"), QStringLiteral("零库存")), &QAction::triggered, this,
            [this] { showView(BookView::OutOfStock); });
    StockItem = addItem(JCDAPopupMenu, QStringLiteral("N29"), QStringLiteral("库存流水"));
    connect(StockItem, &QAction::triggered, this, &TTSDAForm::N29Click);
    // Called once here so that the first visibility matches the settings; the connection below
    // keeps it in step with later changes.
    showStockItems();
    connect(&Settings::current(), &Settings::changed, this, &TTSDAForm::showStockItems);
    addSeparator(JCDAPopupMenu, QStringLiteral("N21"));
    connect(addItem(JCDAPopupMenu, QStringLiteral("N11"), QStringLiteral("删除")), &QAction::triggered, this,
            &TTSDAForm::N11Click);
    // Several rows can be chosen for labels (Ctrl / Shift with the mouse); the current row stays the one the
    // other items act on.
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // Saves in the editor show here at once, under the search in force.
    connect(&ShopEvents::instance(), &ShopEvents::bookChanged, this, [this] { refresh(); });
    // With stock tracked, the counts move with every sale, refund, loan and return.
    const auto stockMoved = [this] {
        // Without tracking these events leave the counts as they are, so the list is not queried
        // again after every sale.
        if (StockSettings::current().track)
            refresh();
    };
    connect(&ShopEvents::instance(), &ShopEvents::billStored, this, stockMoved);
    connect(&ShopEvents::instance(), &ShopEvents::refundStored, this, stockMoved);
    connect(&ShopEvents::instance(), &ShopEvents::loanChanged, this, stockMoved);
}

// Hides the "查看" submenu through its menu action and the movements item together; both depend on
// the same setting.
void TTSDAForm::showStockItems() {
    const bool tracked = StockSettings::current().track;
    ViewMenu->menuAction()->setVisible(tracked);
    StockItem->setVisible(tracked);
}

// The box is cleared first so it does not show a search the view has replaced. The low-stock
// threshold from the settings is passed on each call, so a changed threshold applies at the next
// view.
void TTSDAForm::showView(BookView view) {
    JCDRSearchBox->clear();
    openBookView(*query(), view, StockSettings::current().low);
    showRecordCount();
}

// No internal code (no current row, or an empty cell) opens nothing; otherwise the movements
// dialog runs modally for that book and its name.
void TTSDAForm::N29Click() {
    const QString code = currentText(QStringLiteral("内部编码"));
    if (code.isEmpty())
        return;
    StockMovementsDialog dialog(code, currentText(QStringLiteral("书籍名称")), this);
    dialog.exec();
}

// The first fill is a search with the box's current text, which shows the active books when the
// box is empty.
void TTSDAForm::FormCreate() {
    JCDRSearchBoxInvokeSearch();
}

void TTSDAForm::JCDRSearchBoxInvokeSearch() {
    openBookList(*query(), JCDRSearchBox->text());
    showRecordCount();
}

// openChild may give no editor, and then nothing is filled. The fields are copied from the current
// row, the medium text is turned into a combo index, and focus goes to the count with its text
// selected, so typing replaces it.
void TTSDAForm::N1Click() {
    TTSDAAddForm* editor = openChild(TSDAAddForm);
    if (!editor)
        return;
    editor->A1->setText(currentText(QStringLiteral("内部编码")));
    editor->A2->setText(currentText(QStringLiteral("书籍名称")));
    editor->A10->setText(currentText(QStringLiteral("作者")));
    editor->A3->setText(currentText(QStringLiteral("单价")));
    editor->A4->setText(currentText(QStringLiteral("数量")));
    editor->A5->setText(currentText(QStringLiteral("出版发行社")));
    editor->A6->setText(currentText(QStringLiteral("中图分类号")));
    editor->A8->setText(currentText(QStringLiteral("添加时间")));
    editor->A9->setText(currentText(QStringLiteral("备注")));
    editor->ComboBoxJZ->setCurrentIndex(mediumIndex(currentText(QStringLiteral("介质"))));
    editor->showInitialHint();
    editor->A4->setFocus();
    editor->A4->selectAll();
}

void TTSDAForm::N17Click(const QAction* item) {
    copyColumnNamedBy(item);
}

// The information text is built by asking this lambda for each column it needs from the current
// row.
void TTSDAForm::N22Click() {
    CopyToClipboard(bookInformationText([this](const QString& column) { return currentText(column); }));
}

// An empty serial returns before any refresh. Otherwise the list is refreshed whatever the answer:
// after a "No", after a delete, and after a DatabaseError, which is swallowed here. Other
// exceptions pass through.
void TTSDAForm::N11Click() {
    const QString serial = currentText(QStringLiteral("序号"));
    if (serial.isEmpty())
        return;
    if (MessageBox::question(this, QStringLiteral("确定删除序号： ") + serial + QStringLiteral(" 吗?")) ==
        QMessageBox::Yes) {
        try {
            softDeleteBook(AppContext::database(), serial);
        } catch (const DatabaseError&) {
            // Rolled back; the list below still shows the book.
        }
    }
    refresh();
}

// Rows are sorted so the serials follow grid order rather than click order: choosing rows 5 then 2
// gives the serials of rows 2 and 5. With no selection the current row's serial is used, and with
// neither the list is empty.
QStringList TTSDAForm::selectedSerials() const {
    QList<int> rows;
    for (const QModelIndex& index : grid()->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    QStringList serials;
    for (const int row : rows)
        serials << query()->text(row, QStringLiteral("序号"));
    if (serials.isEmpty() && !currentText(QStringLiteral("序号")).isEmpty())
        serials << currentText(QStringLiteral("序号"));
    return serials;
}

// The search text goes along with the serials so the dialog can also print the whole result of the
// search in force.
void TTSDAForm::N24Click() {
    LabelPrintDialog dialog(selectedSerials(), JCDRSearchBox->text(), this);
    dialog.exec();
}
