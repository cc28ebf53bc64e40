/*
 * Lists goods receipts through the query list base, filtered by the search box, and offers reprint
 * and label printing for the selected row from a popup menu. Both popup actions read the receipt
 * number from the current row's "进货单号" column and load the whole receipt from the database again.
 * They therefore print what is stored, not what the grid shows.
 */
#include "catalogue/JHDListUnit.h"

#include "catalogue/GoodsReceipts.h"
#include "catalogue/LabelPrintDialog.h"
#include "catalogue/ShelfLabels.h"
#include "core/DatabaseError.h"
#include "core/QueryModel.h"
#include "core/ReceiptSettings.h"
#include "core/ShopEvents.h"
#include "gui/AppContext.h"
#include "gui/Application.h"
#include "gui/DocumentPrinter.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"

#include <QAction>
#include <QMenu>

QPointer<TJHDListForm> JHDListForm;

TJHDListForm::TJHDListForm(QWidget* parent)
    : QueryListForm(QStringLiteral("DBGrid1"), {150, 150, 200, 60, 60, 100, 80, 120}, true, parent) {
    setObjectName(QStringLiteral("JHDListForm"));
    setWindowTitle(QStringLiteral("进货单列表"));
    resize(980, 420);
    SearchBox1 = new SearchBox(this);
    SearchBox1->setObjectName(QStringLiteral("SearchBox1"));
    SearchBox1->setPlaceholderText(QStringLiteral("进货单号、供应商、内部编码或书名"));
    setTopWidget(SearchBox1);
    QMenu* popup = createPopupMenu(QStringLiteral("PopupMenu1"));
    N1 = addItem(popup, QStringLiteral("N1"), QStringLiteral("重打"));
    N2 = addItem(popup, QStringLiteral("N2"), QStringLiteral("打印标签"));
    connect(SearchBox1, &SearchBox::invokeSearch, this, &TJHDListForm::SearchBox1InvokeSearch);
    connect(N1, &QAction::triggered, this, &TJHDListForm::N1Click);
    connect(N2, &QAction::triggered, this, &TJHDListForm::N2Click);
    // A receipt stored here or at another till moves the counts of its books.
    connect(&ShopEvents::instance(), &ShopEvents::bookChanged, this, [this] { refresh(); });
}

void TJHDListForm::FormCreate() {
    // The first fill uses whatever the search box holds when the form is created.
    SearchBox1InvokeSearch();
}

void TJHDListForm::SearchBox1InvokeSearch() {
    QVariantList values;
    // receiptListSql() fills values with the parameters its SQL needs, and both go to open()
    // together.
    const QString sql = receiptListSql(SearchBox1->text(), &values);
    query()->open(sql, values);
    // Updates the shown count after every new search.
    showRecordCount();
}

void TJHDListForm::N1Click() {
    const QString number = currentText(QStringLiteral("进货单号"));
    // With no row selected, or an empty number, nothing happens.
    if (number.isEmpty())
        return;
    try {
        const std::optional<ShownReceipt> receipt = findGoodsReceipt(AppContext::database(), number);
        // A receipt that is no longer in the database is skipped without a message.
        if (!receipt)
            return;
        PrintTarget target;
        // Reprints always go to A4, whatever paper the receipt settings name.
        target.paper = ReceiptSettings::Paper::A4;
        previewDocument(this, goodsReceiptDocument(*receipt), target);
    } catch (const DatabaseError& error) {
        reportError(error);
    }
}

void TJHDListForm::N2Click() {
    const QString number = currentText(QStringLiteral("进货单号"));
    if (number.isEmpty())
        return;
    try {
        const std::optional<ShownReceipt> receipt = findGoodsReceipt(AppContext::database(), number);
        if (!receipt)
            return;
        QList<PrintLabel> labels;
        // One label per copy received: a line of 4 copies yields 4 identical labels.
        for (const ReceiptLine& line : receipt->lines)
            for (qint64 i = 0; i < line.quantity; ++i)
                labels << bookLabel(line.code, line.title, line.price.toString());
        // The serials and search stay empty because setFixedLabels() supplies the whole label
        // list.
        LabelPrintDialog dialog({}, QString(), this);
        dialog.setFixedLabels(labels, QStringLiteral("进货单 %1 的图书（%2 张标签）").arg(number).arg(labels.size()));
        dialog.exec();
    } catch (const DatabaseError& error) {
        reportError(error);
    }
}
