/*
 * A rental desk form. The operator types a person code and a book code; each lookup fills a
 * read-only group box and keeps the found record in m_person or m_book, and the person lookup also
 * loads that person's loans into the grid. Every operation (lend, return, renew, reserve, take or
 * pay back a deposit) works from what the boxes show: it checks them, asks for confirmation, calls
 * the store inside a try, then refreshes the grid, clears the book, puts focus back on the book
 * entry and announces the change through ShopEvents. While this form emits its own loan
 * announcement, m_announcing makes its own loansUpdated slot ignore it, so the selected row and
 * the message stay as they are.
 */
#include "rental/ZJDAddUnit.h"

#include "core/Clock.h"
#include "core/Database.h"
#include "core/Deposits.h"
#include "core/QueryModel.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "core/SqlText.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/Beep.h"
#include "gui/Buttons.h"
#include "gui/Clipboard.h"
#include "gui/DataGrid.h"
#include "gui/EditorLayout.h"
#include "gui/InputPrompt.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "rental/RentalRules.h"
#include "rental/SlipPrinting.h"

#include <QAction>
#include <QColor>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

// A QPointer, so it reads as null once the form has been destroyed, and holders can test it before
// use.
QPointer<TZJDForm> ZJDForm;

namespace {

// LabeledEdit15Change compares the status field with this exact text to decide on bold.
const QString LostCard = QStringLiteral("已挂失");

// Shown after a person lookup finds an overdue loan, and added to the lend success message.
const QString OverdueWarning = QStringLiteral("该人员有逾期未还书籍！");

// A loan past its due date shows in red (the grid has the column 逾期天数 only with a loan period in force).
class OverdueDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The colour comes from the raw value, not the displayed text. Every cell of the row tests the
    // row's own 逾期天数 value, so the whole row turns red, not just that column. A value of 0 or
    // below, or an empty one (toLongLong gives 0), keeps the normal colours. Models that are not a
    // QueryModel are left as styled.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const auto* model = qobject_cast<const QueryModel*>(index.model());
        if (!model)
            return;
        // Without a loan period the query has no such column; columnIndex then returns a negative
        // number and nothing is coloured.
        if (model->columnIndex(QStringLiteral("逾期天数")) < 0)
            return;
        if (model->rawValue(index.row(), QStringLiteral("逾期天数")).toLongLong() > 0) {
            option->palette.setColor(QPalette::Text, QColor(Qt::red));
            // A pale red stays readable on the selection highlight, so a selected overdue row
            // still shows as overdue.
            option->palette.setColor(QPalette::HighlightedText, QColor(255, 200, 200));
        }
    }
};

// The renewal count sits in the middle of its narrow column.
class CentredDelegate : public OverdueDelegate {
public:
    using OverdueDelegate::OverdueDelegate;

protected:
    // Derives from OverdueDelegate, so the centred column still turns red on overdue rows.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        OverdueDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

// NoFocus keeps the button out of the tab chain that connectHandlers sets up.
QToolButton* findButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    button->setAutoRaise(true);
    // Enter in the entry finds; the button is for the mouse.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// A field of a group box: shown, never typed into.
LabeledEdit* shownField(QGroupBox* box, const char* name, const QString& label, bool bold = false) {
    // The box is disabled later as well; read-only also keeps the text from being edited if the
    // box is enabled again.
    LabeledEdit* edit = newLabeledEdit(box, name, label);
    edit->setReadOnly(true);
    if (bold) {
        QFont font = edit->font();
        font.setBold(true);
        edit->setFont(font);
    }
    return edit;
}

// An entry with its label at the left and its find button at the right.
QHBoxLayout* entryRow(LabeledEdit* edit, QToolButton* button) {
    // Stretch 1 on the edit gives it all the spare width, so the label and the button keep their
    // own sizes.
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    row->addWidget(edit->label());
    row->addWidget(edit, 1);
    row->addWidget(button);
    return row;
}

// Labels right-aligned beside their fields; a pair per row, or one field across the row.
class BoxGrid {
public:
    // Passing the box installs the grid as its layout. Columns 0 and 2 hold labels and 1 and 3
    // hold fields, and only the field columns stretch.
    explicit BoxGrid(QGroupBox* box) : m_grid(new QGridLayout(box)) {
        m_grid->setHorizontalSpacing(6);
        m_grid->setVerticalSpacing(6);
        m_grid->setColumnStretch(1, 1);
        m_grid->setColumnStretch(3, 1);
    }
    void pair(LabeledEdit* left, LabeledEdit* right) {
        put(left, 0, 1);
        put(right, 2, 1);
        // Each call takes the next row, so the order of the calls is the top-to-bottom order in
        // the box.
        ++m_row;
    }
    void wide(LabeledEdit* edit) {
        // The field starts at column 1 and spans 3 columns, so it reaches the right edge and lines
        // up under the right-hand field of a pair.
        put(edit, 0, 3);
        ++m_row;
    }

private:
    void put(LabeledEdit* edit, int column, int span) {
        edit->label()->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        m_grid->addWidget(edit->label(), m_row, column);
        m_grid->addWidget(edit, m_row, column + 1, 1, span);
    }
    QGridLayout* m_grid;
    int m_row = 0;
};

} // namespace

