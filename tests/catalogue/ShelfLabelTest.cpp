// Shelf labels: their settings, the books the list hands over, and the PDF read back by poppler and zbar: every
// label's barcode decodes to its book's code, on an A4 sheet and one label per page.

#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/LabelPrintDialog.h"
#include "catalogue/ShelfLabels.h"
#include "catalogue/TSDAListUnit.h"
#include "core/Settings.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/DocumentPainter.h"
#include "gui/SearchBox.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QDir>
#include <QFile>
#include <QItemSelectionModel>
#include <QProcess>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// True when the program is found on PATH; the PDF test skips, rather than fails, when it is
// missing.
bool haveTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Returns only standard output; standard error is dropped. After two minutes with no finish it
// warns and returns whatever output was read so far.
QByteArray runTool(const QString& program, const QStringList& args) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(120000))
        qWarning() << program << "did not finish";
    return process.readAllStandardOutput();
}

// Every barcode zbarimg finds on each page of the PDF (rendered at 300 dpi), as "TYPE:data", page by page.
QList<QStringList> pageBarcodes(const QString& pdf, const QString& workDir) {
    // The pages folder is cleared first, so images left from an earlier render are not decoded as
    // pages of this PDF.
    QDir dir(workDir + QStringLiteral("/pages"));
    dir.removeRecursively();
    dir.mkpath(QStringLiteral("."));
    // pdftoppm writes one PNG per page with the prefix p; listing the folder sorted by name gives
    // the pages in order.
    runTool(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("300"), QStringLiteral("-png"), pdf,
                                         dir.filePath(QStringLiteral("p"))});
    QList<QStringList> pages;
    for (const QString& page : dir.entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name)) {
        // zbarimg -q prints one "TYPE:data" line per symbol. The list is sorted so the comparison
        // does not depend on the order in which symbols are found.
        QStringList codes =
            QString::fromUtf8(runTool(QStringLiteral("zbarimg"), {QStringLiteral("-q"), dir.filePath(page)}))
                .split(u'\n', Qt::SkipEmptyParts);
        codes.sort();
        pages << codes;
    }
    return pages;
}

// The right edge of the rightmost word on each page and the pages' width, in points.
QList<std::pair<double, double>> rightmostWords(const QString& pdf) {
    // pdftotext -bbox emits HTML with a page element per page and a word element with xMin, yMin
    // and xMax per word.
    const QString html =
        QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    QList<std::pair<double, double>> pages;
    // Splitting on "<page " and dropping the first piece, the header, leaves one piece per page,
    // each starting with its width attribute.
    for (const QString& page : html.split(QStringLiteral("<page "), Qt::SkipEmptyParts).mid(1)) {
        const double width =
            QRegularExpression(QStringLiteral("^width=\"([0-9.]+)\"")).match(page).captured(1).toDouble();
        // right stays 0 on a page without words; the caller asserts it is above 0, so an empty
        // page fails the test.
        double right = 0;
        auto words = QRegularExpression(QStringLiteral("<word xMin=\"[0-9.]+\" yMin=\"[0-9.]+\" xMax=\"([0-9.]+)\""))
                         .globalMatch(page);
        while (words.hasNext())
            right = std::max(right, words.next().captured(1).toDouble());
        // The pair is width first, then the right edge, matching the caller's [width, right]
        // binding.
        pages << std::pair{width, right};
    }
    return pages;
}

// The EAN-13 check digit of twelve digits.
QString checkDigit(const QString& twelve) {
    // Digits at even positions weigh 1 and those at odd positions weigh 3. For 978702000220:
    // 9+21+8+21+0+6+0+0+0+6+2+0 = 73.
    int sum = 0;
    for (int i = 0; i < 12; ++i)
        sum += (twelve.at(i).unicode() - u'0') * (i % 2 ? 3 : 1);
    // The check digit is (10 - 3) % 10 = 7 in that example, giving 9787020002207. The outer % 10
    // turns a sum already divisible by 10 into 0 rather than 10.
    return QString::number((10 - sum % 10) % 10);
}

// Mixed CJK and Latin text, too wide for a label, so the label has to cut it.
const QString LongTitle = QStringLiteral("中华人民共和国图书馆分类法（第五版）使用手册与实例详解 Extended Edition");

} // namespace

class ShelfLabelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

