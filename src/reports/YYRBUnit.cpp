/*
 * Shows one day's takings, for one till or all of them, in a two-column grid, next to an entry for
 * counted cash whose difference from the expected cash is shown in red when it is not zero.
 * Changes of date or till, shop events while today is shown, and a replaced database all call
 * load. load refills the till list, reads the day into m_takings and redraws the grid. Printing,
 * the PDF and the export are built from m_takings and countedCash, so they match what load last
 * read. When shifts are in use the cash entry is hidden and no counted cash is used.
 */
#include "reports/YYRBUnit.h"

#include "core/DateTimes.h"

#include "core/AppInfo.h"
#include "core/Clock.h"
#include "core/ReceiptSettings.h"
#include "core/Settings.h"
#include "core/ShopEvents.h"
#include "gui/AppContext.h"
#include "gui/Buttons.h"
#include "gui/DocumentPrinter.h"
#include "gui/EditorLayout.h"
#include "gui/ExportDialog.h"
#include "gui/StatusBar.h"
#include "gui/TillChoice.h"
#include "reports/ReportExport.h"
#include "retail/ShiftStore.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

QPointer<TYYRBForm> YYRBForm;

namespace {

// Up and Down step the day, Page Up and Page Down the month, wherever the cursor is in the date entry.
class DayStepper : public QObject {
public:
    using QObject::QObject;
    // Handles only key presses on a QDateEdit. Returning true for the four keys keeps the edit
    // from also stepping the section under its cursor. QDate::addMonths moves to the month's last
    // day when needed, so 31 January with Page Up gives the end of February. Each setDate emits
    // dateChanged, and the form reloads.
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* edit = qobject_cast<QDateEdit*>(watched);
        if (!edit || event->type() != QEvent::KeyPress)
            return false;
        const QDate date = edit->date();
        switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Up:
            edit->setDate(date.addDays(1));
            return true;
        case Qt::Key_Down:
            edit->setDate(date.addDays(-1));
            return true;
        case Qt::Key_PageUp:
            edit->setDate(date.addMonths(1));
            return true;
        case Qt::Key_PageDown:
            edit->setDate(date.addMonths(-1));
            return true;
        default:
            return false;
        }
    }
};

} // namespace

