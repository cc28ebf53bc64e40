/*
 * Tests the child-window layer: openChild builds a form once per guarded pointer, wraps it in an
 * MDI sub-window of the work area and, when called again, brings the existing window to the front.
 * The probe form counts constructions and creation-handler calls, and its static flags make
 * FormCreate throw or FormCloseQuery refuse. init resets those flags, and cleanup checks that
 * every file-scope pointer is null, so no form outlives its test. The tests cover reuse, closing
 * and reopening, a refused close, an error in FormCreate, title and placement rules, queued
 * answers of unattended message boxes, and errors leaving ordinary event handlers.
 */
#include "gui/ChildWindows.h"
#include "gui/Application.h"
#include "gui/MessageBox.h"
#include "support/TestFixture.h"

#include "gui/AppContext.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

#include <stdexcept>

namespace {

// A child window that records what happens to it.
class ProbeForm : public ChildForm {
public:
    // Static so the count spans every instance; init sets it to 0, so a value of 2 after close and
    // reopen proves a second form was built.
    static inline int constructed = 0;
    static inline bool throwOnCreate = false;
    // FormCloseQuery reads this each time a close is asked for; cleanup clears it before the
    // fixture goes, so teardown is not refused.
    static inline bool refuseClose = false;
    // Per instance: it stays 1 when openChild reuses a window, which shows FormCreate runs once
    // per form.
    int creations = 0;

    ProbeForm() {
        ++constructed;
        setWindowTitle(QStringLiteral("图书资料"));
        resize(400, 300);
    }
    // The count goes up before the throw, so a failing creation still counts as one call.
    void FormCreate() override {
        ++creations;
        if (throwOnCreate)
            throw std::runtime_error("无法打开：测试");
    }
    // Returning false vetoes the close, for both the frame and the form.
    bool FormCloseQuery() override { return !refuseClose; }
};

class OtherForm : public ChildForm {
public:
    OtherForm() { resize(200, 100); }
};

class FixedForm : public ChildForm {
public:
    FixedForm() { resize(300, 200); }
    // placementAndBorders expects a fixed form to get equal minimum and maximum sizes and no
    // maximise button, but to keep its close button.
    bool fixedSize() const override { return true; }
};

class MaximisedForm : public ChildForm {
public:
    // placementAndBorders expects this form to open maximised with no minimise, maximise or close
    // button.
    bool maximisedOnOpen() const override { return true; }
};

// openChild stores each form in one of these; a QPointer turns null when its object is deleted,
// which is how the tests see that closing freed the window.
QPointer<ProbeForm> ProbeRef;
QPointer<OtherForm> OtherRef;
QPointer<FixedForm> FixedRef;
QPointer<MaximisedForm> MaximisedRef;

// The form is the sub-window's widget, so its parent is the QMdiSubWindow; qobject_cast yields
// null when it is not in one.
QMdiSubWindow* subWindowOf(QWidget* form) {
    return qobject_cast<QMdiSubWindow*>(form->parentWidget());
}

// Delivers pending DeferredDelete events so objects whose deletion was deferred are gone, and
// their QPointers null, before the next check.
void processDeletes() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace

class ChildWindowsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TestFixture> fixture;
    // Looked up on each call because every test builds a new fixture.
    QMdiArea* area() { return AppContext::mdiArea(); }

private slots:
    void init() {
        // A new fixture per test; cleanup resets it, and the pointer check there expects no form
        // to survive that.
        fixture = std::make_unique<TestFixture>();
        fixture->openDatabase();
        area()->show();
        ProbeForm::constructed = 0;
        ProbeForm::throwOnCreate = false;
        ProbeForm::refuseClose = false;
    }
    void cleanup() {
        ProbeForm::refuseClose = false;
        fixture.reset();
        processDeletes();
        // All four null proves that tearing down the fixture deleted every form the test opened.
        QVERIFY(!ProbeRef && !OtherRef && !FixedRef && !MaximisedRef);
    }

