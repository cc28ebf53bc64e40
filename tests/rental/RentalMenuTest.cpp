// The rental windows in the whole program: the menu opens them once, and renewals follow the settings dialog.

#include "AppTestSupport.h"
#include "RentalTestSupport.h"
#include "gui/MessageBox.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"
#include "support/TestFixture.h"

#include <QComboBox>
#include <QTimer>

using namespace AppTest;

// Starts the whole program on a fresh fixture, logs in as administrator and checks that menu items
// N22 and N20 open the rental list and the desk, choosing them again bringing the open windows
// forward rather than adding new ones. It then lends B1 to P1 from the desk, sees the list count
// the loan, and renews it under two maximum-renewal settings chosen in the settings dialog: the
// first is refused with a status message, the second stores 续借 1.
class RentalMenuTest : public QObject {
    Q_OBJECT

    // Chooses "全局设置" (its handler: the rental list has an "N10" of its own), picks the maximum renewals and closes
    // the dialog.
    static void chooseMaxRenewals(int index) {
        // Queued before N10Click, so it runs from the event loop while the dialog is open, sets
        // the combo and presses Button1 to close it.
        QTimer::singleShot(0, [index] {
            ConfigForm->XJComboBox->setCurrentIndex(index);
            QTest::mouseClick(ConfigForm->Button1, Qt::LeftButton);
        });
        MainForm->N10Click();
        // The dialog keeps the chosen index after closing.
        QCOMPARE(ConfigForm->maxRenewalsIndex(), index);
    }

private slots:
    void menuOpensTheRentalWindowsAndRenewalsFollowTheSettings() {
        TestFixture fixture;
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
        Database& db = MainForm->FDConnection1;
        addPerson(db, "P1");
        addBook(db, "B1");

        menuItem("N22")->trigger();
        QCOMPARE(MainForm->mdiArea()->activeSubWindow()->widget()->windowTitle(), QStringLiteral("租借单列表"));
        menuItem("N20")->trigger();
        QCOMPARE(MainForm->mdiArea()->activeSubWindow()->widget()->windowTitle(), QStringLiteral("新建租借单"));
        menuItem("N22")->trigger();
        menuItem("N20")->trigger();
        // Still two sub-windows after each item was chosen twice.
        QCOMPARE(MainForm->mdiArea()->subWindowList().size(), 2);
        QVERIFY(ZJDForm && ZJDListForm);

        ZJDForm->personCodeEntry->setText("P1");
        ZJDForm->SpeedButton1Click();
        ZJDForm->bookCodeEntry->setText("B1");
        ZJDForm->SpeedButton2Click();
        MessageBox::setNextAnswer(QMessageBox::Yes);
        ZJDForm->SpeedButton3Click();
        // The list re-runs after the desk lends, without being asked.
        QCOMPARE(ZJDListForm->query()->totalRows(), 1);

        chooseMaxRenewals(0);
        // B1 is looked up again before each renewal attempt.
        ZJDForm->SpeedButton2Click();
        ZJDForm->Button1Click();
        QCOMPARE(ZJDForm->statusPanels->panelText(0), QStringLiteral("内部编码： B1  的续借记录已超出系统设置次数！"));

        chooseMaxRenewals(2);
        MessageBox::setNextAnswer(QMessageBox::Yes);
        ZJDForm->Button1Click();
        QCOMPARE(ZJDForm->statusPanels->panelText(0), QStringLiteral("内部编码： B1  续借成功！"));
        QCOMPARE(db.scalar("SELECT 续借 FROM 租借单").toInt(), 1);
    }
};

QTEST_MAIN(RentalMenuTest)
#include "RentalMenuTest.moc"
