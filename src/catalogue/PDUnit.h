#pragma once

#include "catalogue/StockCount.h"
#include "gui/ChildForm.h"

#include <QPointer>

#include <optional>

class LabeledEdit;
class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class StatusBar;

// The stock count ("盘点"). With no count going on, the operator chooses what it covers and starts it; then every
// code scanned into CodeEdit adds one copy, stored at once. A count left open (the window closed, the program
// ended or killed) is taken up again when the window opens. "差异表" shows the differences, "导出" and "打印"
// give them out, "确认盘点" writes them into the stock, "放弃盘点" ends the count without a change.
class TPDForm : public ChildForm {
    Q_OBJECT
public:
    explicit TPDForm(QWidget* parent = nullptr);

    void StartButtonClick();
    void CodeEditEnter();
    void UndoButtonClick();    // 减一本: takes back one copy of the code last scanned
    void DiffButtonClick();    // 差异表
    void ExportButtonClick();  // 导出
    void PrintButtonClick();   // 打印
    void ConfirmButtonClick(); // 确认盘点
    void AbandonButtonClick(); // 放弃盘点

    const std::optional<CountSession>& session() const { return m_session; }
    const QList<CountDifference>& differences() const { return m_differences; }

    QComboBox* ScopeBox;
    LabeledEdit* ScopeEdit;
    QPushButton* StartButton;
    QLabel* SessionLabel;
    LabeledEdit* CodeEdit;
    QLabel* LastScanLabel;
    QPushButton* UndoButton;
    QPushButton* DiffButton;
    QTableWidget* DiffView;
    QPushButton* ExportButton;
    QPushButton* PrintButton;
    QPushButton* ConfirmButton;
    QPushButton* AbandonButton;
    StatusBar* StatusBar1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void setStatus(const QString& text);
    void takeUpOpenCount();
    void showSession();
    void scan(const QString& code, qint64 copies);

    std::optional<CountSession> m_session;
    QList<CountDifference> m_differences;
    QString m_lastCode;
};

extern QPointer<TPDForm> PDForm;
