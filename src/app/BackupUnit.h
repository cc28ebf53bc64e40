#pragma once

#include "app/Backups.h"
#include "gui/SettingsPage.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// The settings page "备份": how many backups stay, the second place, the check of each backup and the backup
// while the program runs.
class TBackupSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit TBackupSettingsPage(QWidget* parent = nullptr);

    void load(const Settings& settings) override;
    bool apply(Settings& settings, QString* error) override;

    QSpinBox* KeepSpinEdit;
    QLineEdit* SecondFolderEdit;
    QPushButton* SecondFolderButton;
    QCheckBox* CheckEachCheckBox;
    QSpinBox* EveryHoursSpinEdit;
};

// The list of backups "恢复" opens: date, size, place and check result, newest first. Enter (or "恢复")
// chooses the selected backup; "校验" checks the selected ones with the busy cursor.
class TBackupListForm : public QDialog {
    Q_OBJECT
public:
    explicit TBackupListForm(const QList<BackupEntry>& entries, QWidget* parent = nullptr);

    // The chosen backup once the dialog was accepted.
    QString chosenFile() const { return m_chosen; }
    int rowOf(const QString& file) const; // -1 when not listed

    QTableWidget* BackupGrid;
    QPushButton* CheckButton;
    QPushButton* RestoreButton;
    QPushButton* CancelButton;

public slots:
    void CheckButtonClick();
    void RestoreButtonClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QList<BackupEntry> m_entries;
    QString m_chosen;
};

// The size of a file as the list shows it ("12.3 MB").
QString backupSizeText(qint64 bytes);
