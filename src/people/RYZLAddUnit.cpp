/*
 * Builds the person editor and saves what is typed into it. The constructor creates the controls,
 * lays them out in rows and sets their tab order and focus keys. SpeedButton1Click runs
 * checkPerson on the code and deposit and fills a PersonRecord from the other controls. It then
 * lets UpsertSave insert a new code, or update an existing one once the operator agrees. Each
 * outcome shows in the status panel, and personChanged tells the list to refresh. The person list
 * writes straight into the public controls before the operator saves.
 */
#include "people/RYZLAddUnit.h"

#include "core/Clock.h"
#include "core/ShopEvents.h"
#include "gui/AppContext.h"
#include "gui/EditorLayout.h"
#include "gui/LabeledEdit.h"
#include "gui/StatusBar.h"
#include "gui/UpsertSave.h"
#include "people/PersonStore.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

// Held as a QPointer, so it reads null once the editor is destroyed; the person list opens the
// editor through it.
QPointer<TRYZLAddForm> RYZLAddForm;

TRYZLAddForm::TRYZLAddForm(QWidget* parent) : ChildForm(parent) {
    setWindowTitle(QStringLiteral("添加/修改人员"));
    resize(380, 340);

    // The length limits of 20, 10, 30 and 15 match the import's field list, so a file row and a
    // typed record are held to the same lengths.
    LabeledEdit1 = newLabeledEdit(this, "LabeledEdit1", QStringLiteral("人员编码："), 20, true);
    LabeledEdit2 = newLabeledEdit(this, "LabeledEdit2", QStringLiteral("姓名："), 10);
    Label1 = new QLabel(QStringLiteral("性别："), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    // A new editor starts at index 0, "女"; resetAfterInsert later sets 1.
    ComboBox1 = newChoiceBox(this, "ComboBox1", {QStringLiteral("女"), QStringLiteral("男")}, 0);
    LabeledEdit3 = newLabeledEdit(this, "LabeledEdit3", QStringLiteral("押金："), 0);
    LabeledEdit3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Only digits and "." can be typed here, which checkPerson relies on to read the amount.
    LabeledEdit3->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
    LabeledEdit4 = newLabeledEdit(this, "LabeledEdit4", QStringLiteral("证件号码："), 30);
    LabeledEdit5 = newLabeledEdit(this, "LabeledEdit5", QStringLiteral("电话号码："), 15);
    Label2 = new QLabel(QStringLiteral("状态："), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ComboBox2 = newChoiceBox(this, "ComboBox2", {QStringLiteral("已挂失"), QStringLiteral("正常")}, 1);
    // The added time is only shown: it is filled from the list and never read back when saving.
    LabeledEdit7 = newLabeledEdit(this, "LabeledEdit7", QStringLiteral("添加时间："), 0);
    LabeledEdit7->setReadOnly(true);
    LabeledEdit7->setEnabled(false);
    LabeledEdit7->setSelectAllOnDoubleClick(false);
    LabeledEdit8 = newLabeledEdit(this, "LabeledEdit8", QStringLiteral("备注："), 0);
    SpeedButton1 = new QPushButton(QStringLiteral("确定"), this);
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setMinimumSize(120, 32);
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    showInitialHint();

    EditorLayout editor(this);
    editor.addRow(LabeledEdit1);
    editor.addRow(LabeledEdit2);
    editor.addRow(Label1, ComboBox1);
    editor.addRow(LabeledEdit3);
    editor.addRow(LabeledEdit4);
    editor.addRow(LabeledEdit5);
    editor.addRow(Label2, ComboBox2);
    editor.addRow(LabeledEdit7);
    editor.addRow(LabeledEdit8);
    editor.finish(SpeedButton1, StatusBar1);

    // The tab order skips both combo boxes and the added time; the combos are reached with the
    // focus keys X and Z instead.
    setTabOrder(LabeledEdit1, LabeledEdit2);
    setTabOrder(LabeledEdit2, LabeledEdit3);
    setTabOrder(LabeledEdit3, LabeledEdit4);
    setTabOrder(LabeledEdit4, LabeledEdit5);
    setTabOrder(LabeledEdit5, LabeledEdit8);
    setTabOrder(LabeledEdit8, SpeedButton1);
    addFocusKey(ComboBox1, 'X', QStringLiteral("性别"));
    addFocusKey(ComboBox2, 'Z', QStringLiteral("状态"));

    connect(SpeedButton1, &QPushButton::clicked, this, &TRYZLAddForm::SpeedButton1Click);
    connect(LabeledEdit4, &QLineEdit::textChanged, this, &TRYZLAddForm::LabeledEdit4Change);
}

void TRYZLAddForm::setStatus(const QString& text) {
    StatusBar1->setPanelText(0, text);
}

void TRYZLAddForm::showInitialHint() {
    setStatus(QStringLiteral("人员编码不存在则新建，编码存在则修改"));
}

void TRYZLAddForm::LabeledEdit4Change() {
    // The current index is passed so that a number of another length, or one with a letter in the
    // 17th place, leaves the chosen sex alone. Example: a number whose 17th character is 7 selects
    // index 1.
    ComboBox1->setCurrentIndex(sexIndexForIdNumber(LabeledEdit4->text(), ComboBox1->currentIndex()));
}

void TRYZLAddForm::SpeedButton1Click() {
    PersonRecord person;
    // A refused field takes the focus with its text selected, and nothing is written.
    switch (checkPerson(LabeledEdit1->text(), LabeledEdit3->text(), person)) {
    case PersonCheck::CodeBlank:
        setStatus(QStringLiteral("人员编码错误,请检查！"));
        LabeledEdit1->setFocus();
        LabeledEdit1->selectAll();
        return;
    case PersonCheck::DepositInvalid:
        setStatus(QStringLiteral("押金错误,请检查！"));
        LabeledEdit3->setFocus();
        LabeledEdit3->selectAll();
        return;
    case PersonCheck::Ok:
        break;
    }
    person.name = LabeledEdit2->text();
    person.sex = ComboBox1->currentText();
    person.idNumber = LabeledEdit4->text();
    person.phone = LabeledEdit5->text();
    person.status = ComboBox2->currentText();
    person.memo = LabeledEdit8->text();
    // Copied before the lambdas below capture it by reference; every capture refers to locals that
    // live only until run() returns.
    const QString code = person.code;
    Database& db = AppContext::database();

    // UpsertSave checks whether the code exists; if it does, it asks with this text and updates on
    // yes, otherwise it inserts with the current whole-second time.
    const UpsertSave save{
        [&] { return personCodeExists(db, code); },
        QStringLiteral("人员编码：") + code +
            QStringLiteral(
                " 已经存在,是否更新数据?\r\n注：该操作仅更新人员资料信息，不会对已经生成的单据信息造成影响！"),
        [&] { updatePersons(db, person); },
        [&] { insertPerson(db, person, Clock::nowWholeSeconds()); },
    };
    switch (save.run(this)) {
    case UpsertSave::Result::Declined:
        showInitialHint();
        return;
    case UpsertSave::Result::Updated:
        setStatus(QStringLiteral("人员编码： ") + code + QStringLiteral("  更新成功！"));
        emit ShopEvents::instance().personChanged(code);
        // After an update the editor closes. After an insert it stays open, cleared for the next
        // person.
        close();
        return;
    case UpsertSave::Result::UpdateFailed:
        // Rolled back: the editor stays open with what was typed, so nothing is lost.
        setStatus(QStringLiteral("人员编码： ") + code + QStringLiteral("  操作失败！"));
        // The list is told to refresh even though the update was rolled back.
        emit ShopEvents::instance().personChanged(code);
        return;
    case UpsertSave::Result::Inserted:
        setStatus(QStringLiteral("人员编码： ") + code + QStringLiteral("  添加成功！"));
        resetAfterInsert();
        emit ShopEvents::instance().personChanged(code);
        return;
    case UpsertSave::Result::InsertFailed:
        setStatus(QStringLiteral("人员编码： ") + code + QStringLiteral("  操作失败！"));
        // A failed insert leaves the form as typed and does not signal the list.
        return;
    }
}

// Clearing LabeledEdit4 fires LabeledEdit4Change with an empty number, which keeps the sex; the
// sex is then set afterwards, to index 1 ("男"), with the deposit set to "0" and the status to
// "正常".
void TRYZLAddForm::resetAfterInsert() {
    LabeledEdit1->clear();
    LabeledEdit1->setFocus();
    for (LabeledEdit* edit : {LabeledEdit2, LabeledEdit4, LabeledEdit5, LabeledEdit7, LabeledEdit8})
        edit->clear();
    LabeledEdit3->setText(QStringLiteral("0"));
    ComboBox2->setCurrentIndex(1);
    ComboBox1->setCurrentIndex(1);
}
