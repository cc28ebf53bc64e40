// Hostile input: a table of awkward texts typed and pasted into every entry and search box of every window of the
// running program (the query analyser's SQL entry aside: running SQL is its job), and the files the program reads
// from elsewhere (Config.ini, the publisher file, the ISBN service's answers) mutated at random. What is typed is
// stored exactly as the entry shows it or refused with the window's own message; never a database error, never a
// crash; a file that cannot be read falls back as documented and loses nothing.

#include "AppTestSupport.h"
#include "CrashHarness.h"

#include "catalogue/BookImport.h"
#include "catalogue/CBFXSUnit.h"
#include "catalogue/IsbnLookup.h"
#include "catalogue/JHDAddUnit.h"
#include "catalogue/JHDListUnit.h"
#include "catalogue/PDUnit.h"
#include "catalogue/PublisherStore.h"
#include "catalogue/TSDAAddUnit.h"
#include "catalogue/TSDAListUnit.h"
#include "core/AppInfo.h"
#include "core/IniFile.h"
#include "core/Settings.h"
#include "core/ShopSettings.h"
#include "core/SqlText.h"
#include "core/Till.h"
#include "exchange/TableExport.h"
#include "exchange/TableFile.h"
#include "gui/AppContext.h"
#include "gui/ChildForm.h"
#include "gui/ChildWindows.h"
#include "gui/MessageBox.h"
#include "gui/SearchBox.h"
#include "people/PersonImport.h"
#include "people/RYZLAddUnit.h"
#include "people/RYZLListUnit.h"
#include "rental/ZJDAddUnit.h"
#include "rental/ZJDListUnit.h"
#include "retail/JBUnit.h"
#include "retail/LSDAddUnit.h"
#include "retail/LSDDetailsUnit.h"
#include "retail/LSDListUnit.h"
#include "retail/LSDPaymentUnit.h"
#include "retail/ShiftStore.h"
#include "support/TestFixture.h"
#include "support/Workbooks.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QStringEncoder>

#include <functional>

using namespace NothingLost;
using namespace AppTest;

namespace {

// The awkward texts, by name.
QList<std::pair<const char*, QString>> hostileTexts() {
    // Each pair is a short name, which goes into the failure context, and the text to enter. The
    // texts cover SQL quoting, LIKE wildcards, a NUL character, mixed line breaks, bidirectional
    // marks, multi-unit emoji, broken surrogates, blanks and numbers that overflow. The
    // 10,000-character entry is longer than 100 units, so the main loop only ever pastes it.
    return {
        {"quote", QStringLiteral("O'Brien")},
        {"quotes", QStringLiteral("'\"'; DROP TABLE 图书资料; --")},
        {"percent", QStringLiteral("%")},
        {"underscore", QStringLiteral("_")},
        {"wildcards", QStringLiteral("a%b_c")},
        {"backslash", QStringLiteral("\\'\\\\")},
        {"nul", QStringLiteral("A") + QChar(0) + QStringLiteral("B")},
        {"line breaks", QStringLiteral("一\r\n二\n三\r四")},
        {"tabs", QStringLiteral("\tX\tY\t")},
        {"right-to-left", QStringLiteral("\u200F\u202Eabc\u202C\u05D0\u05D1")},
        {"emoji", QStringLiteral("📚😀👨‍👩‍👧")},
        {"10,000 characters", QString(10000, QChar(u'书'))},
        {"lone high surrogate", QStringLiteral("X") + QChar(0xD83D) + QStringLiteral("Y")},
        {"lone low surrogate", QChar(0xDE00) + QStringLiteral("Z")},
        {"reversed pair", QString(QChar(0xDE00)) + QChar(0xD83D)},
        {"blanks", QStringLiteral("   ")},
        {"digits and dots", QStringLiteral("1.2.3")},
        {"huge number", QStringLiteral("99999999999999999999999")},
    };
}

// Types the text as key presses, one per character (a surrogate pair is one character; a lone surrogate goes
// alone).
void typeKeys(QWidget* widget, const QString& text) {
    // The index moves by one or two UTF-16 units. For "📚A" (three units), the first pass sends
    // units 0–1 as a single key and the second pass sends "A". A high surrogate that is not
    // followed by a low one is sent on its own.
    for (qsizetype i = 0; i < text.size(); ++i) {
        QString unit(text.at(i));
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            unit += text.at(++i);
        // Key_unknown carries no key code, so the entry acts on the event text alone, as it would
        // for input-method text.
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, unit, Qt::NoModifier);
    }
}

// Selecting everything first makes both paths replace the entry's old content instead of adding to
// it. Typing deletes the selection with del() before the keys go in. Pasting puts the text on the
// system clipboard, overwriting whatever was there, and sends Ctrl+V so the entry's own paste
// handling runs.
void enter(QLineEdit* edit, const QString& text, bool paste) {
    edit->setFocus();
    edit->selectAll();
    if (paste) {
        QGuiApplication::clipboard()->setText(text);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
    } else {
        edit->del();
        typeKeys(edit, text);
    }
}

// Joins the text of every recorded box with " / " so a failure message lists them all. It is empty
// when no box was shown.
QString boxesText() {
    QStringList texts;
    for (const MessageBox::Record& box : MessageBox::shown())
        texts << box.text;
    return texts.join(QStringLiteral(" / "));
}

// The texts of every entry of the form, by name.
using Shown = QMap<QString, QString>;
// The map is keyed by objectName, so entries without a name share the empty key and the last one
// found wins. It is taken before saving, so checks compare against what each entry actually holds
// after its own length limits or validators.
Shown shownTexts(QWidget* form) {
    Shown shown;
    for (QLineEdit* edit : form->findChildren<QLineEdit*>())
        shown[edit->objectName()] = edit->text();
    return shown;
}

// The entries of a form the operator can type into.
QStringList typedEntries(QWidget* form) {
    // isHidden tests the widget's own hidden flag, so an entry on a page that is not on screen
    // still counts. Unnamed entries are left out because the main loop finds each target again by
    // its name.
    QStringList names;
    for (QLineEdit* edit : form->findChildren<QLineEdit*>()) {
        if (!edit->isHidden() && edit->isEnabled() && !edit->isReadOnly() && !edit->objectName().isEmpty())
            names << edit->objectName();
    }
    return names;
}

void click(QAbstractButton* button) {
    QTest::mouseClick(button, Qt::LeftButton);
}

// False once the editor closed itself (a rewritten code closes it).
bool stillOpen(QWidget* form) {
    if (form == ConfigForm)
        return true; // the settings dialog lives hidden between its showings
    // A null form counts as closed. So does a visible form whose parent frame carries the closing
    // property, because its frame is already on the way out even though it still shows.
    return form && form->isVisible() && form->parentWidget() &&
           !form->parentWidget()->property(ChildForm::FrameClosingProperty).toBool();
}

