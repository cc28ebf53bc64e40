/*
 * The dialog lists one book code's stock movements and their total. The constructor builds a
 * QueryModel on the application database and shows it in the grid, which openStockMovements fills
 * for the code. It then sums the code's 变动 in a separate query for the label.
 */
#include "catalogue/StockMovementsDialog.h"

#include "catalogue/BookStore.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "gui/AppContext.h"
#include "gui/DataGrid.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StockMovementsDialog::StockMovementsDialog(const QString& code, const QString& title, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("StockMovementsDialog"));
    setWindowTitle(QStringLiteral("库存流水 - %1 %2").arg(code, title));
    resize(640, 360);
    Database& db = AppContext::database();
    Movements = new QueryModel(db, this);
    MovementsGrid = new DataGrid(this);
    MovementsGrid->setObjectName(QStringLiteral("MovementsGrid"));
    MovementsGrid->setQueryModel(Movements);
    openStockMovements(*Movements, code);
    MovementsGrid->setColumnWidths({40, 140, 50, 50, 120, 100, 80});
    // The total is summed in SQL over all of the code's rows in 库存流水, apart from the grid's model.
    // coalesce turns the NULL sum of a code without movements into 0, so the label then reads
    // "合计：0 本".
    const QVariant total =
        db.scalar(QStringLiteral("SELECT coalesce(sum(变动),0) FROM 库存流水 WHERE 内部编码=?"), {code});
    TotalLabel = new QLabel(QStringLiteral("合计：%1 本").arg(total.toLongLong()), this);
    TotalLabel->setObjectName(QStringLiteral("TotalLabel"));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setText(QStringLiteral("关闭"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MovementsGrid);
    layout->addWidget(TotalLabel);
    layout->addWidget(buttons);
}
