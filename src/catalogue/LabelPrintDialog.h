#pragma once

#include "core/PrintDocument.h"

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class QRadioButton;

// "打印标签": shelf labels of the books chosen in the book list (the selected rows, or the whole result of the
// search in force), printed on the labels' printer, previewed or saved as PDF. The books are read from the
// database when a button is pressed, so the labels show what is stored then.
class LabelPrintDialog : public QDialog {
    Q_OBJECT
public:
    // serials: the 序号 of the selected rows, in the grid's order; search: the list's search text.
    LabelPrintDialog(const QStringList& serials, const QString& search, QWidget* parent = nullptr);

    // Prints these labels instead of the book list's choice (the copies of a goods receipt, one label each).
    void setFixedLabels(const QList<PrintLabel>& labels, const QString& caption);

    // The labels of the chosen books with the label settings in force; no labels when there are none.
    PrintDocument document() const;

    void PrintButtonClick();
    void PreviewButtonClick();
    void SavePdfButtonClick();

    QRadioButton* SelectedRadio;
    QRadioButton* AllRadio;
    QPushButton* PrintButton;
    QPushButton* PreviewButton;
    QPushButton* SavePdfButton;
    QPushButton* CloseButton;

private:
    // The document into *doc; false after telling the operator there is nothing (or the read failed).
    bool take(PrintDocument* doc);

    QStringList m_serials;
    QString m_search;
    bool m_fixed = false;
    QList<PrintLabel> m_labels;
};
