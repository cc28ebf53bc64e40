#include "retail/JBJLUnit.h"

#include "core/QueryModel.h"
#include "core/ShopEvents.h"
#include "retail/ShiftStore.h"

QPointer<TJBJLForm> JBJLForm;

TJBJLForm::TJBJLForm(QWidget* parent)
    : QueryListForm(QStringLiteral("DBGrid1"), {40, 80, 70, 150, 70, 150, 70}, true, parent) {
    setObjectName(QStringLiteral("JBJLForm"));
    setWindowTitle(QStringLiteral("交班记录"));
    resize(900, 480);
    createPopupMenu(QStringLiteral("PopupMenu1"));
    const auto reload = [this] { refresh(); };
    connect(&shopEvents(), &ShopEvents::shiftChanged, this, reload);
    connect(&shopEvents(), &ShopEvents::databaseReplaced, this, reload);
}

void TJBJLForm::FormCreate() {
    query()->open(shiftListSql());
    showRecordCount();
}
