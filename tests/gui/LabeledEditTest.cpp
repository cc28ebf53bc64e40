/*
 * Tests LabeledEdit, a line edit paired with a label, through real key, mouse, clipboard, drop and
 * input-method events. It covers key filters that decide which keys reach the text, a length limit
 * that holds back only text the operator adds, upper case, password display, double-click
 * selection, and a label that follows the edit's visibility and enabled state. Each test builds a
 * shown Window whose edit has the focus, and typeKeys sends key strings written with a small brace
 * syntax. The largest table crosses five routes for incoming text with one shared set of cases, so
 * every route must keep the same limit, case and line-break rules.
 */
#include "gui/Conventions.h"
#include "gui/LabeledEdit.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QLabel>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

using KeyFilter = LabeledEdit::KeyFilter;
// Registers the enum with the meta-type system, which QTest needs to hold it in a data column.
Q_DECLARE_METATYPE(LabeledEdit::KeyFilter)

class LabeledEditTest : public QObject {
    Q_OBJECT

private:
    // A shown window holding one edit with its label, so that key and mouse events reach it.
    struct Window {
        QWidget widget;
        // Parented to widget, so it is deleted with the window.
        LabeledEdit* edit;
        Window() {
            auto* layout = new QVBoxLayout(&widget);
            edit = new LabeledEdit(QStringLiteral("编码："), &widget);
            // The edit creates its label; the test only places it in the layout.
            layout->addWidget(edit->label());
            layout->addWidget(edit);
            widget.show();
            // Focus on the edit, so typed keys and shortcuts reach it.
            edit->setFocus();
        }
    };

    // Local and global positions are the same point, the widget's centre, as a real right click
    // would give.
    static QContextMenuEvent contextMenuAt(QWidget* w) {
        const QPoint pos = w->rect().center();
        return QContextMenuEvent(QContextMenuEvent::Mouse, pos, w->mapToGlobal(pos));
    }

