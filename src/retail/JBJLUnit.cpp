#include "retail/JBJLUnit.h"

#include "core/QueryModel.h"
#include "core/ShopEvents.h"
#include "retail/ShiftStore.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>

#include <algorithm>

QPointer<TJBJLForm> JBJLForm;

TJBJLForm::TJBJLForm(QWidget* parent)
    : QueryListForm(QStringLiteral("DBGrid1"), {40, 80, 70, 150, 70, 150, 70}, true, parent) {
    setObjectName(QStringLiteral("JBJLForm"));
    setWindowTitle(QStringLiteral("交班记录"));
    resize(900, 480);
    createPopupMenu(QStringLiteral("PopupMenu1"));

    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("Panel1"));
    auto* tillLabel = new QLabel(QStringLiteral("收银台："), top);
    TillBox = new QComboBox(top);
    TillBox->setObjectName(QStringLiteral("TillBox"));
    TillBox->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    TillBox->setMinimumContentsLength(8);
    TillBox->addItem(QStringLiteral("全部"));
    tillLabel->setBuddy(TillBox);
    auto* row = new QHBoxLayout(top);
    row->setContentsMargins(4, 4, 4, 4);
    row->addWidget(tillLabel);
    row->addWidget(TillBox);
    row->addStretch();
    setTopWidget(top);
    connect(TillBox, &QComboBox::currentIndexChanged, this, &TJBJLForm::TillBoxChange);

    // A shift opened or closed shows at once, the current row kept in its place.
    const auto reload = [this] {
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
    const QString chosen = TillBox->currentIndex() > 0 ? TillBox->currentText() : QString();
    const QStringList tills = shiftTills(query()->database());
    const QSignalBlocker quiet(TillBox);
    TillBox->clear();
    TillBox->addItem(QStringLiteral("全部"));
    TillBox->addItems(tills);
    const int index = chosen.isEmpty() ? 0 : std::max(0, int(tills.indexOf(chosen)) + 1);
    TillBox->setCurrentIndex(index);
    return chosen.isEmpty() || index > 0;
}

void TJBJLForm::openList() {
    if (TillBox->currentIndex() > 0)
        query()->open(shiftListSql(true), {TillBox->currentText()});
    else
        query()->open(shiftListSql());
    showRecordCount();
}
