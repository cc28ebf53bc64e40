// Stock tracking in the catalogue's windows: turning it on in the settings page, the editor's read-only count,
// the book list's stock views and a book's movements.

#include "catalogue/CatalogueTestSupport.h"
#include "catalogue/StockMovementsDialog.h"
#include "catalogue/StockSettingsPage.h"
#include "catalogue/TSDAAddUnit.h"
#include "catalogue/TSDAListUnit.h"
#include "core/Settings.h"
#include "core/Stock.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <memory>

class StockWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> m_fx;
    Database& db() { return m_fx->db(); }

    static void track(bool on) {
        Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), on ? "1" : "0");
        Settings::current().notifyChanged();
    }
    qint64 movements() { return db().scalar(QStringLiteral("SELECT count(*) FROM 库存流水")).toLongLong(); }

private slots:
    void init() {
        m_fx = std::make_unique<TestFixture>();
        m_fx->openDatabase();
        addBook(db(), {.code = "B1", .name = "朝花夕拾", .count = 4});
        addBook(db(), {.code = "B2", .name = "呐喊", .count = 1});
        addBook(db(), {.code = "B3", .name = "彷徨", .count = 0});
    }
    void cleanup() {
        track(false);
        MessageBox::clearAnswers();
        m_fx.reset();
    }

    // Ticking 跟踪库存 asks once; Yes records every book's count as its opening stock at once, No leaves the box
    // clear and records nothing. Closing the dialog writes the page's values.
    void turningTrackingOn_data() {
        QTest::addColumn<QMessageBox::StandardButton>("answer");
        QTest::addColumn<bool>("writeFails");
        QTest::addColumn<bool>("checked");
        QTest::addColumn<qint64>("recorded");
        QTest::newRow("yes") << QMessageBox::Yes << false << true << qint64(2); // B3 holds none
        QTest::newRow("no") << QMessageBox::No << false << false << qint64(0);
        QTest::newRow("yes, but the recording fails") << QMessageBox::Yes << true << false << qint64(0);
    }
    void turningTrackingOn() {
        QFETCH(QMessageBox::StandardButton, answer);
        QFETCH(bool, writeFails);
        QFETCH(bool, checked);
        QFETCH(qint64, recorded);
        if (writeFails) // the opening movement of B2 cannot be written: that of B1 goes with it
            TestFixture::refuseWrites(db(), QStringLiteral("refuse_opening"), QStringLiteral("库存流水"),
                                      QStringLiteral("INSERT"), QStringLiteral("NEW.内部编码='B2'"));
        StockSettingsPage page;
        page.load(Settings::current());
        QVERIFY(!page.TrackCheckBox->isChecked());
        QVERIFY(page.AllowNegativeCheckBox->isChecked());
        QCOMPARE(page.LowSpinBox->value(), 1);
        MessageBox::clearShown();
        MessageBox::setNextAnswer(answer);
        page.TrackCheckBox->click();
        QCOMPARE(MessageBox::shown().size(), writeFails ? 2 : 1); // a failure is reported
        QVERIFY(
            MessageBox::shown().first().text.startsWith(QStringLiteral("开启库存跟踪后，各书现有数量将记为期初库存")));
        QCOMPARE(page.TrackCheckBox->isChecked(), checked);
        QCOMPARE(movements(), recorded);
        QCOMPARE(stockMismatches(db()).isEmpty(), checked);

        Settings settings;
        QVERIFY(page.apply(settings, nullptr));
        QCOMPARE(StockSettings::from(settings).track, checked);
        // Clearing the box again asks nothing.
        page.TrackCheckBox->setChecked(true);
        MessageBox::clearShown();
        page.TrackCheckBox->click();
        QVERIFY(MessageBox::shown().isEmpty());
        TestFixture::saveScreenshot(&page, QStringLiteral("stock_settings_page"));
    }

    // While stock is tracked the editor shows the count read-only and a save keeps the stored one; a new book
    // starts with 0 copies.
    void editorKeepsTheCount() {
        track(true);
        recordOpeningStock(db(), TestFixture::pinnedMoment());
        TTSDAAddForm* editor = openChild(TSDAAddForm);
        QVERIFY(editor->A4->isReadOnly());
        QCOMPARE(editor->A4->text(), QStringLiteral("0"));
        editor->A1->setText(QStringLiteral("B1"));
        editor->A2->setText(QStringLiteral("朝花夕拾（新版）"));
        editor->A3->setText(QStringLiteral("12"));
        editor->A4->setText(QStringLiteral("99")); // as a pasted text would
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::mouseClick(editor->OKSpeedButton, Qt::LeftButton);
        QCOMPARE(db().scalar(QStringLiteral("SELECT 数量 FROM 图书资料 WHERE 内部编码='B1'")).toLongLong(), qint64(4));
        QCOMPARE(db().scalar(QStringLiteral("SELECT 书籍名称 FROM 图书资料 WHERE 内部编码='B1'")).toString(),
                 QStringLiteral("朝花夕拾（新版）"));
        QCOMPARE(stockMismatches(db()), QStringList());
        editor = openChild(TSDAAddForm);
        track(false);
        QVERIFY(!editor->A4->isReadOnly());
    }

    // The views 库存不足 (at most [Stock] Low on hand) and 零库存, shown only while stock is tracked; a book's
    // movements with their sum.
    void listViewsAndMovements_data() {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("low");
        QTest::addColumn<QStringList>("codes");
        QTest::newRow("库存不足 at the default level") << "N27"
                                                       << "" << QStringList{"B3", "B2"};
        QTest::newRow("库存不足 at 4") << "N27"
                                       << "4" << QStringList{"B3", "B2", "B1"};
        QTest::newRow("零库存") << "N28"
                                << "" << QStringList{"B3"};
        QTest::newRow("全部") << "N26"
                              << "" << QStringList{"B3", "B2", "B1"};
    }
    void listViewsAndMovements() {
        QFETCH(QString, item);
        QFETCH(QString, low);
        QFETCH(QStringList, codes);
        if (!low.isEmpty())
            Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Low"), low);
        TTSDAForm* list = openChild(TSDAForm);
        QVERIFY(!list->ViewMenu->menuAction()->isVisible());
        QVERIFY(!list->StockItem->isVisible());
        track(true);
        QVERIFY(list->ViewMenu->menuAction()->isVisible());
        recordOpeningStock(db(), TestFixture::pinnedMoment());
        list->findChild<QAction*>(item)->trigger();
        QCOMPARE(shownColumn(named<QueryModel>(list, "FDQuery1"), QStringLiteral("内部编码")), codes);

        // The movements of the first book shown.
        named<DataGrid>(list, "cc")->goToRow(codes.size() - 1);
        whenShown<StockMovementsDialog>([](StockMovementsDialog* dialog) {
            QTest::qWait(0);
            TestFixture::saveScreenshot(dialog, QStringLiteral("stock_movements"));
            dialog->reject();
        });
        const QString code = codes.last();
        StockMovementsDialog dialog(code, QString());
        QCOMPARE(shownColumn(dialog.Movements, QStringLiteral("原因")),
                 code == QLatin1String("B3") ? QStringList() : QStringList{QStringLiteral("期初")});
        QCOMPARE(
            dialog.TotalLabel->text(),
            QStringLiteral("合计：%1 本")
                .arg(db().scalar(QStringLiteral("SELECT 数量 FROM 图书资料 WHERE 内部编码=?"), {code}).toLongLong()));
        list->StockItem->trigger();
        if (!low.isEmpty())
            Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Low"), QStringLiteral("1"));
    }
};

QTEST_MAIN(StockWindowsTest)
#include "StockWindowsTest.moc"
