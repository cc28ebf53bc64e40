#pragma once

#include "core/QueryModel.h"
#include "gui/QueryListForm.h"
#include "retail/BillListStore.h"

#include <QList>
#include <QPointer>

class QAction;
class QMenu;
class SearchBox;

// The retail bill list "零售单列表": one line per stored bill, newest first, of today (the default), this week,
// month or year, all bills, or the bills whose number contains a searched text. A bill opens in the lookup.
//
// A long result opens with its first screens at once; the grid's model counts the rest in slices of a few
// milliseconds between events (the lines grow as it goes), and the count in the status bar follows.
class TLSDForm : public QueryListForm {
    Q_OBJECT
public:
    explicit TLSDForm(QWidget* parent = nullptr);
    ~TLSDForm() override;

    void FormCreate() override;

    void N1Click(const QAction* item); // period by the item's tag
    void SearchBox1InvokeSearch();
    void SearchBox1DblClick();
    void N7Click();                     // 查看单据详情
    void N10Click(const QAction* item); // copy the bill number

    // Runs the list's query again (the bounds of the period from today's date) and shows the new count.
    void refreshBills();
    // True once the count in the status bar is exact for the query shown.
    bool countShown() const;

    // Lines the first open counts before the rest is counted between events: as many as the grid's first read
    // brings, so that a search that matches few bills in many shows its first screen without reading far.
    static constexpr qint64 FirstLines = QueryModel::ChunkRows;

    // The view of refunds (退货单) instead of bills, with the same periods and its own search (refund or bill
    // number); NBills goes back to the bills.
    void showRefunds(bool on);
    bool showsRefunds() const { return m_refunds; }

    SearchBox* SearchBox1;
    QMenu* LSDLBPopupMenu;

private:
    // The bill number of the current line: its own, or in the refunds' view the bill it refunds.
    QString currentBillNumber() const;

    void run(const BillListRequest& request, int keepRow);
    void counted();

    BillListRequest m_request;
    bool m_refunds = false;
    class QStyledItemDelegate* m_oneDecimal = nullptr;
    QDate m_today;        // the day the bounds of the shown period were taken from
    int m_pendingRow = 0; // the row to return to once the count has brought it in
};

extern QPointer<TLSDForm> LSDForm;