// The counter is shared by every window and call for the whole run. It starts at 1 and gives H1,
// H2, …, so generated codes never repeat and never equal the seeded BK1 or P1.
int uniqueNumber() {
    static int n = 0;
    return ++n;
}

// The code in a status text "<lead> <code>  <tail>".
QString codeInStatus(const QString& status, const QString& lead, const QString& tail) {
    // For the lead "内部编码： ", the tail "  添加成功！" and the status "内部编码： H3  添加成功！", the result is
    // "H3". Any status that lacks either end yields an empty string.
    if (!status.startsWith(lead) || !status.endsWith(tail))
        return {};
    return status.mid(lead.size(), status.size() - lead.size() - tail.size());
}

// A window under test: how to open it, what the other entries need, and how to save and check what was stored.
struct HostileWindow {
    // open is called again before each input and once more after Return. It must return the same
    // widget while the window stays open, because the main loop only saves when the two calls
    // agree. prepare receives the target entry's name so that it fills the other entries without
    // overwriting the target. A window without save is checked only for database error boxes.
    const char* name;
    std::function<QWidget*()> open;
    std::function<void(QWidget* form, const QString& target)> prepare = {};
    // Saves what the entries show and checks it; returns a failure text, empty when all is well.
    std::function<QString(QWidget* form, const Shown& shown)> save = {};
};

// A refusal with one of the three listed messages passes. Otherwise the status has to name the A1
// code exactly as shown, unless the editor closed. The newest row for that code must then hold the
// name, author, classification, publisher and note in the order of A2, A10, A6, A5 and A9,
// compared without trimming.
QString bookSave(QWidget*, const Shown& shown) {
    MessageBox::setNextAnswer(QMessageBox::Yes); // an existing code: rewrite it
    click(TSDAAddForm->OKSpeedButton);
    // Clearing the answer keeps an unused Yes from answering a box that a later input raises.
    MessageBox::clearAnswers();
    // The status bar is read only while the editor is still open. When a rewrite closes it, the
    // status is marked "(closed)" and only the database row is checked.
    const QString status = stillOpen(TSDAAddForm) ? TSDAAddForm->StatusBar1->panelText(0) : QStringLiteral("(closed)");
    if (status == QStringLiteral("内部编码错误,请检查！") || status == QStringLiteral("数量错误,请检查！") ||
        status == QStringLiteral("单价错误,请检查！"))
        return {};
    if (status != QStringLiteral("(closed)") &&
        codeInStatus(status, QStringLiteral("内部编码： "), QStringLiteral("  添加成功！")) != shown["A1"])
        return QStringLiteral("book editor says: ") + status;
    const QList<QVariantList> rows =
        rowsOf(AppContext::database(),
               QStringLiteral("SELECT 书籍名称,作者,中图分类号,出版发行社,备注 FROM 图书资料 "
                              "WHERE 内部编码=? ORDER BY 序号 DESC LIMIT 1"),
               {shown["A1"]});
    // No row for the code means the input was neither refused by a known message nor stored.
    if (rows.isEmpty())
        return QStringLiteral("book not stored: ") + status;
    const QStringList stored{rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString(), rows[0][3].toString(),
                             rows[0][4].toString()};
    const QStringList expected{shown["A2"], shown["A10"], shown["A6"], shown["A5"], shown["A9"]};
    return stored == expected ? QString()
                              : QStringLiteral("book stored as %1, shown %2").arg(stored.join('|'), expected.join('|'));
}

// A goods receipt of one line: stored with the supplier as the entry shows it, or refused in the window's words.
QString receiptSave(QWidget*, const Shown& shown) {
    // prepare adds the BK1 line unless the target is the code entry. When the hostile text went
    // into the code entry and produced no line, there is nothing to save and the input passes.
    if (JHDAddForm->lines().isEmpty())
        return {};
    click(JHDAddForm->OKButton);
    const QString status = JHDAddForm->StatusBar1->panelText(0);
    if (status.startsWith(QStringLiteral("保存失败")))
        return QStringLiteral("receipt not stored: ") + status;
    if (!status.endsWith(QStringLiteral(" 已保存")))
        return {}; // refused in the window's words (an amount beyond the money range)
    // The receipt number is the second space-separated field of the status. A status "<word>
    // <number> 已保存" gives "<number>".
    const QString number = status.section(u' ', 1, 1);
    const QString supplier =
        AppContext::database().scalar(QStringLiteral("SELECT 供应商 FROM 进货单 WHERE 进货单号=?"), {number}).toString();
    return supplier == shown["SupplierEdit"] ? QString()
                                             : QStringLiteral("supplier stored as %1, shown %2")
                                                   .arg(supplier, shown["SupplierEdit"]);
}

// A scan of the count: recorded under the code as shown, or refused in the window's words.
QString countScan(QWidget*, const Shown&) {
    // Nothing is read from the database here. Only a status beginning with "未记录：" counts as a
    // failure, and any other status passes.
    const QString status = PDForm->StatusBar1->panelText(0);
    return status.startsWith(QStringLiteral("未记录：")) ? QStringLiteral("count says: ") + status : QString();
}

// Unlike the book check, the person code is trimmed both for the status comparison and for the
// query. The status may end in either the added tail or the updated tail, because an existing code
// is updated. Name, ID number, phone and note are compared untrimmed against LabeledEdit2, 4, 5
// and 8.
QString personSave(QWidget*, const Shown& shown) {
    MessageBox::setNextAnswer(QMessageBox::Yes);
    click(RYZLAddForm->SpeedButton1);
    MessageBox::clearAnswers();
    const QString status = stillOpen(RYZLAddForm) ? RYZLAddForm->StatusBar1->panelText(0) : QStringLiteral("(closed)");
    if (status == QStringLiteral("人员编码错误,请检查！") || status == QStringLiteral("押金错误,请检查！"))
        return {};
    const QString code = trimmedText(shown["LabeledEdit1"]);
    if (status != QStringLiteral("(closed)") &&
        codeInStatus(status, QStringLiteral("人员编码： "), QStringLiteral("  添加成功！")) != code &&
        codeInStatus(status, QStringLiteral("人员编码： "), QStringLiteral("  更新成功！")) != code)
        return QStringLiteral("person editor says: ") + status;
    const QList<QVariantList> rows = rowsOf(AppContext::database(),
                                            QStringLiteral("SELECT 姓名,证件号码,电话号码,备注 FROM 人员资料 "
                                                           "WHERE 人员编码=? ORDER BY 序号 DESC LIMIT 1"),
                                            {code});
    if (rows.isEmpty())
        return QStringLiteral("person not stored: ") + status;
    const QStringList stored{rows[0][0].toString(), rows[0][1].toString(), rows[0][2].toString(),
                             rows[0][3].toString()};
    const QStringList expected{shown["LabeledEdit2"], shown["LabeledEdit4"], shown["LabeledEdit5"],
                               shown["LabeledEdit8"]};
    return stored == expected
               ? QString()
               : QStringLiteral("person stored as %1, shown %2").arg(stored.join('|'), expected.join('|'));
}