    void secondOpenBringsTheSameWindowToFront() {
        ProbeForm* first = openChild(ProbeRef);
        QCOMPARE(ProbeRef.data(), first);
        QCOMPARE(first->creations, 1);
        QMdiSubWindow* sub = subWindowOf(first);
        QVERIFY(sub);
        QCOMPARE(sub->windowTitle(), "图书资料");
        QVERIFY(sub->isVisible());

        openChild(OtherRef);
        QCOMPARE(area()->activeSubWindow(), subWindowOf(OtherRef));

        // The same pointer comes back, constructed stays 1 and creations stays 1: the second open
        // only activates the existing sub-window.
        QCOMPARE(openChild(ProbeRef), first);
        QCOMPARE(ProbeForm::constructed, 1);
        QCOMPARE(first->creations, 1);
        QCOMPARE(area()->subWindowList().size(), 2);
        QCOMPARE(area()->activeSubWindow(), sub);
    }

    void closingFreesTheWindowAndTheNextOpenIsFresh_data() {
        QTest::addColumn<bool>("closeTheFrame");
        QTest::newRow("operator closes the sub-window") << true;
        QTest::newRow("the form closes itself") << false;
    }
    void closingFreesTheWindowAndTheNextOpenIsFresh() {
        QFETCH(bool, closeTheFrame);
        ProbeForm* form = openChild(ProbeRef);
        QPointer<QMdiSubWindow> sub = subWindowOf(form);
        // One row closes the MDI frame, the other the form inside it; both must free the form and
        // its sub-window together.
        QVERIFY(closeTheFrame ? sub->close() : form->close());
        processDeletes();
        QVERIFY(!ProbeRef);
        QVERIFY(!sub);
        QVERIFY(area()->subWindowList().isEmpty());

        openChild(ProbeRef);
        QCOMPARE(ProbeForm::constructed, 2);
        // A creations count of 1 on the new instance shows the reopened window is fresh, not the
        // old one revived.
        QCOMPARE(ProbeRef->creations, 1);
    }

    void aFormRefusingToCloseStaysOpen() {
        openChild(ProbeRef);
        QMdiSubWindow* sub = subWindowOf(ProbeRef);
        ProbeForm::refuseClose = true;
        // close returns false when FormCloseQuery refuses, and neither the frame nor the form goes
        // away.
        QVERIFY(!sub->close());
        processDeletes();
        QVERIFY(ProbeRef);
        QVERIFY(sub->isVisible());
        QVERIFY(ProbeRef->isVisible());

        ProbeForm::refuseClose = false;
        QVERIFY(sub->close());
        processDeletes();
        QVERIFY(!ProbeRef);
    }

    void anErrorInTheCreationHandlerIsReportedAndTheWindowStays() {
        // With FormCreate throwing, openChild still returns the form and shows it; the error
        // becomes one critical box with only the exception's text.
        ProbeForm::throwOnCreate = true;
        ProbeForm* form = openChild(ProbeRef);
        QVERIFY(form);
        QCOMPARE(ProbeRef.data(), form);
        QVERIFY(subWindowOf(form)->isVisible());
        QCOMPARE(MessageBox::shown().size(), 1);
        const MessageBox::Record box = MessageBox::shown().last();
        QCOMPARE(box.caption, "Pagoraq");
        QCOMPARE(box.text, "无法打开：测试");
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }

    void titleFollowsTheForm() {
        openChild(ProbeRef);
        ProbeRef->setWindowTitle(QStringLiteral("添加/修改图书资料"));
        QCOMPARE(subWindowOf(ProbeRef)->windowTitle(), "添加/修改图书资料");
    }

