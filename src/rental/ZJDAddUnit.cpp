#include "rental/ZJDAddUnit.h"

#include "catalogue/TSDAAddUnit.h"
#include "core/Clock.h"
#include "core/Database.h"
#include "core/QueryModel.h"
#include "core/ShopSettings.h"
#include "core/SqlText.h"
#include "gui/AppContext.h"
#include "gui/Beep.h"
#include "gui/Clipboard.h"
#include "gui/DataGrid.h"
#include "gui/EditorLayout.h"
#include "gui/LabeledEdit.h"
#include "gui/MessageBox.h"
#include "gui/StatusBar.h"
#include "people/RYZLAddUnit.h"
#include "rental/LoanColumns.h"
#include "rental/SlipPrinting.h"
#include "rental/ZJDListUnit.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

QPointer<TZJDForm> ZJDForm;

namespace {

std::function<int()> g_maxRenewals;

const QString LostCard = QStringLiteral("已挂失");

// The renewal count sits in the middle of its narrow column.
class CentredDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        option->displayAlignment = Qt::AlignCenter;
    }
};

QToolButton* findButton(QWidget* parent, const char* name) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(parent->style()->standardIcon(QStyle::SP_FileDialogContentsView));
    button->setAutoRaise(true);
    // Enter in the entry finds; the button is for the mouse.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

QPushButton* operationButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(110, 34);
    return button;
}

