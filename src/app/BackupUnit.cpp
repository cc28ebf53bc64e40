/*
 * Builds the backup settings page and the dialog that picks a backup to restore. The page copies
 * `BackupSettings::from(settings)` into its widgets in `load`. `apply` reads them back, refuses a
 * relative second folder, and writes the section only when a value differs from the one in force.
 * The dialog gets a ready list of `BackupEntry` and shows one row per entry in that order. It
 * preselects the first row of this database's own, lets "校验" run `checkBackup` on the selected
 * rows, and stores the chosen file before accepting. `backupSizeText` formats the size column.
 */
#include "app/BackupUnit.h"

#include "core/Busy.h"
#include "core/Secrets.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QVBoxLayout>

TBackupSettingsPage::TBackupSettingsPage(QWidget* parent) : SettingsPage(QStringLiteral("备份"), parent) {
    setObjectName(QStringLiteral("BackupSettingsPage"));
    auto* form = new QFormLayout(this);

    KeepSpinEdit = new QSpinBox(this);
    KeepSpinEdit->setObjectName(QStringLiteral("KeepSpinEdit"));
    // The range is the one `BackupSettings::from` accepts, so any value `load` receives fits the
    // spin box.
    KeepSpinEdit->setRange(BackupSettings::MinKeep, BackupSettings::MaxKeep);
    KeepSpinEdit->setSuffix(QStringLiteral(" 份"));
    form->addRow(QStringLiteral("保留备份："), KeepSpinEdit);

    auto* folderRow = new QHBoxLayout();
    SecondFolderEdit = new QLineEdit(this);
    SecondFolderEdit->setObjectName(QStringLiteral("SecondFolderEdit"));
    SecondFolderEdit->setPlaceholderText(QStringLiteral("不使用（U 盘或网络共享文件夹）"));
    SecondFolderButton = new QPushButton(QStringLiteral("浏览..."), this);
    SecondFolderButton->setObjectName(QStringLiteral("SecondFolderButton"));
    folderRow->addWidget(SecondFolderEdit, 1);
    folderRow->addWidget(SecondFolderButton);
    form->addRow(QStringLiteral("第二备份位置："), folderRow);
    // The dialog opens at the folder already typed. A cancelled dialog returns an empty string and
    // leaves the text as it was.
    connect(SecondFolderButton, &QPushButton::clicked, this, [this] {
        const QString folder =
            QFileDialog::getExistingDirectory(this, QStringLiteral("第二备份位置"), SecondFolderEdit->text());
        if (!folder.isEmpty())
            SecondFolderEdit->setText(QDir::toNativeSeparators(folder));
    });

    CheckEachCheckBox = new QCheckBox(QStringLiteral("校验每一份新备份"), this);
    CheckEachCheckBox->setObjectName(QStringLiteral("CheckEachCheckBox"));
    form->addRow(QString(), CheckEachCheckBox);

    EveryHoursSpinEdit = new QSpinBox(this);
    EveryHoursSpinEdit->setObjectName(QStringLiteral("EveryHoursSpinEdit"));
    // 0 is the minimum and is shown by the special value text instead of "0 小时";
    // `BackupSettings::from` also defaults `EveryHours` to 0.
    EveryHoursSpinEdit->setRange(0, BackupSettings::MaxEveryHours);
    EveryHoursSpinEdit->setSuffix(QStringLiteral(" 小时"));
    EveryHoursSpinEdit->setSpecialValueText(QStringLiteral("不自动备份"));
    form->addRow(QStringLiteral("运行时每隔："), EveryHoursSpinEdit);

    auto* note = new QLabel(QStringLiteral("关闭系统时总会备份。备份保存在数据库文件夹的 Backup 中，\n"
                                           "第二备份位置中保存在 Pagoraq-Backup 文件夹。"),
                            this);
    note->setObjectName(QStringLiteral("BackupNoteLabel"));
    form->addRow(QString(), note);
}

// Values come through `BackupSettings::from`, so an out-of-range entry in the file shows up here
// as its default, not as written.
void TBackupSettingsPage::load(const Settings& settings) {
    const BackupSettings s = BackupSettings::from(settings);
    KeepSpinEdit->setValue(s.keep);
    SecondFolderEdit->setText(QDir::toNativeSeparators(s.secondFolder));
    CheckEachCheckBox->setChecked(s.checkEach);
    // The stored hours are capped at the spin box's maximum before they are set.
    EveryHoursSpinEdit->setValue(std::min(s.everyHours, EveryHoursSpinEdit->maximum()));
}

