// Goods received and the stock count on the five-year shop: one scan into a goods receipt (the book's lookup and
// the line), one scan of a count (stored at once), ten thousand count scans one after another (every one must land,
// each in less than the 30 ms a scanner leaves between two codes), and the count's difference list over every book
// of the shop, next to the bare engine's work they rest on.

#include "BenchSupport.h"

#include "catalogue/GoodsReceipts.h"
#include "catalogue/StockCount.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/Schema.h"
#include "retail/BillStore.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <QThread>

#include <algorithm>
#include <cstdio>

namespace {

constexpr int Scans = 10000;
constexpr int ScanIntervalMs = 30;

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int failures = 0;
    Database db;
    Bench::openShop(db);
    ensureSchema(db); // the tables of goods received and counts, on a shop made before them

    // Codes spread over the shop.
    QStringList codes;
    Statement pick = db.prepare(
        QStringLiteral("SELECT 内部编码 FROM 图书资料 WHERE 状态=1 AND 序号 % 13 = 0 ORDER BY 序号 DESC LIMIT 2000"));
    while (pick.next())
        codes << pick.value(0).toString();
    const qint64 books = db.scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 状态=1")).toLongLong();
    if (codes.isEmpty()) {
        std::fprintf(stderr, "no books in the shop\n");
        return Bench::finish(1);
    }

    // A scan into a goods receipt: the active book's lookup and the line.
    int next = 0;
    QList<ReceiptLine> lines;
    const Bench::Figure receiptScan = Bench::measure([&] {
        const QString code = codes[next++ % codes.size()];
        const std::optional<CounterBook> book = findActiveBook(db, code);
        if (book)
            addReceiptLine(lines, ReceiptLine{book->code, book->title, book->price, Money::fromInteger(8), 1});
    });
    const Bench::Figure bareLookup = Bench::measure([&] {
        Bench::bareRows(db, QStringLiteral("SELECT * FROM 图书资料 WHERE 内部编码=? AND 状态=1"),
                        {codes[next++ % codes.size()]});
    });
    Bench::report(QStringLiteral("scan into a goods receipt"), receiptScan,
                  QStringLiteral("SELECT the book by its code"), bareLookup);
    failures += receiptScan.medianMs <= 20 ? 0 : 1;

    // One scan of a whole-shop count, stored at once.
    const CountSession session = startStockCount(db, CountScope::Shop, QString(), Clock::nowWholeSeconds(), 6);
    const Bench::Figure countScan = Bench::measure(
        [&] { recordCountScan(db, session, codes[next++ % codes.size()], 1, Clock::nowWholeSeconds()); });
    const Bench::Figure bareInsert = Bench::measure([&] {
        Transaction tx(db);
        db.exec(QStringLiteral("INSERT INTO 盘点明细(盘点单号,内部编码,数量) VALUES('bench',?,1)"),
                {codes[next++ % codes.size()]});
        tx.commit();
    });
    Bench::report(QStringLiteral("scan into a stock count"), countScan, QStringLiteral("INSERT one scan row"),
                  bareInsert);
    failures += countScan.medianMs <= 20 ? 0 : 1;
    db.exec(QStringLiteral("DELETE FROM 盘点明细 WHERE 盘点单号='bench'"));

    // Ten thousand scans, one after another: each must be stored before the scanner's next code comes
    // (PAGORAQ_BENCH_PACED=1 waits out the 30 ms between them, as a scanner would).
    const bool paced = qEnvironmentVariableIntValue("PAGORAQ_BENCH_PACED") == 1;
    const qint64 before =
        db.scalar(QStringLiteral("SELECT count(*) FROM 盘点明细 WHERE 盘点单号=?"), {session.number}).toLongLong();
    std::vector<double> each;
    each.reserve(Scans);
    Bench::resetPeak();
    QElapsedTimer all;
    all.start();
    for (int i = 0; i < Scans; ++i) {
        QElapsedTimer one;
        one.start();
        recordCountScan(db, session, codes[i % codes.size()], 1, Clock::nowWholeSeconds());
        each.push_back(double(one.nsecsElapsed()) / 1e6);
        if (paced && one.elapsed() < ScanIntervalMs)
            QThread::msleep(ulong(ScanIntervalMs - one.elapsed()));
    }
    const qint64 landed =
        db.scalar(QStringLiteral("SELECT count(*) FROM 盘点明细 WHERE 盘点单号=?"), {session.number}).toLongLong() -
        before;
    const double slowest = *std::max_element(each.begin(), each.end());
    std::printf("%d count scans: %lld landed, slowest %.1f ms, %.0f ms in all%s\n", Scans, landed, slowest,
                double(all.elapsed()), paced ? " (paced)" : "");
    Bench::report(QStringLiteral("%1 count scans, each").arg(Bench::number(Scans)),
                  Bench::fromSamples(each, Bench::peakKb()), QStringLiteral("(every scan landed: %1)").arg(landed),
                  Bench::Figure{});
    failures += landed == Scans && slowest < ScanIntervalMs ? 0 : 1;

    // The difference list of the whole shop's count.
    qsizetype shown = 0;
    const Bench::Figure differences = Bench::measure([&] { shown = stockCountDifferences(db, session).size(); });
    const Bench::Figure bareBooks = Bench::measure([&] {
        Bench::bareRows(db,
                        QStringLiteral("SELECT 内部编码,书籍名称,数量 FROM 图书资料 WHERE 状态=1 ORDER BY 内部编码"));
    });
    Bench::report(QStringLiteral("difference list over %1 books (%2 lines)").arg(Bench::number(books)).arg(shown),
                  differences, QStringLiteral("SELECT every active book by code"), bareBooks);
    failures += differences.medianMs <= 1000 ? 0 : 1;
    return Bench::finish(failures);
}
