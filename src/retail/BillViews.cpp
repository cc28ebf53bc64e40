/*
 * Builds the widgets that the bill entry and the bill lookup both use: the large number box, the
 * read-only header boxes, their grid, and the ten-column list of lines. Each function creates its
 * widgets under the given parent and returns them, leaving content and signals to the caller.
 * layOutBillHeader expects boxes made by newHeaderField and installs the panel's grid layout, so
 * it runs once per panel.
 */
#include "retail/BillViews.h"

#include "gui/LabeledEdit.h"

#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPalette>
#include <QTableWidget>

LabeledEdit* newBillNumberEntry(QWidget* parent, const QString& label) {
    auto* entry = new LabeledEdit(label, parent);
    // Both screens give their number box this same object name.
    entry->setObjectName(QStringLiteral("Edit1"));
    QFont big = entry->font();
    big.setPointSize(16);
    big.setBold(true);
    entry->setFont(big);
    entry->setMinimumWidth(280);
    return entry;
}

LabeledEdit* newHeaderField(QWidget* panel, const char* name, const QString& label, const QString& initial) {
    auto* edit = new LabeledEdit(label, panel);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setText(initial);
    edit->setReadOnly(true);
    edit->setFocusPolicy(Qt::NoFocus);
    edit->label()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return edit;
}

void layOutBillHeader(QWidget* panel, const QList<QList<LabeledEdit*>>& rows) {
    auto* header = new QGridLayout(panel);
    header->setContentsMargins(0, 0, 0, 0);
    qsizetype columns = 0;
    for (int r = 0; r < rows.size(); ++r) {
        columns = qMax(columns, rows[r].size());
        for (int c = 0; c < rows[r].size(); ++c) {
            // Box c of a row goes in grid column 2c+1 with its label in 2c, so rows of 3 and 2
            // boxes give a six-column grid with boxes in columns 1, 3 and 5.
            header->addWidget(rows[r][c]->label(), r, 2 * c);
            header->addWidget(rows[r][c], r, 2 * c + 1);
        }
    }
    // Only the box columns stretch, so labels keep their natural width; columns counts the widest
    // row, so a shorter row leaves its trailing columns empty but still stretching.
    for (int c = 0; c < columns; ++c)
        header->setColumnStretch(2 * c + 1, 1);
    // Disabling the whole panel keeps every header box out of typing and tabbing at once.
    panel->setEnabled(false);
    // Disabled, but the figures read as clearly as typed text.
    QPalette shown = panel->palette();
    shown.setColor(QPalette::Disabled, QPalette::Text, shown.color(QPalette::Active, QPalette::Text));
    shown.setColor(QPalette::Disabled, QPalette::WindowText, shown.color(QPalette::Active, QPalette::WindowText));
    panel->setPalette(shown);
}

QTableWidget* newBillLinesView(QWidget* parent, const char* name, const QList<int>& columnWidths) {
    auto* view = new QTableWidget(0, 10, parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("内部编码"), QStringLiteral("书籍名称"),
                                     QStringLiteral("作者"), QStringLiteral("单价"), QStringLiteral("数量"),
                                     QStringLiteral("金额"), QStringLiteral("出版发行社"), QStringLiteral("中图分类号"),
                                     QStringLiteral("介质")});
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setShowGrid(true);
    view->setWordWrap(false);
    view->verticalHeader()->setVisible(false);
    // Row height follows the view's own font, eight pixels taller than a line of text.
    view->verticalHeader()->setDefaultSectionSize(view->fontMetrics().height() + 8);
    view->horizontalHeader()->setHighlightSections(false);
    view->horizontalHeader()->setStretchLastSection(true);
    // Widths apply from column 0 onward; columns past the list keep Qt's default width, and the
    // last column stretches to fill the view.
    for (int c = 0; c < columnWidths.size(); ++c)
        view->setColumnWidth(c, columnWidths[c]);
    // The selected line stays visible when the list has no focus.
    QPalette palette = view->palette();
    for (auto role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    view->setPalette(palette);
    return view;
}
