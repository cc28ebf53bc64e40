/*
 * Builds the sales report window for one period: a period chosen in the combo box, or typed as two
 * dates, goes to run, which makes a new SalesReport and reads it in steps driven by a
 * zero-interval single-shot timer, so the event loop keeps turning between slices. stepSome keeps
 * stepping while the next step, timed as the longest seen so far, fits into StepSliceMs, then
 * spends what is left of the slice freeing earlier reports held in m_retired. Once the report is
 * done, showResults fills the seven grids from pageTable and redraws three charts in an event of
 * its own. exportPage reads the same pageTable rows, so an export matches the table on screen.
 */
#include "reports/XSBBUnit.h"

#include "core/DateTimes.h"

#include "core/Clock.h"
#include "core/DatabaseError.h"
#include "gui/AppContext.h"
#include "gui/Buttons.h"
#include "gui/ExportDialog.h"
#include "gui/StatusBar.h"
#include "reports/ReportExport.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QValueAxis>

#include <cmath>

#include <algorithm>

// Global handle to the open form; being a QPointer, it reads null once the form is deleted.
QPointer<TXSBBForm> XSBBForm;

namespace {

// Tab titles in page order: the index is the page number that pageTable, the grids and
// exportPage's file name all use.
const QStringList PageTitles = {QStringLiteral("销售趋势"),       QStringLiteral("时段分布"),
                                QStringLiteral("畅销书（数量）"), QStringLiteral("畅销书（金额）"),
                                QStringLiteral("出版社"),         QStringLiteral("借阅"),
                                QStringLiteral("付款方式")};

// A read-only grid that selects whole rows, with row height set to the font height plus 6 pixels.
QTableWidget* newGrid(QWidget* parent, const char* name) {
    auto* grid = new QTableWidget(parent);
    grid->setObjectName(QString::fromLatin1(name));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->verticalHeader()->setVisible(false);
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
    return grid;
}

QChartView* newChartView(QWidget* parent, const char* name) {
    auto* view = new QChartView(parent);
    view->setObjectName(QString::fromLatin1(name));
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

// Row 0 of the table is the header and each later row becomes grid row r - 1, so a table of 3 rows
// gives 2 grid rows. An empty table leaves the grid cleared with no rows.
void fillGrid(QTableWidget* grid, const ReportTable& table) {
    grid->clear();
    if (table.isEmpty()) {
        grid->setRowCount(0);
        return;
    }
    grid->setColumnCount(int(table.first().size()));
    grid->setHorizontalHeaderLabels(table.first());
    grid->setRowCount(int(table.size() - 1));
    for (int r = 1; r < table.size(); ++r)
        for (int c = 0; c < table[r].size(); ++c) {
            auto* item = new QTableWidgetItem(table[r][c]);
            bool number = false;
            // A cell whose text parses as a number is right-aligned, except in column 0, which
            // holds the row's label.
            table[r][c].toDouble(&number);
            if (number && c > 0)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid->setItem(r - 1, c, item);
        }
    grid->resizeColumnsToContents();
}

// Turns the integer units of Money into a double, used only for bar and line heights.
double amountValue(Money m) {
    return double(m.units()) / double(Money::Scale); // for drawing only; every figure shown is exact
}

// A vertical splitter with the chart, when one is given, above the grid; the chart starts at 340
// pixels and the grid at 200.
QWidget* pageOf(QWidget* parent, QChartView* chart, QTableWidget* grid) {
    auto* page = new QSplitter(Qt::Vertical, parent);
    if (chart)
        page->addWidget(chart);
    page->addWidget(grid);
    if (chart)
        page->setSizes({340, 200});
    return page;
}

// A value axis of whole numbers from 0 to at least top: nice numbers, and never a tick between two whole numbers
// (its label would repeat one of theirs, as "0, 0, 1, 1" on an empty month).
void setWholeNumberRange(QValueAxis* axis, double top) {
    axis->setLabelFormat(QStringLiteral("%.0f"));
    // Adds 10% headroom over the highest value; with no data (top 0) the range is 0 to 1.
    axis->setRange(0, top > 0 ? top * 1.1 : 1);
    axis->applyNiceNumbers();
    // The step is the span divided by the gaps between ticks; a fractional step such as 2.5 or
    // 0.25 triggers the fallback below.
    const double step = (axis->max() - axis->min()) / std::max(1, axis->tickCount() - 1);
    if (step < 1 || step != std::floor(step)) {
        // Whole steps, at most ten of them.
        const int highest = std::max(1, int(std::ceil(axis->max())));
        // For example a maximum of 37 gives a step of 4 and 10 steps, so the range becomes 0 to 40
        // with 11 ticks; a maximum of 1 gives a step of 1, one step and two ticks, labelled 0 and
        // 1.
        const int wholeStep = (highest + 9) / 10;
        const int steps = (highest + wholeStep - 1) / wholeStep;
        axis->setRange(0, steps * wholeStep);
        axis->setTickCount(steps + 1);
    }
}

// Bars of one set over the categories, optionally with a line on a second axis.
QChart* barChart(const QString& title, const QStringList& categories, const QString& barName, const QList<double>& bars,
                 const QString& lineName = {}, const QList<double>& line = {}) {
    // The caller takes the returned chart; setChart hands it to a view, which then owns it.
    auto* chart = new QChart;
    chart->setTitle(title);
    chart->setAnimationOptions(QChart::NoAnimation);
    auto* set = new QBarSet(barName);
    for (double v : bars)
        *set << v;
    auto* series = new QBarSeries;
    series->append(set);
    chart->addSeries(series);
    auto* axisX = new QBarCategoryAxis;
    axisX->append(categories);
    // More than 16 categories turns the labels upright; more than 40 also shrinks them to 6.5
    // points instead of 8.
    if (categories.size() > 16)
        axisX->setLabelsAngle(-90);
    QFont small = axisX->labelsFont();
    small.setPointSizeF(categories.size() > 40 ? 6.5 : 8);
    axisX->setLabelsFont(small);
    chart->addAxis(axisX, Qt::AlignBottom);
    series->attachAxis(axisX);
    auto* axisY = new QValueAxis;
    axisY->setObjectName(QStringLiteral("ValueAxis"));
    chart->addAxis(axisY, Qt::AlignLeft);
    series->attachAxis(axisY);
    double top = 0;
    for (double v : bars)
        top = std::max(top, v);
    setWholeNumberRange(axisY, top);
    if (!lineName.isEmpty()) {
        auto* lineSeries = new QLineSeries;
        lineSeries->setName(lineName);
        double lineTop = 0;
        for (int i = 0; i < line.size(); ++i) {
            lineSeries->append(i, line[i]);
            lineTop = std::max(lineTop, line[i]);
        }
        chart->addSeries(lineSeries);
        // The line's points sit on the bars' categories.
        auto* lineX = new QValueAxis;
        lineX->setRange(-0.5, categories.size() - 0.5);
        lineX->setVisible(false);
        chart->addAxis(lineX, Qt::AlignBottom);
        lineSeries->attachAxis(lineX);
        auto* lineY = new QValueAxis;
        lineY->setObjectName(QStringLiteral("LineValueAxis"));
        // The line gets its own scale on the right, so a total much larger than the bars does not
        // flatten them.
        setWholeNumberRange(lineY, lineTop);
        chart->addAxis(lineY, Qt::AlignRight);
        lineSeries->attachAxis(lineY);
    }
    chart->legend()->setAlignment(Qt::AlignTop);
    return chart;
}

// QChartView only releases the chart it held, so the old one is deleted here, after the view has
// let go of it, to avoid a leak on each redraw.
void setChart(QChartView* view, QChart* chart) {
    QChart* old = view->chart();
    view->setChart(chart);
    delete old;
}

} // namespace

TXSBBForm::TXSBBForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("XSBBForm"));
    setWindowTitle(QStringLiteral("销售报表"));
    resize(980, 680);

    ComboBox1 = new QComboBox(this);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The index order matters: chosenPeriod turns index 0 to 4 into a SalesPeriod, and index 4
    // (自定义) means the two dates.
    ComboBox1->addItems({QStringLiteral("本天"), QStringLiteral("本周"), QStringLiteral("本月"), QStringLiteral("本年"),
                         QStringLiteral("自定义")});
    auto* fromLabel = new QLabel(QStringLiteral("从"), this);
    auto* toLabel = new QLabel(QStringLiteral("到"), this);
    DateEdit1 = new QDateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit2 = new QDateEdit(this);
    DateEdit2->setObjectName(QStringLiteral("DateEdit2"));
    for (QDateEdit* edit : {DateEdit1, DateEdit2}) {
        edit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        edit->setLocale(DateTimes::shownLocale()); // the calendar's month and day names
        edit->setCalendarPopup(true);
        edit->setCurrentSection(QDateTimeEdit::DaySection);
        edit->setMinimumDate(QDate(1900, 1, 1));
    }
    fromLabel->setBuddy(DateEdit1);
    toLabel->setBuddy(DateEdit2);
    Button1 = namedButton(this, "Button1", QStringLiteral("统计"), {}, true);
    Button2 = namedButton(this, "Button2", QStringLiteral("导出"), {}, true);
    auto* exportMenu = new QMenu(Button2);
    exportMenu->setObjectName(QStringLiteral("ExportPopupMenu"));
    QAction* exportExcel = exportMenu->addAction(QStringLiteral("导出Excel..."));
    exportExcel->setObjectName(QStringLiteral("ExportExcelItem"));
    QAction* exportCsv = exportMenu->addAction(QStringLiteral("导出CSV..."));
    exportCsv->setObjectName(QStringLiteral("ExportCsvItem"));
    Button2->setMenu(exportMenu);

    ChartView1 = newChartView(this, "ChartView1");
    ChartView2 = newChartView(this, "ChartView2");
    ChartView3 = newChartView(this, "ChartView3");
    Grid1 = newGrid(this, "Grid1");
    Grid2 = newGrid(this, "Grid2");
    Grid3 = newGrid(this, "Grid3");
    Grid4 = newGrid(this, "Grid4");
    Grid5 = newGrid(this, "Grid5");
    Grid6 = newGrid(this, "Grid6");
    Grid7 = newGrid(this, "Grid7");
    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // The tabs are added in pageTable's page order; pages 2, 3, 4 and 6 show a table only.
    PageControl1->addTab(pageOf(PageControl1, ChartView1, Grid1), PageTitles[0]);
    PageControl1->addTab(pageOf(PageControl1, ChartView2, Grid2), PageTitles[1]);
    PageControl1->addTab(pageOf(PageControl1, nullptr, Grid3), PageTitles[2]);
    PageControl1->addTab(pageOf(PageControl1, nullptr, Grid4), PageTitles[3]);
    PageControl1->addTab(pageOf(PageControl1, nullptr, Grid5), PageTitles[4]);
    PageControl1->addTab(pageOf(PageControl1, ChartView3, Grid6), PageTitles[5]);
    PageControl1->addTab(pageOf(PageControl1, nullptr, Grid7), PageTitles[6]);
    StockValueLabel = new QLabel(this);
    StockValueLabel->setObjectName(QStringLiteral("StockValueLabel"));
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("期间："), this));
    top->addWidget(ComboBox1);
    top->addWidget(fromLabel);
    top->addWidget(DateEdit1);
    top->addWidget(toLabel);
    top->addWidget(DateEdit2);
    top->addWidget(Button1);
    top->addStretch();
    top->addWidget(Button2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(StockValueLabel);
    layout->addWidget(StatusBar1);

    // Each start of the single-shot, zero-interval timer queues exactly one stepSome call, which
    // runs after the events already waiting.
    m_stepTimer = new QTimer(this);
    m_stepTimer->setSingleShot(true);
    m_stepTimer->setInterval(0);
    connect(m_stepTimer, &QTimer::timeout, this, &TXSBBForm::stepSome);
    // QComboBox emits activated only on the operator's choice, so setCurrentIndex calls made by
    // the window itself start no report.
    connect(ComboBox1, &QComboBox::activated, this, &TXSBBForm::ComboBox1Change);
    // A date the operator changes makes the period 自定义, so that 统计 reads the dates shown (the window's own
    // changes of the dates block these signals).
    for (QDateEdit* edit : {DateEdit1, DateEdit2})
        connect(edit, &QDateEdit::dateChanged, this, [this] { ComboBox1->setCurrentIndex(4); });
    connect(Button1, &QPushButton::clicked, this, &TXSBBForm::Button1Click);
    // Both export actions go through exportPage, which exports the page shown at the moment of the
    // click.
    connect(exportExcel, &QAction::triggered, this, [this] { exportPage(TableExport::Format::Xlsx); });
    connect(exportCsv, &QAction::triggered, this, [this] { exportPage(TableExport::Format::Csv); });
}

