#pragma once

#include "gui/QueryListForm.h"

#include <QPointer>

class QAction;
class QMenu;
class SearchBox;

// The book list: the active books, a search over five columns, and on the selected row: edit, copy a
// column or the book information, soft delete.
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

    SearchBox* JCDRSearchBox;
    QMenu* JCDAPopupMenu;
};

extern QPointer<TTSDAForm> TSDAForm;
