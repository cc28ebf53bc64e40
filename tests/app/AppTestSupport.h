#pragma once

#include "app/ConfigUnit.h"
#include "app/LoginUnit.h"
#include "app/MainUnit.h"
#include "app/Startup.h"
#include "gui/LabeledEdit.h"
#include "gui/StatusBar.h"
#include "support/TestHelpers.h"

#include <QAction>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

// Helpers for tests that start the whole program in-process and drive its windows by name.
namespace AppTest {

template <class T = QWidget> T* find(QObject* parent, const char* name) {
    T* object = parent ? parent->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!object)
        qWarning("no control named %s", name);
    return object;
}

// An item of the main menu (only the menu: the lists' popup menus reuse some of its item names).
inline QAction* menuItem(const char* name) {
    return find<QAction>(MainForm ? MainForm->MainMenu1() : nullptr, name);
}

inline QString loginStatus() {
    return LoginForm ? LoginForm->StatusBar1->panelText(0) : QString();
}

inline QMdiSubWindow* frameOf(QWidget* form) {
    return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
}

// Types the account and password into the login window and presses Enter in the password entry.
inline void typeLogin(const QString& account, const QString& password) {
    LoginForm->LabeledEdit1->clear();
    QTest::keyClicks(LoginForm->LabeledEdit1, account);
    LoginForm->LabeledEdit2->clear();
    QTest::keyClicks(LoginForm->LabeledEdit2, password);
    QTest::keyClick(LoginForm->LabeledEdit2, Qt::Key_Return);
}

// Logs in and waits until the login window has gone.
inline bool logIn(const QString& password, const QString& account = QStringLiteral("admin")) {
    typeLogin(account, password);
    return QTest::qWaitFor([] { return LoginForm.isNull(); });
}

// The sub-windows of the frame an operator can see, in stacking order.
inline QList<QMdiSubWindow*> visibleChildren() {
    QList<QMdiSubWindow*> visible;
    for (QMdiSubWindow* window : MainForm->mdiArea()->subWindowList(QMdiArea::StackingOrder)) {
        if (window->isVisible())
            visible.append(window);
    }
    return visible;
}

// Frees the windows of a started program at the end of a test, whatever happened in it.
struct StartedProgram {
    ~StartedProgram() { endPagoraq(); }
};

} // namespace AppTest
