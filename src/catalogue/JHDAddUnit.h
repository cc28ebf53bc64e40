#pragma once

#include "catalogue/GoodsReceipts.h"
#include "gui/ChildForm.h"

#include <QPointer>

#include <optional>

class LabeledEdit;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class StatusBar;

// Goods received ("新建进货单"): the operator picks or types the supplier, then scans or types each book's code
// with the copies and the cost price; "保存进货单" stores the receipt. A code the catalogue does not know opens
// the book editor with the code and its ISBN lookup; once the book is saved there it comes back as a line.
class TJHDAddForm : public ChildForm {
    Q_OBJECT
public:
    explicit TJHDAddForm(QWidget* parent = nullptr);

    void CodeEditEnter();     // adds the code typed or scanned
    void DeleteButtonClick(); // 删除所选行
    void LabelButtonClick();  // 打印标签: one label per copy received
    void OKButtonClick();     // 保存进货单

    const QList<ReceiptLine>& lines() const { return m_lines; }

    QComboBox* SupplierBox;
    LabeledEdit* CodeEdit;
    LabeledEdit* QuantityEdit;
    LabeledEdit* CostEdit;
    QTableWidget* ListView1;
    QLabel* TotalLabel;
    QPushButton* DeleteButton;
    QPushButton* LabelButton;
    QPushButton* OKButton;
    StatusBar* StatusBar1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStatus(const QString& text);
    void showLines();
    void fillSuppliers();
    void bookSaved(const QString& code);
    // Adds the line of the active book with that code; false when there is none.
    bool addLine(const QString& code, qint64 quantity, Money cost);

    QList<ReceiptLine> m_lines;     // the newest line first, as the list shows them
    QList<ReceiptLine> m_lastSaved; // the lines of the receipt saved last (for its labels)
    struct Pending {
        QString code;
        qint64 quantity = 0;
        Money cost;
    };
    std::optional<Pending> m_pending; // a code sent to the book editor, waiting for its book
};

extern QPointer<TJHDAddForm> JHDAddForm;