    // Keys as the operator types them: plain characters, and {Name} for a key without one, {^X} for Ctrl+X.
    static void typeKeys(QWidget* w, const QString& keys) {
        // Example "{^A}0.9": at i 0 the brace closes at 3, so name is "^A" and Key_A plus ('A'
        // minus 'A') gives Ctrl+A; i becomes 3, the loop moves to 4 and types "0", ".", "9". After
        // ^ only upper-case letters map to the right key.
        static const QMap<QString, Qt::Key> named{
            {"Return", Qt::Key_Return}, {"Enter", Qt::Key_Enter}, {"Back", Qt::Key_Backspace}, {"Del", Qt::Key_Delete},
            {"Home", Qt::Key_Home},     {"End", Qt::Key_End},     {"Left", Qt::Key_Left},      {"Esc", Qt::Key_Escape}};
        for (int i = 0; i < keys.size(); ++i) {
            if (keys.at(i) != u'{') {
                // Each ordinary character is its own key click, so the filter judges it alone.
                QTest::keyClicks(w, keys.mid(i, 1));
                continue;
            }
            const int close = keys.indexOf(u'}', i);
            const QString name = keys.mid(i + 1, close - i - 1);
            if (name.startsWith(u'^'))
                QTest::keyClick(w, Qt::Key(Qt::Key_A + name.at(1).unicode() - 'A'), Qt::ControlModifier);
            else
                QTest::keyClick(w, named.value(name));
            // The loop's increment then steps past the closing brace.
            i = close;
        }
    }

private slots:
    void keyFilters_data() {
        QTest::addColumn<KeyFilter>("filter");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("clipboard");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("returns"); // returnKeyPressed signals

        QTest::newRow("none takes everything") << KeyFilter::None << ""
                                               << ""
                                               << "aB1.-, "
                                               << "aB1.-, " << 0;
        QTest::newRow("none: Enter") << KeyFilter::None << ""
                                     << ""
                                     << "x{Return}"
                                     << "x" << 1;

        // "1a2.3 -4" keeps only the digits, giving "1234".
        QTest::newRow("digits drop letters, point, blank, sign") << KeyFilter::Digits << ""
                                                                 << ""
                                                                 << "1a2.3 -4"
                                                                 << "1234" << 0;
        QTest::newRow("digits: Backspace") << KeyFilter::Digits << ""
                                           << ""
                                           << "123{Back}"
                                           << "12" << 0;
        QTest::newRow("digits: Home, Delete, End") << KeyFilter::Digits << "123"
                                                   << ""
                                                   << "{Home}{Del}{End}9"
                                                   << "239" << 0;
        // Shortcuts are not typed characters, so Digits lets them through: Ctrl+A selects "123"
        // and Ctrl+V replaces it with the clipboard's "77".
        QTest::newRow("digits: Ctrl+A, Ctrl+V") << KeyFilter::Digits << "123"
                                                << "77"
                                                << "{^A}{^V}"
                                                << "77" << 0;
        QTest::newRow("digits: Enter passes") << KeyFilter::Digits << ""
                                              << ""
                                              << "5{Enter}"
                                              << "5" << 1;

        // Decimal keeps digits and points but not comma, blank or minus: "1a2.,5 -." gives
        // "12.5.", and a second point is not refused.
        QTest::newRow("decimal keeps digits and points") << KeyFilter::Decimal << ""
                                                         << ""
                                                         << "1a2.,5 -."
                                                         << "12.5." << 0;
        QTest::newRow("decimal: Backspace") << KeyFilter::Decimal << ""
                                            << ""
                                            << "1.25{Back}"
                                            << "1.2" << 0;
        // Left puts the cursor before 2, so "5" goes between: "152"; Home then Delete removes the
        // 1, leaving "52".
        QTest::newRow("decimal: arrows, Home, Delete") << KeyFilter::Decimal << "12"
                                                       << ""
                                                       << "{Left}5{Home}{Del}"
                                                       << "52" << 0;
        // Unlike Digits, Decimal swallows Ctrl+V: the clipboard's "99" never arrives and only the
        // typed 3 is added.
        QTest::newRow("decimal: Ctrl+V discarded") << KeyFilter::Decimal << "12"
                                                   << "99"
                                                   << "{^V}3"
                                                   << "123" << 0;
        // A shortcut is not a typed character: Ctrl+A selects, and what is typed next replaces the text.
        QTest::newRow("decimal: Ctrl+A selects") << KeyFilter::Decimal << "1"
                                                 << "99"
                                                 << "{^A}0.9"
                                                 << "0.9" << 0;
        // Decimal also swallows Return and Enter, so no returnKeyPressed, unlike None and Digits.
        QTest::newRow("decimal: Enter discarded") << KeyFilter::Decimal << ""
                                                  << ""
                                                  << "7{Return}{Enter}"
                                                  << "7" << 0;
    }

    void keyFilters() {
        QFETCH(KeyFilter, filter);
        QFETCH(QString, start);
        QFETCH(QString, clipboard);
        QFETCH(QString, keys);
        QFETCH(QString, expected);
        QFETCH(int, returns);

        // Set before the window exists so the Ctrl+V rows paste known text.
        QApplication::clipboard()->setText(clipboard);
        Window w;
        w.edit->setKeyFilter(filter);
        w.edit->setText(start);
        QSignalSpy returned(w.edit, &LabeledEdit::returnKeyPressed);
        typeKeys(w.edit, keys);
        QCOMPARE(w.edit->text(), expected);
        QCOMPARE(returned.size(), returns);
    }

    void initTestCase() {
        // QtTest runs initTestCase before every other test function, even though keyFilters is
        // declared above it.
        installApplicationConventions();
        // Some desktop themes hide the shortcut texts of context menus; the limits must not depend on them.
        QCoreApplication::setAttribute(Qt::AA_DontShowShortcutsInContextMenus, true);
    }