TXSBBForm::~TXSBBForm() = default;

// Sets the dates first, which turns the combo box to 自定义 through the dateChanged connection. Index
// 2 is set afterwards, so the month is what stays chosen and what ComboBox1Change runs.
void TXSBBForm::FormCreate() {
    const QDate today = Clock::now().date();
    DateEdit1->setDate(QDate(today.year(), today.month(), 1));
    DateEdit2->setDate(today);
    ComboBox1->setCurrentIndex(2); // 本月
    ComboBox1Change();
}

DateTimes::Period TXSBBForm::chosenPeriod() const {
    const int index = ComboBox1->currentIndex();
    // An index outside 0 to 4, such as -1 on an empty combo box, falls back to the month. Today
    // and both dates are passed, and salesPeriod picks the ones the chosen period needs.
    const SalesPeriod period = index >= 0 && index <= 4 ? SalesPeriod(index) : SalesPeriod::Month;
    return salesPeriod(period, Clock::now().date(), DateEdit1->date(), DateEdit2->date());
}

void TXSBBForm::ComboBox1Change() {
    // For 自定义 nothing runs here; the report waits for 统计.
    const bool range = ComboBox1->currentIndex() == 4;
    if (!range) {
        const DateTimes::Period period = chosenPeriod();
        // The date edits show the first day and next minus one day, since next is the day after
        // the period. Blocking their signals keeps the dateChanged connection from switching the
        // combo box to 自定义.
        const QSignalBlocker a(DateEdit1), b(DateEdit2);
        DateEdit1->setDate(period.first);
        DateEdit2->setDate(period.next.addDays(-1));
        run(period);
    }
}

