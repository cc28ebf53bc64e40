// The shift in the whole program: the float asked at the day's first login (only with shifts in use), a shift left
// open said at the next start, and the shift window's cash in, count and close, which the list and the day report
// then show.

#include "AppTestSupport.h"
#include "support/TestFixture.h"

#include "core/QueryModel.h"
#include "core/ShopEvents.h"
#include "core/Secrets.h"
#include "core/Settings.h"
#include "core/Till.h"
#include "gui/InputPrompt.h"
#include "gui/MessageBox.h"
#include "reports/YYRBUnit.h"
#include "retail/JBJLUnit.h"
#include "retail/JBUnit.h"
#include "retail/PaymentSettingsPage.h"
#include "retail/ShiftStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>

using namespace AppTest;

namespace {

bool startActive(TestFixture& fixture) {
    if (!startPagoraq(fixture.appPath()))
        return false;
    MainForm->activateWindow();
    return QTest::qWaitForWindowActive(MainForm);
}

qint64 count(const QString& sql) {
    return MainForm->FDConnection1.scalar(sql).toLongLong();
}

// The value shown beside a label in a two-column grid; "" when the label is not there.
QString cell(QTableWidget* grid, const QString& label) {
    for (int r = 0; r < grid->rowCount(); ++r)
        if (grid->item(r, 0) && grid->item(r, 0)->text() == label)
            return grid->item(r, 1)->text();
    return {};
}

void useShifts(bool on) {
    Settings::current().setValue(QStringLiteral("Shift"), QStringLiteral("Use"),
                                 on ? QStringLiteral("1") : QStringLiteral("0"));
}

} // namespace

class ShiftWindowTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        InputPrompt::clearAnswers();
        InputPrompt::clearShown();
        MessageBox::clearAnswers();
        MessageBox::clearShown();
    }

    // With shifts in use the day's first login asks for the float and opens the shift; a login after the lock
    // screen asks no more. Without, nothing asks.
    void firstLoginOpensTheShift_data() {
        QTest::addColumn<bool>("use");
        QTest::newRow("shifts in use") << true;
        QTest::newRow("shifts not in use") << false;
    }
    void firstLoginOpensTheShift() {
        QFETCH(bool, use);
        TestFixture fixture;
        StartedProgram program;
        QVERIFY(startActive(fixture));
        useShifts(use);
        InputPrompt::setNextAnswer(QStringLiteral("150"));
        QVERIFY(logIn(initialAdminPassword()));
        QCOMPARE(InputPrompt::shown().size(), use ? 1 : 0);
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM 交班记录")), use ? 1 : 0);
        if (!use)
            return;
        QCOMPARE(InputPrompt::shown().first().caption, QStringLiteral("开班"));
        QCOMPARE(InputPrompt::shown().first().label, QStringLiteral("备用金："));
        QCOMPARE(openShift(MainForm->FDConnection1, tillName())->openingFloat, Money::fromInteger(150));
        menuItem("N2")->trigger();
        QVERIFY(logIn(initialAdminPassword()));
        QCOMPARE(InputPrompt::shown().size(), 1);
        QVERIFY(MessageBox::shown().isEmpty());
    }

    // The box on the page "付款与钱箱" turns shifts on: [Shift] Use=1 in Config.ini, written only once it changed.
    void settingsBoxTurnsShiftsOn() {
        TestFixture fixture;
        StartedProgram program;
        QVERIFY(startActive(fixture));
        QVERIFY(logIn(initialAdminPassword()));
        const auto edit = [](bool check) {
            bool ran = false;
            QTimer::singleShot(0, [&] {
                auto* page = ConfigForm->findChild<PaymentSettingsPage*>();
                ran = page && page->ShiftUseBox->isChecked() != check;
                if (page) {
                    if (auto* tabs = ConfigForm->findChild<QTabWidget*>())
                        tabs->setCurrentWidget(page);
                    page->ShiftUseBox->setChecked(check);
                    TestFixture::saveScreenshot(ConfigForm, QStringLiteral("settings-shift"));
                }
                ConfigForm->done(QDialog::Accepted);
            });
            menuItem("N10")->trigger();
            return ran;
        };
        QVERIFY(edit(true));
        QFile ini(fixture.path(QStringLiteral("Config.ini")));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        const QByteArray text = ini.readAll();
        QVERIFY2(text.contains("[Shift]") && text.contains("Use=1"), text.constData());
        QVERIFY(ShiftSettings::from(Settings::current()).use);
        QVERIFY(edit(false));
        QVERIFY(!ShiftSettings::from(Settings::current()).use);
    }

    // A shift left open when the program ended is still open at the next start, and the login says so.
    void openShiftSaidAtNextStart() {
        TestFixture fixture;
        {
            StartedProgram program;
            QVERIFY(startActive(fixture));
            QVERIFY(logIn(initialAdminPassword()));
            startShift(MainForm->FDConnection1, Money::fromInteger(80));
        }
        StartedProgram program;
        QVERIFY(startActive(fixture));
        useShifts(true);
        QVERIFY(logIn(initialAdminPassword()));
        QVERIFY(InputPrompt::shown().isEmpty());
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown().first().text.startsWith(QStringLiteral("本收银台有未交班的班次（开班：admin，")),
                 qPrintable(MessageBox::shown().first().text));
    }

    // The shift window: opened with a float, cash put in, a short count shown in red, the close stored; then the
    // list and the day report show the shift.
    void windowOpensMovesAndCloses() {
        TestFixture fixture;
        StartedProgram program;
        QVERIFY(startActive(fixture));
        QVERIFY(logIn(initialAdminPassword()));
        useShifts(true);
        menuItem("ShiftItem")->trigger();
        QVERIFY(JBForm);
        QVERIFY(JBForm->Button2->isEnabled());
        QVERIFY(!JBForm->Button1->isEnabled());

        InputPrompt::setNextAnswer(QStringLiteral("abc"));
        JBForm->Button2->click();
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("备用金错误,请检查！"));
        InputPrompt::setNextAnswer(QStringLiteral("100"));
        JBForm->Button2->click();
        QVERIFY(JBForm->shown());
        QVERIFY(!JBForm->Button2->isEnabled());

        // 存取款 from the menu puts the cursor into its amount.
        menuItem("CashInOutItem")->trigger();
        QTest::keyClicks(JBForm->LabeledEdit2, QStringLiteral("30"));
        JBForm->Button3->click(); // no reason
        QCOMPARE(MessageBox::shown().last().text, QStringLiteral("请输入存取款原因"));
        typeText(JBForm->LabeledEdit3, QStringLiteral("零钱"));
        JBForm->Button3->click();
        QTest::keyClicks(JBForm->LabeledEdit2, QStringLiteral("10"));
        typeText(JBForm->LabeledEdit3, QStringLiteral("买文具"));
        JBForm->Button4->click();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM 存取款")), 2);
        QCOMPARE(cell(JBForm->StringGrid1, QStringLiteral("存取款")), QStringLiteral("20.00"));
        QCOMPARE(cell(JBForm->StringGrid1, QStringLiteral("应有现金")), QStringLiteral("120.00"));

        QTest::keyClicks(JBForm->Edit1, QStringLiteral("119.5"));
        QCOMPARE(JBForm->Label2->text(), QStringLiteral("差额：-0.50"));
        QVERIFY(JBForm->Label2->styleSheet().contains(QStringLiteral("#d00000")));
        TestFixture::saveScreenshot(JBForm, QStringLiteral("shift-window"));
        MessageBox::setNextAnswer(QMessageBox::Yes); // 确定要交班吗?
        MessageBox::setNextAnswer(QMessageBox::No);  // 是否打印交班报表?
        JBForm->Button1->click();
        QCOMPARE(count(QStringLiteral("SELECT count(*) FROM 交班记录 WHERE 交班时间 IS NOT NULL AND 差额 = -0.5")), 1);
        QVERIFY(!JBForm->shown());
        QVERIFY(JBForm->Button2->isEnabled() && JBForm->Button5->isEnabled());
        QVERIFY(JBForm->lastReport());

        menuItem("ShiftListItem")->trigger();
        QVERIFY(JBJLForm);
        QCOMPARE(JBJLForm->query()->totalRows(), 1);
        TestFixture::saveScreenshot(JBJLForm, QStringLiteral("shift-list"));
        // Another till's shift comes into the list and into its choice of till; one till shows its own shifts, and
        // keeps being shown when the shifts change.
        MainForm->FDConnection1.exec(QStringLiteral("INSERT INTO 交班记录(收银台,操作员,开班时间,备用金) "
                                                    "VALUES('另一台','clerk','2016-02-29 23:00:00',0)"));
        emit shopEvents().shiftChanged();
        QCOMPARE(JBJLForm->query()->totalRows(), 2);
        QCOMPARE(JBJLForm->TillBox->itemText(0), QStringLiteral("全部"));
        QCOMPARE(JBJLForm->TillBox->count(), 3);
        JBJLForm->TillBox->setCurrentIndex(JBJLForm->TillBox->findText(QStringLiteral("另一台")));
        QCOMPARE(JBJLForm->query()->totalRows(), 1);
        QCOMPARE(JBJLForm->query()->data(JBJLForm->query()->index(0, 1)).toString(), QStringLiteral("另一台"));
        emit shopEvents().shiftChanged();
        QCOMPARE(JBJLForm->TillBox->currentText(), QStringLiteral("另一台"));
        QCOMPARE(JBJLForm->query()->totalRows(), 1);
        TestFixture::saveScreenshot(JBJLForm, QStringLiteral("shift-list-till"));
        JBJLForm->TillBox->setCurrentIndex(JBJLForm->TillBox->findText(tillName()));
        QCOMPARE(JBJLForm->query()->totalRows(), 1);
        JBJLForm->TillBox->setCurrentIndex(0);
        QCOMPARE(JBJLForm->query()->totalRows(), 2);

        menuItem("N41")->trigger();
        QVERIFY(YYRBForm);
        QVERIFY(!YYRBForm->Edit1->isVisibleTo(YYRBForm));
        QCOMPARE(cell(YYRBForm->StringGrid1, QStringLiteral("　实点现金")), QStringLiteral("119.50"));
        QCOMPARE(cell(YYRBForm->StringGrid1, QStringLiteral("　差额")), QStringLiteral("-0.50"));
        QVERIFY(
            cell(YYRBForm->StringGrid1, QStringLiteral("交班1")).startsWith(tillName() + QStringLiteral(" admin ")));
        TestFixture::saveScreenshot(YYRBForm, QStringLiteral("day-report-shifts"));
    }
};

QTEST_MAIN(ShiftWindowTest)
#include "ShiftWindowTest.moc"