// Settings stay untouched when false is returned. `error` may be null, and then the reason is
// dropped.
bool TBackupSettingsPage::apply(Settings& settings, QString* error) {
    BackupSettings s;
    s.keep = KeepSpinEdit->value();
    s.secondFolder = SecondFolderEdit->text().trimmed();
    // This is the same test `BackupSettings::from` applies, so a folder saved here is not dropped
    // at the next load. For example, "Backups" is relative and is refused, while "/mnt/usb"
    // passes; an empty field means no second place.
    if (!s.secondFolder.isEmpty() && QDir::isRelativePath(QDir::fromNativeSeparators(s.secondFolder))) {
        if (error)
            *error = QStringLiteral("第二备份位置须是完整的文件夹路径");
        return false;
    }
    s.checkEach = CheckEachCheckBox->isChecked();
    s.everyHours = EveryHoursSpinEdit->value();
    // Config.ini gets the section only once something on the page was changed from what is in force.
    const BackupSettings inForce = BackupSettings::from(settings);
    // The comparison is against the effective values. If the file holds an ignored value and the
    // page still shows its default, nothing is written and the file keeps its text.
    if (s.keep != inForce.keep || s.secondFolder != inForce.secondFolder || s.checkEach != inForce.checkEach ||
        s.everyHours != inForce.everyHours)
        s.to(settings);
    return true;
}

// The thresholds are 1024 and 1024², with one decimal above bytes and nothing larger than MB. For
// example, 512 gives "512 B", 1536 gives "1.5 KB" and 5242880 gives "5.0 MB".
QString backupSizeText(qint64 bytes) {
    if (bytes < 1024)
        return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024)
        return QStringLiteral("%1 KB").arg(double(bytes) / 1024.0, 0, 'f', 1);
    return QStringLiteral("%1 MB").arg(double(bytes) / (1024.0 * 1024.0), 0, 'f', 1);
}

namespace {
// The order matches the header labels and the `texts` list built per row; `ColumnCount` is the
// number of columns.
enum Column { DateColumn, SizeColumn, PlaceColumn, CheckColumn, ColumnCount };
} // namespace