    void placementAndBorders() {
        // Default: the form keeps its size and is centred in the work area.
        openChild(ProbeRef);
        QMdiSubWindow* sub = subWindowOf(ProbeRef);
        QCOMPARE(ProbeRef->size(), QSize(400, 300));
        const QRect work = area()->viewport()->rect();
        // Within one pixel, to allow for rounding when the free space around the window is an odd
        // number of pixels.
        QVERIFY(qAbs(sub->geometry().center().x() - work.center().x()) <= 1);
        QVERIFY(qAbs(sub->geometry().center().y() - work.center().y()) <= 1);
        QVERIFY(sub->windowFlags() & Qt::WindowMaximizeButtonHint);

        openChild(FixedRef);
        sub = subWindowOf(FixedRef);
        QCOMPARE(FixedRef->size(), QSize(300, 200));
        // Equal minimum and maximum sizes on the frame are what keep the fixed form from being
        // resized.
        QCOMPARE(sub->minimumSize(), sub->maximumSize());
        QVERIFY(!(sub->windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(sub->windowFlags() & Qt::WindowCloseButtonHint);

        // Taken before the maximised form opens and covers the other windows.
        TestFixture::saveScreenshot(area(), "ChildWindows");

        openChild(MaximisedRef);
        sub = subWindowOf(MaximisedRef);
        QVERIFY(sub->isMaximized());
        QVERIFY(!(sub->windowFlags() &
                  (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint)));
    }

    void messageBoxesAnswerFromTheQueueThenWithTheirEscapeButton() {
        // Answers queue in order; each question takes the first one left.
        MessageBox::setNextAnswer(QMessageBox::Yes);
        MessageBox::setNextAnswer(QMessageBox::No);
        QCOMPARE(MessageBox::question(nullptr, "保存吗？"), QMessageBox::Yes);
        QCOMPARE(MessageBox::question(nullptr, "删除吗？", "确认"), QMessageBox::No);
        QCOMPARE(MessageBox::pendingAnswers(), 0);
        // Nothing queued: an unattended box takes the answer of Escape.
        QCOMPARE(MessageBox::question(nullptr, "再问一次？"), QMessageBox::No);
        // warning is not given an answer from the queue; it is recorded with Ok, checked below.
        MessageBox::warning(nullptr, "库存不足");

        const QList<MessageBox::Record>& shown = MessageBox::shown();
        QCOMPARE(shown.size(), 4);
        QCOMPARE(shown.at(0).icon, QMessageBox::Question);
        // No caption was passed to this question, so the default one is used.
        QCOMPARE(shown.at(0).caption, "提示");
        QCOMPARE(shown.at(0).buttons, QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(shown.at(1).caption, "确认");
        QCOMPARE(shown.at(1).answer, QMessageBox::No);
        QCOMPARE(shown.at(3).icon, QMessageBox::Warning);
        QCOMPARE(shown.at(3).caption, "警告");
        QCOMPARE(shown.at(3).text, "库存不足");
        QCOMPARE(shown.at(3).answer, QMessageBox::Ok);
    }

    void anErrorLeavingAnEventHandlerIsReportedAndTheProgramGoesOn() {
        QWidget window;
        auto* button = new QPushButton(QStringLiteral("保存"), &window);
        int clicks = 0;
        // The slot throws on every click, so the exception leaves the mouse event's handler.
        connect(button, &QPushButton::clicked, [&clicks] {
            ++clicks;
            throw std::runtime_error("写入失败");
        });
        window.show();

        QTest::mouseClick(button, Qt::LeftButton);
        // This second click is handled only because the first error did not stop event processing.
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(clicks, 2);

        // A timer callback throws from inside the event loop; QTRY_COMPARE spins that loop until
        // the third box is recorded.
        QTimer::singleShot(0, [] { throw std::logic_error("定时错误"); });
        QTRY_COMPARE(MessageBox::shown().size(), 3);

        const QList<MessageBox::Record>& shown = MessageBox::shown();
        QCOMPARE(shown.at(0).text, "写入失败");
        QCOMPARE(shown.at(0).caption, "Pagoraq");
        QCOMPARE(shown.at(0).icon, QMessageBox::Critical);
        QCOMPARE(shown.at(1).text, "写入失败");
        QCOMPARE(shown.at(2).text, "定时错误");
        // The throw came in the middle of the click, yet the button is not left pressed.
        QVERIFY(!button->isDown());
    }
};

// The program's own application class is created here instead of QTEST_MAIN, so tests run under
// its error handling.
int main(int argc, char** argv) {
    PagoraqApplication app(argc, argv);
    ChildWindowsTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "ChildWindowsTest.moc"