    void typedMaxLengthLimitsTypingOnly() {
        Window w;
        w.edit->setTypedMaxLength(5);

        // With a limit of 5, "abcdefg" stops after the fifth character: "abcde".
        QTest::keyClicks(w.edit, "abcdefg");
        QCOMPARE(w.edit->text(), "abcde");

        // A replaced selection makes room again.
        w.edit->setSelection(1, 2);
        // Selection (1, 2) removes "bc", leaving room for two: "XY" goes in and Z is refused,
        // giving "aXYde".
        QTest::keyClicks(w.edit, "XYZ");
        QCOMPARE(w.edit->text(), "aXYde");

        // Set text stays whole; typing cannot lengthen it, deleting can shorten it.
        w.edit->setText("abcdefgh");
        QCOMPARE(w.edit->text(), "abcdefgh");
        QTest::keyClick(w.edit, Qt::Key_End);
        QTest::keyClicks(w.edit, "x");
        // Eight characters are over the limit of 5, so a typed x is refused while the text set
        // earlier stays whole.
        QCOMPARE(w.edit->text(), "abcdefgh");
        QTest::keyClick(w.edit, Qt::Key_Backspace);
        QCOMPARE(w.edit->text(), "abcdefg");
        // Undo of a kept edit still works.
        QTest::keyClick(w.edit, Qt::Key_Z, Qt::ControlModifier);
        // Ctrl+Z restores the deleted h, giving eight characters again.
        QCOMPARE(w.edit->text(), "abcdefgh");
    }

    // Every way text can arrive obeys the same rules: the length limit, whole characters only, upper case,
    // and line breaks and tabs turned into single spaces.
    void everyInputRouteKeepsTheRules_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<int>("limit");
        QTest::addColumn<bool>("upper");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("incoming");
        QTest::addColumn<QString>("expected");