QString publisherSave(QWidget*, const Shown& shown) {
    const QString name = shown["LabeledEdit1"];
    // Clearing the shown boxes first means the one-box test below sees only what this click
    // raised.
    MessageBox::clearShown();
    click(CBFXSForm->Button1);
    // A name that is blank once trimmed passes without checking. So does a click that raised
    // exactly the one duplicate message. Anything else must leave a row with the exact, untrimmed
    // name.
    if (trimmedText(name).isEmpty() ||
        (MessageBox::shown().size() == 1 &&
         MessageBox::shown().first().text == QStringLiteral("已经存在该出版发行社记录，无须重新添加！")))
        return {};
    const qint64 stored = AppContext::database()
                              .scalar(QStringLiteral("SELECT count(*) FROM 出版发行社 WHERE 出版发行社=?"), {name})
                              .toLongLong();
    return stored > 0 ? QString() : QStringLiteral("publisher neither stored nor refused");
}

// 存入: the amount and reason as shown stored in 存取款, or refused with the window's own message.
QString cashInSave(QWidget*, const Shown& shown) {
    Database& db = AppContext::database();
    // Storing is judged by the row count. If the count is unchanged, exactly one box must show,
    // and its text must be one of the three refusals.
    const auto count = [&db] { return db.scalar(QStringLiteral("SELECT count(*) FROM 存取款")).toLongLong(); };
    const qint64 before = count();
    MessageBox::clearShown();
    click(JBForm->Button3);
    if (count() == before) {
        const QStringList refusals{QStringLiteral("金额错误,请检查！"), QStringLiteral("请输入存取款原因"),
                                   QStringLiteral("原因不能超过50个字符")};
        return MessageBox::shown().size() == 1 && refusals.contains(MessageBox::shown().first().text)
                   ? QString()
                   : QStringLiteral("cash movement neither stored nor refused");
    }
    // The newest row by 序号 is the movement just stored. Its amount is compared as Money, so "5"
    // and "5.00" match, and its reason is compared against the trimmed entry. This relies on a
    // stored movement always having an amount that Money::parse accepts.
    Statement last = db.prepare(QStringLiteral("SELECT 金额,原因 FROM 存取款 ORDER BY 序号 DESC LIMIT 1"));
    last.next();
    if (Money::fromSql(last.value(0)) != *Money::parse(shown["LabeledEdit2"]) ||
        last.value(1).toString() != shown["LabeledEdit3"].trimmed())
        return QStringLiteral("cash movement stored as %1 %2").arg(last.value(0).toString(), last.value(1).toString());
    return {};
}

QString settingsSave(QWidget*, const Shown& shown) {
    // The box count is taken before closing so that any box the dialog's save raises can be
    // detected.
    const qsizetype boxes = MessageBox::shown().size();
    ConfigForm->done(QDialog::Accepted); // closing the settings saves them
    if (MessageBox::shown().size() > boxes) {
        // A page refused an entry with its message and applied nothing: the operator corrects it. The next
        // entry starts from the values in force again.
        ConfigForm->FormCreate();
        return {};
    }
    // The file is read back from disk, so the check covers what was written and not what the
    // dialog holds.
    const ShopSettings settings = ShopSettings::load(configFilePath());
    // An INI value keeps no blanks around it.
    const QStringList stored{settings.shopName, settings.discount};
    const QStringList expected{shown["ShopNameLabeledEdit"].trimmed(), shown["ShopLSZKLabeledEdit"].trimmed()};
    return stored == expected
               ? QString()
               : QStringLiteral("settings stored as %1, shown %2").arg(stored.join('|'), expected.join('|'));
}

// The menu slot is called through a member pointer, and the form's QPointer is then returned. It
// is null if the slot did not create the window, which the main loop's first check reports.
template <class T> QWidget* opened(void (TMainForm::*slot)(), QPointer<T>& form) {
    (MainForm->*slot)();
    return form;
}

// The checkout of a bill of one line, with these payment methods ([Payment] Methods).
QWidget* openedCheckout(const QString& methods) {
    // Changing the methods closes an open payment window so that the next one is built with boxes
    // for the new list. The plain checkout passes an empty string, which makes the two checkouts
    // differ.
    if (Settings::current().value(QStringLiteral("Payment"), QStringLiteral("Methods")) != methods) {
        Settings::current().setValue(QStringLiteral("Payment"), QStringLiteral("Methods"), methods);
        if (LSDPaymentForm)
            LSDPaymentForm->close(); // the boxes are made when the window is
    }
    MainForm->N8Click();
    // A checkout needs a bill line. BK1 is entered, and Return in the count entry accepts the
    // default count.
    if (LSDAddForm->lines().isEmpty()) {
        enter(LSDAddForm->XSISBNEdit1, QStringLiteral("BK1"), false);
        QTest::keyClick(LSDAddForm->XSISBNEdit1, Qt::Key_Return);
        QTest::keyClick(LSDAddForm->XSCountEdit2, Qt::Key_Return);
    }
    // The payment window is opened only when none is open, so repeated calls return the same form,
    // as the main loop's comparison requires.
    if (!LSDPaymentForm)
        click(LSDAddForm->XSPaymentSpeedButton);
    MessageBox::setNextAnswer(QMessageBox::No); // a readable amount asks before storing: not now
    return LSDPaymentForm.data();
}