void TXSBBForm::Button1Click() {
    run(chosenPeriod());
}

void TXSBBForm::run(const DateTimes::Period& period) {
    // Stopping the timer drops any slice queued for the report being replaced.
    m_stepTimer->stop();
    {
        // The controls show the period read.
        const QSignalBlocker a(DateEdit1), b(DateEdit2), c(ComboBox1);
        // When run is given a period that the current combo box choice and dates would not
        // produce, the choice becomes 自定义, so that 统计 rereads the same period. The combo box's
        // signals are blocked too.
        if (chosenPeriod().first != period.first || chosenPeriod().next != period.next)
            ComboBox1->setCurrentIndex(4);
        DateEdit1->setDate(period.first);
        DateEdit2->setDate(period.next.addDays(-1));
    }
    // The report read before may hold years of books: it is let go a part at a time, beside the new one's steps.
    if (m_report && m_report->releaseSome(RetireBooksPerSlice))
        m_retired.push_back(std::move(m_report));
    m_report = std::make_unique<SalesReport>(period);
    // Step times are measured again for each report.
    m_longestStepMs = 0;
    m_stepping = true;
    // Export stays off until showResults has filled the tables.
    Button2->setEnabled(false);
    StatusBar1->setPanelText(0, QStringLiteral("统计中…"));
    // The first slice runs at once instead of waiting for the timer.
    stepSome();
}

