#pragma once

#include "exchange/TableImport.h"

#include <QDialog>
#include <QList>

class QComboBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QTableWidget;

// The import of one table from a file: each of the table's columns is mapped to a column of the file
// (matched by name where they agree), the first rows show as they would be stored, refused rows are
// listed with their reasons, and the operator chooses what happens to codes that already exist.
class TImportForm : public QDialog {
    Q_OBJECT
public:
    TImportForm(ImportTarget& target, TableData table, QWidget* parent = nullptr);

    // Writes the good rows in one transaction; on success the outcome, on failure "导入失败：…" is shown and
    // the dialog stays.
    void ImportButtonClick();
    const TableImport::Outcome& outcome() const { return m_outcome; }
    const TableImport::Plan& plan() const { return m_plan; }

    QList<QComboBox*> MapBoxes; // objectNames MapBox0, MapBox1, ... in the table's column order
    QTableWidget* PreviewGrid;
    QTableWidget* RefusedGrid;
    QLabel* SummaryLabel;
    QRadioButton* SkipRadio;
    QRadioButton* UpdateRadio;
    QPushButton* ImportButton;
    QPushButton* CancelButton;

    static constexpr int PreviewRows = 20;

private:
    void replan();

    ImportTarget& m_target;
    TableData m_table;
    TableImport::Plan m_plan;
    TableImport::Outcome m_outcome;
};

namespace ImportDialog {

// "导入图书资料..." / "导入人员资料...": asks for a .xlsx or .csv file (Qt's own open dialog, in the shop's
// folder), reads it ("导入失败：<reason>" when it cannot), then shows the import dialog. True when rows
// were written.
bool importFile(QWidget* parent, ImportTarget& target);

// --- for tests: the next open dialog answers with this file without showing ("" as if cancelled).
void setNextFileName(const QString& path);

} // namespace ImportDialog
