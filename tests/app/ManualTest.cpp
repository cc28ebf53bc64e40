/*
 * Checks the HTML manual kept in the source tree and the ways the program opens it. One test reads
 * every page in the source manual folder: each window's page and each listed feature page must
 * exist and be linked from the contents, and every local link, anchor and picture must resolve.
 * Another checks where Manual::folder looks, both for the build tree and for an installed layout.
 * The other tests start the program in a fixture, press F1 or trigger menu items, and compare the
 * file name and anchor shown in the manual window with the page expected there.
 */
#include "AppTestSupport.h"
#include "support/TestFixture.h"

#include "app/FirstStartUnit.h"
#include "app/HelpUnit.h"
#include "app/Manual.h"
#include "core/Secrets.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRegularExpression>
#include <QSet>
#include <QTextBrowser>
#include <QTimer>
#include <QUrl>

using namespace AppTest;

namespace {

// The manual's pages in the source tree; the copy the program finds must hold the same list of
// pages.
const QString SourceManual = QStringLiteral(PAGORAQ_SOURCE_DIR "/docs/manual/");

// Gives an empty string when the file cannot be opened, so a missing page fails the anchor check
// instead of stopping the test.
QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Every value of `attribute` in the page's tags.
QStringList attributeValues(const QString& html, const QString& attribute) {
    QStringList values;
    // The value is captured up to the next double quote, so single-quoted or unquoted attribute
    // values are not collected.
    const QRegularExpression pattern(QStringLiteral("\\b%1=\"([^\"]*)\"").arg(attribute));
    for (auto match = pattern.globalMatch(html); match.hasNext();)
        values << match.next().captured(1);
    return values;
}

// Accepts an anchor declared either as name= or id=. It is a plain substring search, so it does
// not check which tag carries the attribute.
bool hasAnchor(const QString& html, const QString& anchor) {
    return html.contains(QStringLiteral("name=\"%1\"").arg(anchor)) ||
           html.contains(QStringLiteral("id=\"%1\"").arg(anchor));
}

// The page the manual window shows, with its anchor: "bill-entry.html#checkout".
QString shownPage() {
    if (!HelpForm)
        return QStringLiteral("<no manual window>");
    const QUrl source = HelpForm->TextBrowser1->source();
    // The anchor is appended only when the URL has one, e.g. a source ending in reports.html#day
    // gives "reports.html#day", and one ending in index.html gives "index.html".
    return source.fileName() + (source.hasFragment() ? u'#' + source.fragment() : QString());
}

// Presses F1 where the operator types in `window`.
void pressF1In(QWidget* window) {
    // Falls back to the window itself when none of its widgets has focus, so F1 still reaches the
    // window.
    QWidget* target = window->focusWidget() ? window->focusWidget() : window;
    QTest::keyClick(target, Qt::Key_F1);
}

} // namespace

class ManualTest : public QObject {
    Q_OBJECT
private slots:
    void everyPageLinkAndPictureResolves();
    void programFindsTheManual();
    void f1OpensThePageOfEachWindow_data();
    void f1OpensThePageOfEachWindow();
    void f1BeforeTheLoginAndInDialogs();
    void menuOpensTheContents();
};

