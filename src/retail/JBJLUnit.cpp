/*
 * Lists shifts in a query list with a till choice above it. fillTills() fills the choice from the
 * tills that have shifts, and openList() opens the list for the chosen till or for all of them.
 * FormCreate runs the two in that order, and shift or database events repeat them.
 */
#include "retail/JBJLUnit.h"

#include "core/QueryModel.h"
#include "core/ShopEvents.h"
#include "gui/TillChoice.h"
#include "retail/ShiftStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

QPointer<TJBJLForm> JBJLForm;

TJBJLForm::TJBJLForm(QWidget* parent)
    : QueryListForm(QStringLiteral("DBGrid1"), {40, 80, 70, 150, 70, 150, 70}, true, parent) {
    setObjectName(QStringLiteral("JBJLForm"));
    setWindowTitle(QStringLiteral("交班记录"));
    resize(900, 480);
    createPopupMenu(QStringLiteral("PopupMenu1"));

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    QLabel* tillLabel = nullptr;
    TillBox = TillChoice::create(top, &tillLabel);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(tillLabel);
    row->addWidget(TillBox);
    row->addStretch();
    setTopWidget(top);
    connect(TillBox, &QComboBox::currentIndexChanged, this, &TJBJLForm::TillBoxChange);

    // A shift opened or closed shows at once, the current row kept in its place.
    const auto reload = [this] {
        // When the chosen till is still there, refresh reruns the open query; otherwise the choice
        // has fallen back to every till and the list is reopened for that.
        if (fillTills())
            refresh();
        else
            openList();
    };
    connect(&shopEvents(), &ShopEvents::shiftChanged, this, reload);
    connect(&shopEvents(), &ShopEvents::databaseReplaced, this, reload);
}

void TJBJLForm::FormCreate() {
    fillTills();
    openList();
}

void TJBJLForm::TillBoxChange() {
    openList();
}

bool TJBJLForm::fillTills() {
    return TillChoice::fill(TillBox, shiftTills(query()->database()));
}

void TJBJLForm::openList() {
    // An empty choice stands for 全部 and opens the list without a till parameter.
    if (const QString till = TillChoice::chosen(TillBox); !till.isEmpty())
        query()->open(shiftListSql(true), {till});
    else
        query()->open(shiftListSql());
    showRecordCount();
}