// Order matters: layOut and connectHandlers use the widget pointers that the build steps create.
TZJDForm::TZJDForm(QWidget* parent) : ChildForm(parent) {
    setWindowTitle(QStringLiteral("新建租借单"));
    resize(1100, 600);
    buildEntries();
    buildPersonBox();
    buildBookBox();
    buildLoansGrid();
    buildStatusBar();
    layOut();
    connectHandlers();
}

void TZJDForm::buildEntries() {
    personCodeEntry = newLabeledEdit(this, "LabeledEdit1", QStringLiteral("人员编码："), 0, true);
    findPersonButton = findButton(this, "SpeedButton1");
    bookCodeEntry = newLabeledEdit(this, "LabeledEdit2", QStringLiteral("[图书]内部编码："), 0, true);
    findBookButton = findButton(this, "SpeedButton2");
    lendButton = namedButton(this, "SpeedButton3", QStringLiteral("借出该书"), {110, 34});
    returnButton = namedButton(this, "SpeedButton4", QStringLiteral("归还该书"), {110, 34});
    renewButton = namedButton(this, "Button1", QStringLiteral("续借该书"), {110, 34});
    reserveButton = namedButton(this, "Button4", QStringLiteral("预约该书"), {110, 34});
    takeDepositButton = namedButton(this, "Button2", QStringLiteral("收取押金"), {110, 34});
    returnDepositButton = namedButton(this, "Button3", QStringLiteral("退还押金"), {110, 34});
}

// Nobody types into the boxes, but the operator reads them: their texts keep the normal colours.
static void keepReadableWhenDisabled(QGroupBox* box) {
    // Copies the Active colours of the three text roles into the Disabled group. The palette of
    // the box reaches its child fields, so the disabled box is not greyed out.
    QPalette palette = box->palette();
    for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
    box->setPalette(palette);
}

void TZJDForm::buildPersonBox() {
    personBox = new QGroupBox(QStringLiteral("人员资料"), this);
    personBox->setObjectName(QStringLiteral("GroupBox1"));
    shownPersonCode = shownField(personBox, "LabeledEdit3", QStringLiteral("人员编码："), true);
    personName = shownField(personBox, "LabeledEdit4", QStringLiteral("姓名："));
    personSex = shownField(personBox, "LabeledEdit5", QStringLiteral("性别："));
    personDeposit = shownField(personBox, "LabeledEdit14", QStringLiteral("押金："));
    personStatus = shownField(personBox, "LabeledEdit15", QStringLiteral("状态："), true);
    personIdNumber = shownField(personBox, "LabeledEdit6", QStringLiteral("证件号码："));
    personPhone = shownField(personBox, "LabeledEdit7", QStringLiteral("电话号码："));
    personMemo = shownField(personBox, "LabeledEdit16", QStringLiteral("备注："));
    // The rows appear in the order of the calls below, for example code and name on the first row
    // and the ID number across the fourth.
    BoxGrid persons(personBox);
    persons.pair(shownPersonCode, personName);
    persons.pair(personSex, personDeposit);
    persons.pair(personStatus, personPhone);
    persons.wide(personIdNumber);
    persons.wide(personMemo);
    // Disabling the box disables its fields too, so they take no clicks and no focus.
    personBox->setEnabled(false);
    keepReadableWhenDisabled(personBox);
}

void TZJDForm::buildBookBox() {
    bookBox = new QGroupBox(QStringLiteral("图书资料"), this);
    bookBox->setObjectName(QStringLiteral("GroupBox2"));
    shownBookCode = shownField(bookBox, "LabeledEdit8", QStringLiteral("内部编码："), true);
    bookTitle = shownField(bookBox, "LabeledEdit9", QStringLiteral("书籍名称："));
    bookAuthor = shownField(bookBox, "LabeledEdit18", QStringLiteral("作者："));
    bookPrice = shownField(bookBox, "LabeledEdit10", QStringLiteral("单价："));
    bookPublisher = shownField(bookBox, "LabeledEdit11", QStringLiteral("出版发行社："));
    bookClassification = shownField(bookBox, "LabeledEdit12", QStringLiteral("中图分类号："));
    bookMedium = shownField(bookBox, "LabeledEdit13", QStringLiteral("介质："));
    bookMemo = shownField(bookBox, "LabeledEdit17", QStringLiteral("备注："));
    BoxGrid books(bookBox);
    books.pair(shownBookCode, bookAuthor);
    books.wide(bookTitle);
    books.pair(bookPrice, bookMedium);
    books.pair(bookPublisher, bookClassification);
    books.wide(bookMemo);
    bookBox->setEnabled(false);
    keepReadableWhenDisabled(bookBox);
}