void ManualTest::everyPageLinkAndPictureResolves() {
    const QDir folder(SourceManual);
    const QStringList pages = folder.entryList({QStringLiteral("*.html")}, QDir::Files);
    QVERIFY(pages.contains(QString::fromLatin1(Manual::ContentsPage)));

    // Each window's page, and each page the contents promise for the features of this round.
    QStringList required;
    // A window's page may carry an anchor, such as "reports.html#day"; the loop below splits the
    // file name from the anchor with section().
    for (const auto& [window, page] : Manual::windowPages())
        required << page;
    required << QStringList{"tasks.html",         "maintenance.html", "receipts.html",    "reports.html",
                            "export-import.html", "backups.html",     "rental-fees.html", "function-keys.html"};
    QSet<QString> linkedFromContents;
    // Links from the contents are reduced to their file names, so a link with an anchor still
    // counts as listing that page.
    for (const QString& href : attributeValues(readText(folder.filePath("index.html")), QStringLiteral("href")))
        linkedFromContents << href.section(u'#', 0, 0);
    for (const QString& page : required) {
        const QString file = page.section(u'#', 0, 0);
        QVERIFY2(pages.contains(file), qPrintable(page));
        if (page.contains(u'#'))
            QVERIFY2(hasAnchor(readText(folder.filePath(file)), page.section(u'#', 1)), qPrintable(page));
        // The contents page itself is exempt, since it need not link to itself.
        if (file != QLatin1String("index.html"))
            QVERIFY2(linkedFromContents.contains(file), qPrintable(file + " is not in the contents"));
    }

    for (const QString& page : pages) {
        const QString html = readText(folder.filePath(page));
        QVERIFY2(html.contains(QStringLiteral("<title>")), qPrintable(page));
        for (const QString& href : attributeValues(html, QStringLiteral("href"))) {
            // Links starting with "http" point outside the folder and are not checked.
            if (href.startsWith(QLatin1String("http")))
                continue;
            const QString file = href.section(u'#', 0, 0);
            const QString anchor = href.section(u'#', 1);
            // A link made only of "#anchor" has an empty file part and therefore points into the
            // same page.
            const QString target = file.isEmpty() ? page : file;
            QVERIFY2(QFileInfo(folder.filePath(target)).isFile(), qPrintable(page + " -> " + href));
            if (!anchor.isEmpty())
                QVERIFY2(hasAnchor(readText(folder.filePath(target)), anchor), qPrintable(page + " -> " + href));
        }
        for (const QString& src : attributeValues(html, QStringLiteral("src"))) {
            // QImage stays null when the file is missing or cannot be decoded, so either case
            // fails here.
            const QImage picture(folder.filePath(src));
            QVERIFY2(!picture.isNull(), qPrintable(page + " -> " + src));
        }
    }
}

void ManualTest::programFindsTheManual() {
    // A build run in place finds the build tree's copy; an installed program the folder beside its own.
    const QString found = Manual::folder(QCoreApplication::applicationDirPath());
    QVERIFY(!found.isEmpty());
    QCOMPARE(QDir(found).entryList({QStringLiteral("*.html")}),
             QDir(SourceManual).entryList({QStringLiteral("*.html")}));

    // An installed layout: the program sits in usr/bin and the manual in
    // usr/share/doc/pagoraq/manual, and the expected result ends with a slash.
    TestFixture fixture;
    QDir().mkpath(fixture.path("usr/bin"));
    QDir().mkpath(fixture.path("usr/share/doc/pagoraq/manual"));
    fixture.writeFile("usr/share/doc/pagoraq/manual/index.html", "<p>installed</p>");
    QCOMPARE(Manual::folder(fixture.path("usr/bin")), fixture.path("usr/share/doc/pagoraq/manual/"));
}

// Each row pairs a menu item's object name with the page, and any anchor, that F1 should show from
// the window that item opens.
void ManualTest::f1OpensThePageOfEachWindow_data() {
    QTest::addColumn<QString>("item");
    QTest::addColumn<QString>("page");
    QTest::newRow("新建图书资料") << "N5"
                                  << "book-editor.html";
    QTest::newRow("图书资料列表") << "N4"
                                  << "book-list.html";
    QTest::newRow("新建人员资料") << "N18"
                                  << "person-editor.html";
    QTest::newRow("人员资料列表") << "N17"
                                  << "person-list.html";
    QTest::newRow("出版发行社") << "N31"
                                << "publishers.html";
    QTest::newRow("新建零售单") << "N8"
                                << "bill-entry.html";
    QTest::newRow("查询零售单") << "N9"
                                << "bill-lookup.html";
    QTest::newRow("零售单列表") << "N7"
                                << "bill-list.html";
    QTest::newRow("新建退货单") << "RefundItem"
                                << "refunds.html";
    QTest::newRow("新建租借单") << "N20"
                                << "rental-desk.html";
    QTest::newRow("借书单列表") << "N22"
                                << "rental-list.html";
    QTest::newRow("查询分析器") << "N27"
                                << "query-analyser.html";
    QTest::newRow("关于我们") << "N23"
                              << "main-window.html#about";
    QTest::newRow("营业日报") << "N41"
                              << "reports.html#day";
    QTest::newRow("销售报表") << "N42"
                              << "reports.html#sales";
}