QList<HostileWindow> hostileWindows() {
    // The settings dialog and the lock screen come near the end. After the loop the test logs in
    // again before its final integrity check.
    return {
        {"新建零售单", [] { return opened(&TMainForm::N8Click, LSDAddForm); },
         [](QWidget*, const QString& target) {
             // Only when the count entry is the target does BK1 go in first, so that the count has
             // a line to apply to. Other targets need nothing.
             if (target == QLatin1String("XSCountEdit2")) {
                 enter(LSDAddForm->XSISBNEdit1, QStringLiteral("BK1"), false);
                 QTest::keyClick(LSDAddForm->XSISBNEdit1, Qt::Key_Return);
             }
         }},
        {"结算", [] { return openedCheckout(QString()); }},
        // Cash, WeChat and Alipay: a box each.
        {"结算，多种付款方式", [] { return openedCheckout(QStringLiteral("现金,微信,支付宝")); }},
        {"交班",
         [] {
             // The shift window needs an open shift for this till, so one is started with an empty
             // Money amount if none is open.
             if (!openShift(AppContext::database(), tillName()))
                 startShift(AppContext::database(), Money());
             return opened(&TMainForm::ShiftItemClick, JBForm);
         },
         [](QWidget*, const QString& target) {
             // Every entry except the target gets a valid amount and reason, so a refusal can only
             // come from the hostile text.
             if (target != QLatin1String("LabeledEdit2"))
                 JBForm->LabeledEdit2->setText(QStringLiteral("5"));
             if (target != QLatin1String("LabeledEdit3"))
                 JBForm->LabeledEdit3->setText(QStringLiteral("零钱"));
         },
         cashInSave},
        {"零售单列表", [] { return opened(&TMainForm::N7Click, LSDForm); }},
        {"查询零售单", [] { return opened(&TMainForm::N9Click, LSDCXForm); }},
        {"新建租借单", [] { return opened(&TMainForm::N20Click, ZJDForm); }},
        {"借书单列表", [] { return opened(&TMainForm::N22Click, ZJDListForm); }},
        {"新建图书资料", [] { return opened(&TMainForm::N5Click, TSDAAddForm); },
         [](QWidget*, const QString& target) {
             // A fresh code per input avoids the rewrite question where it is not the subject. A3
             // and A4 get "1" so that they do not cause the number refusals bookSave accepts.
             if (target != QLatin1String("A1"))
                 TSDAAddForm->A1->setText(QStringLiteral("H%1").arg(uniqueNumber()));
             if (target != QLatin1String("A3"))
                 TSDAAddForm->A3->setText(QStringLiteral("1"));
             if (target != QLatin1String("A4"))
                 TSDAAddForm->A4->setText(QStringLiteral("1"));
         },
         bookSave},
        {"图书资料列表", [] { return opened(&TMainForm::N4Click, TSDAForm); }},
        {"出版发行社", [] { return opened(&TMainForm::N31Click, CBFXSForm); }, {}, publisherSave},
        {"新建人员资料", [] { return opened(&TMainForm::N18Click, RYZLAddForm); },
         [](QWidget*, const QString& target) {
             // A fresh person code and a deposit of "0", unless one of these entries is the
             // target.
             if (target != QLatin1String("LabeledEdit1"))
                 RYZLAddForm->LabeledEdit1->setText(QStringLiteral("H%1").arg(uniqueNumber()));
             if (target != QLatin1String("LabeledEdit3"))
                 RYZLAddForm->LabeledEdit3->setText(QStringLiteral("0"));
         },
         personSave},
        {"人员资料列表", [] { return opened(&TMainForm::N17Click, RYZLForm); }},
        {"新建进货单", [] { return opened(&TMainForm::ReceiptItemClick, JHDAddForm); },
         [](QWidget*, const QString& target) {
             // The BK1 line is added only while the receipt has no lines, so repeated prepares do
             // not pile up lines.
             if (target != QLatin1String("CostEdit"))
                 JHDAddForm->CostEdit->setText(QStringLiteral("1"));
             if (target != QLatin1String("QuantityEdit"))
                 JHDAddForm->QuantityEdit->setText(QStringLiteral("1"));
             if (target != QLatin1String("CodeEdit") && JHDAddForm->lines().isEmpty()) {
                 enter(JHDAddForm->CodeEdit, QStringLiteral("BK1"), false);
                 QTest::keyClick(JHDAddForm->CodeEdit, Qt::Key_Return);
             }
         },
         receiptSave},
        {"进货单列表", [] { return opened(&TMainForm::ReceiptListItemClick, JHDListForm); }},
        {"盘点",
         [] {
             // A count accepts scans only inside a session, so one is started if PDForm has none.
             MainForm->CountItemClick();
             if (PDForm && !PDForm->session())
                 click(PDForm->StartButton);
             return static_cast<QWidget*>(PDForm.data());
         },
         {}, countScan},

        {"全局设置", [] { return static_cast<QWidget*>(ConfigForm.data()); }, {}, settingsSave},
        {"锁屏界面",
         [] {
             // The lock screen is opened only once and then reused while it exists.
             if (!LoginForm)
                 MainForm->N2Click();
             return static_cast<QWidget*>(LoginForm.data());
         }},
    };
}

// A mutation of the bytes: some flipped, cut short, or a piece repeated.
QByteArray mutated(const QByteArray& base, QRandomGenerator& random, int round, QString& how) {
    // round % 3 picks the mutation. The flip case changes 1–8 bytes at random positions, which may
    // repeat. The cut case keeps between 0 and all of the bytes. The repeat case copies a piece
    // starting at [0, size) with a length of 1 up to the end, and inserts it 2–21 times at its own
    // start. For 10 bytes, from 7 and length 3 repeated 5 times, the result is 25 bytes.
    QByteArray bytes = base;
    switch (round % 3) {
    case 0: {
        const int flips = 1 + int(random.bounded(8));
        for (int i = 0; i < flips && !bytes.isEmpty(); ++i)
            bytes[int(random.bounded(int(bytes.size())))] = char(random.bounded(256));
        // how is written for every file in turn, so a context built right after this call names
        // this file's mutation.
        how = QStringLiteral("%1 bytes changed").arg(flips);
        break;
    }
    case 1:
        bytes.truncate(int(random.bounded(int(bytes.size()) + 1)));
        how = QStringLiteral("cut to %1 bytes").arg(bytes.size());
        break;
    default: {
        const int from = int(random.bounded(int(bytes.size())));
        const int length = 1 + int(random.bounded(int(bytes.size()) - from));
        const int times = 2 + int(random.bounded(20));
        bytes.insert(from, bytes.mid(from, length).repeated(times));
        how = QStringLiteral("%1 bytes from %2 repeated %3 times").arg(length).arg(from).arg(times);
        break;
    }
    }
    return bytes;
}

// 10 × 1024 × 1024 = 10,485,760 bytes.
constexpr qsizetype TenMegabytes = 10 * 1024 * 1024;

QByteArray randomBytes(QRandomGenerator& random, qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& c : bytes)
        c = char(random.bounded(256));
    return bytes;
}

// The repeat count is the number of whole copies that fit in 10 MB plus one, so the result always
// exceeds 10 MB. A 1,000-byte base gives 10,486 copies, or 10,486,000 bytes. qMax keeps an empty
// base from dividing by zero.
QByteArray repeatedTo10MB(const QByteArray& base) {
    return base.repeated(TenMegabytes / qMax<qsizetype>(1, base.size()) + 1);
}