void TZJDForm::buildLoansGrid() {
    loans = new QueryModel(AppContext::database(), this);
    loans->setObjectName(QStringLiteral("FDQueryList"));
    loansGrid = new DataGrid(this);
    loansGrid->setObjectName(QStringLiteral("DBGridList"));
    loansGrid->setQueryModel(loans);
    // The widths follow the query's column order. 序号 gets width 0, so the operator does not see
    // it, while SelectLoanRow still reads it.
    loansGrid->setColumnWidths(
        fittedColumnWidths(loansGrid,
                         {"序号", "内部编码", "书籍名称", "作者", "单价", "出版发行社", "中图分类号", "介质",
                          "借出时间", "归还时间", "续借", "应还日期", "逾期天数"},
                         {0, 110, 172, 60, 47, 110, 69, 40, 120, 120, 30, 80, 60}));
    loansGrid->setItemDelegate(new OverdueDelegate(loansGrid));
    // Index 10 is 续借 in the list above. If the query's column order changes, this index must
    // change with it.
    loansGrid->setItemDelegateForColumn(10, new CentredDelegate(loansGrid));

    loansMenu = new QMenu(this);
    loansMenu->setObjectName(QStringLiteral("PopupMenu1"));
    QMenu* copy = loansMenu->addMenu(QStringLiteral("复制"));
    copy->setObjectName(QStringLiteral("N1Menu"));
    copy->menuAction()->setObjectName(QStringLiteral("N1"));
    // Each caption must equal a column name, because N2Click passes the action's text to
    // currentText as the column to copy.
    const std::pair<const char*, QString> columns[] = {
        {"N2", QStringLiteral("内部编码")},   {"N3", QStringLiteral("书籍名称")},   {"N4", QStringLiteral("作者")},
        {"N5", QStringLiteral("出版发行社")}, {"N6", QStringLiteral("中图分类号")}, {"N7", QStringLiteral("借出时间")},
        {"N8", QStringLiteral("归还时间")},
    };
    for (const auto& [name, caption] : columns) {
        QAction* item = copy->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        // The action is a child of the menu, so the captured pointer lives as long as the
        // connection.
        connect(item, &QAction::triggered, this, [this, item] { N2Click(item); });
    }
    loansGrid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(loansGrid, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { loansMenu->popup(loansGrid->viewport()->mapToGlobal(pos)); });
}

void TZJDForm::buildStatusBar() {
    // Panel 0 carries the messages (setMessage) and panel 1 the record count.
    statusPanels = new StatusBar(2, this);
    statusPanels->setObjectName(QStringLiteral("StatusBar1"));
    statusPanels->panel(0)->setFixedWidth(600);
    statusPanels->panel(1)->setMinimumWidth(50);
    statusPanels->setPanelText(1, QStringLiteral("列表记录"));
}

