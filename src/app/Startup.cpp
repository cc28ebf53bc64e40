#include "app/Startup.h"

#include "app/ConfigUnit.h"
#include "app/LoginUnit.h"
#include "app/MainUnit.h"
#include "gui/ChildWindows.h"

#include <QApplication>

bool startPagoraq(const QString& appPath) {
    MainForm = new TMainForm();
    if (!MainForm->FormCreate(appPath)) {
        delete MainForm;
        return false;
    }
    openChild(LoginForm);
    ConfigForm = new TConfigForm(MainForm);
    ConfigForm->FormCreate();
    MainForm->show();
    return true;
}

void endPagoraq() {
    delete ConfigForm;
    delete MainForm;
}

int runPagoraq(const QString& appPath) {
    if (!startPagoraq(appPath))
        return 0;
    QApplication::exec();
    endPagoraq();
    return 0;
}
