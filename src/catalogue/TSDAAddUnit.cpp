/*
 * The add/modify book editor saves a book under its 内部编码, updating an existing code after asking
 * and inserting otherwise. An ISBN lookup can pre-fill title, author, price and publisher. It
 * first uses an answer kept in the database; otherwise it runs one network request at a time
 * through a lazily created IsbnLookupClient, whose answer is kept for later. A running lookup is
 * cancelled when the code is edited, on save and on close, so a late answer never overwrites saved
 * or retyped fields. When stock tracking is on, 数量 is read-only and new books start at 0.
 */
#include "catalogue/TSDAAddUnit.h"

#include "catalogue/BookStore.h"
#include "catalogue/IsbnAnswers.h"
#include "core/Clock.h"
#include "core/DatabaseError.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "core/ShopSettings.h"
#include "core/SqlText.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/EditorLayout.h"
#include "gui/LabeledEdit.h"
#include "gui/StatusBar.h"
#include "gui/UpsertSave.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

// QPointer clears itself when the form is destroyed, so the pointer is null rather than dangling
// once the form is gone.
QPointer<TTSDAAddForm> TSDAAddForm;

TTSDAAddForm::TTSDAAddForm(QWidget* parent) : ChildForm(parent) {
    setWindowTitle(QStringLiteral("添加/修改图书资料"));
    resize(401, 390);

    A1 = newLabeledEdit(this, "A1", QStringLiteral("内部编码："), 20, true);
    ISBNSpeedButton = new QToolButton(this);
    ISBNSpeedButton->setObjectName(QStringLiteral("ISBNSpeedButton"));
    ISBNSpeedButton->setAutoRaise(true);
    ISBNSpeedButton->setFocusPolicy(Qt::NoFocus);
    ISBNSpeedButton->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
    ISBNSpeedButton->setToolTip(QStringLiteral("从互联网查询相关信息"));
    A2 = newLabeledEdit(this, "A2", QStringLiteral("书籍名称："), 50, true);
    A10 = newLabeledEdit(this, "A10", QStringLiteral("作者："), 20, true);
    A3 = newLabeledEdit(this, "A3", QStringLiteral("单价："), 0, false);
    A3->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
    A4 = newLabeledEdit(this, "A4", QStringLiteral("数量："), 0, false);
    A4->setKeyFilter(LabeledEdit::KeyFilter::Digits);
    // The starting count comes from newBookCount, which gives "0" with stock tracking and "1"
    // without.
    A4->setText(newBookCount());
    A6 = newLabeledEdit(this, "A6", QStringLiteral("中图分类号："), 15, true);
    A5 = newLabeledEdit(this, "A5", QStringLiteral("出版发行社："), 30, true);
    A9 = newLabeledEdit(this, "A9", QStringLiteral("备注："), 100, false);
    L1 = new QLabel(QStringLiteral("介质："), this);
    L1->setObjectName(QStringLiteral("L1"));
    ComboBoxJZ =
        newChoiceBox(this, "ComboBoxJZ",
                     {QStringLiteral("图书"), QStringLiteral("期刊"), QStringLiteral("CD"), QStringLiteral("其它")}, 0);
    A8 = newLabeledEdit(this, "A8", QStringLiteral("添加时间："), 0, false);
    A8->setReadOnly(true);
    A8->setEnabled(false);
    OKSpeedButton = new QPushButton(QStringLiteral("添加/修改"), this);
    OKSpeedButton->setObjectName(QStringLiteral("OKSpeedButton"));
    QFont bold = OKSpeedButton->font();
    bold.setBold(true);
    bold.setPixelSize(14);
    OKSpeedButton->setFont(bold);
    OKSpeedButton->setMinimumHeight(34);
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    showInitialHint();

    OKSpeedButton->setMinimumWidth(140);
    EditorLayout editor(this);
    editor.addRow(A1->label(), A1, ISBNSpeedButton);
    for (LabeledEdit* edit : {A2, A10, A3, A4, A6, A5, A9})
        editor.addRow(edit);
    editor.addRow(L1, ComboBoxJZ);
    editor.addRow(A8);
    editor.finish(OKSpeedButton, StatusBar1);

    setTabOrder(A1, A2);
    setTabOrder(A2, A10);
    setTabOrder(A10, A3);
    setTabOrder(A3, A4);
    setTabOrder(A4, A6);
    setTabOrder(A6, A5);
    setTabOrder(A5, A9);
    setTabOrder(A9, OKSpeedButton);
    addFocusKey(ComboBoxJZ, 'J', QStringLiteral("介质"));

    // With stock tracked, the count is shown, never typed: it changes only through the stock movements.
    showStockTracking();
    // Following Settings::changed keeps A4's read-only state in step when tracking is switched
    // while the form is open.
    connect(&Settings::current(), &Settings::changed, this, &TTSDAAddForm::showStockTracking);
    connect(OKSpeedButton, &QPushButton::clicked, this, &TTSDAAddForm::OKSpeedButtonClick);
    connect(ISBNSpeedButton, &QToolButton::clicked, this, &TTSDAAddForm::ISBNSpeedButtonClick);
    connect(A1, &LabeledEdit::returnKeyPressed, this, &TTSDAAddForm::A1KeyPress);
    connect(A5, &LabeledEdit::returnKeyPressed, this, &TTSDAAddForm::A5KeyPress);
    // Changing A1 to another code during a lookup cancels it, so an answer for the old code cannot
    // fill the new book's fields. The comparison is trimmed, so added spaces alone do not cancel
    // it.
    connect(A1, &QLineEdit::textChanged, this, [this] {
        if (m_isbnLookup && m_isbnLookup->isRunning() && trimmedText(A1->text()) != m_isbnCode)
            cancelIsbnLookup();
    });
}

