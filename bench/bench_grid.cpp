// The grid over one million bill lines of the five-year shop: opening it, and jumping deep into it, next to
// the bare SQLCipher queries that reach the same rows. The grid notes the keys of its rows between events
// after the open; the jumps are measured once that walk is over, as an operator's jump a moment later is.

#include "BenchSupport.h"

#include "core/Database.h"
#include "core/QueryModel.h"
#include "gui/DataGrid.h"

#include <QApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <memory>

namespace {

constexpr int Rows = 1000000;
constexpr int ScreenRows = 40;
const QString ListSql = QStringLiteral("SELECT * FROM 零售单 WHERE 序号<=%1 ORDER BY 序号").arg(Rows);

void showAt(DataGrid& grid, int row) {
    grid.scrollTo(grid.model()->index(row, 0), QAbstractItemView::PositionAtTop);
    (void)grid.grab(); // paints the visible cells
}

Bench::Figure bareScreenAt(Database& db, int row) {
    const QString sql = ListSql + QStringLiteral(" LIMIT %1 OFFSET %2").arg(ScreenRows).arg(row);
    return Bench::measure([&] { Bench::bareRows(db, sql); });
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    Database db;
    Bench::openShop(db);
    if (db.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong() < Rows) {
        std::fprintf(stderr, "bench_grid: the shop has fewer than %d bill lines\n", Rows);
        return 1;
    }

    std::unique_ptr<QueryModel> model;
    std::unique_ptr<DataGrid> grid;
    const auto reset = [&] {
        grid.reset();
        model.reset();
    };
    const auto open = [&] {
        model = std::make_unique<QueryModel>(db);
        model->open(ListSql, {}, SeekOrder::ascending({QStringLiteral("序号")}));
        grid = std::make_unique<DataGrid>();
        grid->resize(1200, 800);
        grid->setQueryModel(model.get());
        grid->show();
        QCoreApplication::processEvents();
        (void)grid->grab();
    };

    const Bench::Figure opened = Bench::measure(open, reset);
    const qint64 counted = model->totalRows();
    Bench::report(QStringLiteral("grid: open and paint 1,000,000 bill lines"), opened,
                  QStringLiteral("count + first screen"), Bench::measure([&] {
                      Bench::bareCount(db, ListSql);
                      Bench::bareRows(db, ListSql, {}, ScreenRows);
                  }));

    // The walk between events: how long until every row can be reached by key, and the longest single turn.
    std::vector<double> walks, turns;
    for (int run = 0; run < Bench::runs(); ++run) {
        reset();
        open();
        QElapsedTimer walk;
        walk.start();
        double longest = 0;
        while (!model->walkDone()) {
            QElapsedTimer turn;
            turn.start();
            QCoreApplication::processEvents();
            longest = std::max(longest, double(turn.nsecsElapsed()) / 1e6);
        }
        walks.push_back(double(walk.nsecsElapsed()) / 1e6);
        turns.push_back(longest);
    }
    Bench::report(QStringLiteral("grid: keys of 1,000,000 lines noted between events"), Bench::fromSamples(walks, 0),
                  QStringLiteral("count"), Bench::measure([&] { Bench::bareCount(db, ListSql); }));
    Bench::report(QStringLiteral("grid: longest wait on one event while the keys are noted"),
                  Bench::fromSamples(turns, 0), QStringLiteral("(no bare counterpart)"), Bench::Figure{});

    // Each jump starts from a freshly opened grid whose walk is over, so no chunk of the target is cached yet.
    const auto freshGrid = [&] {
        reset();
        open();
        while (!model->walkDone())
            QCoreApplication::processEvents();
    };
    const Bench::Figure middle = Bench::measure([&] { showAt(*grid, Rows / 2); }, freshGrid);
    Bench::report(QStringLiteral("grid: jump to row 500,000 and paint"), middle,
                  QStringLiteral("screen at OFFSET 500,000"), bareScreenAt(db, Rows / 2));
    const Bench::Figure end = Bench::measure([&] { showAt(*grid, Rows - 1); }, freshGrid);
    Bench::report(QStringLiteral("grid: jump to the last row and paint"), end,
                  QStringLiteral("screen at OFFSET 999,960"), bareScreenAt(db, Rows - ScreenRows));
    const Bench::Figure pages = Bench::measure(
        [&] {
            for (int page = 1; page <= 100; ++page)
                showAt(*grid, 600000 + page * ScreenRows);
        },
        [&] {
            freshGrid();
            showAt(*grid, 600000);
        });
    Bench::report(QStringLiteral("grid: 100 pages down from row 600,000, painting each"), pages,
                  QStringLiteral("100 screens read in one pass"), Bench::measure([&] {
                      Bench::bareRows(db, ListSql + QStringLiteral(" LIMIT %1 OFFSET 600040").arg(100 * ScreenRows));
                  }));
    reset();
    return Bench::finish(counted == Rows ? 0 : 1);
}
