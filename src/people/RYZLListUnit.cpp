/*
 * Shows the persons in a QueryListForm grid and hands the selected row to the editor. FormCreate
 * opens the full list, and SearchBox1InvokeSearch reopens it narrowed by the search text. The
 * popup menu's 修改 copies the current row into TRYZLAddForm, and each 复制 item copies one column.
 * Any personChanged signal refreshes the grid.
 */
#include "people/RYZLListUnit.h"

#include "core/ShopEvents.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "gui/SearchBox.h"
#include "people/PersonStore.h"
#include "people/RYZLAddUnit.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>

QPointer<TRYZLForm> RYZLForm;

TRYZLForm::TRYZLForm(QWidget* parent)
    : QueryListForm(QStringLiteral("DBGrid1"), {0, 140, 60, 50, 80, 150, 100, 60, 130, 120}, true, parent) {
    setWindowTitle(QStringLiteral("人员资料"));
    resize(1000, 402);

    SearchBox1 = new SearchBox(this);
    SearchBox1->setObjectName(QStringLiteral("SearchBox1"));
    setTopWidget(SearchBox1);
    connect(SearchBox1, &SearchBox::invokeSearch, this, &TRYZLForm::SearchBox1InvokeSearch);

    PopupMenu1 = createPopupMenu(QStringLiteral("PopupMenu1"));
    connect(addItem(PopupMenu1, QStringLiteral("N1"), QStringLiteral("修改")), &QAction::triggered, this,
            &TRYZLForm::N1Click);
    QMenu* copy = addSubMenu(PopupMenu1, QStringLiteral("N2"), QStringLiteral("复制"));
    const std::pair<const char*, QString> columns[] = {
        {"N3", QStringLiteral("人员编码")},
        {"N4", QStringLiteral("姓名")},
        {"N5", QStringLiteral("证件号码")},
        {"N6", QStringLiteral("电话号码")},
    };
    for (const auto& [name, caption] : columns) {
        QAction* item = addItem(copy, QString::fromLatin1(name), caption);
        // Each item is captured, so the shared handler knows which menu entry was chosen.
        connect(item, &QAction::triggered, this, [this, item] { N3Click(item); });
    }
    // Saves in the editor show here at once, under the search in force.
    connect(&ShopEvents::instance(), &ShopEvents::personChanged, this, [this] { refresh(); });
}

void TRYZLForm::FormCreate() {
    openPersonList(*query());
    showRecordCount();
}

void TRYZLForm::SearchBox1InvokeSearch() {
    // Replaces the list with the persons whose code contains the text; the record count is shown
    // again after each open.
    openPersonSearch(*query(), SearchBox1->text());
    showRecordCount();
}

void TRYZLForm::N1Click() {
    // When openChild gives no editor, nothing is filled.
    TRYZLAddForm* editor = openChild(RYZLAddForm);
    if (!editor)
        return;
    // Setting the ID number below fires the editor's LabeledEdit4Change, which may change the sex
    // choice.
    editor->LabeledEdit1->setText(currentText(QStringLiteral("人员编码")));
    editor->LabeledEdit2->setText(currentText(QStringLiteral("姓名")));
    editor->LabeledEdit3->setText(currentText(QStringLiteral("押金")));
    editor->LabeledEdit4->setText(currentText(QStringLiteral("证件号码")));
    editor->LabeledEdit5->setText(currentText(QStringLiteral("电话号码")));
    editor->LabeledEdit7->setText(currentText(QStringLiteral("添加时间")));
    editor->LabeledEdit8->setText(currentText(QStringLiteral("备注")));
    // After the identity number: the stored sex wins over what the number implies.
    editor->ComboBox1->setCurrentIndex(sexIndexOf(currentText(QStringLiteral("性别"))));
    editor->ComboBox2->setCurrentIndex(statusIndexOf(currentText(QStringLiteral("状态"))));
    // Clears any message left from an earlier save, since the editor may already have been open.
    editor->showInitialHint();
}

void TRYZLForm::N3Click(const QAction* item) {
    copyColumnNamedBy(item);
}