void TTSDAAddForm::setStatus(const QString& text) {
    StatusBar1->setPanelText(0, text);
}

void TTSDAAddForm::showInitialHint() {
    setStatus(QStringLiteral("若内部编码不存在则新建，若存在则更新"));
}

void TTSDAAddForm::A1KeyPress() {
    startIsbnLookup();
}

void TTSDAAddForm::ISBNSpeedButtonClick() {
    startIsbnLookup();
}

void TTSDAAddForm::startIsbnLookup() {
    if (m_isbnLookup && m_isbnLookup->isRunning())
        return; // Enter in A1 still arrives while the button is disabled: one lookup at a time
    const QString code = trimmedText(A1->text());
    // A rejected code starts no lookup and leaves the fields untouched.
    if (!isbnCodeLengthAccepted(code)) {
        setStatus(QStringLiteral("ERROR:000-目前仅支持查询13位或10位图书ISBN信息！"));
        return;
    }
    // An answer kept from an earlier lookup fills the fields at once, with or without the network.
    std::optional<IsbnAnswer> kept;
    try {
        // A database failure leaves kept empty, and the lookup goes on to the network.
        kept = keptIsbnAnswer(AppContext::database(), code);
    } catch (const DatabaseError&) {
        // Only a shortcut: the service is asked as before.
    }
    if (kept) {
        fillFromAnswer(*kept);
        setStatus(QStringLiteral("已从本地记录填入ISBN信息"));
        return;
    }
    // The client is created once and connected once, so each finished lookup calls
    // isbnLookupFinished exactly once.
    if (!m_isbnLookup) {
        m_isbnLookup = new IsbnLookupClient(this);
        connect(m_isbnLookup, &IsbnLookupClient::finished, this, &TTSDAAddForm::isbnLookupFinished);
    }
    // The queried code is remembered so the answer is kept under it. The textChanged handler also
    // compares against it.
    m_isbnCode = code;
    // The button stays disabled until isbnLookupFinished or cancelIsbnLookup enables it again.
    ISBNSpeedButton->setEnabled(false);
    m_isbnLookup->start(isbnLookupUrl(isbnServiceHostSetting(configFilePath()), code));
}

void TTSDAAddForm::isbnLookupFinished(IsbnLookupClient::Outcome outcome, const IsbnAnswer& answer) {
    ISBNSpeedButton->setEnabled(true);
    // Failed and NotFound both leave the fields unchanged and differ only in the error number
    // shown.
    switch (outcome) {
    case IsbnLookupClient::Outcome::Failed:
        setStatus(QStringLiteral("ERROR:001-服务器未查到该编码信息！"));
        return;
    case IsbnLookupClient::Outcome::NotFound:
        setStatus(QStringLiteral("ERROR:002-服务器未查到该编码信息！"));
        return;
    case IsbnLookupClient::Outcome::Found:
        break;
    }
    fillFromAnswer(answer);
    try {
        keepIsbnAnswer(AppContext::database(), m_isbnCode, answer, Clock::nowWholeSeconds());
    } catch (const DatabaseError&) {
        // The fields are filled all the same; the next lookup asks the service again.
    }
    setStatus(QStringLiteral("互联网ISBN查询完毕"));
}

void TTSDAAddForm::fillFromAnswer(const IsbnAnswer& answer) {
    // Only pre-fills: nothing is saved until the operator saves.
    if (answer.publisherKnown)
        A5->setText(answer.publisher);
    A2->setText(answer.title);
    A10->setText(answer.author);
    A3->setText(answer.price);
}