private slots:
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
    }
    void cleanup() { m_fx.reset(); }

    // Each row's lines form the body of the [Labels] section; expected lists the eight layout
    // values separated by spaces.
    void settingsFromConfig_data() {
        QTest::addColumn<QStringList>("lines"); // key=value of [Labels]
        QTest::addColumn<QString>("expected");  // width height columns rows left top spacingX spacingY
        // The defaults fill an A4 sheet exactly: 4×40 + 3×5 + 2×17.5 = 210 mm across, and 9×30 +
        // 2×13.5 = 297 mm down.
        QTest::newRow("missing section: 40 x 30 on A4, 4 x 9") << QStringList() << "40 30 4 9 17.5 13.5 5 0";
        // Columns=0 selects one label per page. The keys not given, including Rows, keep their
        // defaults.
        QTest::newRow("label printer") << QStringList{"Width=50", "Height=25", "Columns=0"}
                                       << "50 25 0 9 17.5 13.5 5 0";
        // Blanks around a value are ignored and decimals are kept, including a spacing of 0.
        QTest::newRow("decimals and blanks") << QStringList{"Width= 38.1 ", "Height=21.2", "Columns=5",    "Rows=13",
                                                            "Left=4.5",     "Top=10.7",    "SpacingX=2.5", "SpacingY=0"}
                                             << "38.1 21.2 5 13 4.5 10.7 2.5 0";
        // Every value that is not a number, or is out of range, falls back to its own default.
        QTest::newRow("not numbers or out of range: defaults")
            << QStringList{"Width=abc", "Height=-3", "Columns=-1", "Rows=0", "Left=1e9", "SpacingX=nan"}
            << "40 30 4 9 17.5 13.5 5 0";
        // Six 40 mm columns need 265 mm and twelve 30 mm rows need 360 mm, both beyond A4, and the
        // result is 4 by 9.
        QTest::newRow("sheet wider and longer than A4: what fits")
            << QStringList{"Columns=6", "Rows=12"} << "40 30 4 9 17.5 13.5 5 0";
    }
    void settingsFromConfig() {
        QFETCH(QStringList, lines);
        QFETCH(QString, expected);
        m_fx->writeFile(QStringLiteral("Config.ini"), ("[Labels]\n" + lines.join(u'\n') + "\n").toUtf8());
        Settings settings;
        settings.load(m_fx->path(QStringLiteral("Config.ini")));
        // Only the layout is compared; QString::number prints 38.1 as "38.1" and 40.0 as "40".
        const PrintLabelLayout s = LabelSettings::from(settings).layout;
        const QString got =
            QStringList{QString::number(s.widthMm),    QString::number(s.heightMm), QString::number(s.columns),
                        QString::number(s.rows),       QString::number(s.leftMm),   QString::number(s.topMm),
                        QString::number(s.spacingXMm), QString::number(s.spacingYMm)}
                .join(u' ');
        QCOMPARE(got, expected);
    }

    // The file sets only Width. Writing back values that did not change adds nothing, and after
    // two changes only those keys join it; the defaults are never written.
    void settingsWriteOnlyChangedKeys() {
        m_fx->writeFile(QStringLiteral("Config.ini"), "[Labels]\nWidth=50\n");
        Settings settings;
        settings.load(m_fx->path(QStringLiteral("Config.ini")));
        LabelSettings s = LabelSettings::from(settings);
        s.to(settings); // unchanged: nothing new
        s.layout.columns = 0;
        s.printer = QStringLiteral("Zebra");
        s.to(settings);
        QVERIFY(settings.save());
        QFile file(m_fx->path(QStringLiteral("Config.ini")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        QVERIFY2(text.contains(QStringLiteral("Width=50")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Columns=0")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("Printer=Zebra")), qPrintable(text));
        for (const char* key : {"Height=", "Rows=", "Left=", "Top=", "SpacingX=", "SpacingY="})
            QVERIFY2(!text.contains(QString::fromLatin1(key)), key);
        // Read back from the same Settings, Columns=0 survives rather than being replaced by the
        // default of 4.
        const LabelSettings again = LabelSettings::from(settings);
        QCOMPARE(again.layout.columns, 0);
        QCOMPARE(again.layout.widthMm, 50.0);
    }

    // Only thirteen ASCII digits that start with 978 or 979 and carry the right check digit count
    // as ISBN-13. 6901234567892 is a valid EAN-13 but no ISBN.
    void isbn13_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("isbn");
        QTest::newRow("978, right check digit") << "9787020002207" << true;
        QTest::newRow("979, right check digit") << "9791000000008" << true;
        QTest::newRow("wrong check digit") << "9787020002208" << false;
        QTest::newRow("EAN-13 that is no ISBN") << "6901234567892" << false;
        QTest::newRow("twelve digits") << "978702000220" << false;
        QTest::newRow("ISBN-10") << "7020002207" << false;
        QTest::newRow("with hyphens") << "978-7-02-000220-7" << false;
        QTest::newRow("full-width digits") << QStringLiteral("９７８７０２０００２２０７") << false;
        QTest::newRow("internal code") << "BK-0001" << false;
    }
    void isbn13() {
        QFETCH(QString, code);
        QFETCH(bool, isbn);
        QCOMPARE(isIsbn13(code), isbn);
        // A label's ean13 flag follows the same test, so only ISBN-13 codes are drawn as EAN-13
        // and every other code as Code 128.
        QCOMPARE(bookLabel(code, {}, {}).ean13, isbn);
    }

    // The list hands over the selected rows in the grid's order (the current row when none is selected), and
    // the whole result of the search in force; deleted books give no label.
    void booksFromTheList() {
        // BK-002 is deleted (status 0), so its serial, 2, must never produce a label.
        addBook(db(), {.code = "BK-001", .name = "朝花夕拾", .price = "12.5", .added = "2016-01-05 09:00:00.000"});
        addBook(db(), {.code = "BK-002", .name = "呐喊", .status = 0});
        addBook(db(), {.code = "9787020002207", .name = "红楼梦", .price = "59.7", .added = "2016-01-09 09:00:00"});
        addBook(db(), {.code = "CD-100", .name = "精选 CD", .medium = "CD", .added = "2016-01-07 09:00:00.000"});
        TTSDAForm* list = openChild(TSDAForm);
        DataGrid* grid = named<DataGrid>(list, "cc");
        // With no selection, the current row alone is handed over.
        grid->setCurrentIndex(grid->model()->index(1, 1));
        QCOMPARE(list->selectedSerials(), QStringList({"3"}));
        grid->selectionModel()->select(grid->model()->index(2, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        grid->selectionModel()->select(grid->model()->index(0, 1),
                                       QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // With rows 2 and 0 selected as well, the serials come back in the grid's row order, not
        // the order they were selected.
        QCOMPARE(list->selectedSerials(), QStringList({"4", "3", "1"}));

        // A deleted serial, "2", and a non-numeric "x" are appended; both are dropped, leaving
        // three labels.
        LabelPrintDialog chosen(list->selectedSerials() << QStringLiteral("2") << QStringLiteral("x"), QString());
        QVERIFY(named<QRadioButton>(&chosen, "SelectedRadio")->isChecked());
        const PrintDocument doc = chosen.document();
        QCOMPARE(doc.labels.size(), 3);
        // The labels keep the order handed over, so the second is serial 3 with its title and
        // price. The first, CD-100, is not an ISBN.
        QCOMPARE(doc.labels.at(1).code, QStringLiteral("9787020002207"));
        QCOMPARE(doc.labels.at(1).title, QStringLiteral("红楼梦"));
        QCOMPARE(doc.labels.at(1).price, QStringLiteral("59.7"));
        QVERIFY(doc.labels.at(1).ean13);
        QVERIFY(!doc.labels.at(0).ean13);
        TestFixture::saveScreenshot(&chosen, QStringLiteral("LabelPrintDialog"));

        // With nothing selected the Selected choice is disabled and All is checked. Searching
        // "BK-" finds only BK-001, because BK-002 is deleted.
        LabelPrintDialog all({}, QStringLiteral("BK-"));
        QVERIFY(!named<QRadioButton>(&all, "SelectedRadio")->isEnabled());
        QVERIFY(named<QRadioButton>(&all, "AllRadio")->isChecked());
        QCOMPARE(all.document().labels.size(), 1);
        // An empty search and "%" both yield the three books that are not deleted.
        QCOMPARE(labelsOfSearch(db(), QString()).size(), 3);
        QCOMPARE(labelsOfSearch(db(), QStringLiteral("%")).size(), 3); // the operator's % matches anything
    }

    void everyLabelDecodes_data() {
        QTest::addColumn<QString>("config");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("perPage");
        // 40 labels at 4×9 = 36 per A4 sheet fill one page and leave 4 for the next.
        QTest::newRow("A4 sheet, two pages") << "" << 40 << QList<int>{36, 4};
        // A 5×13 sheet holds 65 labels, so 12 fit on one page.
        QTest::newRow("small labels, 5 x 13") << "Width=38.1\nHeight=21.2\nColumns=5\nRows=13\nLeft=4.5\nTop=10.7\n"
                                                 "SpacingX=2.5\n"
                                              << 12 << QList<int>{12};
        // With Columns=0 each label gets its own page.
        QTest::newRow("label printer, one per page") << "Columns=0\n" << 5 << QList<int>{1, 1, 1, 1, 1};
    }
    void everyLabelDecodes() {
        QFETCH(QString, config);
        QFETCH(int, count);
        QFETCH(QList<int>, perPage);
        if (!haveTool(QStringLiteral("pdftoppm")) || !haveTool(QStringLiteral("zbarimg")) ||
            !haveTool(QStringLiteral("pdftotext")))
            QSKIP("poppler-utils and zbar-tools are needed");
        m_fx->writeFile(QStringLiteral("Config.ini"), ("[Labels]\n" + config).toUtf8());
        Settings settings;
        settings.load(m_fx->path(QStringLiteral("Config.ini")));

        // ISBN-13s (978 and 979), internal codes of several lengths, an EAN-13 that is no ISBN (a Code 128 then),
        // long titles. Every code its own: zbarimg reports a code seen twice on a page once.
        const QStringList kinds = {"978702%1", "BK-%1", "979100%1", "690123%1", "X/2016/%1-A", "%1"};
        QList<PrintLabel> labels;
        QStringList expected;
        for (int i = 0; i < count; ++i) {
            const QString kind = kinds.at(i % kinds.size());
            // Kinds starting with 9 or 6 pad the number to six digits, giving 12 digits in total.
            // i=0 gives 978702000001 and then its check digit. The others pad to four digits; "%1"
            // starts with '%', so i=5 gives "0006".
            QString code = kind.arg(i + 1, kind.startsWith(u'9') || kind.startsWith(u'6') ? 6 : 4, 10, QChar(u'0'));
            // Only 12-digit codes get a check digit. The 690123 codes become valid EAN-13s that
            // are not ISBNs, so they are expected as Code 128.
            if (code.size() == 12)
                code += checkDigit(code);
            // Odd-numbered labels carry the long title and even-numbered ones a short title with
            // their index.
            labels << bookLabel(code, i % 2 ? LongTitle : QStringLiteral("书 %1").arg(i), QStringLiteral("12.5"));
            // The expected text matches zbarimg's "TYPE:data" output for the symbology that
            // isIsbn13 chooses.
            expected << (isIsbn13(code) ? QStringLiteral("EAN-13:") : QStringLiteral("CODE-128:")) + code;
        }
        DocumentPage page;
        // page receives the number of pages the document was laid out on; it must match the row's
        // page count before anything is decoded.
        const QByteArray pdf =
            documentPdf(labelDocument(labels, LabelSettings::from(settings)), ReceiptSettings::Paper::Roll58, &page);
        QVERIFY(!pdf.isEmpty());
        QCOMPARE(page.pages, perPage.size());
        const QString file = m_fx->path(QStringLiteral("labels.pdf"));
        m_fx->writeFile(QStringLiteral("labels.pdf"), pdf);

        const QList<QStringList> found = pageBarcodes(file, m_fx->appPath());
        QCOMPARE(found.size(), perPage.size());
        int first = 0;
        for (int p = 0; p < perPage.size(); ++p) {
            // Labels fill pages in order, so each page must decode to the next perPage.at(p)
            // codes. Those are sorted in the same way as the decoder's list.
            QStringList wanted = expected.mid(first, perPage.at(p));
            wanted.sort();
            QCOMPARE(found.at(p), wanted);
            first += perPage.at(p);
        }

        // The long title is cut within its label: on a label-sized page nothing reaches past the right edge.
        if (perPage.size() > 1 && perPage.at(0) == 1) {
            // On every page the rightmost word ends within the page width, so the long title was
            // cut and did not spill over.
            for (const auto& [width, right] : rightmostWords(file)) {
                QVERIFY(right > 0);
                QVERIFY2(right <= width, qPrintable(QStringLiteral("%1 > %2").arg(right).arg(width)));
            }
            const QString text = QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {file, QStringLiteral("-")}));
            // The ellipsis shows that the title was cut, and the price is still printed in full.
            QVERIFY2(text.contains(QStringLiteral("…")), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("12.5")), qPrintable(text));
        }
    }
};

QTEST_MAIN(ShelfLabelTest)
#include "ShelfLabelTest.moc"
