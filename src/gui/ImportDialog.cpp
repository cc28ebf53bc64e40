/*
 * Reads a spreadsheet or CSV file and lets the operator map and import it into one table.
 * importFile takes a path from the test hook or Qt's open dialog, reads it with TableFile::read
 * under a progress box, and opens TImportForm with the table. The form makes one list per target
 * field, preselected by TableImport::matchColumns. replan rebuilds the TableImport::Plan whenever
 * a choice changes and refills the preview, the refused rows and the summary. ImportButtonClick
 * runs that plan with TableImport::run and accepts the dialog only when the import completed.
 */
#include "gui/ImportDialog.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "gui/AppContext.h"
#include "gui/MessageBox.h"
#include "gui/WorkProgress.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include <optional>

namespace {

// Set by ImportDialog::setNextFileName and used up by the next importFile.
std::optional<QString> g_nextFileName;

QTableWidget* newTable(QWidget* parent, const char* name, const QStringList& captions) {
    // The grid starts with no rows; replan sets the count.
    auto* table = new QTableWidget(0, int(captions.size()), parent);
    table->setObjectName(QString::fromLatin1(name));
    table->setHorizontalHeaderLabels(captions);
    table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    return table;
}

} // namespace

TImportForm::TImportForm(ImportTarget& target, TableData table, QWidget* parent)
    : QDialog(parent), m_target(target), m_table(std::move(table)) {
    setObjectName(QStringLiteral("ImportForm"));
    setWindowTitle(QStringLiteral("导入") + target.title());
    resize(860, 620);
    const QStringList fields = target.fields();
    // matched[f] is the file column for field f, or -1 when none matched (see the index chosen at
    // 479).
    const QList<int> matched = TableImport::matchColumns(fields, m_table.header);

    auto* mapping = new QGroupBox(QStringLiteral("对应的列"), this);
    auto* form = new QFormLayout(mapping);
    for (int f = 0; f < fields.size(); ++f) {
        auto* box = new QComboBox(mapping);
        box->setObjectName(QStringLiteral("MapBox%1").arg(f));
        // Each entry's data is a file column index, -1 for "not imported", so the list index is
        // always column + 1.
        box->addItem(QStringLiteral("（不导入）"), -1);
        for (int c = 0; c < m_table.header.size(); ++c) {
            const QString caption = m_table.header.at(c);
            // A column without a caption is named by position: the third (c = 2) shows as "第3列".
            box->addItem(caption.isEmpty() ? QStringLiteral("第%1列").arg(c + 1) : caption, c);
        }
        // matched 2 gives index 3, the third file column; -1 gives index 0, "（不导入）".
        box->setCurrentIndex(matched.at(f) + 1);
        form->addRow(fields.at(f) + QStringLiteral("："), box);
        MapBoxes << box;
        // The signal is connected only after the initial selection, so construction runs replan
        // once (at the end) instead of once per list.
        connect(box, &QComboBox::currentIndexChanged, this, &TImportForm::replan);
    }

    auto* existing = new QGroupBox(QStringLiteral("编码已存在时"), this);
    auto* existingLayout = new QVBoxLayout(existing);
    SkipRadio = new QRadioButton(QStringLiteral("跳过，保留原有资料"), existing);
    SkipRadio->setObjectName(QStringLiteral("SkipRadio"));
    // Skipping existing codes is the default; only a checked UpdateRadio makes run update them.
    SkipRadio->setChecked(true);
    UpdateRadio = new QRadioButton(QStringLiteral("更新为文件中的资料"), existing);
    UpdateRadio->setObjectName(QStringLiteral("UpdateRadio"));
    existingLayout->addWidget(SkipRadio);
    existingLayout->addWidget(UpdateRadio);
    existingLayout->addStretch(1);

    auto* top = new QHBoxLayout;
    top->addWidget(mapping, 2);
    top->addWidget(existing, 1);

    // The preview's first column is the file's row number, then one column per target field.
    PreviewGrid = newTable(this, "PreviewGrid", QStringList{QStringLiteral("行号")} + fields);
    RefusedGrid = newTable(this, "RefusedGrid", {QStringLiteral("行号"), QStringLiteral("原因")});
    SummaryLabel = new QLabel(this);
    SummaryLabel->setObjectName(QStringLiteral("SummaryLabel"));

    ImportButton = new QPushButton(QStringLiteral("导入"), this);
    ImportButton->setObjectName(QStringLiteral("ImportButton"));
    ImportButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(SummaryLabel, 1);
    buttons->addWidget(ImportButton);
    buttons->addWidget(CancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(new QLabel(QStringLiteral("预览（前%1行）：").arg(PreviewRows), this));
    layout->addWidget(PreviewGrid, 2);
    layout->addWidget(new QLabel(QStringLiteral("不能导入的行："), this));
    layout->addWidget(RefusedGrid, 1);
    layout->addLayout(buttons);

    connect(ImportButton, &QPushButton::clicked, this, &TImportForm::ImportButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    // Builds the first plan and fills the grids before the dialog is shown.
    replan();
}

void TImportForm::replan() {
    QList<int> mapping;
    // mapping[f] is a file column or -1, read from the entry's data.
    for (QComboBox* box : MapBoxes)
        mapping << box->currentData().toInt();
    m_plan = TableImport::plan(m_target, m_table, mapping);

    // At most PreviewRows rows are previewed: 7 good records show 7, 50 show 20.
    const int preview = int(std::min<std::size_t>(PreviewRows, m_plan.records.size()));
    PreviewGrid->setRowCount(preview);
    for (int r = 0; r < preview; ++r) {
        PreviewGrid->setItem(r, 0, new QTableWidgetItem(QString::number(m_plan.rowNumbers[std::size_t(r)])));
        const QStringList& record = m_plan.records[std::size_t(r)];
        // A code that is stored keeps what the file does not fill: the preview shows the stored values there.
        QStringList stored;
        try {
            // One stored lookup per previewed row, so each replan makes up to PreviewRows lookups.
            stored = m_target.stored(AppContext::database(), record.first());
        } catch (const DatabaseError&) {
            // The preview then shows the file's values alone.
        }
        for (int f = 0; f < record.size(); ++f) {
            // A field shows the stored value, greyed, only when stored values came back and the
            // field is not mapped; otherwise the file's value shows.
            const bool keeps = !stored.isEmpty() && !m_plan.mapped.value(f);
            auto* item = new QTableWidgetItem(keeps ? stored.value(f) : record.at(f));
            if (keeps) {
                item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
                item->setToolTip(QStringLiteral("原有资料，不导入"));
            }
            PreviewGrid->setItem(r, f + 1, item);
        }
    }
    PreviewGrid->resizeColumnsToContents();
    // Every refused row is listed, not only those within the preview.
    RefusedGrid->setRowCount(int(m_plan.refused.size()));
    for (int r = 0; r < int(m_plan.refused.size()); ++r) {
        const TableImport::Refusal& refusal = m_plan.refused[std::size_t(r)];
        RefusedGrid->setItem(r, 0, new QTableWidgetItem(QString::number(refusal.rowNumber)));
        RefusedGrid->setItem(r, 1, new QTableWidgetItem(refusal.reason));
    }
    SummaryLabel->setText(
        QStringLiteral("可导入 %1 行，不能导入 %2 行").arg(m_plan.records.size()).arg(m_plan.refused.size()));
    // With no importable record the button is disabled.
    ImportButton->setEnabled(!m_plan.records.empty());
}

void TImportForm::ImportButtonClick() {
    // Also returns when the method is called directly with an empty plan.
    if (m_plan.records.empty())
        return;
    WorkProgress progress(this, QStringLiteral("ImportProgress"), QStringLiteral("导入") + m_target.title(),
                          QStringLiteral("正在导入，请稍候…"));
    const qint64 total = qint64(m_plan.records.size());
    try {
        m_outcome = TableImport::run(
            AppContext::database(), m_target, m_plan,
            UpdateRadio->isChecked() ? TableImport::ExistingCode::Update : TableImport::ExistingCode::Skip,
            Clock::nowWholeSeconds(), [&](std::size_t done) { return progress.tell(qint64(done), total); });
    } catch (const DatabaseError& error) {
        // Rolled back: nothing of the file is stored, the dialog stays for another try.
        progress.close();
        MessageBox::warning(this, QStringLiteral("导入失败：") + error.engineText());
        return;
    }
    progress.close();
    // A cancelled run leaves the dialog open after the message.
    if (m_outcome.cancelled) {
        MessageBox::information(this, QStringLiteral("导入已取消，没有写入任何资料"));
        return;
    }
    MessageBox::information(this, QStringLiteral("导入完成：新增%1条，更新%2条，跳过%3条")
                                      .arg(m_outcome.inserted)
                                      .arg(m_outcome.updated)
                                      .arg(m_outcome.skipped));
    // Accepting only after a completed import makes importFile return true.
    accept();
}

namespace ImportDialog {

void setNextFileName(const QString& path) {
    g_nextFileName = path;
}

bool importFile(QWidget* parent, ImportTarget& target) {
    QString path;
    // The hook is cleared before use; an empty path ends at the check below as a cancel.
    if (g_nextFileName) {
        path = *g_nextFileName;
        g_nextFileName.reset();
    } else {
        QFileDialog dialog(parent, QStringLiteral("导入") + target.title());
        dialog.setObjectName(QStringLiteral("ImportFileDialog"));
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setNameFilters({QStringLiteral("表格文件 (*.xlsx *.csv)"), QStringLiteral("所有文件 (*)")});
        dialog.setDirectory(MainStr.AppPath);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            path = dialog.selectedFiles().constFirst();
    }
    if (path.isEmpty())
        return false;
    TableData table;
    {
        WorkProgress progress(parent, QStringLiteral("ImportProgress"), QStringLiteral("导入") + target.title(),
                              QStringLiteral("正在读取文件，请稍候…"));
        try {
            table = TableFile::read(path, [&](qint64 done, qint64 total) { return progress.tell(done, total); });
        } catch (const TableFileError& error) {
            progress.close();
            // A read the operator cancelled ends quietly; any other failure shows its reason.
            if (!error.cancelled())
                MessageBox::warning(parent, QStringLiteral("导入失败：") + error.reason());
            return false;
        }
    }
    // A file that reads but gives no data rows is refused before the form opens.
    if (table.rows.empty()) {
        MessageBox::warning(parent, QStringLiteral("导入失败：文件中没有资料"));
        return false;
    }
    TImportForm form(target, std::move(table), parent);
    return form.exec() == QDialog::Accepted;
}

} // namespace ImportDialog