void TTSDAAddForm::cancelIsbnLookup() {
    if (!m_isbnLookup || !m_isbnLookup->isRunning())
        return;
    // When nothing is running, the early return leaves the button's state as it is.
    m_isbnLookup->cancel();
    ISBNSpeedButton->setEnabled(true);
}

void TTSDAAddForm::closeEvent(QCloseEvent* event) {
    ChildForm::closeEvent(event);
    // The base class may refuse the close. The lookup is cancelled only when the form really
    // closes.
    if (event->isAccepted())
        cancelIsbnLookup();
}

void TTSDAAddForm::A5KeyPress() {
    // An empty result means no match, and the typed text stays. A match replaces the text and is
    // selected so the next keystrokes overwrite it.
    const QString name = completePublisher(AppContext::database(), A5->text());
    if (name.isEmpty())
        return;
    A5->setText(name);
    A5->selectAll();
    setStatus(QStringLiteral("已自动搜索完毕"));
}

void TTSDAAddForm::OKSpeedButtonClick() {
    cancelIsbnLookup(); // what is saved now must not be overwritten by a late answer
    const BookEntry entry{A1->text(), A2->text(), A10->text(), A3->text(),
                          A4->text(), A5->text(), A6->text(),  ComboBoxJZ->currentText(),
                          A9->text()};
    BookWrite write;
    // readBook reports one problem at a time. Count and price errors move focus to the faulty
    // field; a blank code only shows a message.
    switch (readBook(entry, write.book)) {
    case BookCheck::CodeBlank:
        setStatus(QStringLiteral("内部编码错误,请检查！"));
        return;
    case BookCheck::CountInvalid:
        setStatus(QStringLiteral("数量错误,请检查！"));
        A4->setFocus();
        A4->selectAll();
        return;
    case BookCheck::PriceInvalid:
        setStatus(QStringLiteral("单价错误,请检查！"));
        A3->setFocus();
        A3->selectAll();
        return;
    case BookCheck::Ok:
        break;
    }
    write.author = entry.author;
    write.medium = entry.medium;
    const QString code = write.book.ISBN;
    Database& db = AppContext::database();

    // UpsertSave checks whether the code exists. If it does, it asks the question, and on yes runs
    // the update; otherwise it runs the insert. run's result chooses the outcome below.
    const UpsertSave save{
        [&] { return bookCodeExists(db, code); },
        QStringLiteral("内部编码：") + code +
            QStringLiteral(
                " 已经存在,是否更新数据?\r\n注：该操作仅更新图书资料信息，不会对已经生成的单据信息造成影响！"),
        [&] { updateBook(db, write); },
        [&] { insertBook(db, write, Clock::nowWholeSeconds()); },
    };
    switch (save.run(this)) {
    case UpsertSave::Result::Declined:
        showInitialHint();
        return;
    case UpsertSave::Result::Updated:
        emit ShopEvents::instance().bookChanged(code);
        // An update closes the editor. An insert keeps it open for the next book.
        close();
        return;
    case UpsertSave::Result::UpdateFailed:
        // Rolled back: the editor stays open with what was typed, so nothing is lost.
        setStatus(QStringLiteral("内部编码： ") + code + QStringLiteral("  操作失败！"));
        emit ShopEvents::instance().bookChanged(code);
        return;
    case UpsertSave::Result::Inserted:
        setStatus(QStringLiteral("内部编码： ") + code + QStringLiteral("  添加成功！"));
        clearAfterInsert();
        emit ShopEvents::instance().bookChanged(code);
        return;
    case UpsertSave::Result::InsertFailed:
        setStatus(QStringLiteral("内部编码： ") + code + QStringLiteral("  操作失败！"));
        // A failed insert keeps the typed fields and emits no bookChanged.
        return;
    }
}

// The medium choice is kept for the next book. A4 is reset according to the current tracking
// setting, and focus returns to the code field.
void TTSDAAddForm::clearAfterInsert() {
    A1->clear();
    A1->setFocus();
    A2->clear();
    A3->clear();
    A4->setText(newBookCount());
    for (LabeledEdit* edit : {A5, A6, A8, A9, A10})
        edit->clear();
}

QString TTSDAAddForm::newBookCount() {
    return StockSettings::current().track ? QStringLiteral("0") : QStringLiteral("1");
}

void TTSDAAddForm::showStockTracking() {
    // When tracking is off, the tooltip is cleared and A4 becomes editable again.
    const bool tracked = StockSettings::current().track;
    A4->setReadOnly(tracked);
    A4->setToolTip(tracked ? QStringLiteral("已启用库存跟踪：数量只随销售、退货、借出和归还变化") : QString());
}
