#pragma once

#include "gui/QueryListForm.h"

#include <QPointer>

class QAction;
class QMenu;
class SearchBox;

// The person list: newest first, a search by person code, edit and copy commands on the selected person.
class TRYZLForm : public QueryListForm {
    Q_OBJECT
public:
    explicit TRYZLForm(QWidget* parent = nullptr);

    void FormCreate() override;

    void SearchBox1InvokeSearch();
    void N1Click();
    void N3Click(const QAction* item);

    SearchBox* SearchBox1;
    QMenu* PopupMenu1;
};

extern QPointer<TRYZLForm> RYZLForm;