// `m_entries` keeps the list so that row numbers index it directly; the rows are never sorted or
// removed.
TBackupListForm::TBackupListForm(const QList<BackupEntry>& entries, QWidget* parent)
    : QDialog(parent), m_entries(entries) {
    setObjectName(QStringLiteral("BackupListForm"));
    setWindowTitle(QStringLiteral("恢复数据库"));
    auto* layout = new QVBoxLayout(this);
    auto* hint = new QLabel(QStringLiteral("选择要恢复的备份，按回车恢复。当前数据库会先另存为“恢复前”的备份。"), this);
    layout->addWidget(hint);

    BackupGrid = new QTableWidget(int(entries.size()), ColumnCount, this);
    BackupGrid->setObjectName(QStringLiteral("BackupGrid"));
    BackupGrid->setHorizontalHeaderLabels(
        {QStringLiteral("日期"), QStringLiteral("大小"), QStringLiteral("位置"), QStringLiteral("校验")});
    BackupGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
    BackupGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    BackupGrid->verticalHeader()->hide();
    BackupGrid->horizontalHeader()->setStretchLastSection(true);
    for (int row = 0; row < entries.size(); ++row) {
        const BackupEntry& entry = entries.at(row);
        // The place starts as local or second. It is replaced for another shop's copy, with its
        // own text when the shop name is empty, and then suffixed for a before-restore copy or for
        // a local file ending in ".Backup".
        QString place = entry.second ? QStringLiteral("第二备份位置") : QStringLiteral("本机");
        if (entry.otherShop)
            place = entry.shop.isEmpty() ? QStringLiteral("第二备份位置（未注明店铺）")
                                         : QStringLiteral("其他店铺：") + entry.shop;
        if (entry.beforeRestore)
            place += QStringLiteral("（恢复前）");
        else if (!entry.second && entry.file.endsWith(QStringLiteral(".Backup")))
            place += QStringLiteral("（旧备份）");
        // The check column starts as "未校验" until `CheckButtonClick` overwrites it.
        const QStringList texts{entry.time.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), backupSizeText(entry.size),
                                place, QStringLiteral("未校验")};
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new QTableWidgetItem(texts.at(column));
            // Every cell of a row carries the full path as its tooltip.
            item->setToolTip(QDir::toNativeSeparators(entry.file));
            if (column == SizeColumn)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            BackupGrid->setItem(row, column, item);
        }
    }
    BackupGrid->resizeColumnsToContents();
    // The place column is kept at least 160 pixels wide, even when its texts are short.
    BackupGrid->setColumnWidth(PlaceColumn, std::max(BackupGrid->columnWidth(PlaceColumn), 160));
    // Another shop's copy is never chosen for the operator: the newest of this database's own is.
    for (int row = 0; row < entries.size(); ++row) {
        // If every entry belongs to another shop, no row is selected, and `RestoreButtonClick`
        // does nothing until the operator selects one.
        if (!entries.at(row).otherShop) {
            BackupGrid->selectRow(row);
            break;
        }
    }
    layout->addWidget(BackupGrid, 1);

    auto* buttons = new QHBoxLayout();
    CheckButton = new QPushButton(QStringLiteral("校验"), this);
    CheckButton->setObjectName(QStringLiteral("CheckButton"));
    RestoreButton = new QPushButton(QStringLiteral("恢复"), this);
    RestoreButton->setObjectName(QStringLiteral("RestoreButton"));
    CancelButton = new QPushButton(QStringLiteral("取消"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    buttons->addStretch(1);
    buttons->addWidget(CheckButton);
    buttons->addWidget(RestoreButton);
    buttons->addWidget(CancelButton);
    layout->addLayout(buttons);
    connect(CheckButton, &QPushButton::clicked, this, &TBackupListForm::CheckButtonClick);
    connect(RestoreButton, &QPushButton::clicked, this, &TBackupListForm::RestoreButtonClick);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    connect(BackupGrid, &QTableWidget::cellDoubleClicked, this, &TBackupListForm::RestoreButtonClick);
    resize(620, 360);
    BackupGrid->setFocus();
}

// An exact path match is tried first. After that, `sameBackupFile` compares device and inode, so a
// second path or hard link to a listed file still finds its row.
int TBackupListForm::rowOf(const QString& file) const {
    for (int row = 0; row < m_entries.size(); ++row) {
        if (m_entries.at(row).file == file)
            return row;
    }
    for (int row = 0; row < m_entries.size(); ++row) {
        if (sameBackupFile(m_entries.at(row).file, file))
            return row;
    }
    return -1;
}

// Only selected rows are checked, and nothing happens with an empty selection. Each row's check
// cell gets "通过" or the text `checkBackup` returns.
void TBackupListForm::CheckButtonClick() {
    QList<int> rows;
    for (const QModelIndex& index : BackupGrid->selectionModel()->selectedRows())
        rows << index.row();
    if (rows.isEmpty())
        return;
    // The scope lasts to the end of the method, so the cursor stays busy across all the rows.
    const Busy::Scope busy; // the busy cursor while the files are read
    for (const int row : rows) {
        // The database key is passed for every row; `checkBackup` does not use it for a ".dump"
        // file.
        const QString problem = checkBackup(m_entries.at(row).file, Secrets::databaseKey().view());
        BackupGrid->item(row, CheckColumn)->setText(problem.isEmpty() ? QStringLiteral("通过") : problem);
    }
}

void TBackupListForm::RestoreButtonClick() {
    // Only a row the operator selected (another shop's copies are never selected for them).
    const int row = BackupGrid->currentRow();
    if (row < 0 || row >= m_entries.size() || !BackupGrid->selectionModel()->isRowSelected(row))
        return;
    // `m_chosen` is set before `accept()`, so `chosenFile()` is filled once `exec` returns
    // Accepted.
    m_chosen = m_entries.at(row).file;
    accept();
}

void TBackupListForm::keyPressEvent(QKeyEvent* event) {
    // Return and keypad Enter both go to restore and are consumed here, so `QDialog`'s
    // default-button handling never sees them; other keys such as Escape reach the base class.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        RestoreButtonClick();
        return;
    }
    QDialog::keyPressEvent(event);
}
