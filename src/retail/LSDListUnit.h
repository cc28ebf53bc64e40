#pragma once

#include "gui/QueryListForm.h"
#include "retail/BillListStore.h"

#include <QList>
#include <QPointer>

class QAction;
class QMenu;
class QTimer;
class SearchBox;

// The retail bill list "零售单列表": one line per stored bill, newest first, of today (the default), this week,
// month or year, all bills, or the bills whose number contains a searched text. A bill opens in the lookup.
//
// A long result opens with its first screens at once and counts the rest in short steps between events: the
// count in the status bar follows, and the grid takes in every line as soon as the operator moves towards the
// end of what it holds.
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
    bool countShown() const { return m_countSteps.isEmpty() && !m_counting; }

    // Lines the first open reads before the count is known.
    static constexpr qint64 FirstLines = 2048;

    SearchBox* SearchBox1;
    QMenu* LSDLBPopupMenu;

private:
    void run(const BillListRequest& request, int keepRow);
    void countSome();     // one short run of count steps, then back to the event loop
    void takeEveryLine(); // the whole result into the grid, when only its first lines are there
    void watchPosition(int row);
    ExportQuery exportQuery() const override; // every bill of the view, also before the grid holds them all

    BillListRequest m_request;
    QDate m_today;       // the day the bounds of the shown period were taken from
    bool m_whole = true; // the grid holds the whole result, not just its first lines
    QList<BoundQuery> m_countSteps;
    qint64 m_counted = 0;
    bool m_counting = false;
    bool m_takePending = false;
    QTimer* m_countTimer;
};

extern QPointer<TLSDForm> LSDForm;