void TZJDForm::layOut() {
    // Top: each entry above its group box, the operation buttons in a column at the right.
    auto* personColumn = new QVBoxLayout;
    personColumn->addLayout(entryRow(personCodeEntry, findPersonButton));
    personColumn->addWidget(personBox, 1);
    auto* bookColumn = new QVBoxLayout;
    bookColumn->addLayout(entryRow(bookCodeEntry, findBookButton));
    bookColumn->addWidget(bookBox, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(lendButton);
    buttons->addWidget(returnButton);
    buttons->addWidget(renewButton);
    buttons->addWidget(reserveButton);
    buttons->addSpacing(8);
    buttons->addWidget(takeDepositButton);
    buttons->addWidget(returnDepositButton);
    buttons->addStretch(1);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(8, 8, 8, 4);
    top->setSpacing(10);
    top->addLayout(personColumn, 1);
    top->addLayout(bookColumn, 1);
    top->addLayout(buttons);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(loansGrid, 1);
    layout->addWidget(statusPanels);
}

void TZJDForm::connectHandlers() {
    // The find buttons take no focus and the boxes are disabled, so Tab runs entries, then
    // buttons, then grid.
    setTabOrder(personCodeEntry, bookCodeEntry);
    setTabOrder(bookCodeEntry, lendButton);
    setTabOrder(lendButton, returnButton);
    setTabOrder(returnButton, renewButton);
    setTabOrder(renewButton, reserveButton);
    setTabOrder(reserveButton, takeDepositButton);
    setTabOrder(takeDepositButton, returnDepositButton);
    setTabOrder(returnDepositButton, loansGrid);

    connect(findPersonButton, &QToolButton::clicked, this, &TZJDForm::SpeedButton1Click);
    connect(findBookButton, &QToolButton::clicked, this, &TZJDForm::SpeedButton2Click);
    // Enter in an entry runs the same lookup as the button beside it.
    connect(personCodeEntry, &LabeledEdit::returnKeyPressed, this, &TZJDForm::SpeedButton1Click);
    connect(bookCodeEntry, &LabeledEdit::returnKeyPressed, this, &TZJDForm::SpeedButton2Click);
    connect(lendButton, &QPushButton::clicked, this, &TZJDForm::SpeedButton3Click);
    connect(returnButton, &QPushButton::clicked, this, &TZJDForm::SpeedButton4Click);
    connect(renewButton, &QPushButton::clicked, this, &TZJDForm::Button1Click);
    connect(takeDepositButton, &QPushButton::clicked, this, &TZJDForm::Button2Click);
    connect(returnDepositButton, &QPushButton::clicked, this, &TZJDForm::Button3Click);
    connect(reserveButton, &QPushButton::clicked, this, &TZJDForm::Button4Click);
    // Also fires when showPerson or clearPerson sets the text, so the bold state always follows
    // what is shown.
    connect(personStatus, &QLineEdit::textChanged, this, &TZJDForm::LabeledEdit15Change);

    // A change of the book or person shown shows here at once.
    connect(&ShopEvents::instance(), &ShopEvents::bookChanged, this, &TZJDForm::bookUpdated);
    connect(&ShopEvents::instance(), &ShopEvents::personChanged, this, &TZJDForm::personUpdated);
    connect(&ShopEvents::instance(), &ShopEvents::loanChanged, this, &TZJDForm::loansUpdated);
}

// Each call replaces the previous message; callers that want to add to it read panelText(0) first.
void TZJDForm::setMessage(const QString& text) {
    statusPanels->setPanelText(0, text);
}

void TZJDForm::showRecordCount() {
    statusPanels->setPanelText(1, recordCountText(loans->totalRows()));
}

void TZJDForm::showPerson(const DeskPerson& p) {
    // m_person is what checkCodes and the deposit handlers test. Without it the texts alone do not
    // count as a person.
    m_person = p;
    shownPersonCode->setText(p.code);
    personName->setText(p.name);
    personSex->setText(p.sex);
    personDeposit->setText(p.depositText);
    personStatus->setText(p.status);
    personIdNumber->setText(p.idNumber);
    personPhone->setText(p.phone);
    personMemo->setText(p.memo);
}

void TZJDForm::clearPerson() {
    // Clearing personStatus fires LabeledEdit15Change, which takes the bold away.
    m_person.reset();
    for (LabeledEdit* edit :
         {shownPersonCode, personName, personSex, personDeposit, personStatus, personIdNumber, personPhone, personMemo})
        edit->clear();
}

void TZJDForm::showBook(const DeskBook& b) {
    m_book = b;
    shownBookCode->setText(b.code);
    bookTitle->setText(b.name);
    bookAuthor->setText(b.author);
    bookPrice->setText(b.priceText);
    bookPublisher->setText(b.publisher);
    bookClassification->setText(b.classification);
    bookMedium->setText(b.medium);
    bookMemo->setText(b.memo);
}

void TZJDForm::clearBook() {
    m_book.reset();
    for (LabeledEdit* edit :
         {shownBookCode, bookTitle, bookAuthor, bookPrice, bookPublisher, bookClassification, bookMedium, bookMemo})
        edit->clear();
}

void TZJDForm::SpeedButton1Click() {
    // Cleared first, so a failed lookup leaves no person from before that an operation could act
    // on.
    clearPerson();
    const QString typed = personCodeEntry->text(); // exactly as typed: a trailing blank finds nobody
    const std::optional<DeskPerson> person = findDeskPerson(AppContext::database(), typed);
    if (!person) {
        Beep::beep();
        // On failure the grid is emptied and panel 1 is set directly to 0, because the closed
        // model has no rows to count.
        loans->close();
        statusPanels->setPanelText(1, recordCountText(0));
        setMessage(QStringLiteral("人员编码：") + typed + QStringLiteral(" 不存在，请检查是否有误或新建人员资料"));
        return;
    }
    showPerson(*person);
    // The rules and today's date are read once, so the grid's 逾期天数 and the overdue check agree.
    const RentalRules rules = RentalRules::from(Settings::current());
    const QDate today = Clock::now().date();
    // Uses the code of the found record as shown, not the typed text.
    openPersonLoans(*loans, shownPersonCode->text(), rules, today);
    showRecordCount();
    if (hasOverdueLoan(AppContext::database(), shownPersonCode->text(), rules, today))
        setMessage(OverdueWarning);
}

void TZJDForm::SpeedButton2Click() {
    // A failed lookup leaves the book box empty and m_book unset, so no operation can run on an
    // old book.
    clearBook();
    const QString typed = bookCodeEntry->text();
    const std::optional<DeskBook> book = findDeskBook(AppContext::database(), typed);
    if (!book) {
        Beep::beep();
        setMessage(QStringLiteral("内部编码：") + typed + QStringLiteral(" 不存在，请检查是否有误或新建图书资料"));
        return;
    }
    showBook(*book);
}

void TZJDForm::LabeledEdit15Change() {
    QFont font = personStatus->font();
    // Bold only when the text equals LostCard exactly; any other status is shown normal.
    font.setBold(personStatus->text() == LostCard);
    personStatus->setFont(font);
}

bool TZJDForm::checkCodes() {
    // First the shown texts are checked, then the records behind them. The person is tested before
    // the book, so with both missing the person message shows.
    DeskCheck check = checkDeskCodes(shownPersonCode->text(), shownBookCode->text());
    if (check == DeskCheck::Ok && !m_person)
        check = DeskCheck::NoPerson;
    if (check == DeskCheck::Ok && !m_book)
        check = DeskCheck::NoBook;
    switch (check) {
    case DeskCheck::NoPerson:
        setMessage(QStringLiteral("无效的人员编码，请检查是否有误"));
        return false;
    case DeskCheck::NoBook:
        setMessage(QStringLiteral("无效的图书内部编码，请检查是否有误"));
        return false;
    case DeskCheck::Ok:
        break;
    }
    // Returns true only when both a person and a book are shown and held.
    return true;
}

void TZJDForm::readyForNextBook() {
    // The next scan replaces the last code.
    bookCodeEntry->setFocus();
    // Selecting the whole text lets the next scan overwrite the last code instead of appending to
    // it.
    bookCodeEntry->selectAll();
}

void TZJDForm::loanChanged(const QString& bookCode) {
    // The desk shows its own change already.
    const QScopedValueRollback announcing(m_announcing, true);
    emit ShopEvents::instance().loanChanged(shownPersonCode->text(), bookCode);
}

void TZJDForm::operationFailed() {
    // Reads shownBookCode, so callers call it before clearBook.
    setMessage(QStringLiteral("内部编码： ") + shownBookCode->text() + QStringLiteral("  操作失败！"));
}

void TZJDForm::SpeedButton3Click() {
    // The checks run in order: codes, borrower status, overdue rule, deposit cover, holds, stock,
    // then the operator's answer. Any refusal returns before anything is written.
    if (!checkCodes())
        return;
    Database& db = AppContext::database();
    const QString personCode = shownPersonCode->text();
    const BorrowCheck borrower = checkBorrower(db, personCode, personStatus->text());
    // The person was found at lookup but is gone now; everything else that is not Allowed counts
    // as a lost card below.
    if (borrower == BorrowCheck::PersonGone) {
        setMessage(QStringLiteral("人员编码不存在！"));
        Beep::beep();
        return;
    }
    if (borrower != BorrowCheck::Allowed) {
        MessageBox::show(this, QMessageBox::Warning, QStringLiteral("警告"),
                         QStringLiteral("已经挂失的人员编号！无法进行借出操作。\r\n请至人员资料核实并修改状态！"),
                         QMessageBox::Ok);
        return;
    }
    const RentalRules rules = RentalRules::from(Settings::current());
    const bool overdue = hasOverdueLoan(db, personCode, rules, Clock::now().date());
    // With blockOverdue the loan is refused; without it the overdue person still borrows, with a
    // warning in the message.
    if (overdue && rules.blockOverdue) {
        MessageBox::show(this, QMessageBox::Warning, QStringLiteral("警告"),
                         QStringLiteral("该人员有逾期未还书籍，不能借书！"), QMessageBox::Ok);
        return;
    }
    if (overdue)
        setMessage(OverdueWarning);
    if (rules.depositCover) {
        // m_book is set, because checkCodes passed. Its price is what the person's deposit must
        // cover.
        const DepositCover cover = depositCover(db, personCode, m_book->price);
        if (!cover.covered()) {
            MessageBox::show(this, QMessageBox::Warning, QStringLiteral("警告"), depositCoverRefusal(cover),
                             QMessageBox::Ok);
            return;
        }
    }
    // A returned copy waiting for someone else's hold is lent to this person only when the operator says so.
    lapseHolds(db, Clock::nowWholeSeconds(), rules.holdDays);
    // A hold by this same person asks nothing, and the book is lent to them.
    if (const std::optional<Hold> held = readyHold(db, shownBookCode->text()); held && held->personCode != personCode) {
        if (MessageBox::show(this, QMessageBox::Question, QStringLiteral("借出操作"),
                             heldForText(*held) + QStringLiteral("\r\n\r\n确定要借给其他人吗?"),
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
            return;
    }
    // With stock tracked, a book with no copy on the shelf warns (or, [Stock] AllowNegative=0, is not lent).
    QString shortage;
    if (const StockSettings stock = StockSettings::current(); stock.track) {
        const qint64 onHand = stockOnHand(db, shownBookCode->text());
        // For example, an on-hand count of 0 or -2 counts as a shortage. With negatives allowed
        // the text is kept and added to the success message.
        if (onHand < 1) {
            shortage = shortageText(bookTitle->text(), onHand, !stock.allowNegative);
            setMessage(shortage);
            if (!stock.allowNegative) {
                Beep::beep();
                return;
            }
        }
    }
    // The person's number of open loans appears in the confirmation question.
    const qint64 open = openLoanCount(db, personCode);
    if (MessageBox::show(this, QMessageBox::Question, QStringLiteral("借出操作"),
                         lendQuestion(personCode, open, bookTitle->text()),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    // Kept before clearBook empties the field, for the message, loanChanged and the slip.
    const QString bookCode = shownBookCode->text();
    qint64 lentSerial = 0;
    try {
        lentSerial = lendBook(db, *m_person, *m_book, Clock::nowWholeSeconds());
    } catch (const StockError& refused) {
        setMessage(refused.text()); // rolled back: the last copy left the shelf meanwhile
        Beep::beep();
        return;
    } catch (const DatabaseError&) {
        operationFailed(); // rolled back; the grids and the book stay as they were
        return;
    }
    setMessage(QStringLiteral("内部编码： ") + bookCode + QStringLiteral("  借出成功！") +
               (overdue ? QStringLiteral("  ") + OverdueWarning : QString()) +
               (shortage.isEmpty() ? QString() : QStringLiteral("  ") + shortage));
    loans->refresh(); // the new loan is the top row, and selected
    loansGrid->goToRow(0);
    showRecordCount();
    clearBook();
    readyForNextBook();
    // Announced after the refresh, so the new top row stays selected and this form's grid is not
    // reloaded again.
    loanChanged(bookCode);
    printRentalSlip(this, lentSerial, LoanSlipKind::Lend);
}

std::optional<OpenLoan> TZJDForm::findLoanToChange(const QString& notFoundTail) {
    const std::optional<OpenLoan> loan =
        findOpenLoan(AppContext::database(), shownPersonCode->text(), shownBookCode->text());
    if (!loan) {
        Beep::beep();
        setMessage(QStringLiteral("未发现内部编码： ") + shownBookCode->text() + notFoundTail);
        // m_announcing holds back this form's own slot, so only the other lists reload; the desk's
        // grid stays until the next lookup.
        loanChanged(shownBookCode->text()); // closed meanwhile: the lists show it as it is
        return std::nullopt;
    }
    SelectLoanRow(loan->serial); // the operator sees the loan while deciding
    return loan;
}

void TZJDForm::SpeedButton4Click() {
    if (!checkCodes())
        return;
    const std::optional<OpenLoan> loan = findLoanToChange(QStringLiteral("  的借出记录或已归还！"));
    if (!loan)
        return;
    const QString bookCode = shownBookCode->text();
    const RentalRules rules = RentalRules::from(Settings::current());
    // The fee is worked out here only for the question. returnLoan works out the amount itself and
    // reports it in charged.
    const LoanFee fee = returnFee(*loan, Clock::now(), rules);
    QString lastLine = QStringLiteral("确定要归还该书吗?");
    if (!fee.isZero())
        lastLine = feeLine(fee) + QStringLiteral("\r\n\r\n") + lastLine;
    // With a fee, the operator may forgive part or all of it (减免) instead of answering Yes.
    const QMessageBox::StandardButtons answers =
        fee.isZero() ? QMessageBox::Yes | QMessageBox::No : QMessageBox::Yes | QMessageBox::Apply | QMessageBox::No;
    const MessageBox::Button answer =
        MessageBox::show(this, QMessageBox::Question, QStringLiteral("归还操作"),
                         loanQuestion(bookCode, bookTitle->text(), *loan, lastLine), answers, QMessageBox::NoButton,
                         {{QMessageBox::Apply, QStringLiteral("减免")}});
    std::optional<FeeWaiver> waiver;
    // Apply leads to the waiver prompts, and cancelling or a refused waiver ends the return. Any
    // answer other than Yes or Apply does nothing.
    if (answer == QMessageBox::Apply && !fee.isZero()) {
        waiver = askWaiver(fee);
        if (!waiver)
            return;
    } else if (answer != QMessageBox::Yes)
        return;
    bool done = false;
    LoanFee charged;
    std::optional<Hold> hold;
    try {
        // Inside the try, so a failure here also counts as a failed return. Lapsing first means
        // only a hold still valid is filled by this copy.
        lapseHolds(AppContext::database(), Clock::nowWholeSeconds(), rules.holdDays);
        done = returnLoan(AppContext::database(), loan->serial, Clock::now(), rules, &charged,
                          waiver ? &*waiver : nullptr, &hold);
    } catch (const DatabaseError&) {
        done = false;
    }
    if (!done) {
        operationFailed();
        return;
    }
    setMessage(QStringLiteral("内部编码： ") + bookCode + QStringLiteral("  归还成功！") +
               (charged.isZero() ? QString() : QStringLiteral("  ") + feeLine(charged)));
    loans->refresh();
    clearBook();
    readyForNextBook();
    loanChanged(bookCode);
    // The loan's serial stays valid after the return; the return slip is printed from it.
    printRentalSlip(this, loan->serial, LoanSlipKind::Return);
    if (hold) {
        // The copy goes aside for the borrower who reserved it.
        setMessage(statusPanels->panelText(0) + QStringLiteral("  ") + heldForText(*hold));
        MessageBox::show(this, QMessageBox::Information, QStringLiteral("预约"), heldForText(*hold), QMessageBox::Ok);
        printHoldSlip(this, *hold, rules.holdDays);
    }
}

std::optional<FeeWaiver> TZJDForm::askWaiver(const LoanFee& due) {
    const std::optional<QString> takenText =
        InputPrompt::ask(this, QStringLiteral("减免"), feeLine(due) + QStringLiteral("\n实收租金："), QStringLiteral("0"));
    if (!takenText)
        return std::nullopt;
    const std::optional<QString> reason = InputPrompt::ask(this, QStringLiteral("减免"), QStringLiteral("减免原因："));
    if (!reason)
        return std::nullopt;
    const std::optional<Money> taken = Money::parseExact(takenText->trimmed());
    // checkWaiver also gets an amount that did not parse (none). *taken below is read only after
    // it returns no refusal, so it must refuse that case.
    const QString refusal = checkWaiver(due, taken, *reason);
    if (!refusal.isEmpty()) {
        setMessage(refusal);
        Beep::beep();
        return std::nullopt;
    }
    return FeeWaiver{*taken, reason->trimmed()};
}

void TZJDForm::moveDepositAtDesk(int sign) {
    // Needs only a person, so it does not use checkCodes, which would also demand a book.
    if (!m_person || trimmedText(shownPersonCode->text()).isEmpty()) {
        setMessage(QStringLiteral("无效的人员编码，请检查是否有误"));
        return;
    }
    const QString caption = sign > 0 ? QStringLiteral("收取押金") : QStringLiteral("退还押金");
    const QString code = shownPersonCode->text();
    const std::optional<QString> typed =
        InputPrompt::ask(this, caption, QStringLiteral("人员编码：") + code + QStringLiteral("\n押金金额："));
    if (!typed)
        return;
    const std::optional<Money> amount = Money::parseExact(typed->trimmed());
    // Text that fails to parse, or an amount not above Money(), is refused. For example "0" and
    // "-5" both beep.
    if (!amount || *amount <= Money()) {
        setMessage(QStringLiteral("押金金额错误,请检查！"));
        Beep::beep();
        return;
    }
    qint64 serial = 0;
    try {
        // The sign goes on the amount: paying back 50 passes -50.
        serial = moveDeposit(AppContext::database(), code, sign > 0 ? *amount : -*amount, Clock::nowWholeSeconds());
    } catch (const DepositError& refused) {
        setMessage(refused.message());
        Beep::beep();
        return;
    } catch (const DatabaseError&) {
        setMessage(QStringLiteral("人员编码： ") + code + QStringLiteral("  操作失败！"));
        return;
    }
    // This form's personUpdated runs the person lookup again and fills personDeposit, so it must
    // come before the message that reads it.
    emit ShopEvents::instance().personChanged(code); // the desk shows the new deposit, the lists too
    setMessage(QStringLiteral("人员编码： ") + code + u' ' + caption + u' ' + centsText(*amount) +
               QStringLiteral(" 元成功！当前押金：") + personDeposit->text());
    printDepositSlip(this, serial);
}

void TZJDForm::Button2Click() {
    moveDepositAtDesk(1);
}

void TZJDForm::Button3Click() {
    moveDepositAtDesk(-1);
}

void TZJDForm::Button4Click() {
    if (!checkCodes())
        return;
    Database& db = AppContext::database();
    // Checked first for a plain refusal message. reserveBook can still refuse with a HoldError if
    // things changed before it ran.
    const ReserveCheck check = checkReserve(db, shownPersonCode->text(), shownBookCode->text());
    if (check != ReserveCheck::Ok) {
        setMessage(reserveRefusal(check));
        Beep::beep();
        return;
    }
    if (MessageBox::show(this, QMessageBox::Question, QStringLiteral("预约操作"),
                         QStringLiteral("人员编码：") + shownPersonCode->text() + QStringLiteral("\r\n\r\n书籍名称：") +
                             bookTitle->text() + QStringLiteral("\r\n\r\n确定要预约该书吗?"),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString bookCode = shownBookCode->text();
    // Unlike the loan operations, this one does not refresh the grid or print a slip. It clears
    // the book and announces the change like the others.
    try {
        reserveBook(db, *m_person, *m_book, Clock::nowWholeSeconds());
    } catch (const HoldError& refused) {
        setMessage(reserveRefusal(refused.check));
        Beep::beep();
        return;
    } catch (const DatabaseError&) {
        operationFailed();
        return;
    }
    setMessage(QStringLiteral("内部编码： ") + bookCode + QStringLiteral("  预约成功！"));
    clearBook();
    readyForNextBook();
    loanChanged(bookCode);
}

void TZJDForm::Button1Click() {
    if (!checkCodes())
        return;
    const std::optional<OpenLoan> loan = findLoanToChange(QStringLiteral("  的记录！该图书可能已归还或未借出！"));
    if (!loan)
        return;
    const QString bookCode = shownBookCode->text();
    // Read once, so the check and renewLoan use the same limit.
    const int maxRenewals = Settings::current().maxRenewals();
    if (!renewalAllowed(loan->renewals, maxRenewals)) {
        setMessage(QStringLiteral("内部编码： ") + bookCode + QStringLiteral("  的续借记录已超出系统设置次数！"));
        Beep::beep();
        return;
    }
    if (MessageBox::show(this, QMessageBox::Question, QStringLiteral("续借操作"),
                         loanQuestion(bookCode, bookTitle->text(), *loan, QStringLiteral("确定要续借该书吗?")),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    bool done = false;
    try {
        done = renewLoan(AppContext::database(), loan->serial, maxRenewals);
    } catch (const DatabaseError&) {
        done = false;
    }
    if (!done) {
        operationFailed();
        return;
    }
    setMessage(QStringLiteral("内部编码： ") + bookCode + QStringLiteral("  续借成功！"));
    loans->refresh();
    clearBook();
    readyForNextBook();
    loanChanged(bookCode);
}

void TZJDForm::SelectLoanRow(qint64 serial) {
    // Scans the loaded rows (rowCount). With none, the grid is left as it is.
    const int rows = loans->rowCount();
    if (rows == 0)
        return;
    // Repainting is held off while the current row moves.
    loansGrid->setUpdatesEnabled(false);
    // For example, serial 42 on row 3 selects row 3; a serial that is not found selects the last
    // row.
    int found = rows - 1;
    for (int row = 0; row < rows; ++row) {
        if (loans->rawValue(row, QStringLiteral("序号")).toLongLong() == serial) {
            found = row;
            break;
        }
    }
    loansGrid->goToRow(found);
    loansGrid->setUpdatesEnabled(true);
}

void TZJDForm::N2Click(const QAction* item) {
    // Copies the current row's value in the column named by the menu item, but only when the list
    // has records.
    if (loans->totalRows() > 0)
        CopyToClipboard(loansGrid->currentText(item->text()));
}

// An empty code: several records changed at once (another till's import), perhaps the one shown.
void TZJDForm::bookUpdated(const QString& code) {
    // Runs only when a book is shown. An empty code reloads it; otherwise the codes must match
    // exactly.
    const QString shown = shownBookCode->text();
    if (shown.isEmpty() || (!code.isEmpty() && shown != code))
        return;
    // The lookup reads the entry, which the operator may have changed since; the shown code goes
    // back into it first.
    bookCodeEntry->setText(shown);
    SpeedButton2Click();
}

void TZJDForm::personUpdated(const QString& code) {
    // Same rules as bookUpdated. The person lookup also reloads the loans and may replace the
    // message with the overdue warning.
    const QString shown = shownPersonCode->text();
    if (shown.isEmpty() || (!code.isEmpty() && shown != code))
        return;
    personCodeEntry->setText(shown);
    SpeedButton1Click();
}

void TZJDForm::loansUpdated(const QString& personCode) {
    // The person's loans as they now stand (a book lent, returned or renewed at another till too); the person's
    // figures and the desk's message stay.
    const QString shown = shownPersonCode->text();
    // Ignores this form's own announcement, a desk without a person, and changes for another
    // person. An empty personCode reloads whatever person is shown.
    if (m_announcing || !m_person || shown.isEmpty() || (!personCode.isEmpty() && shown != personCode))
        return;
    // Reloads only the grid and the count, not the whole lookup, so the person's fields and the
    // message stay.
    openPersonLoans(*loans, shown, RentalRules::from(Settings::current()), Clock::now().date());
    showRecordCount();
}