        // Every case here runs once for each of the five routes below.
        const struct {
            const char* name;
            int limit;
            bool upper;
            QString start, incoming, expected;
        } cases[] = {
            {"cut at the limit", 6, false, "ab", "123456789", "ab1234"},
            {"CR LF and tab become spaces", 0, false, "三体", QStringLiteral("Ⅱ\r\n黑暗\t森林\n"), "三体Ⅱ 黑暗 森林 "},
            {"breaks count once against the limit", 6, false, "ab", "c\r\nd\re", "abc d "},
            {"emoji that does not fit whole is left out", 5, false, "abcd", QStringLiteral("😀z"), "abcd"},
            {"emoji that fits", 6, false, "abcd", QStringLiteral("😀z"), QStringLiteral("abcd😀")},
            {"upper case", 5, true, "", "isbn9787", "ISBN9"},
            {"full field takes nothing", 4, false, "abcd", "x", "abcd"},
        };
        // Rows differ only by route, so any route that skips a rule fails on its own rows.
        for (const char* route : {"Ctrl+V", "Shift+Insert", "context menu", "drop", "input method"}) {
            for (const auto& k : cases) {
                QTest::addRow("%s: %s", route, k.name)
                    << QString::fromLatin1(route) << k.limit << k.upper << k.start << k.incoming << k.expected;
            }
        }
    }

    void everyInputRouteKeepsTheRules() {
        QFETCH(QString, route);
        QFETCH(int, limit);
        QFETCH(bool, upper);
        QFETCH(QString, start);
        QFETCH(QString, incoming);
        QFETCH(QString, expected);

        Window w;
        w.edit->setTypedMaxLength(limit);
        w.edit->setUpperCase(upper);
        w.edit->setText(start);
        // Cursor at the end with nothing selected, so the incoming text is appended.
        w.edit->end(false);
        QApplication::clipboard()->setText(incoming);

        if (route == "Ctrl+V") {
            QTest::keyClick(w.edit, Qt::Key_V, Qt::ControlModifier);
        } else if (route == "Shift+Insert") {
            QTest::keyClick(w.edit, Qt::Key_Insert, Qt::ShiftModifier);
        } else if (route == "context menu") {
            QContextMenuEvent event = contextMenuAt(w.edit);
            QApplication::sendEvent(w.edit, &event);
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            QVERIFY(menu);
            // The menu's own paste entry, found by its (translated) caption without any shortcut text.
            const QString caption = QCoreApplication::translate("QLineEdit", "&Paste");
            QAction* paste = nullptr;
            for (QAction* action : menu->actions())
                if (action->text() == caption)
                    paste = action;
            QVERIFY2(paste, qPrintable(caption));
            paste->trigger();
            menu->close();
        } else if (route == "drop") {
            QMimeData data;
            data.setText(incoming);
            // Two pixels from the right edge, so the dropped text lands after the existing text.
            const QPoint at(w.edit->width() - 2, w.edit->height() / 2);
            QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.edit, &enter);
            // The edit has to accept the drag before the drop is sent.
            QVERIFY(enter.isAccepted());
            QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(w.edit, &drop);
        } else {
            // A commit string with no preedit, as an input method delivers finished text.
            QInputMethodEvent commit;
            commit.setCommitString(incoming);
            QApplication::sendEvent(w.edit, &commit);
        }
        QCOMPARE(w.edit->text(), expected);
        // What is shown is what is stored.
        QCOMPARE(w.edit->displayText(), expected);
    }

    // Set text is not cut at the limit: with a limit of 3 all four characters stay, and each break
    // or tab, CR LF included, becomes one space.
    void setTextTurnsBreaksIntoSpacesButKeepsItsLength() {
        Window w;
        w.edit->setTypedMaxLength(3);
        w.edit->setText(QStringLiteral("一\r\n二\t三\n四"));
        QCOMPARE(w.edit->text(), "一 二 三 四");
    }

    void passwordEntryShowsStars() {
        Window w;
        // Password mode changes only what is shown; text() keeps the typed characters.
        w.edit->setPasswordEntry();
        QTest::keyClicks(w.edit, "qopsy");
        QCOMPARE(w.edit->text(), "qopsy");
        QCOMPARE(w.edit->displayText(), "*****");
    }

    void upperCaseForTypedPastedAndSetText() {
        Window w;
        w.edit->setText("already here");
        // Turning upper case on also converts text already in the edit.
        w.edit->setUpperCase(true);
        QCOMPARE(w.edit->text(), "ALREADY HERE");

        w.edit->setText("select * from 图书 where a='x'");
        QCOMPARE(w.edit->text(), "SELECT * FROM 图书 WHERE A='X'");

        // Typing in the middle keeps the cursor where the operator types.
        w.edit->setText("ABC");
        QTest::keyClick(w.edit, Qt::Key_Home);
        QTest::keyClicks(w.edit, "xy");
        QCOMPARE(w.edit->text(), "XYABC");
        // "xy" typed at Home goes in as "XY" with the cursor after it, at 2, not at the end.
        QCOMPARE(w.edit->cursorPosition(), 2);

        QApplication::clipboard()->setText("isbn");
        QTest::keyClick(w.edit, Qt::Key_V, Qt::ControlModifier);
        // Pasted at the cursor, position 2, and converted like typed text.
        QCOMPARE(w.edit->text(), "XYISBNABC");

        // Upper case counts against the typed maximum like any other text.
        w.edit->clear();
        // With a limit of 3, "abcdef" becomes "ABC", since upper case counts against the limit
        // like any other text.
        w.edit->setTypedMaxLength(3);
        QTest::keyClicks(w.edit, "abcdef");
        QCOMPARE(w.edit->text(), "ABC");
    }

    void doubleClickSelectsAll() {
        Window w;
        w.edit->setText("two words");
        QSignalSpy clicked(w.edit, &LabeledEdit::doubleClicked);
        // A double-click selects all the text, not one word, and emits doubleClicked once.
        QTest::mouseDClick(w.edit, Qt::LeftButton, {}, QPoint(5, w.edit->height() / 2));
        QCOMPARE(w.edit->selectedText(), "two words");
        QCOMPARE(clicked.size(), 1);
    }

    void labelFollowsTheEdit() {
        Window w;
        QCOMPARE(w.edit->label()->text(), "编码：");
        // The label's buddy is the edit, so the label's mnemonic moves focus there.
        QCOMPARE(w.edit->label()->buddy(), w.edit);
        w.edit->hide();
        // Hiding the edit hides its label; disabling it keeps the label visible but disables it
        // too.
        QVERIFY(w.edit->label()->isHidden());
        w.edit->show();
        w.edit->setEnabled(false);
        QVERIFY(w.edit->label()->isVisible());
        QVERIFY(!w.edit->label()->isEnabled());
    }
};

QTEST_MAIN(LabeledEditTest)
#include "LabeledEditTest.moc"
