// The bill list and the bill lookup in the whole program: the menu opens each once, the list opens a bill in
// the lookup, and a sale at the counter shows in the open list.

#include "AppTestSupport.h"
#include "core/Database.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/LSDListUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "support/TestFixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTableWidget>

using namespace AppTest;

class BillMenuTest : public QObject {
    Q_OBJECT

    static QString activeTitle() { return MainForm->mdiArea()->activeSubWindow()->widget()->windowTitle(); }

private slots:
    void menuOpensTheListAndTheLookup() {
        TestFixture fixture;
        StartedProgram program;
        QVERIFY(startPagoraq(fixture.appPath()) && logIn(initialAdminPassword()));
        Database& db = MainForm->FDConnection1;
        db.exec("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,添加时间,备注) "
                "VALUES('A1','呐喊','鲁迅','12.5',5,'人民文学出版社','I210','图书',1,'2016-01-01 10:00:00.000','')");

        menuItem("N7")->trigger();
        QCOMPARE(activeTitle(), QStringLiteral("零售单列表"));
        QCOMPARE(LSDForm->statusBar()->panelText(0), QStringLiteral("当前记录数：0"));
        menuItem("N9")->trigger();
        QCOMPARE(activeTitle(), QStringLiteral("零售单查询"));
        menuItem("N7")->trigger();
        QCOMPARE(activeTitle(), QStringLiteral("零售单列表"));
        menuItem("N9")->trigger();
        QCOMPARE(MainForm->mdiArea()->subWindowList().size(), 2);

        // A sale at the counter shows in the open list, which opens it in the lookup.
        menuItem("N8")->trigger();
        LSDAddForm->XSISBNEdit1->setText(QStringLiteral("A1"));
        LSDAddForm->XSISBNEdit1KeyPress();
        LSDAddForm->XSCountEdit2KeyPress();
        LSDAddForm->XSPaymentSpeedButtonClick();
        LSDPaymentForm->Edit3->setText(QStringLiteral("20"));
        MessageBox::setNextAnswer(QMessageBox::Yes);
        LSDPaymentForm->SpeedButton1Click();
        QCOMPARE(LSDForm->statusBar()->panelText(0), QStringLiteral("当前记录数：1"));
        LSDForm->N7Click();
        QCOMPARE(LSDCXForm->LabeledEdit5->text(), LSDForm->query()->text(0, QStringLiteral("单据号")));
        QCOMPARE(LSDCXForm->LabeledEdit10->text(), QStringLiteral("20"));
        QCOMPARE(LSDCXForm->ListView1->rowCount(), 1);
    }
};

QTEST_MAIN(BillMenuTest)
#include "BillMenuTest.moc"
