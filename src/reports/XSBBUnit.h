#pragma once

#include "exchange/TableExport.h"
#include "gui/ChildForm.h"
#include "reports/ReportStore.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>
#include <vector>

class QChart;
class QChartView;
class QComboBox;
class QDateEdit;
class QPushButton;
class QLabel;
class QTabWidget;
class QTableWidget;
class QTimer;
class StatusBar;

// The sales report "销售报表" of a period (本天, 本周, 本月, 本年, or a from-to range): sales per day (per month
// over long periods) as bars with the running total as a line, sales by the hour of the day, the 20 best-selling
// books by quantity and by amount, sales by publisher, loans per day and the takings by payment method, each as a table
// that can be exported.
//
// A long period is read about four days at a time between events: the window stays responsive and the status bar shows
// how far it got; tables and charts fill once every month is read.
class TXSBBForm : public ChildForm {
    Q_OBJECT
public:
    explicit TXSBBForm(QWidget* parent = nullptr);
    ~TXSBBForm() override;

    void FormCreate() override;

    void ComboBox1Change(); // the period chosen: run it (a range waits for 统计)
    void Button1Click();    // 统计
    // 导出 ("导出Excel...", "导出CSV..." in its menu): the table of the page shown; true when a file was written.
    bool exportPage(TableExport::Format format);

    // Starts the report of a period; the steps follow between events.
    void run(const DateTimes::Period& period);
    bool finished() const { return m_report && m_report->done() && !m_stepping; }
    const SalesReport* report() const { return m_report.get(); }
    // The table of a page (0 to 6).
    ReportTable pageTable(int page) const;

    QComboBox* ComboBox1;
    QDateEdit* DateEdit1; // from
    QDateEdit* DateEdit2; // to
    QPushButton* Button1;
    QPushButton* Button2;
    QTabWidget* PageControl1;
    QChartView* ChartView1; // sales per day or month
    QChartView* ChartView2; // by hour
    QChartView* ChartView3; // loans
    QTableWidget* Grid1;
    QTableWidget* Grid2;
    QTableWidget* Grid3;
    QTableWidget* Grid4;
    QTableWidget* Grid5;
    QTableWidget* Grid6;
    QTableWidget* Grid7;     // 实收 by payment method
    QLabel* StockValueLabel; // the books on hand, at price and at cost
    StatusBar* StatusBar1;

    // The longest run of steps between two turns of the event loop.
    static constexpr qint64 StepSliceMs = 40;
    // Each slice frees this many books of the reports read before.
    static constexpr int RetireBooksPerSlice = 20000;

private:
    void stepSome();
    void showResults();
    DateTimes::Period chosenPeriod() const;
    void releaseRetired(const QElapsedTimer& slice);

    std::unique_ptr<SalesReport> m_report;
    bool m_stepping = false;
    QTimer* m_stepTimer;
    qint64 m_longestStepMs = 0; // of the report being read
    // Reports read before, let go between the steps of the next.
    std::vector<std::unique_ptr<SalesReport>> m_retired;
};

extern QPointer<TXSBBForm> XSBBForm;
