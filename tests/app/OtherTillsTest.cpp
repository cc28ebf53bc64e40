// Two tills on one server database: what the other till stores shows in this till's open windows without a key
// press (the bill list, the book list, the rental desk's person, book and loans). Runs on the server only.
#include "catalogue/TSDAListUnit.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/ServerNotices.h"
#include "gui/AppContext.h"
#include "gui/ChildWindows.h"
#include "gui/DataGrid.h"
#include "gui/LabeledEdit.h"
#include "rental/RentalTestSupport.h"
#include "rental/ZJDAddUnit.h"
#include "retail/LSDListUnit.h"
#include "support/TestFixture.h"
#include "support/TestHelpers.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <memory>

class OtherTillsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> fx;
    std::unique_ptr<Database> other; // the other till
    std::unique_ptr<ServerNotices> notices;
    Database& db() { return fx->db(); }

    LabeledEdit* deskField(const char* name) { return named<LabeledEdit>(ZJDForm, name); }
    QueryModel* deskLoans() { return named<DataGrid>(ZJDForm, "DBGridList")->queryModel(); }
    void enter(const char* entry, const QString& code) {
        LabeledEdit* edit = deskField(entry);
        edit->setText(code);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    void addBill(Database& till, const QString& number) {
        till.exec(QStringLiteral(
                      "INSERT INTO 零售单(单据号,书店名称,类别数量,购书总数量,订单总金额,折扣总金额,实收,找零,"
                      "内部编码,书籍名称,数量,金额,添加时间) VALUES(?,'书香书店',1,1,10,10,10,0,'B1','红楼梦',1,10,"
                      "'2016-02-29 09:00:00.000')"),
                  {number});
    }

private slots:
    void initTestCase() {
        if (!TestFixture::onServer())
            QSKIP("the file has one till");
        fx = std::make_unique<TestFixture>();
        fx->openDatabase();
        other = std::make_unique<Database>();
        other->openServer(fx->serverConnection());
        notices = std::make_unique<ServerNotices>(db(), fx->serverConnection(), QByteArrayView());
        AppContext::mdiArea()->show();
    }
    void cleanupTestCase() {
        notices.reset();
        other.reset();
        fx.reset();
    }
    void init() {
        Clock::pin(TestFixture::pinnedMoment());
        clearShop(db());
        db().exec(QStringLiteral("DELETE FROM 零售单"));
        addPerson(db(), QStringLiteral("P1"));
        addBook(db(), QStringLiteral("B1"), QStringLiteral("红楼梦"));
        addBook(db(), QStringLiteral("B2"), QStringLiteral("西游记"));
    }
    void cleanup() {
        for (QMdiSubWindow* window : AppContext::mdiArea()->subWindowList())
            delete window;
    }

    void theListsFollowTheOtherTill() {
        addBill(db(), QStringLiteral("201602000001"));
        addBill(db(), QStringLiteral("201602000002"));
        TLSDForm* bills = openChild(LSDForm);
        DataGrid* grid = named<DataGrid>(bills, "DBGrid1");
        QCOMPARE(grid->queryModel()->totalRows(), 2);
        grid->goToRow(1);
        const QString selected = grid->currentRawValue(QStringLiteral("单据号")).toString();
        TTSDAForm* books = openChild(TSDAForm);
        QCOMPARE(named<DataGrid>(books, "cc")->queryModel()->totalRows(), 2);

        addBill(*other, QStringLiteral("201602000003"));
        addBook(*other, QStringLiteral("B3"), QStringLiteral("水浒传"));
        QTRY_COMPARE_WITH_TIMEOUT(grid->queryModel()->totalRows(), 3, 5000);
        // The bill the operator was on is still the one selected.
        QCOMPARE(grid->currentRawValue(QStringLiteral("单据号")).toString(), selected);
        QTRY_COMPARE_WITH_TIMEOUT(named<DataGrid>(books, "cc")->queryModel()->totalRows(), 3, 5000);
    }

    void theDeskFollowsTheOtherTill() {
        addLoan(db(), QStringLiteral("P1"), QStringLiteral("B1"), QStringLiteral("2016-02-01 10:00:00.000"));
        openChild(ZJDForm);
        enter("LabeledEdit1", QStringLiteral("P1"));
        enter("LabeledEdit2", QStringLiteral("B2"));
        QCOMPARE(deskLoans()->totalRows(), 1);
        QCOMPARE(deskField("LabeledEdit9")->text(), QStringLiteral("西游记"));

        // The other till lends this person a book, and renames the book shown here.
        addLoan(*other, QStringLiteral("P1"), QStringLiteral("B1"), QStringLiteral("2016-02-29 10:00:00.000"));
        QTRY_COMPARE_WITH_TIMEOUT(deskLoans()->totalRows(), 2, 5000);
        other->exec(QStringLiteral("UPDATE 图书资料 SET 书籍名称='西游记（插图本）' WHERE 内部编码='B2'"));
        QTRY_COMPARE_WITH_TIMEOUT(deskField("LabeledEdit9")->text(), QStringLiteral("西游记（插图本）"), 5000);
        // What the operator was about to do is still there: the person and the book, ready for the next scan.
        QCOMPARE(deskField("LabeledEdit3")->text(), QStringLiteral("P1"));
    }
};

QTEST_MAIN(OtherTillsTest)
#include "OtherTillsTest.moc"