TYYRBForm::TYYRBForm(QWidget* parent) : ChildForm(parent) {
    setObjectName(QStringLiteral("YYRBForm"));
    setWindowTitle(QStringLiteral("营业日报"));
    resize(420, 640);

    auto* dateLabel = new QLabel(QStringLiteral("日期："), this);
    DateEdit1 = new QDateEdit(this);
    DateEdit1->setObjectName(QStringLiteral("DateEdit1"));
    DateEdit1->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    DateEdit1->setLocale(DateTimes::shownLocale()); // the calendar's month and day names
    DateEdit1->setCalendarPopup(true);
    // The filter is a child of the date edit, so it is deleted with it.
    DateEdit1->installEventFilter(new DayStepper(DateEdit1));
    DateEdit1->setMinimumDate(QDate(1900, 1, 1));
    dateLabel->setBuddy(DateEdit1);

    QLabel* tillLabel = nullptr;
    // TillChoice::create also hands back the till's label through tillLabel, which the layout
    // below needs.
    TillBox = TillChoice::create(this, &tillLabel);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    StringGrid1->setColumnCount(2);
    StringGrid1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    StringGrid1->setSelectionBehavior(QAbstractItemView::SelectRows);
    StringGrid1->verticalHeader()->setVisible(false);
    StringGrid1->horizontalHeader()->setStretchLastSection(true);
    StringGrid1->setColumnWidth(0, 160);

    Edit1 = newLabeledEdit(this, "Edit1", QStringLiteral("实点现金"));
    // Only decimal keys are accepted, up to 15 characters.
    Edit1->setKeyFilter(LabeledEdit::KeyFilter::Decimal);
    Edit1->setTypedMaxLength(15);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(150);

    Button1 = namedButton(this, "Button1", QStringLiteral("打印"), {}, true);
    Button2 = namedButton(this, "Button2", QStringLiteral("保存PDF"), {}, true);
    Button3 = namedButton(this, "Button3", QStringLiteral("导出"), {}, true);
    auto* exportMenu = new QMenu(Button3);
    exportMenu->setObjectName(QStringLiteral("ExportPopupMenu"));
    QAction* exportExcel = exportMenu->addAction(QStringLiteral("导出Excel..."));
    exportExcel->setObjectName(QStringLiteral("ExportExcelItem"));
    QAction* exportCsv = exportMenu->addAction(QStringLiteral("导出CSV..."));
    exportCsv->setObjectName(QStringLiteral("ExportCsvItem"));
    Button3->setMenu(exportMenu);
    StatusBar1 = new StatusBar(1, this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));

    auto* top = new QHBoxLayout;
    top->addWidget(dateLabel);
    top->addWidget(DateEdit1);
    top->addSpacing(12);
    top->addWidget(tillLabel);
    top->addWidget(TillBox);
    top->addStretch();
    auto* cash = new QHBoxLayout;
    cash->addWidget(Edit1->label());
    cash->addWidget(Edit1);
    cash->addWidget(Label1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    buttons->addWidget(Button3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(StringGrid1, 1);
    layout->addLayout(cash);
    layout->addLayout(buttons);
    layout->addWidget(StatusBar1);
    setTabOrder(DateEdit1, TillBox);
    setTabOrder(TillBox, Edit1);
    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    setTabOrder(Button2, Button3);
    setTabOrder(Button3, StringGrid1);

    connect(DateEdit1, &QDateEdit::dateChanged, this, &TYYRBForm::DateEdit1Change);
    connect(TillBox, &QComboBox::currentIndexChanged, this, &TYYRBForm::TillBoxChange);
    connect(Edit1, &QLineEdit::textChanged, this, &TYYRBForm::Edit1Change);
    connect(Button1, &QPushButton::clicked, this, &TYYRBForm::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TYYRBForm::Button2Click);
    connect(exportExcel, &QAction::triggered, this, [this] { exportTable(TableExport::Format::Xlsx); });
    connect(exportCsv, &QAction::triggered, this, [this] { exportTable(TableExport::Format::Csv); });

    // A bill stored or a loan changed on the day shown shows at once.
    const auto refreshShown = [this] {
        if (DateEdit1->date() == Clock::now().date())
            load();
    };
    connect(&shopEvents(), &ShopEvents::billStored, this, refreshShown);
    connect(&shopEvents(), &ShopEvents::refundStored, this, refreshShown);
    connect(&shopEvents(), &ShopEvents::loanChanged, this, refreshShown);
    connect(&shopEvents(), &ShopEvents::shiftChanged, this, refreshShown);
    // A replaced database reloads whatever day is shown.
    connect(&shopEvents(), &ShopEvents::databaseReplaced, this, [this] { load(); });
}

void TYYRBForm::FormCreate() {
    // The date is set with signals blocked so that DateEdit1Change does not load as well; load is
    // then called once.
    const QSignalBlocker quiet(DateEdit1);
    DateEdit1->setDate(Clock::now().date());
    load();
    DateEdit1->setFocus();
}

void TYYRBForm::DateEdit1Change() {
    load();
}

void TYYRBForm::TillBoxChange() {
    load();
}

QString TYYRBForm::chosenTill() const {
    return TillChoice::chosen(TillBox);
}

void TYYRBForm::fillTills() {
    TillChoice::fill(TillBox, dayTills(AppContext::database(), DateEdit1->date()));
}

void TYYRBForm::Edit1Change() {
    showDifference();
}

std::optional<Money> TYYRBForm::countedCash() const {
    // No counted cash while shifts are in use or while the entry is blank; otherwise it is
    // whatever Money::parse returns for the text.
    if (m_shiftsCount || Edit1->text().trimmed().isEmpty())
        return std::nullopt;
    return Money::parse(Edit1->text());
}

PrintDocument TYYRBForm::document() const {
    // Print and PDF both use this document, so they match.
    return dayReportDocument(m_takings, Settings::current().shopName(), countedCash());
}

void TYYRBForm::load() {
    // With shifts in use the cash is counted at each shift's close, and the report shows the shifts instead.
    m_shiftsCount = ShiftSettings::from(Settings::current()).use;
    for (QWidget* entry :
         {static_cast<QWidget*>(Edit1), static_cast<QWidget*>(Edit1->label()), static_cast<QWidget*>(Label1)})
        entry->setVisible(!m_shiftsCount);
    // The till list is filled before reading, since chosenTill reads the till box.
    fillTills();
    m_takings = dayTakings(AppContext::database(), DateEdit1->date(), chosenTill());
    const ReportTable table = dayTakingsTable(m_takings);
    // Row 0 of the table is the header, so the grid gets one row fewer than the table. Only its
    // first two columns are shown, and the amount column is right-aligned.
    StringGrid1->setRowCount(int(table.size() - 1));
    StringGrid1->setHorizontalHeaderLabels(table.first());
    for (int r = 1; r < table.size(); ++r) {
        for (int c = 0; c < 2; ++c) {
            auto* item = new QTableWidgetItem(table[r][c]);
            if (c == 1)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            StringGrid1->setItem(r - 1, c, item);
        }
    }
    StringGrid1->resizeRowsToContents();
    // The difference is worked out again against the cash expected for the day just read.
    showDifference();
}

void TYYRBForm::showDifference() {
    const std::optional<Money> counted = countedCash();
    if (!counted) {
        // A blank entry shows nothing; text with no counted cash shows 实点现金错误. Both clear the
        // style and the status text.
        Label1->setText(Edit1->text().trimmed().isEmpty() ? QString() : QStringLiteral("实点现金错误"));
        Label1->setStyleSheet({});
        StatusBar1->setPanelText(0, {});
        return;
    }
    // Counted minus expected: 500 counted against 520 expected shows -20 in bold red, and a zero
    // difference uses the plain style.
    const Money difference = *counted - m_takings.cashExpected();
    Label1->setText(QStringLiteral("差额：") + reportMoneyText(difference));
    Label1->setStyleSheet(difference == Money() ? QString() : QStringLiteral("color: #d00000; font-weight: bold;"));
}

// Prints the same document that Button2Click saves, on the printer set in the receipt settings.
void TYYRBForm::Button1Click() {
    // Spooled off this thread; a failure says "打印失败：<reason>" once.
    printDocument(this, document(), PrintTarget::from(ReceiptSettings::from(Settings::current())));
}

void TYYRBForm::Button2Click() {
    // The suggested name is the day's label, then "-" and the till when one is chosen, passed
    // through safeFileName, in the Export folder under the application path.
    const QString suggested = MainStr.AppPath + QStringLiteral("Export/") +
                              safeFileName(QStringLiteral("营业日报-") + bucketLabel(m_takings.day, false) +
                                           (m_takings.till.isEmpty() ? QString() : u'-' + m_takings.till)) +
                              QStringLiteral(".pdf");
    const QString path = saveDocumentPdf(this, document(), ReceiptSettings::from(Settings::current()).paper, suggested);
    // The status bar shows the path only when one comes back.
    if (!path.isEmpty())
        StatusBar1->setPanelText(0, QStringLiteral("已保存：") + path);
}

bool TYYRBForm::exportTable(TableExport::Format format) {
    // The lambda works on copies of the takings and the counted cash, so the rows match the screen
    // at the moment of the click, even if the data is reloaded while the dialog is open.
    const DayTakings takings = m_takings;
    const std::optional<Money> counted = countedCash();
    return ExportDialog::exportRows(
        this,
        QStringLiteral("营业日报-") + bucketLabel(takings.day, false) +
            (takings.till.isEmpty() ? QString() : u'-' + takings.till),
        [takings, counted] { return std::unique_ptr<TableExport::RowSource>(dayTakingsRows(takings, counted)); },
        format);
}
