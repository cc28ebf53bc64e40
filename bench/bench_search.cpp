// The lists' substring index on the five-year shop: what it costs (its build at the upgrade, its size, a 100-line
// checkout with it next to the same checkout without it) and what it gives (each list's search, count and first
// screen as the list runs it, next to the plain LIKE query it replaces). With PAGORAQ_BENCH_INDEXED_SHOP set, the
// indexed copy is also kept there, for the list benchmarks to run on.

#include "BenchSupport.h"

#include "catalogue/BookStore.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/Money.h"
#include "core/QueryModel.h"
#include "core/TextSearch.h"
#include "people/PersonStore.h"
#include "rental/RentalStore.h"
#include "retail/BillListStore.h"
#include "retail/BillStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace {

constexpr int BillLines = 100;

double fileMb(Database& db) {
    return double(db.scalar(QStringLiteral("PRAGMA page_count")).toLongLong() *
                  db.scalar(QStringLiteral("PRAGMA page_size")).toLongLong()) /
           1e6;
}

struct Search {
    QString name;
    QString list; // books, persons, bills, loans
    QString text;
};

// The list's query as its window runs it (with the index), and the plain LIKE query it replaces.
BoundQuery listQuery(Database& db, const Search& s, bool indexed) {
    const QString p = u'%' + s.text + u'%';
    if (s.list == QLatin1String("books")) {
        if (indexed) {
            const BookListQuery q = bookListQuery(db, s.text);
            return {q.sql, q.values};
        }
        return {QStringLiteral("SELECT 序号,内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,添加时间,备注 FROM "
                               "图书资料 WHERE 状态=? AND (内部编码 LIKE ? OR 书籍名称 LIKE ? OR 出版发行社 LIKE ? OR 中图分类号 "
                               "LIKE ? OR 介质 LIKE ?) ORDER BY 添加时间 DESC,序号 DESC"),
                {QStringLiteral("1"), p, p, p, p, p}};
    }
    if (s.list == QLatin1String("bills")) {
        const QDate today = Clock::now().date();
        return billListQuery(indexed ? narrowedSearch(db, s.text) : BillListRequest::forSearch(s.text), today);
    }
    if (s.list == QLatin1String("persons")) {
        if (indexed) {
            QueryModel model(db);
            openPersonSearch(model, s.text);
            return {model.sql(), model.values()};
        }
        return {QStringLiteral("SELECT 序号,人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注 FROM 人员资料 WHERE "
                               "人员编码 LIKE ? ORDER BY 序号 DESC"),
                {p}};
    }
    if (indexed) {
        QueryModel model(db);
        openLoanSearch(model, s.text);
        return {model.sql(), model.values()};
    }
    return {QStringLiteral("SELECT * FROM 租借单 WHERE 内部编码 LIKE ? OR 人员编码 LIKE ? ORDER BY 序号 DESC"), {p, p}};
}

// What the list window does for a search, through the program's own code: plans the search (the index's probes
// and its catch-up included) and opens the grid (count + first chunk), as the window's model does. The bill list
// counts its first lines only before showing them, as its window does.
qint64 runList(Database& db, const Search& s) {
    QueryModel model(db);
    if (s.list == QLatin1String("books")) {
        openBookList(model, s.text);
    } else if (s.list == QLatin1String("persons")) {
        openPersonSearch(model, s.text);
    } else if (s.list == QLatin1String("loans")) {
        openLoanSearch(model, s.text);
    } else {
        const QDate today = Clock::now().date();
        const BillListRequest request = narrowedSearch(db, s.text);
        const BoundQuery q = billListQuery(request, today);
        model.openCountingLater(q.sql, q.values, billListOrder(request, today), QueryModel::ChunkRows);
    }
    for (int row = 0; row < qMin<qint64>(model.totalRows(), Bench::ScreenRows); ++row)
        (void)model.rawValue(row, model.columnNames().first());
    return model.totalRows();
}

