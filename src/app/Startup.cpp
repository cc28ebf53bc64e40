#include "app/Startup.h"

#include "app/BackupUnit.h"
#include "app/ConfigUnit.h"
#include "app/DatabaseSettingsPage.h"
#include "app/FirstStart.h"
#include "app/FirstStartUnit.h"
#include "app/LoginUnit.h"
#include "app/MainUnit.h"
#include "app/SessionEnd.h"
#include "app/SingleInstance.h"
#include "catalogue/StockSettingsPage.h"
#include "core/AppInfo.h"
#include "core/Settings.h"
#include "gui/BusyCursor.h"
#include "gui/ChildWindows.h"
#include "gui/LabeledEdit.h"
#include "rental/RentalSettingsPage.h"
#include "retail/CounterSettingsPage.h"
#include "retail/PaymentSettingsPage.h"
#include "retail/ReceiptSettingsPage.h"

#include <QApplication>
#include <QDir>

#include <memory>
#include <utility>

namespace {
std::unique_ptr<SingleInstance> g_instance; // held from a successful start until endPagoraq()
bool g_setupDue = false;                    // the first-start setup waits to be offered
} // namespace

bool startPagoraq(const QString& appPath) {
    // One running copy per data folder: the lock lives beside the database.
    fillMainStrRecord(appPath);
    QDir().mkdir(databaseFolder()); // a failure shows when the connection opens
    auto instance = std::make_unique<SingleInstance>(MainStr.DBFile);
    if (!instance->claim())
        return false; // another copy runs on this folder and was asked to come to the front

    BusyCursor::install();
    MainForm = new TMainForm();
    if (!MainForm->FormCreate(appPath)) {
        delete MainForm;
        BusyCursor::uninstall();
        return false;
    }
    g_instance = std::move(instance);
    SingleInstance* const running = g_instance.get();
    // Before the login window creates the built-in account: a new database is marked as waiting for its setup.
    g_setupDue = false;
    try {
        g_setupDue = FirstStart::beginIfFirstStart(MainForm->FDConnection1);
    } catch (const std::exception&) {
        // A database that cannot take the mark starts as it always has; its failures show in the login.
    }
    MainForm->openLoginForm();
    Settings::current().load(configFilePath());
    ConfigForm = new TConfigForm(MainForm);
    ConfigForm->addPage(new ReceiptSettingsPage);
    ConfigForm->addPage(new RentalSettingsPage);
    ConfigForm->addPage(new TBackupSettingsPage());
    ConfigForm->addPage(new CounterSettingsPage());
    ConfigForm->addPage(new StockSettingsPage());
    ConfigForm->addPage(new PaymentSettingsPage());
    ConfigForm->addPage(new DatabaseSettingsPage());
    ConfigForm->FormCreate();
    MainForm->show();
    watchSessionEnd([] {
        if (MainForm)
            MainForm->endSession();
    });
    // Later starts are answered only now that this one is over: the start-up window keeps itself painted
    // between its steps, and an answer given then would tell a later start (or whoever waits for it) that a
    // copy is up whose database and login window are still being made. Until then a later start keeps trying.
    running->listen([] {
        if (MainForm)
            MainForm->bringToFront();
    });
    return true;
}

TFirstStartForm* offerFirstStartSetup() {
    if (!std::exchange(g_setupDue, false) || !MainForm)
        return nullptr;
    FirstStartForm = new TFirstStartForm(MainForm);
    QObject::connect(FirstStartForm, &QDialog::finished, MainForm, [](int result) {
        if (!LoginForm)
            return;
        if (result == QDialog::Rejected)
            LoginForm->showInitialPasswordHint();
        else
            LoginForm->LabeledEdit2->setFocus();
    });
    FirstStartForm->open(); // in front of the main window, which takes no input until the setup is over
    return FirstStartForm;
}

void endPagoraq() {
    delete FirstStartForm;
    delete ConfigForm;
    delete MainForm;
    BusyCursor::uninstall();
    g_instance.reset();
}

int runPagoraq(const QString& appPath) {
    if (!startPagoraq(appPath))
        return 0;
    offerFirstStartSetup();
    QApplication::exec();
    endPagoraq();
    return 0;
}
