#pragma once

#include "catalogue/BookStore.h"
#include "gui/QueryListForm.h"

#include <QPointer>

class QAction;
class QMenu;
class SearchBox;

// The book list: the active books, a search over five columns, and on the selected row: edit, copy a
// column or the book information, shelf labels of the selected rows or the whole result, soft delete.
class TTSDAForm : public QueryListForm {
    Q_OBJECT
public:
    explicit TTSDAForm(QWidget* parent = nullptr);

    void FormCreate() override;

    void JCDRSearchBoxInvokeSearch();
    void N1Click();
    void N17Click(const QAction* item);
    void N22Click();
    void N11Click();
    // "打印标签...": labels of the selected rows (the current one when none is selected) or of the whole result.
    void N24Click();
    QStringList selectedSerials() const;
    // "查看" (only while stock is tracked): 全部(默认), 库存不足, 零库存.
    void showView(BookView view);
    // "库存流水": the movements of the current row's book.
    void N29Click();

    SearchBox* JCDRSearchBox;
    QMenu* JCDAPopupMenu;
    QMenu* ViewMenu;    // N25
    QAction* StockItem; // N29 库存流水

private:
    void showStockItems();
};

extern QPointer<TTSDAForm> TSDAForm;
