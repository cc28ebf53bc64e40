// A full disk under every write the operator starts: a child process (this executable, re-run with --full-disk)
// starts the program on a shop, fills a window, lowers its own file-size limit (setrlimit, SIGXFSZ ignored, so a
// write beyond the limit fails as on a full disk) and starts the write. The window must say that it failed, in its
// own words; the shop must be as it was; and once there is room again the same window saves. The parent then
// checks the file on the disk.

#include "AppTestSupport.h"
#include "CrashHarness.h"

#include "catalogue/BookStore.h"
#include "catalogue/CBFXSUnit.h"
#include "catalogue/JHDAddUnit.h"
#include "catalogue/PDUnit.h"
#include "catalogue/PublisherStore.h"
#include "catalogue/TSDAAddUnit.h"
#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/Schema.h"
#include "core/Settings.h"
#include "core/Stock.h"
#include "gui/InputPrompt.h"
#include "gui/MessageBox.h"
#include "people/PersonStore.h"
#include "people/RYZLAddUnit.h"
#include "rental/RentalStore.h"
#include "rental/ZJDAddUnit.h"
#include "retail/BillStore.h"
#include "retail/JBUnit.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "retail/ShiftStore.h"
#include "support/TestFixture.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <csignal>
#include <functional>

#include <sys/resource.h>
#include <unistd.h>

using namespace NothingLost;
using namespace AppTest;

