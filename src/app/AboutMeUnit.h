#pragma once

#include "gui/ChildForm.h"

#include <QPointer>

class QLabel;

// "关于我们": the product name, a short usage notice and whom to contact. It has no commands.
class TAboutMeForm : public ChildForm {
    Q_OBJECT
public:
    TAboutMeForm();

    bool fixedSize() const override { return true; }

    QLabel* ProductLabel;
    QLabel* VersionLabel;
    QLabel* NoticeLabel;
    QLabel* DataFolderLabel;
    QLabel* ContactLabel;
};

extern QPointer<TAboutMeForm> AboutMeForm;
