// The settings dialog with the shop on a server: it marks the settings that every till shares, shows what another
// till saved, and when the server does not take a change it says so, keeps what was entered and leaves the
// shared settings as the server has them. On the file nothing is marked.
#include "app/ConfigUnit.h"
#include "core/Database.h"
#include "core/Settings.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/SettingsPage.h"
#include "rental/RentalSettingsPage.h"
#include "retail/ReceiptSettingsPage.h"
#include "support/TestFixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <memory>

class SharedSettingsDialogTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> fx;
    std::unique_ptr<TConfigForm> dialog;

    // Opens the dialog, runs `edit` while it is open, and tells whether it closed.
    template <class Edit> bool whileOpen(Edit edit) {
        QTimer::singleShot(0, this, [&] {
            edit();
            dialog->close();
        });
        dialog->exec();
        return !dialog->isVisible();
    }

    QStringList sharedRows() {
        QStringList rows;
        Statement statement =
            fx->db().prepare(QStringLiteral("SELECT 节 || '/' || 键 || '=' || 值 FROM 共享设置 ORDER BY 1"));
        while (statement.next())
            rows << statement.value(0).toString();
        return rows;
    }

private slots:
    void init() {
        fx = std::make_unique<TestFixture>();
        fx->openDatabase();
        if (TestFixture::onServer())
            QVERIFY(Settings::current().useServer(&fx->db()));
        dialog = std::make_unique<TConfigForm>();
        dialog->addPage(new ReceiptSettingsPage);
        dialog->addPage(new RentalSettingsPage);
    }
    void cleanup() {
        dialog.reset();
        Settings::current().useServer(nullptr);
        fx.reset();
    }

    void sharedSettingsAreMarkedOnTheServerOnly() {
        dialog->FormCreate();
        dialog->show();
        const QList<SharedSettingsNote*> notes = dialog->findChildren<SharedSettingsNote*>();
        QCOMPARE(notes.size(), 3); // the shop's page, the receipt's footer, the rental rules
        for (int page = 0; page < dialog->PageControl1->count(); ++page) {
            dialog->PageControl1->setCurrentIndex(page);
            QTest::qWait(1);
            SharedSettingsNote* note = dialog->PageControl1->widget(page)->findChild<SharedSettingsNote*>();
            QVERIFY(note);
            QCOMPARE(note->isVisible(), TestFixture::onServer());
            if (TestFixture::onServer())
                TestFixture::saveScreenshot(dialog.get(), QStringLiteral("settings-shared-%1").arg(page));
        }
        dialog->hide();
    }

    void whatAnotherTillSavedShowsAtTheNextOpening() {
        if (!TestFixture::onServer())
            QSKIP("the file has one till");
        Database otherTill;
        otherTill.openServer(fx->serverConnection());
        Settings other;
        other.load(fx->path(QStringLiteral("other.ini")));
        QVERIFY(other.useServer(&otherTill));
        ShopSettings shop = other.shop();
        shop.shopName = QStringLiteral("书香书店");
        other.setShop(shop);
        other.setValue(QStringLiteral("Rental"), QStringLiteral("LoanDays"), QStringLiteral("21"));
        QVERIFY(other.save());
        // As the notice makes it do.
        QVERIFY(Settings::current().refreshShared());
        QVERIFY(whileOpen([&] {
            QCOMPARE(dialog->shopNameText(), QStringLiteral("书香书店"));
            QCOMPARE(dialog->findChild<QLineEdit*>(QStringLiteral("LoanDaysEdit"))->text(), QStringLiteral("21"));
        }));
        QCOMPARE(Settings::current().shopName(), QStringLiteral("书香书店"));
    }

    // Another till saves while this till's dialog is open: closing the dialog keeps that, and saves only what was
    // changed here.
    void anotherTillsChangeWhileTheDialogIsOpenStays() {
        if (!TestFixture::onServer())
            QSKIP("the file has one till");
        Database otherTill;
        otherTill.openServer(fx->serverConnection());
        Settings other;
        other.load(fx->path(QStringLiteral("other.ini")));
        QVERIFY(other.useServer(&otherTill));
        QVERIFY(whileOpen([&] {
            ShopSettings shop = other.shop();
            shop.shopName = QStringLiteral("书香书店");
            other.setShop(shop);
            other.setValue(QStringLiteral("Rental"), QStringLiteral("LoanDays"), QStringLiteral("21"));
            QVERIFY(other.save());
            QVERIFY(Settings::current().refreshShared()); // as the notice makes it do
            dialog->findChild<QLineEdit*>(QStringLiteral("FooterEdit"))->setText(QStringLiteral("再会"));
            dialog->findChild<QLineEdit*>(QStringLiteral("FeePerDayEdit"))->setText(QStringLiteral("0.3"));
        }));
        const QStringList rows = sharedRows();
        for (const QString& row : {QStringLiteral("ShopSeting/ShopName=书香书店"), QStringLiteral("Rental/LoanDays=21"),
                                   QStringLiteral("Receipt/Footer=再会"), QStringLiteral("Rental/FeePerDay=0.3")})
            QVERIFY2(rows.contains(row), qPrintable(rows.join(u',')));
        QCOMPARE(Settings::current().shopName(), QStringLiteral("书香书店"));
        QCOMPARE(Settings::current().value(QStringLiteral("Rental"), QStringLiteral("LoanDays")), QStringLiteral("21"));
    }

    // The server refuses the change: the operator is told, goes back to the dialog with what was entered, and may
    // give the change up; the shared settings in force stay the server's all the while.
    void aRefusedChangeKeepsTheDialogsValues_data() {
        QTest::addColumn<int>("answer");
        QTest::newRow("back to the dialog, then saved") << int(QMessageBox::Cancel);
        QTest::newRow("change given up") << int(QMessageBox::Discard);
    }
    void aRefusedChangeKeepsTheDialogsValues() {
        QFETCH(int, answer);
        if (!TestFixture::onServer())
            QSKIP("the file has no server to refuse");
        const QStringList before = sharedRows();
        TestFixture::refuseWrites(fx->db(), QStringLiteral("no_settings"), QStringLiteral("共享设置"),
                                  QStringLiteral("INSERT"), {}, QStringLiteral("refused"), false);
        MessageBox::clearShown();
        MessageBox::setNextAnswer(QMessageBox::StandardButton(answer));
        bool closed = true;
        QTimer::singleShot(0, this, [&] {
            dialog->ShopNameLabeledEdit->setText(QStringLiteral("新店名"));
            dialog->findChild<QLineEdit*>(QStringLiteral("FooterEdit"))->setText(QStringLiteral("再会"));
            dialog->findChild<QComboBox*>(QStringLiteral("PaperBox"))->setCurrentIndex(1); // the till's own
            QTest::mouseClick(dialog->Button1, Qt::LeftButton);
            closed = !dialog->isVisible();
            if (dialog->isVisible())
                dialog->hide();
        });
        dialog->exec();
        QCOMPARE(MessageBox::shown().size(), 1);
        QVERIFY2(MessageBox::shown().constFirst().text.contains(QStringLiteral("全店共用设置未能保存到服务器")),
                 qPrintable(MessageBox::shown().constFirst().text));
        QCOMPARE(closed, answer == QMessageBox::Discard);
        QCOMPARE(dialog->shopNameText(), QStringLiteral("新店名")); // what was entered is still there
        QCOMPARE(Settings::current().shopName(), QString());
        QCOMPARE(Settings::current().value(QStringLiteral("Receipt"), QStringLiteral("Footer"), QStringLiteral("-")),
                 QStringLiteral("-"));
        QCOMPARE(Settings::current().value(QStringLiteral("Receipt"), QStringLiteral("Paper")), QStringLiteral("80"));
        QCOMPARE(sharedRows(), before);
        if (answer == QMessageBox::Discard)
            return;

        // Once the server takes it, closing the dialog again saves what it still holds.
        TestFixture::dropRefusal(fx->db(), QStringLiteral("no_settings"), QStringLiteral("共享设置"));
        MessageBox::clearShown();
        QTimer::singleShot(0, this, [&] { QTest::mouseClick(dialog->Button1, Qt::LeftButton); });
        dialog->show();
        QTRY_VERIFY(!dialog->isVisible());
        QVERIFY(MessageBox::shown().isEmpty());
        QCOMPARE(Settings::current().shopName(), QStringLiteral("新店名"));
        QVERIFY(sharedRows().contains(QStringLiteral("Receipt/Footer=再会")));
        QVERIFY(sharedRows().contains(QStringLiteral("ShopSeting/ShopName=新店名")));
    }
};

QTEST_MAIN(SharedSettingsDialogTest)
#include "SharedSettingsDialogTest.moc"
