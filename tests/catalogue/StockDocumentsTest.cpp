// Goods received and the stock count: the documents, their stock movements (数量 stays the sum of a book's
// movements), the count's difference list, and their windows; the kept answers of the ISBN lookup.

#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/GoodsReceipts.h"
#include "catalogue/IsbnAnswers.h"
#include "catalogue/JHDAddUnit.h"
#include "catalogue/JHDListUnit.h"
#include "catalogue/PDUnit.h"
#include "catalogue/StockCount.h"
#include "catalogue/TSDAAddUnit.h"
#include "core/DatabaseError.h"
#include "core/QueryModel.h"
#include "core/Settings.h"
#include "core/Stock.h"
#include "gui/ChildWindows.h"
#include "gui/DocumentPainter.h"
#include "gui/ExportDialog.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "gui/StatusBar.h"
#include "support/PdfReadBack.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"
#include "support/TwoTills.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Lets CountScope be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(CountScope)

namespace {

// Every line gets the same 9.5 in its third field, with cost taken from the literal. parseOrThrow
// throws on bad text, so callers pass only valid numbers.
ReceiptLine line(const QString& code, const QString& title, const char* cost, qint64 quantity) {
    return ReceiptLine{code, title, Money::parseOrThrow(QStringLiteral("9.5")),
                       Money::parseOrThrow(QString::fromLatin1(cost)), quantity};
}

// What pdftotext reads in the document as an A4 PDF, without spaces (the layout spreads a pair's two halves).
QString printedText(const PrintDocument& doc) {
    // The temporary folder is removed when the function returns, after pdfText has read the file.
    // If the write fails, an empty string comes back and every contains check fails.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("document.pdf"));
    QFile out(file);
    const QByteArray pdf = documentPdf(doc, ReceiptSettings::Paper::A4);
    if (!out.open(QIODevice::WriteOnly) || out.write(pdf) != pdf.size())
        return {};
    out.close();
    // Removing all whitespace lets a piece such as "D1史记账2盘0调-2" match even when the layout spaces
    // its parts apart.
    return pdfText(file).remove(QRegularExpression(QStringLiteral("\\s+")));
}

// One readable line per difference, for example "盘盈盘亏 B1 账2 盘1 借0 调-1": section, code, on hand,
// counted, on loan, change.
QString differenceText(const CountDifference& d) {
    return QStringLiteral("%1 %2 账%3 盘%4 借%5 调%6")
        .arg(countSectionTitle(d.section), d.code)
        .arg(d.onHand)
        .arg(d.counted)
        .arg(d.onLoan)
        .arg(d.change);
}

} // namespace

class StockDocumentsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }
    // Every time is an offset from the fixture's pinned moment, so times and everything derived
    // from them repeat from run to run.
    QDateTime at(int seconds) const { return TestFixture::pinnedMoment().addSecs(seconds); }

    // notifyChanged tells listeners about the new value. cleanup turns tracking off so the next
    // test starts untracked.
    static void track(bool on) {
        Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), on ? "1" : "0");
        Settings::current().notifyChanged();
    }
    // The first column of the query's first row, as a 64-bit integer.
    qint64 number(const QString& sql, const QVariantList& values = {}) { return db().scalar(sql, values).toLongLong(); }
    qint64 onHand(const QString& code) { return stockOnHand(db(), code); }
    // Tracking on, the counts so far recorded as opening stock.
    void startTracking() {
        track(true);
        recordOpeningStock(db(), at(-3600));
    }

