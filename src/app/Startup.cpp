#include "app/Startup.h"

#include "app/ConfigUnit.h"
#include "app/LoginUnit.h"
#include "app/MainUnit.h"
#include "app/SingleInstance.h"
#include "core/AppInfo.h"
#include "core/Settings.h"
#include "gui/BusyCursor.h"
#include "gui/ChildWindows.h"
#include "retail/CounterSettingsPage.h"

#include <QApplication>
#include <QDir>

#include <memory>

namespace {
std::unique_ptr<SingleInstance> g_instance; // held from a successful start until endPagoraq()
} // namespace

bool startPagoraq(const QString& appPath) {
    // One running copy per data folder: the lock lives beside the database.
    fillMainStrRecord(appPath);
    QDir().mkdir(databaseFolder()); // a failure shows when the connection opens
    auto instance = std::make_unique<SingleInstance>(MainStr.DBFile);
    if (!instance->claim())
        return false; // another copy runs on this folder and was asked to come to the front
    instance->listen([] {
        if (MainForm)
            MainForm->bringToFront();
    });

    BusyCursor::install();
    MainForm = new TMainForm();
    if (!MainForm->FormCreate(appPath)) {
        delete MainForm;
        BusyCursor::uninstall();
        return false;
    }
    g_instance = std::move(instance);
    openChild(LoginForm);
    Settings::current().load(configFilePath());
    ConfigForm = new TConfigForm(MainForm);
    ConfigForm->addPage(new CounterSettingsPage(), QStringLiteral("收银"));
    ConfigForm->FormCreate();
    MainForm->show();
    return true;
}

void endPagoraq() {
    delete ConfigForm;
    delete MainForm;
    BusyCursor::uninstall();
    g_instance.reset();
}

int runPagoraq(const QString& appPath) {
    if (!startPagoraq(appPath))
        return 0;
    QApplication::exec();
    endPagoraq();
    return 0;
}