namespace {

const QDateTime Base(QDate(2016, 1, 4), QTime(9, 0, 0));

// How low the file-size limit goes.
enum class Limit {
    Tiny,     // 1 KiB: not one page can be written anywhere
    FileSize, // the database's size: the journal can be written, the database cannot grow
    Half,     // half the database's size: a copy of it fills the disk half way
};

struct DiskCase {
    const char* name;
    Limit limit;
    const char* table;            // the table the write changes; "" for none
    std::function<void()> fill;   // opens the window and types into it, with room on the disk
    std::function<QString()> act; // starts the write; the window's words about it
    QString failure;              // what the window says on a full disk (a box's text starts with it)
    QString success;              // what it says once there is room again
};

QString lastBox() {
    return MessageBox::shown().isEmpty() ? QString() : MessageBox::shown().last().text;
}

void type(QWidget* edit, const QString& text) {
    edit->setFocus();
    typeText(edit, text);
}

QList<DiskCase> diskCases() {
    const auto checkoutFill = [] {
        MainForm->N8Click();
        for (int i = 0; i < 30; ++i) {
            LSDAddForm->XSISBNEdit1->selectAll();
            type(LSDAddForm->XSISBNEdit1, QStringLiteral("BK%1").arg(i % 3));
            QTest::keyClick(LSDAddForm->XSISBNEdit1, Qt::Key_Return);
            QTest::keyClick(LSDAddForm->XSCountEdit2, Qt::Key_Return);
        }
        QTest::mouseClick(LSDAddForm->XSPaymentSpeedButton, Qt::LeftButton);
        type(LSDPaymentForm->Edit3, QStringLiteral("100000"));
    };
    const auto checkoutAct = [] {
        MessageBox::setNextAnswer(QMessageBox::Yes);
        QTest::mouseClick(LSDPaymentForm->SpeedButton1, Qt::LeftButton);
        return LSDPaymentForm ? LSDPaymentForm->StatusBar1->panelText(0) : QStringLiteral("(stored, closed)");
    };
    const auto importAct = [] {
        QTest::mouseClick(CBFXSForm->Button2, Qt::LeftButton);
        return lastBox();
    };
    const auto backupAct = [] {
        MainForm->N14Click();
        return lastBox();
    };
    return {
        {"checkout, nothing writable", Limit::Tiny, "零售单", checkoutFill, checkoutAct,
         QStringLiteral("付款失败，请重试！"), QStringLiteral("(stored, closed)")},
        {"checkout, the file cannot grow", Limit::FileSize, "零售单", checkoutFill, checkoutAct,
         QStringLiteral("付款失败，请重试！"), QStringLiteral("(stored, closed)")},
        // With stock tracked the checkout also moves the counts and records their movements: all of it or none.
        {"checkout, stock tracked", Limit::Tiny, "零售单",
         [checkoutFill] {
             Settings::current().setValue(QStringLiteral("Stock"), QStringLiteral("Track"), QStringLiteral("1"));
             recordOpeningStock(MainForm->FDConnection1, Base);
             checkoutFill();
         },
         checkoutAct, QStringLiteral("付款失败，请重试！"), QStringLiteral("(stored, closed)")},
        {"lend", Limit::Tiny, "租借单",
         [] {
             MainForm->N20Click();
             type(ZJDForm->personCodeEntry, QStringLiteral("P1"));
             QTest::keyClick(ZJDForm->personCodeEntry, Qt::Key_Return);
             type(ZJDForm->bookCodeEntry, QStringLiteral("BK1"));
             QTest::keyClick(ZJDForm->bookCodeEntry, Qt::Key_Return);
         },
         [] {
             MessageBox::setNextAnswer(QMessageBox::Yes);
             QTest::mouseClick(ZJDForm->lendButton, Qt::LeftButton);
             return ZJDForm->statusPanels->panelText(0);
         },
         QStringLiteral("内部编码： BK1  操作失败！"), QStringLiteral("内部编码： BK1  借出成功！")},
        {"deposit taken", Limit::Tiny, "人员资料",
         [] {
             MainForm->N20Click();
             type(ZJDForm->personCodeEntry, QStringLiteral("P1"));
             QTest::keyClick(ZJDForm->personCodeEntry, Qt::Key_Return);
         },
         [] {
             InputPrompt::setNextAnswer(QStringLiteral("10"));
             QTest::mouseClick(ZJDForm->takeDepositButton, Qt::LeftButton);
             return ZJDForm->statusPanels->panelText(0);
         },
         QStringLiteral("人员编码： P1  操作失败！"),
         QStringLiteral("人员编码： P1 收取押金 10.00 元成功！当前押金：60")},
        {"book save", Limit::Tiny, "图书资料",
         [] {
             MainForm->N5Click();
             type(TSDAAddForm->A1, QStringLiteral("N1"));
             type(TSDAAddForm->A2, QStringLiteral("新书"));
             type(TSDAAddForm->A3, QStringLiteral("12.5"));
         },
         [] {
             QTest::mouseClick(TSDAAddForm->OKSpeedButton, Qt::LeftButton);
             return TSDAAddForm->StatusBar1->panelText(0);
         },
         QStringLiteral("内部编码： N1  操作失败！"), QStringLiteral("内部编码： N1  添加成功！")},
        {"person save", Limit::Tiny, "人员资料",
         [] {
             MainForm->N18Click();
             type(RYZLAddForm->LabeledEdit1, QStringLiteral("N1"));
             type(RYZLAddForm->LabeledEdit2, QStringLiteral("李四"));
             type(RYZLAddForm->LabeledEdit3, QStringLiteral("10"));
         },
         [] {
             QTest::mouseClick(RYZLAddForm->SpeedButton1, Qt::LeftButton);
             return RYZLAddForm->StatusBar1->panelText(0);
         },
         QStringLiteral("人员编码： N1  操作失败！"), QStringLiteral("人员编码： N1  添加成功！")},
        {"import, nothing writable", Limit::Tiny, "出版发行社", [] { MainForm->N31Click(); }, importAct,
         QStringLiteral("导入失败："), QString()},
        {"import, the file cannot grow", Limit::FileSize, "出版发行社", [] { MainForm->N31Click(); }, importAct,
         QStringLiteral("导入失败："), QString()},
        // Goods received (stock not tracked: the receipt alone), and one scan of a stock count.
        {"goods receipt", Limit::Tiny, "进货单",
         [] {
             Clock::pin(Base); // the receipt's number is of the month
             MainForm->ReceiptItemClick();
             type(JHDAddForm->CostEdit, QStringLiteral("8"));
             type(JHDAddForm->CodeEdit, QStringLiteral("BK1"));
             QTest::keyClick(JHDAddForm->CodeEdit, Qt::Key_Return);
         },
         [] {
             QTest::mouseClick(JHDAddForm->OKButton, Qt::LeftButton);
             return JHDAddForm->StatusBar1->panelText(0);
         },
         QStringLiteral("保存失败，进货单未保存："), QStringLiteral("进货单 J201601000001 已保存")},
        {"stock count scan", Limit::Tiny, "盘点明细",
         [] {
             MainForm->CountItemClick();
             QTest::mouseClick(PDForm->StartButton, Qt::LeftButton);
         },
         [] {
             type(PDForm->CodeEdit, QStringLiteral("BK1"));
             QTest::keyClick(PDForm->CodeEdit, Qt::Key_Return);
             return PDForm->StatusBar1->panelText(0);
         },
         QStringLiteral("未记录："), QStringLiteral("已记录：BK1")},
        {"drawer opened without a sale", Limit::Tiny, "钱箱记录",
         [] {
             qputenv("CUPS_SERVER", "/nonexistent/cups.sock"); // the pulse fails later, on its own
             Settings::current().setValue(QStringLiteral("Drawer"), QStringLiteral("Open"), QStringLiteral("1"));
         },
         [] {
             MainForm->OpenDrawerItemClick();
             return lastBox();
         },
         QStringLiteral("开钱箱失败："), QString()},
        {"shift closed", Limit::Tiny, "交班记录",
         [] {
             startShift(MainForm->FDConnection1, Money::fromInteger(100));
             MainForm->ShiftItemClick();
             type(JBForm->Edit1, QStringLiteral("100"));
         },
         [] {
             MessageBox::setNextAnswer(QMessageBox::Yes); // 确定要交班吗?
             MessageBox::setNextAnswer(QMessageBox::No);  // 是否打印交班报表?
             JBForm->Button1->click();
             const QString box = lastBox();
             return box.startsWith(QStringLiteral("交班失败：")) ? box : JBForm->StatusBar1->panelText(0);
         },
         QStringLiteral("交班失败："), QStringLiteral("已交班，差额：0.00")},
        {"backup, nothing writable", Limit::Tiny, "", [] {}, backupAct, QStringLiteral("数据库备份失败："), QString()},
        {"backup, the disk fills half way", Limit::Half, "", [] {}, backupAct, QStringLiteral("数据库备份失败："),
         QString()},
    };
}

void say(const QString& line) {
    const QByteArray text = line.toUtf8() + '\n';
    const ssize_t written = ::write(STDOUT_FILENO, text.constData(), size_t(text.size()));
    (void)written;
}

void setFileLimit(rlim_t bytes) {
    rlimit limit{};
    getrlimit(RLIMIT_FSIZE, &limit);
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The child: one case, its results as lines on standard output.
int fullDiskChild(int index, const QString& appPath) {
    std::signal(SIGXFSZ, SIG_IGN);
    MessageBox::setUnattended(true);
    StartedProgram program;
    if (!startPagoraq(appPath) || !logIn(initialAdminPassword()))
        return 4;
    const DiskCase c = diskCases().at(index);
    Database& db = MainForm->FDConnection1;
    c.fill();
    const QString before = shopText(db);
    const QByteArray backupBefore = fileBytes(MainStr.DBBackupFile);

    const qint64 size = QFileInfo(MainStr.DBFile).size();
    setFileLimit(c.limit == Limit::Tiny ? 1024 : c.limit == Limit::FileSize ? rlim_t(size) : rlim_t(size / 2));
    MessageBox::clearShown();
    say(QStringLiteral("failure ") + c.act());
    // The program goes on: the connection reads the shop as it was, and the backup is the one before.
    say(shopText(db) == before ? QStringLiteral("kept") : QStringLiteral("changed"));
    say(fileBytes(MainStr.DBBackupFile) == backupBefore && !QFileInfo::exists(MainStr.DBBackupFile + ".tmp")
            ? QStringLiteral("backup kept")
            : QStringLiteral("backup changed"));

    setFileLimit(RLIM_INFINITY);
    MessageBox::clearShown();
    say(QStringLiteral("retry ") + c.act());
    return 0;
}

QString tableText(Database& db, const QString& table) {
    QString text;
    Statement query = db.prepare(QStringLiteral("SELECT * FROM %1 ORDER BY 序号").arg(table));
    while (query.next()) {
        for (int i = 0; i < query.columnCount(); ++i)
            text += query.text(query.columnName(i)) + u'\x1f';
        text += u'\n';
    }
    return text;
}

const QStringList ShopTables = {QStringLiteral("出版发行社"), QStringLiteral("图书资料"), QStringLiteral("零售单"),
                                QStringLiteral("人员资料"),   QStringLiteral("租借单"),   QStringLiteral("钱箱记录"),
                                QStringLiteral("交班记录"),   QStringLiteral("租借收银台")};

// A shop with some of everything: books, a borrower, earlier bills and loans, publishers, a backup.
void makeShop(TestFixture& fixture) {
    Database& db = fixture.openDatabase();
    Transaction tx(db);
    db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,电话号码,状态,添加时间,备注) "
                           "VALUES('P1','张三','男',50,'110101199001011234','13800000000','正常',?,'')"),
            {Base});
    for (int i = 0; i < 3; ++i)
        db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,"
                               "添加时间,备注) VALUES(?,?,'鲁迅',12.5,1,'社','I210','图书',1,?,'')"),
                {QStringLiteral("BK%1").arg(i), QStringLiteral("书%1").arg(i), Base});
    tx.commit();
    for (int i = 0; i < 40; ++i)
        addPublisher(db, QStringLiteral("旧出版社%1").arg(i));
    for (int b = 0; b < 20; ++b) {
        QList<BillLine> lines;
        for (int i = 0; i < 5; ++i)
            lines << makeBillLine(*findActiveBook(db, QStringLiteral("BK%1").arg(i % 3)), QStringLiteral("2"), i + 1);
        const BillTotals totals = billTotals(lines, QStringLiteral("1"));
        storeBill(db, BillHeader{QString(), QStringLiteral("本店"), Base.addSecs(b * 60), 6}, lines, totals,
                  *totals.discounted, Money());
    }
    for (int i = 0; i < 5; ++i)
        lendBook(db, *findDeskPerson(db, QStringLiteral("P1")), *findDeskBook(db, QStringLiteral("BK0")),
                 Base.addSecs(i));
    db.backupTo(MainStr.DBBackupFile);
    fixture.closeDatabase();
    QStringList names;
    for (int i = 0; i < 3000; ++i)
        names << QStringLiteral("新出版社%1").arg(i);
    fixture.writeFile(QStringLiteral("List/出版发行社.txt"), names.join(QStringLiteral("\r\n")).toUtf8());
}

} // namespace