void ManualTest::f1OpensThePageOfEachWindow() {
    QFETCH(QString, item);
    QFETCH(QString, page);
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    QVERIFY(logIn(initialAdminPassword()));

    // With no window open, the main window's page.
    pressF1In(MainForm);
    QCOMPARE(shownPage(), QStringLiteral("main-window.html"));

    menuItem(qPrintable(item))->trigger();
    // The window just opened is the active MDI subwindow; F1 goes to its inner widget, not to the
    // frame around it.
    QMdiSubWindow* frame = MainForm->mdiArea()->activeSubWindow();
    QVERIFY(frame && frame->widget());
    pressF1In(frame->widget());
    QCOMPARE(shownPage(), page);
    QVERIFY(HelpForm->isVisible());
    QVERIFY(!HelpForm->TextBrowser1->toPlainText().isEmpty());
    QVERIFY(!HelpForm->TextBrowser1->documentTitle().isEmpty());
    // Only the bill entry row saves a screenshot of the manual window.
    if (item == QLatin1String("N8"))
        TestFixture::saveScreenshot(HelpForm, "manual-window");
}

void ManualTest::f1BeforeTheLoginAndInDialogs() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));

    TFirstStartForm* setup = offerFirstStartSetup();
    QVERIFY(setup);
    pressF1In(setup);
    QCOMPARE(shownPage(), QStringLiteral("first-start.html"));
    // The manual must be a top-level window of its own rather than a child of the setup dialog.
    QCOMPARE(HelpForm->window(), HelpForm.data());
    HelpForm->close();
    QTest::mouseClick(setup->SkipButton, Qt::LeftButton);
    // Waits until the setup form has been destroyed before F1 is pressed in the login window.
    QVERIFY(QTest::qWaitFor([] { return FirstStartForm.isNull(); }));

    pressF1In(LoginForm);
    QCOMPARE(shownPage(), QStringLiteral("login.html"));
    QVERIFY(logIn(initialAdminPassword()));

    // The settings dialog is modal: the manual opens in front of it, and goes with it.
    QString fromDialog;
    // The settings dialog is modal, so triggering N10 blocks in the dialog's event loop. This
    // timer runs inside that loop: it presses F1, records the page, and closes the dialog so that
    // trigger() returns and the comparison below can run.
    QTimer::singleShot(0, [&fromDialog] {
        pressF1In(ConfigForm);
        fromDialog = shownPage();
        ConfigForm->close();
    });
    menuItem("N10")->trigger();
    QCOMPARE(fromDialog, QStringLiteral("settings.html"));
}

void ManualTest::menuOpensTheContents() {
    TestFixture fixture;
    StartedProgram program;
    QVERIFY(startPagoraq(fixture.appPath()));
    QVERIFY(logIn(initialAdminPassword()));
    menuItem("N33")->trigger();
    QCOMPARE(shownPage(), QStringLiteral("index.html"));
    QCOMPARE(HelpForm->windowTitle(), QStringLiteral("使用说明"));

    // A link followed inside the manual, then back.
    HelpForm->TextBrowser1->setSource(QUrl(QStringLiteral("tasks.html")));
    QCOMPARE(shownPage(), QStringLiteral("tasks.html"));
    QVERIFY(HelpForm->BackButton->isEnabled());
    QTest::mouseClick(HelpForm->BackButton, Qt::LeftButton);
    QCOMPARE(shownPage(), QStringLiteral("index.html"));
    // F1 inside the manual keeps its page.
    pressF1In(HelpForm);
    QCOMPARE(shownPage(), QStringLiteral("index.html"));
}

// QTEST_MAIN provides main, creating the application object that the window tests need and running
// every private slot; the _data slot feeds its rows to its partner test.
QTEST_MAIN(ManualTest)
#include "ManualTest.moc"
