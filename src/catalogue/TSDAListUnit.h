#pragma once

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

    SearchBox* JCDRSearchBox;
    QMenu* JCDAPopupMenu;
};

extern QPointer<TTSDAForm> TSDAForm;