void TXSBBForm::stepSome() {
    if (!m_report)
        return;
    QElapsedTimer slice;
    slice.start();
    try {
        // Step after step while the next one, as long as the longest so far, still ends within the slice.
        do {
            QElapsedTimer one;
            one.start();
            m_report->step(AppContext::database());
            m_longestStepMs = std::max(m_longestStepMs, one.elapsed());
        } while (!m_report->done() && slice.elapsed() + m_longestStepMs < StepSliceMs);
    } catch (...) {
        m_stepping = false;
        StatusBar1->setPanelText(0, {});
        throw; // the default error report shows it
    }
    // Earlier reports are freed in whatever time the slice has left.
    releaseRetired(slice);
    if (!m_report->done()) {
        StatusBar1->setPanelText(0,
                                 QStringLiteral("统计中… %1/%2").arg(m_report->stepsDone()).arg(m_report->stepCount()));
        m_stepTimer->start();
        return;
    }
    // The tables and charts in an event of their own, after the last step's.
    QTimer::singleShot(0, this, [this] {
        // When run has started another report before this event arrives, that report is not done
        // and nothing is shown. m_stepping lets the results be shown only once per run.
        if (m_report && m_report->done() && m_stepping) {
            m_stepping = false;
            showResults();
        }
    });
}

void TXSBBForm::releaseRetired(const QElapsedTimer& slice) {
    // Each call frees RetireBooksPerSlice books of the oldest report, and a report with nothing
    // left is erased, which destroys it. This repeats until the slice's 40 ms are used.
    while (!m_retired.empty() && slice.elapsed() < StepSliceMs) {
        if (!m_retired.front()->releaseSome(RetireBooksPerSlice))
            m_retired.erase(m_retired.begin());
    }
    // What is left once the report is read goes in events of its own.
    if (!m_retired.empty() && m_report && m_report->done())
        QTimer::singleShot(0, this, [this] {
            QElapsedTimer next;
            next.start();
            releaseRetired(next);
        });
}

