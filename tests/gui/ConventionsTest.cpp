/*
 * Checks the behaviour installApplicationConventions adds to the whole program. Return or keypad
 * Enter on a focused push or tool button clicks it, but not when the button is disabled, when the
 * press is an auto-repeat or when Ctrl is held, and Return in a LabeledEdit still goes to the
 * edit. Enter answers a message box with its focused button. The toolkit's own captions in message
 * boxes, edit context menus and sub-window system menus must not be the English ones. The
 * conventions are installed once, before any test builds a widget.
 */
#include "gui/Conventions.h"
#include "gui/LabeledEdit.h"
#include "support/TestFixture.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

class ConventionsTest : public QObject {
    Q_OBJECT

private slots:
    // Installed once for the whole run; every test below relies on it.
    void initTestCase() { installApplicationConventions(); }

    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("autoRepeat");
        QTest::addColumn<int>("clicks");

        // Each case runs for both button kinds, so the rule is shown for QAbstractButton in
        // general and not for one subclass.
        for (const char* kind : {"push", "tool"}) {
            // Keypad Enter arrives with KeypadModifier, which must still count as a plain press.
            QTest::addRow("%s: Return", kind) << kind << int(Qt::Key_Return) << int(Qt::NoModifier) << true << false << 1;
            QTest::addRow("%s: keypad Enter", kind)
                << kind << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << true << false << 1;
            QTest::addRow("%s: disabled", kind) << kind << int(Qt::Key_Return) << int(Qt::NoModifier) << false << false << 0;
            QTest::addRow("%s: held down repeats nothing", kind)
                << kind << int(Qt::Key_Return) << int(Qt::NoModifier) << true << true << 0;
            // Any other modifier turns the key into something else, so no click.
            QTest::addRow("%s: Ctrl+Return is not a press", kind)
                << kind << int(Qt::Key_Return) << int(Qt::ControlModifier) << true << false << 0;
        }
    }

    void enterPressesTheFocusedButton() {
        QFETCH(QString, kind);
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(bool, enabled);
        QFETCH(bool, autoRepeat);
        QFETCH(int, clicks);

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new LabeledEdit(QStringLiteral("编码："), &window);
        layout->addWidget(edit);
        // The cast gives both branches of the conditional one common type.
        QAbstractButton* button = kind == "push" ? static_cast<QAbstractButton*>(new QPushButton("添加/修改", &window))
                                                 : new QToolButton(&window);
        button->setFocusPolicy(Qt::StrongFocus);
        layout->addWidget(button);
        window.show();
        // Waits until the window is on screen so that focus and key events reach the button.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        button->setFocus();
        button->setEnabled(enabled);
        // Created after setup so it counts only the clicks caused by the keys below.
        QSignalSpy clicked(button, &QAbstractButton::clicked);

        // A delay of -1 means no extra wait between events.
        QTest::sendKeyEvent(QTest::Press, button, Qt::Key(key), QString(), Qt::KeyboardModifiers(modifiers), -1);
        if (autoRepeat) {
            // Only the repeats of a key held down since before the button had the focus.
            clicked.clear();
            QKeyEvent repeat(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers), QString(), true);
            QApplication::sendEvent(button, &repeat);
        }
        QTest::sendKeyEvent(QTest::Release, button, Qt::Key(key), QString(), Qt::KeyboardModifiers(modifiers), -1);
        // For the press-and-release rows, one click only if the button is enabled and no modifier
        // but the keypad one is held.
        QCOMPARE(clicked.size(), clicks);

        // Enter in an edit beside it still belongs to the edit.
        clicked.clear();
        // The edit's own Return signal must fire while the button next to it gets no click.
        QSignalSpy returned(edit, &LabeledEdit::returnKeyPressed);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(returned.size(), 1);
    }

    void enterAnswersAMessageBoxWithItsFocusedButton() {
        QMessageBox box(QMessageBox::Question, "提示", "确定删除序号： 7 吗?", QMessageBox::Yes | QMessageBox::No);
        // With the box as context, the single shot fires inside exec's event loop, once the box is
        // running.
        QTimer::singleShot(0, &box, [&box] {
            QAbstractButton* no = box.button(QMessageBox::No);
            no->setFocus();
            QTest::keyClick(no, Qt::Key_Return);
        });
        // exec returns the standard-button value of the button the key pressed, here No.
        QCOMPARE(box.exec(), int(QMessageBox::No));
    }

    // The toolkit's own texts are Chinese whatever the system locale (the tests run under C.UTF-8).
    void toolkitTextsAreChinese() {
        // A flag alone is not enough, so the checks below look at real widgets.
        QVERIFY(toolkitTextsInChinese());

        QMessageBox box(QMessageBox::Question, "提示", "是否更新数据?", QMessageBox::Yes | QMessageBox::No);
        box.show();
        // contains, not equality, since a caption may carry a mnemonic marker.
        QVERIFY(box.button(QMessageBox::Yes)->text().contains("是"));
        QVERIFY(box.button(QMessageBox::No)->text().contains("否"));
        TestFixture::saveScreenshot(&box, "message-box");

        QMessageBox ok(QMessageBox::Warning, "警告", "灾难性数据故障！请联系开发人员提供技术支持！", QMessageBox::Ok);
        ok.show();
        QVERIFY(ok.button(QMessageBox::Ok)->text().contains("确定"));

        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        auto* edit = new LabeledEdit(QStringLiteral("书籍名称："), &window);
        layout->addWidget(edit);
        window.show();
        edit->setText("三体");
        edit->selectAll();
        const QPoint pos = edit->rect().center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, pos, edit->mapToGlobal(pos));
        // A mouse context-menu event opens the edit's popup menu, which activePopupWidget then
        // finds.
        QApplication::sendEvent(edit, &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QStringList captions;
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                captions << action->text();
        TestFixture::saveScreenshot(menu, "edit-context-menu");
        // Closed before the checks, so a failed check does not leave a popup open for later tests.
        menu->close();
        // No English caption may remain; on failure the message lists every caption seen.
        for (const char* english : {"Undo", "Cut", "Copy", "Paste", "Select All"})
            QVERIFY2(!captions.join(' ').contains(QLatin1String(english)), qPrintable(captions.join(" | ")));
        // At least one Chinese caption must be present, so an empty menu cannot pass.
        QVERIFY2(captions.join(' ').contains("粘贴"), qPrintable(captions.join(" | ")));

        QMdiArea area;
        QMdiSubWindow* sub = area.addSubWindow(new QWidget);
        QStringList systemMenu;
        // The sub-window's system menu is built by the toolkit too, and is checked the same way.
        for (QAction* action : sub->systemMenu()->actions())
            if (!action->isSeparator())
                systemMenu << action->text();
        for (const char* english : {"Move", "Size", "Close"})
            QVERIFY2(!systemMenu.join(' ').contains(QLatin1String(english)), qPrintable(systemMenu.join(" | ")));
    }
};

// QTEST_MAIN creates a plain application; these checks need only the installed conventions.
QTEST_MAIN(ConventionsTest)
#include "ConventionsTest.moc"