private slots:
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        addBook(db(),
                {.code = "A1", .name = "朝花夕拾", .count = 3, .publisher = "人民文学", .classification = "I247"});
        addBook(db(), {.code = "B1", .name = "呐喊", .count = 2, .publisher = "人民文学", .classification = "I210"});
        addBook(db(), {.code = "C1", .name = "彷徨", .count = 0, .publisher = "人民文学", .classification = "I247"});
        addBook(db(), {.code = "D1", .name = "史记", .count = 2, .publisher = "商务印书馆", .classification = "K204"});
        addBook(db(), {.code = "E1", .name = "汉书", .count = 0, .publisher = "商务印书馆", .classification = "K204"});
        // Z1 is deleted but still holds 4 copies; receipts and counts must treat it as unknown.
        addBook(db(), {.code = "Z1", .name = "已删", .count = 4, .status = 0});
        // C1's only copy is out on loan.
        db().exec(QStringLiteral("INSERT INTO 租借单(人员编码,姓名,内部编码,书籍名称,借出时间,续借) "
                                 "VALUES('P1','张三','C1','彷徨',?,0)"),
                  {at(-7200)});
    }
    // clearAnswers drops any answer queued with setNextAnswer that a test did not use.
    void cleanup() {
        track(false);
        MessageBox::clearAnswers();
        m_fx.reset();
    }

    // A receipt stores its number of the "J" series, its header and its lines in scanning order; with stock
    // tracked each line is a 进货 movement, with tracking off 数量 stays as it was.
    void receiving_data() {
        QTest::addColumn<bool>("tracked");
        QTest::newRow("tracked") << true;
        QTest::newRow("not tracked") << false;
    }
    void receiving() {
        QFETCH(bool, tracked);
        if (tracked)
            startTracking();
        const qint64 before = number(QStringLiteral("SELECT count(*) FROM 库存流水"));
        QList<ReceiptLine> lines;
        addReceiptLine(lines, line("A1", "朝花夕拾", "6.5", 2));
        addReceiptLine(lines, line("B1", "呐喊", "10", 1));
        // addReceiptLine merges a repeated code into its existing line: A1 becomes one line of 2 +
        // 3 = 5 copies.
        addReceiptLine(lines, line("A1", "朝花夕拾", "6.5", 3)); // the same copies again: one line
        QCOMPARE(lines.size(), 2);
        ReceiptRequest request{QStringLiteral("新华书店"), at(0), 6, lines};
        // Numbers in the J series count up: the first receipt gets 000001 and the second 000002.
        QCOMPARE(storeGoodsReceipt(db(), request), QStringLiteral("J201602000001"));
        request.lines = {line("B1", "呐喊", "10", 4)};
        QCOMPARE(storeGoodsReceipt(db(), request), QStringLiteral("J201602000002"));

        const std::optional<ShownReceipt> first = findGoodsReceipt(db(), QStringLiteral("J201602000001"));
        QVERIFY(first);
        QCOMPARE(first->supplier, QStringLiteral("新华书店"));
        // The total is cost times copies: 5 × 6.5 + 1 × 10 = 42.5.
        QCOMPARE(first->total, QStringLiteral("42.5"));
        QCOMPARE(first->quantity, qint64(6));
        QCOMPARE(first->lines.size(), 2);
        QCOMPARE(first->lines[0].code, QStringLiteral("A1")); // scanned first, listed first
        QCOMPARE(first->lines[0].quantity, qint64(5));
        // The print check runs only in the untracked row, so the PDF is read back once per test
        // run.
        if (!tracked && haveTool(QStringLiteral("pdftotext"))) {
            // The reprint, read back by another program.
            const QString printed = printedText(goodsReceiptDocument(*first));
            for (const char* piece : {"J201602000001", "新华书店", "朝花夕拾", "呐喊", "42.5"})
                QVERIFY2(printed.contains(nfkc(QString::fromUtf8(piece))), qPrintable(piece + (u' ' + printed)));
        }
        // Tracked: A1 3 + 5 = 8 and B1 2 + 1 + 4 = 7. Untracked, the counts stay 3 and 2.
        QCOMPARE(onHand(QStringLiteral("A1")), tracked ? qint64(8) : qint64(3));
        QCOMPARE(onHand(QStringLiteral("B1")), tracked ? qint64(7) : qint64(2));
        // Tracked, there are three movements: the two lines of the first receipt and the one of
        // the second. The 进货 movements of the first receipt add up to 6.
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM 库存流水")) - before, tracked ? qint64(3) : qint64(0));
        QCOMPARE(number(QStringLiteral("SELECT coalesce(sum(变动),0) FROM 库存流水 WHERE 原因='进货' AND 单据号=?"),
                        {QStringLiteral("J201602000001")}),
                 tracked ? qint64(6) : qint64(0));
        if (tracked)
            QCOMPARE(stockMismatches(db()), QStringList());
    }

    // A receipt that cannot be stored leaves nothing behind: no document, no line, no movement, no count changed.
    void refusedReceipts_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("movementRefused");
        QTest::addColumn<QString>("message");
        QTest::newRow("no lines") << "" << false << "进货单没有图书，请先扫描或输入内部编码";
        QTest::newRow("unknown code") << "X9" << false << "内部编码“X9”没有对应的图书资料（可能刚被删除）";
        QTest::newRow("deleted book") << "Z1" << false << "内部编码“Z1”没有对应的图书资料（可能刚被删除）";
        QTest::newRow("movement fails") << "B1" << true << "";
    }
    void refusedReceipts() {
        QFETCH(QString, code);
        QFETCH(bool, movementRefused);
        QFETCH(QString, message);
        startTracking();
        // The trigger refuses only B1's movement, so the first line fails after the receipt header
        // has been written.
        if (movementRefused)
            TestFixture::refuseWrites(db(), QStringLiteral("refuse_receipt"), QStringLiteral("库存流水"),
                                      QStringLiteral("INSERT"), QStringLiteral("NEW.内部编码='B1'"));
        const qint64 movements = number(QStringLiteral("SELECT count(*) FROM 库存流水"));
        ReceiptRequest request{QStringLiteral("新华书店"), at(0), 6, {}};
        if (!code.isEmpty())
            request.lines = {line(code, "书", "5", 1), line("A1", "朝花夕拾", "5", 1)};
        try {
            storeGoodsReceipt(db(), request);
            QFAIL("stored");
        } catch (const ReceiptError& error) {
            QCOMPARE(error.text(), message);
        } catch (const DatabaseError&) {
            QVERIFY(movementRefused);
        }
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM 进货单")), qint64(0));
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM 进货明细")), qint64(0));
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM 库存流水")), movements);
        // Neither line's count moved, including A1's, whose line was valid.
        QCOMPARE(onHand(QStringLiteral("A1")), qint64(3));
        QCOMPARE(onHand(QStringLiteral("B1")), qint64(2));
    }

    // What the entry takes as copies and cost price.
    void typedFigures_data() {
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("cost");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << "3"
                               << "12.5" << true;
        QTest::newRow("free copies") << "1"
                                     << "0" << true;
        QTest::newRow("no copies") << "0"
                                   << "1" << false;
        QTest::newRow("too many copies") << "100000"
                                         << "1" << false;
        QTest::newRow("blank cost") << "1"
                                    << "" << false;
        QTest::newRow("negative cost") << "1"
                                       << "-2" << false;
        QTest::newRow("two points") << "1"
                                    << "1.2.3" << false;
    }
    void typedFigures() {
        QFETCH(QString, quantity);
        QFETCH(QString, cost);
        QFETCH(bool, accepted);
        bool ok = true;
        try {
            // Both figures are parsed in one try, so a throw from either marks the row refused. In
            // the rows where the quantity fails, the cost is valid anyway.
            parseReceiptQuantity(quantity);
            parseCostPrice(cost);
        } catch (const ReceiptError&) {
            ok = false;
        }
        QCOMPARE(ok, accepted);
    }

    // A count with each kind of difference: a code the catalogue does not know, a book on hand not scanned, one
    // counted short (and sold after it was counted), one found on the shelf while the records have it out on
    // loan. Confirming moves each count by its difference as 盘点 movements; a sale after the scan still counts.
    void countDifferences() {
        startTracking();
        CountSession session = startStockCount(db(), CountScope::Shop, QString(), at(0), 6);
        QCOMPARE(session.number, QStringLiteral("P201602000001"));
        // Each scan returns the running total, 1, 2, 3. A1's three counted copies match its three
        // on hand, so A1 shows no difference.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(recordCountScan(db(), session, QStringLiteral("A1"), 1, at(10 + i)).counted, qint64(i + 1));
        recordCountScan(db(), session, QStringLiteral("B1"), 1, at(20));
        recordCountScan(db(), session, QStringLiteral("C1"), 1, at(21));
        // " X9 " and "X9" add up under one code, so the scanned code is trimmed; the unknown code
        // shows 盘2 below.
        const CountScan unknown = recordCountScan(db(), session, QStringLiteral(" X9 "), 1, at(22));
        QCOMPARE(unknown.kind, CountScan::Kind::Unknown);
        recordCountScan(db(), session, QStringLiteral("X9"), 1, at(23));
        {
            // One copy of B1 sold after it was counted.
            Transaction tx(db());
            StockMovements(db(), QStringLiteral("201602000001"), at(100))
                .move(QStringLiteral("B1"), -1, StockReason::Sale);
            tx.commit();
        }
        QStringList shown;
        for (const CountDifference& d : stockCountDifferences(db(), session))
            shown << differenceText(d);
        // Sections come in a fixed order. A1 is missing because it matches, and E1 because it has
        // none and was not scanned. C1 changes by 0 because the copy found is the one on loan.
        const QStringList expected{
            QStringLiteral("图书资料中没有的编码 X9 账0 盘2 借0 调0"),
            QStringLiteral("有库存但未盘到 D1 账2 盘0 借0 调-2"),
            QStringLiteral("盘盈盘亏 B1 账2 盘1 借0 调-1"),
            QStringLiteral("盘到借出中的书 C1 账0 盘1 借1 调0"),
        };
        QCOMPARE(shown, expected);
        if (haveTool(QStringLiteral("pdftotext"))) {
            // The printed list, read back by another program: each section and its lines.
            const QString printed = printedText(countDifferencesDocument(session, stockCountDifferences(db(), session)));
            for (const char* piece : {"盘点差异表", "盘点单号：P201602000001", "范围：全部图书", "图书资料中没有的编码",
                                      "X9盘2", "有库存但未盘到", "D1史记账2盘0调-2", "盘盈盘亏", "B1呐喊账2盘1调-1",
                                      "盘到借出中的书", "C1彷徨账0盘1调0"})
                QVERIFY2(printed.contains(nfkc(QString::fromUtf8(piece))), qPrintable(piece + (u' ' + printed)));
        }

        // Two books are adjusted, B1 and D1, each by one 盘点 movement.
        QCOMPARE(confirmStockCount(db(), session, at(200)), qint64(2));
        QCOMPARE(onHand(QStringLiteral("A1")), qint64(3));
        // B1 gets -1 from the count on top of the sale since: 2 - 1 - 1 = 0.
        QCOMPARE(onHand(QStringLiteral("B1")), qint64(0)); // 1 counted, 1 sold since
        QCOMPARE(onHand(QStringLiteral("C1")), qint64(0));
        QCOMPARE(onHand(QStringLiteral("D1")), qint64(0));
        QCOMPARE(
            number(QStringLiteral("SELECT count(*) FROM 库存流水 WHERE 原因='盘点' AND 单据号=?"), {session.number}),
            qint64(2));
        QCOMPARE(stockMismatches(db()), QStringList());
        // Once confirmed, the count is closed, and further scans or confirmations throw.
        QVERIFY(!openStockCount(db()));
        QVERIFY_THROWS_EXCEPTION(StockCountError, recordCountScan(db(), session, QStringLiteral("A1"), 1, at(300)));
        QVERIFY_THROWS_EXCEPTION(StockCountError, confirmStockCount(db(), session, at(300)));
        // The next count takes the next number.
        QCOMPARE(startStockCount(db(), CountScope::Shop, QString(), at(400), 6).number,
                 QStringLiteral("P201602000002"));
    }

    // Two tills at the same moment: receipts never share a number of the "J" series; of two counts started at
    // once one starts and the other is refused; scans of one count from both tills all land.
    void twoTillsAtOnce() {
        // The test needs a server, because the file database allows one writer at a time.
        if (!TestFixture::onServer())
            QSKIP("the file has one writer at a time");
        startTracking();
        constexpr int Receipts = 12;
        QStringList stored[2];
        // atTwoTills runs the body on two connections at once; each returned string is empty when
        // its till raised nothing.
        std::array<QString, 2> failures = atTwoTills(m_fx->serverConnection(), [&](int i, Database& till) {
            for (int r = 0; r < Receipts; ++r)
                stored[i] << storeGoodsReceipt(
                    till, ReceiptRequest{QStringLiteral("新华书店"), at(r), 6, {line("A1", "朝花夕拾", "6.5", 1)}});
        });
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        // 24 distinct numbers with 24 as the highest means the two tills together used exactly
        // 000001 to 000024, with no repeat or gap.
        QStringList numbers = stored[0] + stored[1];
        numbers.sort();
        numbers.removeDuplicates();
        QCOMPARE(numbers.size(), 2 * Receipts);
        QCOMPARE(numbers.last(), QStringLiteral("J2016020000%1").arg(2 * Receipts));
        // A1 has its 3 copies plus one copy from each of the 24 receipts.
        QCOMPARE(onHand(QStringLiteral("A1")), qint64(3 + 2 * Receipts));

        QString started[2];
        failures = atTwoTills(m_fx->serverConnection(), [&](int i, Database& till) {
            try {
                started[i] = startStockCount(till, CountScope::Shop, QString(), at(100), 6).number;
            } catch (const StockCountError& refused) {
                // The refused till records the refusal text in place of a number, so both outcomes
                // can be compared as one sorted list.
                started[i] = refused.text();
            }
        });
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        QStringList outcomes{started[0], started[1]};
        outcomes.sort();
        // After sorting, the ASCII number comes before the Chinese refusal text.
        QCOMPARE(outcomes, (QStringList{QStringLiteral("P201602000001"),
                                        QStringLiteral("盘点P201602000001尚未结束，请先确认或放弃")}));
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM 盘点单")), qint64(1));

        const std::optional<CountSession> session = openStockCount(db());
        QVERIFY(session);
        constexpr int Scans = 20;
        // Each till first scans its own book 20 times, then both scan D1 20 times. D1 totalling 40
        // shows that no concurrent scan was lost.
        failures = atTwoTills(m_fx->serverConnection(), [&](int i, Database& till) {
            for (int n = 0; n < Scans; ++n)
                recordCountScan(till, *session, i == 0 ? QStringLiteral("A1") : QStringLiteral("B1"), 1,
                                at(200 + n));
            for (int n = 0; n < Scans; ++n)
                recordCountScan(till, *session, QStringLiteral("D1"), 1, at(300 + n));
        });
        QCOMPARE(failures[0], QString());
        QCOMPARE(failures[1], QString());
        const QString counted = QStringLiteral("SELECT coalesce(sum(数量),0) FROM 盘点明细 WHERE 内部编码=?");
        QCOMPARE(number(counted, {QStringLiteral("D1")}), qint64(2 * Scans));
        QCOMPARE(number(counted, {QStringLiteral("A1")}), qint64(Scans));
        QCOMPARE(number(counted, {QStringLiteral("B1")}), qint64(Scans));
        // The last scan at either till names the count so far, both tills' scans included.
        QCOMPARE(recordCountScan(db(), *session, QStringLiteral("D1"), 1, at(400)).counted, qint64(2 * Scans + 1));
    }

    // A count limited to a classification prefix or a publisher takes only those books and misses only them.
    void countScope_data() {
        QTest::addColumn<CountScope>("scope");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("outside");
        QTest::addColumn<QStringList>("missed");
        // The prefix I24 takes A1 and C1 (I247) but not B1 (I210). Only A1 is missed, because C1
        // has no copies on hand.
        QTest::newRow("classification") << CountScope::Classification << "I24"
                                        << "B1" << QStringList{"A1"};
        // The publisher scope takes D1 and E1; only D1 has stock to miss, and A1 lies outside.
        QTest::newRow("publisher") << CountScope::Publisher << "商务印书馆"
                                   << "A1" << QStringList{"D1"};
        // The whole shop misses every book with stock: A1, B1 and D1. C1 and E1 have none, and Z1
        // is deleted.
        QTest::newRow("whole shop") << CountScope::Shop << ""
                                    << "" << QStringList{"A1", "B1", "D1"};
    }
    void countScope() {
        QFETCH(CountScope, scope);
        QFETCH(QString, value);
        QFETCH(QString, outside);
        QFETCH(QStringList, missed);
        const CountSession session = startStockCount(db(), scope, value, at(0), 6);
        // The scope's text read back from the open count equals the one the session started with.
        QCOMPARE(openStockCount(db())->scopeText(), session.scopeText());
        if (!outside.isEmpty()) {
            // A scan outside the scope is refused and writes no count line.
            QVERIFY_THROWS_EXCEPTION(StockCountError, recordCountScan(db(), session, outside, 1, at(1)));
            QCOMPARE(number(QStringLiteral("SELECT count(*) FROM 盘点明细")), qint64(0));
        }
        QStringList codes;
        // With nothing scanned, the differences are exactly the in-scope books with stock, in this
        // order.
        for (const CountDifference& d : stockCountDifferences(db(), *openStockCount(db())))
            codes << d.code;
        QCOMPARE(codes, missed);
    }

    // What the count refuses, each leaving the stock as it was.
    void countRefusals() {
        // Tracking stays off in this test, which the confirmation further down depends on.
        const CountSession session = startStockCount(db(), CountScope::Shop, QString(), at(0), 6);
        // A second count is refused while one is open, and so is a publisher scope of only blanks.
        QVERIFY_THROWS_EXCEPTION(StockCountError, startStockCount(db(), CountScope::Shop, QString(), at(1), 6));
        QVERIFY_THROWS_EXCEPTION(StockCountError,
                                 startStockCount(db(), CountScope::Publisher, QStringLiteral(" "), at(1), 6));
        recordCountScan(db(), session, QStringLiteral("A1"), 1, at(2));
        // Taking back more than was counted.
        QVERIFY_THROWS_EXCEPTION(StockCountError, recordCountScan(db(), session, QStringLiteral("A1"), -2, at(3)));
        QCOMPARE(recordCountScan(db(), session, QStringLiteral("A1"), -1, at(3)).counted, qint64(0));
        // A code of only blanks is refused.
        QVERIFY_THROWS_EXCEPTION(StockCountError, recordCountScan(db(), session, QStringLiteral("   "), 1, at(4)));
        // Tracking off: the count cannot be written into the stock, and goes on.
        try {
            confirmStockCount(db(), session, at(5));
            QFAIL("confirmed");
        } catch (const StockCountError& error) {
            QVERIFY(error.text().startsWith(QStringLiteral("未开启库存跟踪")));
        }
        // A refused confirmation leaves the count open. Abandoning it closes it with no stock
        // movement.
        QVERIFY(openStockCount(db()));
        abandonStockCount(db(), session, at(6));
        QVERIFY(!openStockCount(db()));
        QCOMPARE(onHand(QStringLiteral("A1")), qint64(3));
        QCOMPARE(onHand(QStringLiteral("D1")), qint64(2));
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM 库存流水")), qint64(0));
    }

    // The ISBN lookup's answers are kept, the newest one for a code.
    void isbnAnswersKept() {
        // Nothing is kept yet for the code.
        QVERIFY(!keptIsbnAnswer(db(), QStringLiteral("9787020002207")));
        IsbnAnswer answer;
        answer.kind = IsbnAnswer::Kind::Book;
        answer.title = QStringLiteral("红楼梦");
        answer.author = QStringLiteral("曹雪芹、高鹗");
        answer.publisher = QStringLiteral("人民文学出版社");
        answer.price = QStringLiteral("59.70");
        keepIsbnAnswer(db(), QStringLiteral("9787020002207"), answer, at(0));
        answer.price = QStringLiteral("60.00");
        answer.publisherKnown = false;
        // The code with a leading space still updates the same entry. The newer answer replaces
        // the older, leaving a single row with 60.00 and publisherKnown false.
        keepIsbnAnswer(db(), QStringLiteral(" 9787020002207"), answer, at(1));
        const std::optional<IsbnAnswer> kept = keptIsbnAnswer(db(), QStringLiteral("9787020002207"));
        QVERIFY(kept);
        QCOMPARE(kept->title, answer.title);
        QCOMPARE(kept->author, answer.author);
        QCOMPARE(kept->price, QStringLiteral("60.00"));
        QVERIFY(!kept->publisherKnown);
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM 图书查询结果")), qint64(1));
    }

    // The road of a book the catalogue does not know yet: scanned into the receipt, it opens the editor filled from
    // the kept ISBN answer (no network), and once saved there it comes back as the receipt's line.
    void receiptWindowWithUnknownCode() {
        startTracking();
        IsbnAnswer answer;
        answer.kind = IsbnAnswer::Kind::Book;
        answer.title = QStringLiteral("红楼梦");
        answer.author = QStringLiteral("曹雪芹");
        answer.publisher = QStringLiteral("人民文学出版社");
        answer.price = QStringLiteral("59.7");
        keepIsbnAnswer(db(), QStringLiteral("9787020002207"), answer, at(0));

        TJHDAddForm* receipt = openChild(JHDAddForm);
        // Supplier, cost and quantity are filled before the code, so Return adds A1 as a line of 2
        // copies.
        receipt->SupplierBox->setEditText(QStringLiteral("新华书店"));
        QTest::keyClicks(receipt->CostEdit, QStringLiteral("30"));
        receipt->QuantityEdit->setText(QStringLiteral("2"));
        QTest::keyClicks(receipt->CodeEdit, QStringLiteral("A1"));
        QTest::keyClick(receipt->CodeEdit, Qt::Key_Return);
        QCOMPARE(receipt->lines().size(), 1);
        QCOMPARE(receipt->StatusBar1->panelText(0), QStringLiteral("已加入：《朝花夕拾》 2本"));

        // An unknown code opens the book editor, filled from the kept answer with no network.
        QTest::keyClicks(receipt->CodeEdit, QStringLiteral("9787020002207"));
        QTest::keyClick(receipt->CodeEdit, Qt::Key_Return);
        QVERIFY(TSDAAddForm);
        QCOMPARE(TSDAAddForm->A1->text(), QStringLiteral("9787020002207"));
        QCOMPARE(TSDAAddForm->A2->text(), QStringLiteral("红楼梦"));
        QCOMPARE(TSDAAddForm->A3->text(), QStringLiteral("59.7"));
        QCOMPARE(TSDAAddForm->StatusBar1->panelText(0), QStringLiteral("已从本地记录填入ISBN信息"));
        // No line is added until the new book has been saved in the editor.
        QCOMPARE(receipt->lines().size(), 1); // not yet: the book is not saved
        QTest::mouseClick(TSDAAddForm->OKSpeedButton, Qt::LeftButton);
        // Once saved, the new book becomes the first line, with 1 copy.
        QCOMPARE(receipt->lines().size(), 2);
        QCOMPARE(receipt->lines().first().title, QStringLiteral("红楼梦"));
        QCOMPARE(receipt->lines().first().quantity, qint64(1));
        TestFixture::saveScreenshot(receipt, QStringLiteral("goods_receipt"));

        // Saving stores receipt 000001 and empties the lines. The new book goes from 0 to 1 copy,
        // and A1 from 3 + 2 to 5.
        QTest::mouseClick(receipt->OKButton, Qt::LeftButton);
        QCOMPARE(receipt->StatusBar1->panelText(0), QStringLiteral("进货单 J201602000001 已保存"));
        QVERIFY(receipt->lines().isEmpty());
        QCOMPARE(onHand(QStringLiteral("9787020002207")), qint64(1));
        QCOMPARE(onHand(QStringLiteral("A1")), qint64(5));
        QCOMPARE(stockMismatches(db()), QStringList());
        // Saving again with nothing on the receipt stores nothing.
        QTest::mouseClick(receipt->OKButton, Qt::LeftButton);
        QCOMPARE(receipt->StatusBar1->panelText(0), QStringLiteral("进货单没有图书，请先扫描或输入内部编码"));
        QCOMPARE(number(QStringLiteral("SELECT count(*) FROM 进货单")), qint64(1));

        // The list finds it by a line's title, not by a text no receipt holds.
        TJHDListForm* list = openChild(JHDListForm);
        QCOMPARE(list->query()->totalRows(), qint64(1));
        TestFixture::saveScreenshot(list, QStringLiteral("goods_receipt_list"));
        // The list's search matches a line's title or the supplier text, and finds nothing for
        // text that no receipt holds.
        for (const auto& [search, rows] : {std::pair{"红楼", 1}, std::pair{"新华", 1}, std::pair{"无此书", 0}}) {
            list->SearchBox1->setText(QString::fromUtf8(search));
            list->SearchBox1InvokeSearch();
            QCOMPARE(list->query()->totalRows(), qint64(rows));
        }
    }

    // The count window: a count left open when the window (or the program) closed is taken up again, its scans
    // kept; the difference list and the confirmation work from the window.
    void countWindowTakesUpOpenCount() {
        startTracking();
        TPDForm* count = openChild(PDForm);
        // The code edit stays disabled until a count is started.
        QVERIFY(!count->CodeEdit->isEnabled());
        QTest::mouseClick(count->StartButton, Qt::LeftButton);
        QVERIFY(count->session());
        for (int i = 0; i < 2; ++i) {
            QTest::keyClicks(count->CodeEdit, QStringLiteral("A1"));
            QTest::keyClick(count->CodeEdit, Qt::Key_Return);
        }
        QCOMPARE(count->LastScanLabel->text(), QStringLiteral("《朝花夕拾》已盘 2 本"));
        // qWait(0) lets the deferred deletion run, so the window pointer is cleared before it is
        // checked.
        count->close();
        QTest::qWait(0);
        QVERIFY(!PDForm);

        // Reopening takes up the open count with its two scans, so the next scan of A1 shows 3.
        count = openChild(PDForm);
        QVERIFY(count->session());
        QCOMPARE(count->StatusBar1->panelText(0), QStringLiteral("继续未完成的盘点 P201602000001"));
        QTest::keyClicks(count->CodeEdit, QStringLiteral("A1"));
        QTest::keyClick(count->CodeEdit, Qt::Key_Return);
        QCOMPARE(count->LastScanLabel->text(), QStringLiteral("《朝花夕拾》已盘 3 本"));
        QTest::keyClicks(count->CodeEdit, QStringLiteral("X9"));
        QTest::keyClick(count->CodeEdit, Qt::Key_Return);
        QTest::mouseClick(count->DiffButton, Qt::LeftButton);
        // X9 is unknown, and B1 and D1 have stock but were not scanned. A1 now matches, and C1,
        // with nothing on hand and not scanned, shows nothing.
        QCOMPARE(count->DiffView->rowCount(), 3); // X9, B1 and D1 not scanned
        QCOMPARE(count->DiffView->item(0, 1)->text(), QStringLiteral("X9"));
        TestFixture::saveScreenshot(count, QStringLiteral("stock_count"));
        // setNextFileName supplies the name the export dialog would otherwise ask for.
        ExportDialog::setNextFileName(m_fx->path(QStringLiteral("diff.xlsx")));
        QTest::mouseClick(count->ExportButton, Qt::LeftButton);
        QVERIFY(QFile::exists(m_fx->path(QStringLiteral("diff.xlsx"))));

        // Queues Yes as the answer to the confirmation question.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::mouseClick(count->ConfirmButton, Qt::LeftButton);
        // Two books are adjusted, B1 and D1, and the window drops the closed count.
        QCOMPARE(count->StatusBar1->panelText(0), QStringLiteral("盘点 P201602000001 已确认：调整 2 种图书"));
        QVERIFY(!count->session());
        QCOMPARE(onHand(QStringLiteral("B1")), qint64(0));
        QCOMPARE(stockMismatches(db()), QStringList());
    }
};

QTEST_MAIN(StockDocumentsTest)
#include "StockDocumentsTest.moc"