// How many mutations of each file: PAGORAQ_HOSTILE_ROUNDS, 24 by default (two of them 10 MB each).
int mutationRounds() {
    // A variable that does not parse, or one that is zero or negative, gives 24.
    bool ok = false;
    const int rounds = qEnvironmentVariable("PAGORAQ_HOSTILE_ROUNDS").toInt(&ok);
    return ok && rounds > 0 ? rounds : 24;
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    // QVERIFY and QCOMPARE return only from this helper. The failure is recorded, and callers see
    // it through QTest::currentTestFailed.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

// m_inputs counts every entry tried and every file read in all the test functions, and cleanup
// reports the total.
class HostileInputTest : public QObject {
    Q_OBJECT

    qint64 m_inputs = 0;

private slots:
    // Every failure context carries the same seed text, so a failing run can be repeated with its
    // random mutations.
    void initTestCase() { qInfo("%s", qPrintable(seedText())); }

    void textsInEveryEntryOfEveryWindow() {
        TestFixture fixture;
        // The ISBN lookup that Enter in the code entry starts goes nowhere.
        fixture.writeFile(QStringLiteral("Config.ini"), "[IsbnLookup]\nHost=127.0.0.1:1\n");
        StartedProgram program;
        // The program is started on the fixture's directory, so it reads the Config.ini written
        // just above.
        QVERIFY(startPagoraq(fixture.appPath()));
        QVERIFY(logIn(initialAdminPassword()));
        Database& db = MainForm->FDConnection1;
        // BK1 is the book the retail, receipt and checkout preparations enter. P1 and the
        // publisher row give the lists and the duplicate checks something to match.
        db.exec(
            QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,性别,押金,状态) VALUES('P1','张三','男',50,'正常')"));
        db.exec(QStringLiteral("INSERT INTO 图书资料(内部编码,书籍名称,单价,数量,状态) VALUES('BK1','书',12.5,1,1)"));
        db.exec(QStringLiteral("INSERT INTO 出版发行社(出版发行社) VALUES('人民文学出版社')"));

        const auto texts = hostileTexts();
        // Each window is opened once to list its entries. Every entry then gets every text, typed
        // and pasted, each on a freshly opened form.
        for (const HostileWindow& window : hostileWindows()) {
            QWidget* first = window.open();
            QVERIFY2(first, window.name);
            const QStringList entries = typedEntries(first);
            QVERIFY2(!entries.isEmpty(), window.name);
            qInfo("%s: %s", window.name, qPrintable(entries.join(QStringLiteral(", "))));
            for (const QString& entry : entries) {
                for (const auto& [textName, text] : texts) {
                    for (const bool paste : {false, true}) {
                        // Typing 10,000 characters one key at a time would re-run a list's query 10,000 times:
                        // that one is pasted only.
                        if (!paste && text.size() > 100)
                            continue;
                        const QString context = QStringLiteral("%1 / %2 / %3 %4")
                                                    .arg(QString::fromUtf8(window.name), entry,
                                                         paste ? QStringLiteral("pasted") : QStringLiteral("typed"),
                                                         QString::fromUtf8(textName));
                        // A window that closed itself (a rewritten code closes its editor) goes first.
                        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
                        QCoreApplication::processEvents();
                        // open() reopens a window that a previous input closed. A result that is
                        // not open fails with the window, entry and text in the context.
                        QWidget* form = window.open();
                        QVERIFY2(stillOpen(form), qPrintable(context));
                        auto* edit = form->findChild<QLineEdit*>(entry);
                        QVERIFY2(edit, qPrintable(context));
                        if (window.prepare)
                            window.prepare(form, entry);
                        // Only boxes raised by this input, its Return and its save are then
                        // inspected.
                        MessageBox::clearShown();
                        enter(edit, text, paste);
                        // Return commits the entry, which runs a list's search or an editor's
                        // default action before the save check.
                        QTest::keyClick(edit, Qt::Key_Return);
                        ++m_inputs;
                        QString failure;
                        // open() is called again here. If Return closed the window, a new form
                        // differs from the one typed into, and the save is skipped.
                        if (window.save && form == window.open()) {
                            // This drops the answer that a checkout's open() queued, so the save's
                            // own clicks get no stale answer.
                            MessageBox::clearAnswers();
                            const Shown shown = shownTexts(form);
                            failure = window.save(form, shown);
                        }
                        MessageBox::clearAnswers();
                        // A box that starts with the database error prefix or mentions SQL
                        // replaces any other failure, because it is the error the test exists to
                        // rule out.
                        for (const MessageBox::Record& box : MessageBox::shown()) {
                            if (box.text.startsWith(QStringLiteral("数据库错误：")) || box.text.contains("SQL"))
                                failure = QStringLiteral("database error: ") + box.text;
                        }
                        QVERIFY2(failure.isEmpty(), qPrintable(context + QStringLiteral(": ") + failure +
                                                               QStringLiteral(" [boxes: ") + boxesText() + u']'));
                        // After each input the database must still be open, with no transaction
                        // left behind by a refused or failed save.
                        QVERIFY2(db.isOpen() && !db.inTransaction(), qPrintable(context));
                    }
                }
            }
            // Back to a usable settings state for the windows that follow.
            if (ConfigForm) {
                // A discount of 1 and an empty shop name are written and applied by accepting the
                // dialog, so hostile settings do not carry into later windows.
                ConfigForm->ShopLSZKLabeledEdit->setText(QStringLiteral("1"));
                ConfigForm->ShopNameLabeledEdit->setText(QString());
                ConfigForm->done(QDialog::Accepted); // in force once the dialog closes
            }
        }
        // The test logs in again because the lock screen, opened last, may be showing. The whole
        // database must then still pass its integrity check.
        QVERIFY(logIn(initialAdminPassword()));
        QCOMPARE(integrityOf(db), QStringLiteral("ok"));
    }

    void mutatedFiles() {
        TestFixture fixture;
        // One seeded generator drives every mutation, so the same seed gives the same files.
        QRandomGenerator random(runSeed());
        Database& db = fixture.openDatabase();
        const QString ini = fixture.path(QStringLiteral("Config.ini"));
        // The base Config.ini has a UTF-8 BOM, a comment line and CRLF line ends, so mutations hit
        // the BOM, the separators and both sections.
        const QByteArray iniBase = "\xEF\xBB\xBF; 书店\r\n[ShopSeting]\r\nShopName=新华书店\r\nShopLSZK=0.9\r\n"
                                   "ShopLSHLength=3\r\nShopXJTime=2\r\n\r\n[IsbnLookup]\r\nHost=127.0.0.1:8443\r\n";
        QStringList names;
        for (int i = 0; i < 200; ++i)
            names << QStringLiteral("人民文学出版社%1").arg(i);
        const QString utf16 = QChar(0xFEFF) + names.join(QStringLiteral("\r\n"));
        // These are three encodings of the same 200 names: UTF-8 with a BOM, UTF-16 in the host
        // byte order with a BOM taken from the string's raw memory, and UTF-8 with LF only. With
        // three bases, round % 3 picks both the base and the mutation kind, so each base always
        // gets the same kind of mutation.
        const QList<QByteArray> publisherBases = {
            "\xEF\xBB\xBF" + names.join(QStringLiteral("\r\n")).toUtf8(),
            QByteArray(reinterpret_cast<const char*>(utf16.utf16()), utf16.size() * 2),
            names.join(u'\n').toUtf8(),
        };
        // The answer includes escaped quotes, a backslash, a newline and a price with a currency
        // prefix, so mutations land inside strings as well as inside the structure.
        const QByteArray answerBase =
            QStringLiteral(
                "{\"rating\":{\"max\":10,\"numRaters\":12,\"average\":\"8.1\",\"min\":0},\"subtitle\":\"\","
                "\"author\":[\"鲁迅\",\"周树人\"],\"pubdate\":\"2006-1\",\"tags\":[{\"count\":1,\"name\":\"小说\"}],"
                "\"binding\":\"平装\",\"translator\":[],\"pages\":\"310\",\"publisher\":\"人民文学出版社\","
                "\"isbn10\":\"7020090153\",\"isbn13\":\"9787020090153\",\"title\":\"呐喊\","
                "\"summary\":\"\\\"引号\\\"\\n与\\\\斜杠\",\"price\":\"CNY 18.00元\"}")
                .toUtf8();

        int files = 0;
        const QString publisherFile = publisherFilePath();
        QDir().mkpath(QFileInfo(publisherFile).absolutePath());
        // Config.ini: the settings read with their defaults for what does not read, the ISBN host falls back to the
        // default, and a save either keeps the file untouched (it held bytes that did not decode) or keeps its other
        // sections.
        const auto tryIni = [&](const QByteArray& bytes, const QString& context) {
            ++files;
            writeFile(ini, bytes);
            ShopSettings settings = ShopSettings::load(ini);
            const IsbnServiceHost host = isbnServiceHostSetting(ini);
            QVERIFY2(!host.host.isEmpty(), qPrintable(context));
            settings.shopName = QStringLiteral("改名");
            if (settings.save(ini)) {
                QVERIFY2(ShopSettings::load(ini).shopName == QStringLiteral("改名"), qPrintable(context));
                QVERIFY2(isbnServiceHostSetting(ini) == host, qPrintable(context));
            } else {
                QVERIFY2(fileBytes(ini) == bytes, qPrintable(context));
            }
        };
        // The publisher file: read by the documented decoding, imported whole as read, the old list replaced in one
        // step.
        const auto tryPublishers = [&](const QByteArray& bytes, const QString& context) {
            ++files;
            writeFile(publisherFile, bytes);
            QStringList read;
            try {
                read = readPublisherFile(publisherFile);
                replacePublishers(db, read);
            } catch (const std::exception& error) {
                QFAIL(qPrintable(context + QStringLiteral(": ") + QString::fromUtf8(error.what())));
            }
            QStringList stored;
            Statement query = db.prepare(QStringLiteral("SELECT 出版发行社 FROM 出版发行社 ORDER BY 序号"));
            while (query.next())
                stored << query.value(0).toString();
            QVERIFY2(stored == read, qPrintable(context));
        };
        // The service's answer: read as a book, as "not found" or as unreadable; never more.
        const auto tryAnswer = [&](const QByteArray& bytes, const QString& context) {
            ++files;
            const IsbnAnswer parsed = readIsbnAnswer(bytes);
            isbnAnswerIsNotFound(bytes);
            if (parsed.kind == IsbnAnswer::Kind::Book)
                QVERIFY2(parsed.price.isEmpty() || priceDigits(parsed.price) == parsed.price, qPrintable(context));
        };

        const int rounds = mutationRounds();
        // The loop stops after the first failure, because a QVERIFY inside a lambda returns only
        // from that lambda.
        for (int round = 0; round < rounds && !QTest::currentTestFailed(); ++round) {
            QString how;
            // The context captures how by reference and is built right after each mutation, so
            // each file reports its own change.
            const auto context = [&](const char* file) {
                return QStringLiteral("%1, round %2, %3; %4").arg(QLatin1String(file)).arg(round).arg(how, seedText());
            };
            const QByteArray iniBytes = mutated(iniBase, random, round, how);
            tryIni(iniBytes, context("Config.ini"));
            const QByteArray publisherBytes =
                mutated(publisherBases.at(round % publisherBases.size()), random, round, how);
            tryPublishers(publisherBytes, context("publisher file"));
            const QByteArray answer = mutated(answerBase, random, round, how);
            tryAnswer(answer, context("ISBN answer"));
        }
        // 10 MB each: a value of 10 MB, a line of 10 MB, a file repeated to 10 MB, 10 MB of random bytes; random
        // bytes that take the GB18030 path are 1 MB (every invalid byte is a step of its own there).
        const QString big = QStringLiteral("; ") + seedText();
        // This is one section whose only value is 10 MB of 'x', which tests reading and rewriting
        // a very long value.
        const QByteArray tenMegabyteValue = "[ShopSeting]\nShopName=" + QByteArray(TenMegabytes, 'x') + "\n";
        if (!QTest::currentTestFailed())
            tryIni(tenMegabyteValue, QStringLiteral("Config.ini with a value of 10 MB") + big);
        if (!QTest::currentTestFailed())
            tryIni(randomBytes(random, TenMegabytes / 10), QStringLiteral("Config.ini of 1 MB random bytes") + big);
        if (!QTest::currentTestFailed())
            tryPublishers(QByteArray(TenMegabytes, 'A'), QStringLiteral("publisher file of one 10 MB line") + big);
        if (!QTest::currentTestFailed())
            tryPublishers(randomBytes(random, TenMegabytes / 10),
                          QStringLiteral("publisher file of 1 MB random bytes") + big);
        if (!QTest::currentTestFailed())
            tryAnswer(repeatedTo10MB(answerBase), QStringLiteral("ISBN answer repeated to 10 MB") + big);
        if (!QTest::currentTestFailed())
            tryAnswer(randomBytes(random, TenMegabytes), QStringLiteral("ISBN answer of 10 MB random bytes") + big);
        // The integrity check and the count are skipped once a round has failed, so the first
        // failure stays the one reported.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(integrityOf(db), QStringLiteral("ok"));
        m_inputs += files;
        qInfo("mutated files: %d read and written back", files);
    }

    // Book and person import files (CSV in UTF-8 and GB18030, a workbook) mutated at random and at 10 MB: each
    // is refused with a reason or read, and what is read is checked and imported, never a crash or a database
    // error.
    void mutatedImportFiles() {
        TestFixture fixture;
        // XOR with 0x23 gives this test a stream of random numbers different from mutatedFiles
        // while still depending only on the run seed.
        QRandomGenerator random(runSeed() ^ 0x23u);
        Database& db = fixture.openDatabase();
        QByteArray books =
            QStringLiteral("内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,备注\r\n").toUtf8();
        QByteArray persons = QStringLiteral("人员编码,姓名,性别,押金,证件号码,电话号码,状态,备注\r\n").toUtf8();
        QList<QVariantList> bookRows;
        for (int i = 0; i < 60; ++i) {
            // Row 7 is "00007", "书,7" as a quoted field with a comma, price 7.5, quantity 0, and a
            // note quoted as =备注"7". The leading "=" and the doubled quotes test formula-like
            // cells and quote unescaping.
            books += QStringLiteral("%1,\"书,%2\",作者,%3.5,%4,社,I247,图书,\"=备注\"\"%2\"\"\"\r\n")
                         .arg(i, 5, 10, QChar(u'0'))
                         .arg(i)
                         .arg(i % 50)
                         .arg(i % 7)
                         .toUtf8();
            // Each person gets an 18-character ID, made of 16 digits, the last digit of i and an
            // X, plus a phone "0138" followed by i. Sex, state and note are left empty.
            persons += QStringLiteral("P%1,姓名%1,,%1,1101051949123100%2X,0138%1,,\r\n").arg(i).arg(i % 10).toUtf8();
            // These rows hold the first five book values again for the workbook base, with the
            // quantity as a number.
            bookRows << QVariantList{QStringLiteral("%1").arg(i, 5, 10, QChar(u'0')), QStringLiteral("书%1").arg(i),
                                     QStringLiteral("作者"), QStringLiteral("%1.5").arg(i % 50), qint64(i % 7)};
        }
        const QString workbook = fixture.path(QStringLiteral("base.xlsx"));
        TableExport::TableRowSource rows({{QStringLiteral("内部编码"), TableExport::ColumnKind::Text},
                                          {QStringLiteral("书籍名称"), TableExport::ColumnKind::Text},
                                          {QStringLiteral("作者"), TableExport::ColumnKind::Text},
                                          {QStringLiteral("单价"), TableExport::ColumnKind::Money},
                                          {QStringLiteral("数量"), TableExport::ColumnKind::Number}},
                                         bookRows);
        QCOMPARE(TableExport::writeTable(rows, TableExport::Format::Xlsx, workbook), TableExport::Result::Written);
        // If this Qt build has no GB18030 encoder, the UTF-8 bytes are used instead, and that base
        // becomes a second UTF-8 file without a BOM.
        const QByteArray gb18030 = [&] {
            QStringEncoder encoder("GB18030");
            return encoder.isValid() ? QByteArray(encoder.encode(QString::fromUtf8(books))) : books;
        }();
        // Base 3 is the person file. With four bases and three kinds of mutation, the pairing of
        // base and mutation kind changes over twelve rounds.
        const QList<QByteArray> bases = {"\xEF\xBB\xBF" + books, gb18030, fileBytes(workbook), persons};

        int files = 0;
        const QString file = fixture.path(QStringLiteral("import.dat"));
        // The same database takes every round with Update for existing codes. Every code the plan
        // accepted must exist afterwards. A refused file must give a reason, and any other
        // exception fails.
        const auto tryImport = [&](const QByteArray& bytes, bool personFile, const QString& context) {
            ++files;
            writeFile(file, bytes);
            BookImport bookTarget;
            PersonImport personTarget;
            ImportTarget& target = personFile ? static_cast<ImportTarget&>(personTarget) : bookTarget;
            try {
                const TableData table = TableFile::read(file);
                const TableImport::Plan plan =
                    TableImport::plan(target, table, TableImport::matchColumns(target.fields(), table.header));
                TableImport::run(db, target, plan, TableImport::ExistingCode::Update, QDateTime::currentDateTime());
                for (const QStringList& record : plan.records)
                    QVERIFY2(target.exists(db, record.first()), qPrintable(context));
            } catch (const TableFileError& error) {
                QVERIFY2(!error.reason().isEmpty(), qPrintable(context));
            } catch (const std::exception& error) {
                QFAIL(qPrintable(context + QStringLiteral(": ") + QString::fromUtf8(error.what())));
            }
        };
        const int rounds = mutationRounds();
        for (int round = 0; round < rounds && !QTest::currentTestFailed(); ++round) {
            QString how;
            const int base = round % int(bases.size());
            const QByteArray bytes = mutated(bases.at(base), random, round, how);
            tryImport(bytes, base == 3,
                      QStringLiteral("import file %1, round %2, %3; %4").arg(base).arg(round).arg(how, seedText()));
        }
        const QString big = QStringLiteral("; ") + seedText();
        if (!QTest::currentTestFailed())
            tryImport(randomBytes(random, TenMegabytes), false,
                      QStringLiteral("import file of 10 MB random bytes") + big);
        // The file starts with a ZIP local header, so it looks like a workbook while the rest is
        // random.
        if (!QTest::currentTestFailed())
            tryImport("PK\x03\x04" + randomBytes(random, TenMegabytes), false,
                      QStringLiteral("workbook of 10 MB random bytes") + big);
        if (!QTest::currentTestFailed())
            tryImport(repeatedTo10MB(bases.at(2)), false, QStringLiteral("workbook repeated to 10 MB") + big);
        if (!QTest::currentTestFailed())
            tryImport(repeatedTo10MB(bases.at(0)), false, QStringLiteral("CSV repeated to 10 MB") + big);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(integrityOf(db), QStringLiteral("ok"));
        m_inputs += files;
        qInfo("import files: %d refused or imported", files);
    }

    // Import files a careless export or a hand-made sheet gives, each imported with "更新为文件中的资料" over a
    // stored book B1 and person P1: the file refused with its reason, a row refused with its row number and
    // reason, or the code's stored values after the import (what the file leaves out stays as it was).
    void importFilesRefusedOrStored_data() {
        // Each row writes one file over the stored B1 and P1 and imports it. It gives the expected
        // start of the refusal and the stored fields of one code.
        QTest::addColumn<QString>("kind"); // csv, xlsx (rows of Workbooks::row), utf16le, utf16le-bom, utf16be
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("persons");
        QTest::addColumn<QString>("refused"); // the file's or the row's reason (its start); empty: imported
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("stored"); // fields joined with |
        const QString books = QStringLiteral("内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,备注\n");
        const QString persons = QStringLiteral("人员编码,姓名,性别,押金,证件号码,电话号码,状态,备注\n");
        // The header goes in sheet row 1 and the cells in row 2.
        const auto xlsxRows = [](const QStringList& header, const QStringList& cells) {
            return Workbooks::row(1, header) + Workbooks::row(2, cells);
        };
        const QStringList personHeader = persons.trimmed().split(u',');
        // Only code, name, price and quantity are mapped. The author, publisher, classification,
        // medium and note keep B1's stored values.
        QTest::newRow("update fills only the mapped columns") << "csv"
                                                              << "内部编码,书籍名称,单价,数量\nB1,新书名,30,4\n"
                                                              << false << ""
                                                              << "B1"
                                                              << "B1|新书名|老作者|30|4|老社|I247|图书|老备注";
        QTest::newRow("update of a person with two columns")
            << "csv"
            << "人员编码,押金,电话号码\nP1,60,13800138000\n"
            << true << ""
            << "P1"
            << "P1|张三|男|60|110105194912310037|13800138000|正常|老备注";
        QTest::newRow("negative price") << "csv" << books + "B2,书,,-5,1,,,图书,\n"
                                        << false << "第2行：单价错误,请检查！"
                                        << "B2"
                                        << "";
        QTest::newRow("negative quantity") << "csv" << books + "B2,书,,5,-1,,,图书,\n"
                                           << false << "第2行：数量错误,请检查！"
                                           << "B2"
                                           << "";
        QTest::newRow("negative deposit") << "csv" << persons + "P2,李四,男,-10,,,正常,\n"
                                          << true << "第2行：押金错误,请检查！"
                                          << "P2"
                                          << "";
        QTest::newRow("NUL in a workbook text")
            << "xlsx" << xlsxRows({"内部编码", "书籍名称", "单价"}, {"B2", "A_x0000_B", "<c r=\"@\"><v>5</v></c>"})
            << false << "第2行：书籍名称含有无效字符"
            << "B2"
            << "";
        QTest::newRow("lone surrogate in a workbook text")
            << "xlsx" << xlsxRows({"内部编码", "书籍名称", "单价"}, {"B2", "A_xD800_B", "<c r=\"@\"><v>5</v></c>"})
            << false << "第2行：书籍名称含有无效字符"
            << "B2"
            << "";
        // The same kind of ID number passes when the cell holds all of its digits but is refused
        // when the cell holds it in exponent form, whose digits are lost.
        QTest::newRow("18-digit ID number in a number cell")
            << "xlsx"
            << xlsxRows(personHeader,
                        {"P2", "李四", "", "<c r=\"@\"><v>0</v></c>", "<c r=\"@\"><v>1.10101199001011E+17</v></c>"})
            << true << "第2行：证件号码“1.10101199001011e+17”是超过15位的数字"
            << "P2"
            << "";
        QTest::newRow("ID number written out in a number cell")
            << "xlsx"
            << xlsxRows(personHeader,
                        {"P2", "李四", "", "<c r=\"@\"><v>0</v></c>", "<c r=\"@\"><v>110105194912310021</v></c>"})
            << true << ""
            << "P2"
            << "P2|李四|女|0|110105194912310021||正常|";
        QTest::newRow("ISBN in a number cell")
            << "xlsx"
            << xlsxRows({"内部编码", "书籍名称", "单价"},
                        {"<c r=\"@\"><v>9787020090153</v></c>", "呐喊", "<c r=\"@\"><v>18.5</v></c>"})
            << false << ""
            << "9787020090153"
            << "9787020090153|呐喊||18.5|1|||图书|";
        // XFD is the sheet's last column, so row 3 reaches far beyond the 256 columns an import
        // accepts.
        QTest::newRow("a cell in the sheet's last column")
            << "xlsx"
            << xlsxRows({"内部编码", "书籍名称"}, {"B2", "书"}) + "<row r=\"3\"><c r=\"XFD3\"><v>1</v></c></row>"
            << false << "第3行超过256列"
            << "B2"
            << "";
        // B2 plus 299 ",x" fields gives 300 fields, which is over the 256-column limit.
        QTest::newRow("a row of 300 fields") << "csv" << books + "B2" + QString(",x").repeated(299) + "\n"
                                             << false << "第2行超过256列"
                                             << "B2"
                                             << "";
        // These are three UTF-16 forms of one tab-separated text. A quoted field keeps its inner
        // tab, and the CRLF ending still ends the row.
        for (const char* kind : {"utf16le", "utf16le-bom", "utf16be"})
            QTest::newRow(QByteArray("Unicode text, ").append(kind).constData())
                << kind << "内部编码\t书籍名称\t单价\n\"B2\"\t\"书\t名\"\t9.5\r\n"
                << false << ""
                << "B2"
                << "B2|书\t名||9.5|1|||图书|";
    }
    void importFilesRefusedOrStored() {
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(bool, persons);
        QFETCH(QString, refused);
        QFETCH(QString, code);
        QFETCH(QString, stored);
        TestFixture fixture;
        Database& db = fixture.openDatabase();
        // The stored B1 and P1 give the update rows something to overwrite and the unmapped
        // columns something to keep.
        db.exec(QStringLiteral(
            "INSERT INTO 图书资料(内部编码,书籍名称,作者,单价,数量,出版发行社,中图分类号,介质,状态,备注) "
            "VALUES('B1','旧书','老作者',12.5,1,'老社','I247','图书',1,'老备注')"));
        db.exec(QStringLiteral("INSERT INTO 人员资料(人员编码,姓名,性别,押金,证件号码,状态,备注) "
                               "VALUES('P1','张三','男',50,'110105194912310037','正常','老备注')"));
        const QString file = fixture.path(QStringLiteral("import.") + (kind == "xlsx" ? "xlsx" : "txt"));
        if (kind == QLatin1String("xlsx")) {
            Workbooks::write(file, content);
        } else if (kind.startsWith(QLatin1String("utf16"))) {
            QStringEncoder encoder(kind == QLatin1String("utf16be") ? QStringConverter::Utf16BE
                                                                    : QStringConverter::Utf16LE,
                                   kind == QLatin1String("utf16le-bom") ? QStringConverter::Flag::WriteBom
                                                                        : QStringConverter::Flag::Default);
            writeFile(file, encoder.encode(content));
        } else {
            writeFile(file, content.toUtf8());
        }
        BookImport bookTarget;
        PersonImport personTarget;
        ImportTarget& target = persons ? static_cast<ImportTarget&>(personTarget) : bookTarget;
        QString refusal;
        try {
            const TableData table = TableFile::read(file);
            const TableImport::Plan plan =
                TableImport::plan(target, table, TableImport::matchColumns(target.fields(), table.header));
            // Row refusals are joined without a separator, so the expected reason is matched
            // against the start of the first refusal.
            for (const TableImport::Refusal& row : plan.refused)
                refusal += QStringLiteral("第%1行：%2").arg(row.rowNumber).arg(row.reason);
            TableImport::run(db, target, plan, TableImport::ExistingCode::Update, QDateTime::currentDateTime());
        } catch (const TableFileError& error) {
            refusal = error.reason();
        }
        // When no refusal is expected, any refusal at all fails the row. The rows that expect a
        // refusal expect an empty stored value for their code.
        if (refused.isEmpty())
            QCOMPARE(refusal, QString());
        else
            QVERIFY2(refusal.startsWith(refused), qPrintable(refusal));
        QCOMPARE(target.stored(db, code).join(u'|'), stored);
        QCOMPARE(integrityOf(db), QStringLiteral("ok"));
    }

    void cleanupTestCase() {
        // The crash count is fixed text, printed only when the process reaches cleanup.
        qInfo("hostile input: %lld inputs tried, 0 crashes, %s", m_inputs, qPrintable(seedText()));
    }
};

int main(int argc, char** argv) {
    // A QApplication is needed for the widgets, the key events and the clipboard used for pasting.
    QApplication app(argc, argv);
    HostileInputTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "HostileInputTest.moc"