class FullDiskTest : public QObject {
    Q_OBJECT
private slots:
    void everyWriteFailsInItsOwnWordsAndLosesNothing_data() {
        QTest::addColumn<int>("index");
        const QList<DiskCase> cases = diskCases();
        for (int i = 0; i < cases.size(); ++i)
            QTest::newRow(cases.at(i).name) << i;
    }
    void everyWriteFailsInItsOwnWordsAndLosesNothing() {
        QFETCH(int, index);
        const DiskCase c = diskCases().at(index);
        TestFixture fixture;
        makeShop(fixture);
        QMap<QString, QString> before;
        {
            Database db;
            db.open(MainStr.DBFile, databasePassword());
            for (const QString& table : ShopTables)
                before[table] = tableText(db, table);
        }
        const QByteArray backupBefore = fileBytes(MainStr.DBBackupFile);

        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--full-disk"), QString::number(index), fixture.appPath()});
        QVERIFY(child.waitForStarted());
        QVERIFY(child.waitForFinished(300000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        const QStringList lines = QString::fromUtf8(child.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 4);
        const QString failure = lines.at(0).mid(8);
        QVERIFY2(failure.startsWith(c.failure), qPrintable(failure));
        QCOMPARE(lines.at(1), QStringLiteral("kept"));
        QCOMPARE(lines.at(2), QStringLiteral("backup kept"));
        QCOMPARE(lines.at(3).mid(6), c.success);

        // On the disk: a whole database; the other tables as they were; the written table holds the earlier rows
        // and the write made once there was room.
        Database db;
        db.open(MainStr.DBFile, databasePassword());
        QCOMPARE(integrityOf(db), QStringLiteral("ok"));
        for (const QString& table : ShopTables) {
            const QString now = tableText(db, table);
            if (table == QStringLiteral("图书资料") && qstrcmp(c.name, "checkout, stock tracked") == 0)
                // The 30 lines of the bill stored once took their copies: 10 of each of the three books, which
                // had 1 each.
                QVERIFY(stockMismatches(db).isEmpty() &&
                        db.scalar(QStringLiteral("SELECT count(*) FROM 图书资料 WHERE 数量=-9")).toInt() == 3);
            else if (table == QStringLiteral("租借收银台") && qstrcmp(c.table, "租借单") == 0)
                // The loan's till, written with it once there was room.
                QVERIFY(now.startsWith(before[table]) &&
                        db.scalar(QStringLiteral("SELECT count(*) FROM 租借收银台 WHERE 租借单序号 = (SELECT max(序号) "
                                                 "FROM 租借单)"))
                                .toInt() == 1);
            else if (table != QString::fromUtf8(c.table))
                QVERIFY2(now == before[table], qPrintable(table));
            else if (table == QStringLiteral("出版发行社"))
                QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 出版发行社 WHERE 出版发行社 LIKE '新出版社%'"))
                             .toInt(),
                         3000);
            else if (table == QStringLiteral("人员资料") && qstrcmp(c.name, "deposit taken") == 0)
                QVERIFY(now != before[table] &&
                        db.scalar(QStringLiteral("SELECT sum(金额) FROM 押金流水")).toInt() == 60);
            else
                QVERIFY2(now.startsWith(before[table]) && now.size() > before[table].size(), qPrintable(table));
        }
        if (QString::fromUtf8(c.table).isEmpty()) {
            QVERIFY(fileBytes(MainStr.DBBackupFile) != backupBefore); // the backup once there was room
            QVERIFY(!QFileInfo::exists(MainStr.DBBackupFile + ".tmp"));
        }
    }
};

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc == 4 && qstrcmp(argv[1], "--full-disk") == 0)
        return fullDiskChild(QByteArray(argv[2]).toInt(), QString::fromLocal8Bit(argv[3]));
    FullDiskTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "FullDiskTest.moc"