ReportTable TXSBBForm::pageTable(int page) const {
    // Until the report is done, every page has an empty table, so the grids and exports have
    // nothing to show.
    if (!m_report || !m_report->done())
        return {};
    // The cases follow the tab order; a page outside 0 to 6 gives an empty table.
    switch (page) {
    case 0:
        return salesByDayTable(*m_report);
    case 1:
        return salesByHourTable(*m_report);
    case 2:
        return topBooksTable(m_report->topBooksByQuantity());
    case 3:
        return topBooksTable(m_report->topBooksByAmount());
    case 4:
        return publishersTable(*m_report);
    case 5:
        return loansByDayTable(*m_report);
    case 6:
        return paymentMethodsTable(*m_report);
    default:
        return {};
    }
}

void TXSBBForm::showResults() {
    const SalesReport& r = *m_report;
    const QList<QTableWidget*> grids = {Grid1, Grid2, Grid3, Grid4, Grid5, Grid6, Grid7};
    for (int page = 0; page < grids.size(); ++page)
        fillGrid(grids[page], pageTable(page));

    QStringList categories;
    QList<double> amounts, running, loans;
    double sum = 0;
    // One category per bucket: a month label when the report counts by month, otherwise MM-dd.
    // With bucket amounts 10, 0 and 5, running becomes 10, 10 and 15.
    for (const QDate& start : r.bucketStarts()) {
        const bool byMonth = r.byMonth();
        categories << (byMonth ? bucketLabel(start, true) : start.toString(QStringLiteral("MM-dd")));
        const double amount = amountValue(r.bucket(start).amount);
        sum += amount;
        amounts << amount;
        running << sum;
        loans << double(r.loansOn(start));
    }
    const QString unit = r.byMonth() ? QStringLiteral("每月") : QStringLiteral("每日");
    setChart(ChartView1, barChart(QStringLiteral("销售额（") + unit + QStringLiteral("）"), categories,
                                  QStringLiteral("折扣总金额"), amounts, QStringLiteral("累计"), running));
    QStringList hours;
    QList<double> hourBills;
    // One bar per hour, 0 to 23, showing that hour's bill count.
    for (int h = 0; h < 24; ++h) {
        hours << QString::number(h);
        hourBills << double(r.byHour()[size_t(h)].bills);
    }
    setChart(ChartView2, barChart(QStringLiteral("各时段单据数"), hours, QStringLiteral("单据数"), hourBills));
    setChart(ChartView3, barChart(QStringLiteral("借出数（") + unit + QStringLiteral("）"), categories,
                                  QStringLiteral("借出"), loans));

    const SalesBucket total = r.total();
    // The period's last day is next minus one day, as in the date edits.
    StatusBar1->setPanelText(
        0, QStringLiteral("%1 至 %2  单据数：%3  购书总数量：%4  折扣总金额：%5  借出：%6")
               .arg(bucketLabel(r.period().first, false), bucketLabel(r.period().next.addDays(-1), false))
               .arg(total.bills)
               .arg(total.books)
               .arg(reportMoneyText(total.amount))
               .arg(r.loansTotal()));
    // The stock value is read apart from the report: a DatabaseError only replaces the label's
    // text and the tables still show. Any other exception is not caught here.
    try {
        const StockValue stock = stockValue(AppContext::database());
        StockValueLabel->setText(QStringLiteral("当前库存金额：按单价 %1，按进价 %2%3")
                                     .arg(reportMoneyText(stock.atPrice), reportMoneyText(stock.atCost),
                                          stock.withoutCost > 0
                                              ? QStringLiteral("（%1种图书没有进价）").arg(stock.withoutCost)
                                              : QString()));
    } catch (const DatabaseError& error) {
        StockValueLabel->setText(QString::fromUtf8(error.what()));
    }
    // Export is allowed again now that pageTable has rows for the finished report.
    Button2->setEnabled(true);
}

bool TXSBBForm::exportPage(TableExport::Format format) {
    const int page = PageControl1->currentIndex();
    const ReportTable table = pageTable(page);
    // No dialog opens while the report is unfinished; the method returns false.
    if (table.isEmpty())
        return false;
    // Column kinds in page order: pages 2 and 3 both list books, so they share topBooksKinds.
    static const QList<QList<TableExport::ColumnKind>> kinds = {
        salesByDayKinds(), salesByHourKinds(), topBooksKinds(),      topBooksKinds(),
        publishersKinds(), loansByDayKinds(),  paymentMethodsKinds()};
    // QList::value gives an empty list for an index outside the list.
    const QList<TableExport::ColumnKind> columns = kinds.value(page);
    // The lambda captures copies of the table and the column kinds, so the rows written stay the
    // same even if a new run starts while the dialog is open.
    return ExportDialog::exportRows(
        this, QStringLiteral("销售报表-") + PageTitles.value(page),
        [table, columns] { return std::unique_ptr<TableExport::RowSource>(reportRows(table, columns)); }, format);
}