// The bill list's whole count in its steps (the window counts them between events after the first screen).
qint64 billCount(Database& db, const QString& text) {
    qint64 rows = 0;
    const BillListRequest request = narrowedSearch(db, text);
    for (const BoundQuery& step : billCountSteps(db, request, Clock::now().date()))
        rows += countBillStep(db, step);
    return rows;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const Bench::ShopCopy& copy = Bench::shop();
    Database db;
    Bench::openShop(db, copy.databaseFile());
    int failures = 0;

    // The 100-line checkout through the store, before the index and with it.
    QStringList codes;
    {
        Statement some = db.prepare(QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 状态=1 LIMIT ?"));
        some.bind(1, BillLines);
        while (some.next())
            codes << some.value(0).toString();
    }
    int bill = 0;
    const auto checkout = [&] {
        QList<BillLine> lines;
        for (int i = 0; i < BillLines; ++i)
            lines.prepend(makeBillLine(CounterBook{codes.at(i), QStringLiteral("书名"), QStringLiteral("作者"),
                                                   Money::parseOrThrow("12.5"), QStringLiteral("出版社"),
                                                   QStringLiteral("I247"), QStringLiteral("图书")},
                                       QStringLiteral("1"), i + 1));
        const BillTotals totals = billTotals(lines, QStringLiteral("1"));
        // A number and a moment of each run's own: a bill stored again as it was is taken for stored already.
        static const qint64 run = QDateTime::currentSecsSinceEpoch();
        ++bill;
        BillHeader header{QStringLiteral("2024069%1-%2").arg(run).arg(bill), QStringLiteral("书香书店"),
                          QDateTime(QDate(2024, 6, 30), QTime(17, 0)).addSecs(bill), 4};
        storeBill(db, header, lines, totals, Money::parseOrThrow("1250"), Money());
    };
    // What the file's index costs, and what its searches take; the server's searches read its trigram indexes and
    // are measured by the lists' benchmarks.
    if (Bench::onServer()) {
        std::printf("the substring index is the file's: nothing to measure on the server\n");
        return Bench::finish(0);
    }
    // The build, once, as the upgrade runs it (a kept shop that has the index already is measured as it is).
    const bool built = !TextSearch::indexMissing(db);
    const double before = fileMb(db);
    QElapsedTimer timer;
    timer.start();
    if (!built)
        TextSearch::buildIndex(db);
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;
    const double after = fileMb(db);
    const qint64 pieces = db.scalar(QStringLiteral("SELECT count(*) FROM 搜索片段")).toLongLong();
    const qint64 values =
        db.scalar(QStringLiteral("SELECT count(*) FROM (SELECT DISTINCT 表,值 FROM 搜索片段) AS v")).toLongLong();
    if (!built)
        Bench::report(QStringLiteral("substring index: build at the upgrade (%1 pieces of %2 values; file %3 MB to %4 "
                                     "MB, +%5 MB)")
                          .arg(Bench::number(pieces), Bench::number(values), QString::number(before, 'f', 1),
                               QString::number(after, 'f', 1), QString::number(after - before, 'f', 1)),
                      Bench::fromSamples({buildMs}, Bench::peakKb()), QStringLiteral("-"), {});

    // The checkout with the index and without it, in turn, on the same file: what the index adds to a checkout
    // is its triggers on the bill lines (each one finds the line above the mark and does nothing more).
    QStringList triggers;
    {
        Statement sql = db.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type='trigger' AND "
                                                  "name LIKE '零售单_搜索_%'"));
        while (sql.next())
            triggers << sql.value(0).toString();
    }
    std::vector<double> withMs;
    std::vector<double> withoutMs;
    const auto timed = [&](std::vector<double>& samples) {
        QElapsedTimer t;
        t.start();
        checkout();
        samples.push_back(double(t.nsecsElapsed()) / 1e6);
    };
    const qint64 linesBefore = db.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong();
    checkout(); // the pages of the bill lines' end in the cache
    for (int i = 0; i < 3 * Bench::runs(); ++i) {
        timed(withMs);
        db.execBatch(QStringLiteral("DROP TRIGGER 零售单_搜索_新增; DROP TRIGGER 零售单_搜索_修改;"));
        timed(withoutMs);
        for (const QString& trigger : triggers)
            db.execBatch(trigger);
    }
    if (db.scalar(QStringLiteral("SELECT count(*) FROM 零售单")).toLongLong() !=
        linesBefore + qint64(1 + withMs.size() + withoutMs.size()) * BillLines) {
        std::fprintf(stderr, "the checkouts did not store their lines\n");
        ++failures;
    }
    Bench::report(QStringLiteral("checkout: store a %1-line bill with the substring index").arg(BillLines),
                  Bench::fromSamples(withMs, Bench::peakKb()),
                  QStringLiteral("the same without the index's triggers (in turn)"),
                  Bench::fromSamples(withoutMs, Bench::peakKb()));

    const QString indexedCopy = qEnvironmentVariable("PAGORAQ_BENCH_INDEXED_SHOP");
    if (!indexedCopy.isEmpty()) {
        db.close();
        QFile::remove(indexedCopy);
        if (!QFile::copy(copy.databaseFile(), indexedCopy))
            ++failures;
        Bench::openShop(db, copy.databaseFile());
    }

    // The searches of the list benchmarks, each as its window runs it next to the plain LIKE query's count and
    // first screen.
    const QString isbn = db.scalar(QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 状态=1 ORDER BY 序号 LIMIT 1 "
                                                  "OFFSET 12345"))
                             .toString();
    const QString card =
        db.scalar(QStringLiteral("SELECT 人员编码 FROM 人员资料 ORDER BY 序号 LIMIT 1 OFFSET 4321")).toString();
    const QString busiest = db.scalar(QStringLiteral("SELECT 人员编码 FROM 租借单 GROUP BY 人员编码 ORDER BY count(*) "
                                                     "DESC LIMIT 1"))
                                .toString();
    const QString lentBook = db.scalar(QStringLiteral("SELECT 内部编码 FROM 租借单 GROUP BY 内部编码 ORDER BY count(*) "
                                                      "DESC LIMIT 1"))
                                 .toString();
    const QList<Search> searches{
        {QStringLiteral("book list: search an ISBN"), QStringLiteral("books"), isbn},
        {QStringLiteral("book list: search a title word"), QStringLiteral("books"), QStringLiteral("红楼梦")},
        {QStringLiteral("book list: search a publisher"), QStringLiteral("books"), QStringLiteral("人民文学出版社")},
        {QStringLiteral("book list: search no match"), QStringLiteral("books"), QStringLiteral("无此书")},
        {QStringLiteral("person list: search a card number"), QStringLiteral("persons"), card},
        {QStringLiteral("person list: search a year's cards"), QStringLiteral("persons"), card.left(5)},
        {QStringLiteral("person list: search no match"), QStringLiteral("persons"), QStringLiteral("ZZZ")},
        {QStringLiteral("bill list: search"), QStringLiteral("bills"), QStringLiteral("0001")},
        {QStringLiteral("bill list: search a whole bill number"), QStringLiteral("bills"),
         db.scalar(QStringLiteral("SELECT 单据号 FROM 零售单 ORDER BY 序号 LIMIT 1 OFFSET 700000")).toString()},
        {QStringLiteral("rental list: search a person code"), QStringLiteral("loans"), busiest},
        {QStringLiteral("rental list: search a book code"), QStringLiteral("loans"), lentBook},
        {QStringLiteral("rental list: search no match"), QStringLiteral("loans"), QStringLiteral("ZZZ")},
    };
    for (const Search& s : searches) {
        qint64 rows = 0;
        const Bench::Figure ours = Bench::measure([&] { rows = runList(db, s); });
        const BoundQuery plain = listQuery(db, s, false);
        const qint64 plainRows = Bench::bareCount(db, plain.sql, plain.values);
        if (s.list != QLatin1String("bills") && rows != plainRows)
            ++failures;
        Bench::report(QStringLiteral("%1 %2 (%3 found), count and first screen")
                          .arg(s.name, s.text, Bench::number(plainRows)),
                      ours, QStringLiteral("plain LIKE query: count + first screen"),
                      Bench::bareList(db, plain.sql, plain.values));
        const BoundQuery indexed = listQuery(db, s, true);
        if (s.list == QLatin1String("bills")) {
            qint64 counted = 0;
            const Bench::Figure count = Bench::measure([&] { counted = billCount(db, s.text); });
            if (counted != plainRows)
                ++failures;
            Bench::report(QStringLiteral("%1 %2: the whole count").arg(s.name, s.text), count,
                          QStringLiteral("bare indexed query: count"),
                          Bench::measure([&] { Bench::bareCount(db, indexed.sql, indexed.values); }));
        }
        Bench::report(QStringLiteral("%1 %2: bare indexed query").arg(s.name, s.text),
                      Bench::bareList(db, indexed.sql, indexed.values), QStringLiteral("plain LIKE query"),
                      Bench::bareList(db, plain.sql, plain.values));
    }
    return Bench::finish(failures == 0 ? 0 : 1);
}