// A field of a group box: shown, never typed into.
LabeledEdit* shownField(QGroupBox* box, const char* name, const QString& label, bool bold = false) {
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
    explicit BoxGrid(QGroupBox* box) : m_grid(new QGridLayout(box)) {
        m_grid->setHorizontalSpacing(6);
        m_grid->setVerticalSpacing(6);
        m_grid->setColumnStretch(1, 1);
        m_grid->setColumnStretch(3, 1);
    }
    void pair(LabeledEdit* left, LabeledEdit* right) {
        put(left, 0, 1);
        put(right, 2, 1);
        ++m_row;
    }
    void wide(LabeledEdit* edit) {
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

void setMaxRenewalsSource(std::function<int()> source) {
    g_maxRenewals = std::move(source);
}

int currentMaxRenewals() {
    return g_maxRenewals ? g_maxRenewals() : maxRenewalsFromConfig(configFilePath());
}

TZJDForm::TZJDForm(QWidget* parent) : ChildForm(parent) {
    setWindowTitle(QStringLiteral("新建租借单"));
    resize(1100, 600);

    // The entries and their find buttons.
    LabeledEdit1 = newLabeledEdit(this, "LabeledEdit1", QStringLiteral("人员编码："), 0, true);
    SpeedButton1 = findButton(this, "SpeedButton1");
    LabeledEdit2 = newLabeledEdit(this, "LabeledEdit2", QStringLiteral("[图书]内部编码："), 0, true);
    SpeedButton2 = findButton(this, "SpeedButton2");

    GroupBox1 = new QGroupBox(QStringLiteral("人员资料"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    LabeledEdit3 = shownField(GroupBox1, "LabeledEdit3", QStringLiteral("人员编码："), true);
    LabeledEdit4 = shownField(GroupBox1, "LabeledEdit4", QStringLiteral("姓名："));
    LabeledEdit5 = shownField(GroupBox1, "LabeledEdit5", QStringLiteral("性别："));
    LabeledEdit14 = shownField(GroupBox1, "LabeledEdit14", QStringLiteral("押金："));
    LabeledEdit15 = shownField(GroupBox1, "LabeledEdit15", QStringLiteral("状态："), true);
    LabeledEdit6 = shownField(GroupBox1, "LabeledEdit6", QStringLiteral("证件号码："));
    LabeledEdit7 = shownField(GroupBox1, "LabeledEdit7", QStringLiteral("电话号码："));
    LabeledEdit16 = shownField(GroupBox1, "LabeledEdit16", QStringLiteral("备注："));
    BoxGrid persons(GroupBox1);
    persons.pair(LabeledEdit3, LabeledEdit4);
    persons.pair(LabeledEdit5, LabeledEdit14);
    persons.pair(LabeledEdit15, LabeledEdit7);
    persons.wide(LabeledEdit6);
    persons.wide(LabeledEdit16);
    GroupBox1->setEnabled(false);

    GroupBox2 = new QGroupBox(QStringLiteral("图书资料"), this);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    LabeledEdit8 = shownField(GroupBox2, "LabeledEdit8", QStringLiteral("内部编码："), true);
    LabeledEdit9 = shownField(GroupBox2, "LabeledEdit9", QStringLiteral("书籍名称："));
    LabeledEdit18 = shownField(GroupBox2, "LabeledEdit18", QStringLiteral("作者："));
    LabeledEdit10 = shownField(GroupBox2, "LabeledEdit10", QStringLiteral("单价："));
    LabeledEdit11 = shownField(GroupBox2, "LabeledEdit11", QStringLiteral("出版发行社："));
    LabeledEdit12 = shownField(GroupBox2, "LabeledEdit12", QStringLiteral("中图分类号："));
    LabeledEdit13 = shownField(GroupBox2, "LabeledEdit13", QStringLiteral("介质："));
    LabeledEdit17 = shownField(GroupBox2, "LabeledEdit17", QStringLiteral("备注："));
    BoxGrid books(GroupBox2);
    books.pair(LabeledEdit8, LabeledEdit18);
    books.wide(LabeledEdit9);
    books.pair(LabeledEdit10, LabeledEdit13);
    books.pair(LabeledEdit11, LabeledEdit12);
    books.wide(LabeledEdit17);
    GroupBox2->setEnabled(false);
    // Nobody types into the boxes, but the operator reads them: their texts keep the normal colours.
    for (QGroupBox* box : {GroupBox1, GroupBox2}) {
        QPalette palette = box->palette();
        for (const QPalette::ColorRole role : {QPalette::Text, QPalette::WindowText, QPalette::ButtonText})
            palette.setColor(QPalette::Disabled, role, palette.color(QPalette::Active, role));
        box->setPalette(palette);
    }

    SpeedButton3 = operationButton(this, "SpeedButton3", QStringLiteral("借出该书"));
    SpeedButton4 = operationButton(this, "SpeedButton4", QStringLiteral("归还该书"));
    Button1 = operationButton(this, "Button1", QStringLiteral("续借该书"));

    FDQueryList = new QueryModel(AppContext::database(), this);
    FDQueryList->setObjectName(QStringLiteral("FDQueryList"));
    DBGridList = new DataGrid(this);
    DBGridList->setObjectName(QStringLiteral("DBGridList"));
    DBGridList->setQueryModel(FDQueryList);
    DBGridList->setColumnWidths(loanColumnWidths(DBGridList,
                                                 {"序号", "内部编码", "书籍名称", "作者", "单价", "出版发行社",
                                                  "中图分类号", "介质", "借出时间", "归还时间", "续借"},
                                                 {0, 110, 172, 60, 47, 110, 69, 40, 120, 120, 30}));
    DBGridList->setItemDelegateForColumn(10, new CentredDelegate(DBGridList));

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QMenu* copy = PopupMenu1->addMenu(QStringLiteral("复制"));
    copy->setObjectName(QStringLiteral("N1Menu"));
    copy->menuAction()->setObjectName(QStringLiteral("N1"));
    const std::pair<const char*, QString> columns[] = {
        {"N2", QStringLiteral("内部编码")},   {"N3", QStringLiteral("书籍名称")},   {"N4", QStringLiteral("作者")},
        {"N5", QStringLiteral("出版发行社")}, {"N6", QStringLiteral("中图分类号")}, {"N7", QStringLiteral("借出时间")},
        {"N8", QStringLiteral("归还时间")},
    };
    for (const auto& [name, caption] : columns) {
        QAction* item = copy->addAction(caption);
        item->setObjectName(QString::fromLatin1(name));
        connect(item, &QAction::triggered, this, [this, item] { N2Click(item); });
    }
    DBGridList->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(DBGridList, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu1->popup(DBGridList->viewport()->mapToGlobal(pos)); });

    StatusBar1 = new StatusBar(2, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->panel(0)->setFixedWidth(600);
    StatusBar1->panel(1)->setMinimumWidth(50);
    StatusBar1->setPanelText(1, QStringLiteral("列表记录"));

    // Top: each entry above its group box, the operation buttons in a column at the right.
    auto* personColumn = new QVBoxLayout;
    personColumn->addLayout(entryRow(LabeledEdit1, SpeedButton1));
    personColumn->addWidget(GroupBox1, 1);
    auto* bookColumn = new QVBoxLayout;
    bookColumn->addLayout(entryRow(LabeledEdit2, SpeedButton2));
    bookColumn->addWidget(GroupBox2, 1);
    auto* buttons = new QVBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(SpeedButton3);
    buttons->addWidget(SpeedButton4);
    buttons->addWidget(Button1);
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
    layout->addWidget(DBGridList, 1);
    layout->addWidget(StatusBar1);

    setTabOrder(LabeledEdit1, LabeledEdit2);
    setTabOrder(LabeledEdit2, SpeedButton3);
    setTabOrder(SpeedButton3, SpeedButton4);
    setTabOrder(SpeedButton4, Button1);
    setTabOrder(Button1, DBGridList);

    connect(SpeedButton1, &QToolButton::clicked, this, &TZJDForm::SpeedButton1Click);
    connect(SpeedButton2, &QToolButton::clicked, this, &TZJDForm::SpeedButton2Click);
    connect(LabeledEdit1, &LabeledEdit::returnKeyPressed, this, &TZJDForm::SpeedButton1Click);
    connect(LabeledEdit2, &LabeledEdit::returnKeyPressed, this, &TZJDForm::SpeedButton2Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TZJDForm::SpeedButton3Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TZJDForm::SpeedButton4Click);
    connect(Button1, &QPushButton::clicked, this, &TZJDForm::Button1Click);
    connect(LabeledEdit15, &QLineEdit::textChanged, this, &TZJDForm::LabeledEdit15Change);

    // The editors tell the desk about updates while it is open.
    setBookUpdatedHook([](const QString& code) {
        if (ZJDForm)
            ZJDForm->bookUpdated(code);
    });
    setPersonUpdatedHook([](const QString& code) {
        if (ZJDForm)
            ZJDForm->personUpdated(code);
    });
}

void TZJDForm::setMessage(const QString& text) {
    StatusBar1->setPanelText(0, text);
}

void TZJDForm::showRecordCount() {
    StatusBar1->setPanelText(1, recordCountText(FDQueryList->totalRows()));
}

void TZJDForm::showPerson(const DeskPerson& p) {
    m_person = p;
    LabeledEdit3->setText(p.code);
    LabeledEdit4->setText(p.name);
    LabeledEdit5->setText(p.sex);
    LabeledEdit14->setText(p.depositText);
    LabeledEdit15->setText(p.status);
    LabeledEdit6->setText(p.idNumber);
    LabeledEdit7->setText(p.phone);
    LabeledEdit16->setText(p.memo);
}

void TZJDForm::clearPerson() {
    m_person.reset();
    for (LabeledEdit* edit : {LabeledEdit3, LabeledEdit4, LabeledEdit5, LabeledEdit14, LabeledEdit15, LabeledEdit6,
                              LabeledEdit7, LabeledEdit16})
        edit->clear();
}

void TZJDForm::showBook(const DeskBook& b) {
    m_book = b;
    LabeledEdit8->setText(b.code);
    LabeledEdit9->setText(b.name);
    LabeledEdit18->setText(b.author);
    LabeledEdit10->setText(b.priceText);
    LabeledEdit11->setText(b.publisher);
    LabeledEdit12->setText(b.classification);
    LabeledEdit13->setText(b.medium);
    LabeledEdit17->setText(b.memo);
}

void TZJDForm::clearBook() {
    m_book.reset();
    for (LabeledEdit* edit : {LabeledEdit8, LabeledEdit9, LabeledEdit18, LabeledEdit10, LabeledEdit11, LabeledEdit12,
                              LabeledEdit13, LabeledEdit17})
        edit->clear();
}

void TZJDForm::SpeedButton1Click() {
    clearPerson();
    const QString typed = LabeledEdit1->text(); // exactly as typed: a trailing blank finds nobody
    const std::optional<DeskPerson> person = findDeskPerson(AppContext::database(), typed);
    if (!person) {
        Beep::beep();
        FDQueryList->close();
        StatusBar1->setPanelText(1, recordCountText(0));
        setMessage(QStringLiteral("人员编码：") + typed + QStringLiteral(" 不存在，请检查是否有误或新建人员资料"));
        return;
    }
    showPerson(*person);
    openPersonLoans(*FDQueryList, LabeledEdit3->text());
    showRecordCount();
}

void TZJDForm::SpeedButton2Click() {
    clearBook();
    const QString typed = LabeledEdit2->text();
    const std::optional<DeskBook> book = findDeskBook(AppContext::database(), typed);
    if (!book) {
        Beep::beep();
        setMessage(QStringLiteral("内部编码：") + typed + QStringLiteral(" 不存在，请检查是否有误或新建图书资料"));
        return;
    }
    showBook(*book);
}

void TZJDForm::LabeledEdit15Change() {
    QFont font = LabeledEdit15->font();
    font.setBold(LabeledEdit15->text() == LostCard);
    LabeledEdit15->setFont(font);
}

bool TZJDForm::checkCodes() {
    DeskCheck check = checkDeskCodes(LabeledEdit3->text(), LabeledEdit8->text());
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
    return true;
}

void TZJDForm::readyForNextBook() {
    // The next scan replaces the last code.
    LabeledEdit2->setFocus();
    LabeledEdit2->selectAll();
}

void TZJDForm::refreshRentalList() {
    if (ZJDListForm)
        ZJDListForm->refresh();
}

void TZJDForm::operationFailed() {
    setMessage(QStringLiteral("内部编码： ") + LabeledEdit8->text() + QStringLiteral("  操作失败！"));
}

void TZJDForm::SpeedButton3Click() {
    if (!checkCodes())
        return;
    Database& db = AppContext::database();
    const QString personCode = LabeledEdit3->text();
    if (!mayBorrow(db, personCode, LabeledEdit15->text())) {
        MessageBox::show(this, QMessageBox::Warning, QStringLiteral("警告"),
                         QStringLiteral("已经挂失的人员编号！无法进行借出操作。\r\n请至人员资料核实并修改状态！"),
                         QMessageBox::Ok);
        return;
    }
    const qint64 open = openLoanCount(db, personCode);
    if (MessageBox::show(this, QMessageBox::Question, QStringLiteral("借出操作"),
                         lendQuestion(personCode, open, LabeledEdit9->text()),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const QString bookCode = LabeledEdit8->text();
    qint64 lentSerial = 0;
    try {
        lentSerial = lendBook(db, *m_person, *m_book, Clock::nowWholeSeconds());
    } catch (const DatabaseError&) {
        operationFailed(); // rolled back; the grids and the book stay as they were
        return;
    }
    setMessage(QStringLiteral("内部编码： ") + bookCode + QStringLiteral("  借出成功！"));
    FDQueryList->refresh(); // the new loan is the top row, and selected
    DBGridList->goToRow(0);
    showRecordCount();
    clearBook();
    readyForNextBook();
    refreshRentalList();
    printRentalSlip(this, lentSerial, LoanSlipKind::Lend);
}

std::optional<OpenLoan> TZJDForm::findLoanToChange(const QString& notFoundTail) {
    const std::optional<OpenLoan> loan =
        findOpenLoan(AppContext::database(), LabeledEdit3->text(), LabeledEdit8->text());
    if (!loan) {
        Beep::beep();
        setMessage(QStringLiteral("未发现内部编码： ") + LabeledEdit8->text() + notFoundTail);
        refreshRentalList();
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
    const QString bookCode = LabeledEdit8->text();
    if (MessageBox::show(this, QMessageBox::Question, QStringLiteral("归还操作"),
                         loanQuestion(bookCode, LabeledEdit9->text(), *loan, QStringLiteral("确定要归还该书吗?")),
                         QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    bool done = false;
    try {
        done = returnLoan(AppContext::database(), loan->serial, Clock::now());
    } catch (const DatabaseError&) {
        done = false;
    }
    if (!done) {
        operationFailed();
        return;
    }
    setMessage(QStringLiteral("内部编码： ") + bookCode + QStringLiteral("  归还成功！"));
    FDQueryList->refresh();
    clearBook();
    readyForNextBook();
    refreshRentalList();
    printRentalSlip(this, loan->serial, LoanSlipKind::Return);
}

void TZJDForm::Button1Click() {
    if (!checkCodes())
        return;
    const std::optional<OpenLoan> loan = findLoanToChange(QStringLiteral("  的记录！该图书可能已归还或未借出！"));
    if (!loan)
        return;
    const QString bookCode = LabeledEdit8->text();
    const int maxRenewals = currentMaxRenewals();
    if (!renewalAllowed(loan->renewals, maxRenewals)) {
        setMessage(QStringLiteral("内部编码： ") + bookCode + QStringLiteral("  的续借记录已超出系统设置次数！"));
        Beep::beep();
        return;
    }
    if (MessageBox::show(this, QMessageBox::Question, QStringLiteral("续借操作"),
                         loanQuestion(bookCode, LabeledEdit9->text(), *loan, QStringLiteral("确定要续借该书吗?")),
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
    FDQueryList->refresh();
    clearBook();
    readyForNextBook();
    refreshRentalList();
}

void TZJDForm::SelectLoanRow(qint64 serial) {
    const int rows = FDQueryList->rowCount();
    if (rows == 0)
        return;
    DBGridList->setUpdatesEnabled(false);
    int found = rows - 1;
    for (int row = 0; row < rows; ++row) {
        if (FDQueryList->rawValue(row, QStringLiteral("序号")).toLongLong() == serial) {
            found = row;
            break;
        }
    }
    DBGridList->goToRow(found);
    DBGridList->setUpdatesEnabled(true);
}

void TZJDForm::N2Click(const QAction* item) {
    if (FDQueryList->totalRows() > 0)
        CopyToClipboard(DBGridList->currentText(item->text()));
}

void TZJDForm::bookUpdated(const QString& code) {
    if (LabeledEdit8->text() != code)
        return;
    LabeledEdit2->setText(code);
    SpeedButton2Click();
}

void TZJDForm::personUpdated(const QString& code) {
    if (LabeledEdit3->text() != code)
        return;
    LabeledEdit1->setText(code);
    SpeedButton1Click();
}
