#include "retail/LSDDetailsUnit.h"

#include "core/SqlText.h"
#include "gui/AppContext.h"
#include "gui/LabeledEdit.h"
#include "retail/BillListStore.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QStyle>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TLSDCXForm> LSDCXForm;

namespace {

LabeledEdit* newField(QWidget* parent, const char* name, const QString& label, const QString& initial) {
    auto* edit = new LabeledEdit(label, parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setText(initial);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->label()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

} // namespace

TLSDCXForm::TLSDCXForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("LSDCXForm"));
    setWindowTitle(QStringLiteral("零售单查询"));
    resize(1080, 520);

    Edit1 = new LabeledEdit(QStringLiteral("查询单据号："), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    QFont big = Edit1->font();
    big.setPointSize(16);
    big.setBold(true);
    Edit1->setFont(big);
    Edit1->setMinimumWidth(280);
    QFont labelFont = Edit1->label()->font();
    labelFont.setPointSize(12);
    Edit1->label()->setFont(labelFont);
    SpeedButton1 = new QToolButton(this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setAutoRaise(true); // flat
    SpeedButton1->setIcon(style()->standardIcon(QStyle::SP_FileDialogContentsView));
    SpeedButton1->setIconSize(QSize(24, 24));
    SpeedButton1->setToolTip(QStringLiteral("查询"));

    // The header only shows values: its panel is disabled and none of its boxes takes the focus.
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    LabeledEdit5 = newField(panel, "LabeledEdit5", QStringLiteral("单据号："), QString());
    LabeledEdit1 = newField(panel, "LabeledEdit1", QStringLiteral("书店名称："), QString());
    LabeledEdit6 = newField(panel, "LabeledEdit6", QStringLiteral("制单时间："), QString());
    LabeledEdit2 = newField(panel, "LabeledEdit2", QStringLiteral("类别数量："), QStringLiteral("0"));
    LabeledEdit3 = newField(panel, "LabeledEdit3", QStringLiteral("购书总数量："), QStringLiteral("0"));
    LabeledEdit4 = newField(panel, "LabeledEdit4", QStringLiteral("订单总金额："), QStringLiteral("0"));
    LabeledEdit9 = newField(panel, "LabeledEdit9", QStringLiteral("折扣总金额："), QStringLiteral("0"));
    LabeledEdit10 = newField(panel, "LabeledEdit10", QStringLiteral("实收："), QStringLiteral("0"));
    LabeledEdit11 = newField(panel, "LabeledEdit11", QStringLiteral("找零："), QStringLiteral("0"));
    auto* header = new QGridLayout(panel);
    header->setContentsMargins(0, 0, 0, 0);
    const QList<QList<LabeledEdit*>> rows = {{LabeledEdit5, LabeledEdit1, LabeledEdit6},
                                             {LabeledEdit2, LabeledEdit3, LabeledEdit4},
                                             {LabeledEdit9, LabeledEdit10, LabeledEdit11}};
    for (int r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < rows[r].size(); ++c) {
            header->addWidget(rows[r][c]->label(), r, 2 * c);
            header->addWidget(rows[r][c], r, 2 * c + 1);
        }
    }
    for (int c = 0; c < 3; ++c)
        header->setColumnStretch(2 * c + 1, 1);
    panel->setEnabled(false);
    // Disabled, but the values read as clearly as typed text.
    QPalette shown = panel->palette();
    shown.setColor(QPalette::Disabled, QPalette::Text, shown.color(QPalette::Active, QPalette::Text));
    shown.setColor(QPalette::Disabled, QPalette::WindowText, shown.color(QPalette::Active, QPalette::WindowText));
    panel->setPalette(shown);

    ListView1 = new QTableWidget(0, 10, this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("内部编码"),
                                          QStringLiteral("书籍名称"), QStringLiteral("作者"), QStringLiteral("单价"),
                                          QStringLiteral("数量"), QStringLiteral("金额"), QStringLiteral("出版发行社"),
                                          QStringLiteral("中图分类号"), QStringLiteral("介质")});
    ListView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setShowGrid(true);
    ListView1->setWordWrap(false);
    ListView1->setTabKeyNavigation(false);
    ListView1->verticalHeader()->setVisible(false);
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 8);
    ListView1->horizontalHeader()->setHighlightSections(false);
    ListView1->horizontalHeader()->setStretchLastSection(true);
    const QList<int> widths = {50, 130, 210, 110, 70, 60, 80, 150, 100, 50};
    for (int c = 0; c < widths.size(); ++c)
        ListView1->setColumnWidth(c, widths[c]);
    QPalette palette = ListView1->palette();
    palette.setColor(QPalette::Inactive, QPalette::Highlight, palette.color(QPalette::Active, QPalette::Highlight));
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText,
                     palette.color(QPalette::Active, QPalette::HighlightedText));
    ListView1->setPalette(palette);

    auto* search = new QHBoxLayout();
    search->addWidget(Edit1->label());
    search->addWidget(Edit1);
    search->addWidget(SpeedButton1);
    search->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(search);
    layout->addWidget(panel);
    layout->addWidget(ListView1, 1);

    setTabOrder(Edit1, SpeedButton1);
    setTabOrder(SpeedButton1, ListView1);

    connect(Edit1, &LabeledEdit::returnKeyPressed, this, &TLSDCXForm::SpeedButton1Click); // Edit1KeyPress
    connect(SpeedButton1, &QToolButton::clicked, this, &TLSDCXForm::SpeedButton1Click);
}

void TLSDCXForm::showEvent(QShowEvent* event) {
    ChildForm::showEvent(event);
    focusNumberBox();
}

void TLSDCXForm::focusNumberBox() {
    Edit1->setFocus();
    Edit1->selectAll();
}

void TLSDCXForm::reset() {
    for (LabeledEdit* edit : {LabeledEdit5, LabeledEdit1, LabeledEdit6})
        edit->clear();
    for (LabeledEdit* edit : {LabeledEdit2, LabeledEdit3, LabeledEdit4, LabeledEdit9, LabeledEdit10, LabeledEdit11})
        edit->setText(QStringLiteral("0"));
    ListView1->setRowCount(0);
}

void TLSDCXForm::SpeedButton1Click() {
    if (trimmedText(Edit1->text()).isEmpty())
        return; // nothing at all: the previous bill stays, the focus stays where it is
    reset();
    // The number exactly as typed, bound as a value.
    const std::optional<ShownBill> bill = findBill(AppContext::database(), Edit1->text());
    if (bill) {
        LabeledEdit5->setText(bill->number);
        LabeledEdit1->setText(bill->shopName);
        LabeledEdit6->setText(bill->created);
        LabeledEdit2->setText(bill->kinds);
        LabeledEdit3->setText(bill->quantity);
        LabeledEdit4->setText(bill->orderTotal);
        LabeledEdit9->setText(bill->discounted);
        LabeledEdit10->setText(bill->received);
        LabeledEdit11->setText(bill->change);
        ListView1->setRowCount(int(bill->lines.size()));
        int row = 0;
        for (const ShownBillLine& line : bill->lines) {
            const QStringList cells = {QString::number(row + 1),
                                       line.code,
                                       line.title,
                                       line.author,
                                       line.price,
                                       line.quantity,
                                       line.amount,
                                       line.publisher,
                                       line.classification,
                                       line.medium};
            for (int c = 0; c < cells.size(); ++c) {
                auto* item = new QTableWidgetItem(cells[c]);
                if (c == 0 || (c >= 4 && c <= 6))
                    item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
                ListView1->setItem(row, c, item);
            }
            ++row;
        }
    }
    focusNumberBox();
}
