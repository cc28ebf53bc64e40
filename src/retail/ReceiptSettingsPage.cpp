/*
 * Builds the "小票打印" settings page and moves ReceiptSettings between its widgets and Settings. The
 * constructor fills the combo boxes, and each item's data holds the value that is stored. load
 * selects items by that data and apply reads the data back, so the labels can change without
 * touching the stored values. apply refuses a footer with a line break and then writes all fields
 * at once. A SharedSettingsNote placed under the footer is given the settings on every load.
 */
#include "retail/ReceiptSettingsPage.h"

#include "core/ReceiptSettings.h"
#include "core/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPrinterInfo>
#include <QSpinBox>

namespace {
// The limit is in characters. QLineEdit cuts a longer stored footer on load, and apply then writes
// the cut text back.
constexpr int FooterLimit = 100;
} // namespace

ReceiptSettingsPage::ReceiptSettingsPage(QWidget* parent) : SettingsPage(QStringLiteral("小票打印"), parent) {
    setObjectName(QStringLiteral("ReceiptSettingsPage"));

    PrintBox = new QComboBox(this);
    PrintBox->setObjectName(QStringLiteral("PrintBox"));
    // The item order is the PrintMode value. load uses int(values.print) as the index and apply
    // casts the index back, so 0 is 不打印, 1 is 每单打印 and 2 is 结算后询问.
    PrintBox->addItems({QStringLiteral("不打印"), QStringLiteral("每单打印"), QStringLiteral("结算后询问")});

    PrinterBox = new QComboBox(this);
    PrinterBox->setObjectName(QStringLiteral("PrinterBox"));
    PrinterBox->addItem(QStringLiteral("（系统默认打印机）"), QString());
    const QString defaultName = QPrinterInfo::defaultPrinterName();
    for (const QString& name : QPrinterInfo::availablePrinterNames())
        PrinterBox->addItem(name == defaultName ? name + QStringLiteral("（默认）") : name, name);

    PaperBox = new QComboBox(this);
    PaperBox->setObjectName(QStringLiteral("PaperBox"));
    // The data strings "58", "80" and "A4" are what load looks up through paperText and what apply
    // maps back to Paper.
    PaperBox->addItem(QStringLiteral("58 mm 卷纸"), QStringLiteral("58"));
    PaperBox->addItem(QStringLiteral("80 mm 卷纸"), QStringLiteral("80"));
    PaperBox->addItem(QStringLiteral("A4"), QStringLiteral("A4"));

    FooterEdit = new QLineEdit(this);
    FooterEdit->setObjectName(QStringLiteral("FooterEdit"));
    FooterEdit->setMaxLength(FooterLimit);

    CopiesBox = new QSpinBox(this);
    CopiesBox->setObjectName(QStringLiteral("CopiesBox"));
    // Copies run from 1 to 9; setValue clamps a stored count outside that range.
    CopiesBox->setRange(1, 9);

    RentalSlipsBox = new QCheckBox(QStringLiteral("借书、还书时打印凭条"), this);
    RentalSlipsBox->setObjectName(QStringLiteral("RentalSlipsBox"));

    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("打印小票："), PrintBox);
    form->addRow(QStringLiteral("打印机："), PrinterBox);
    form->addRow(QStringLiteral("纸张："), PaperBox);
    form->addRow(QStringLiteral("页脚："), FooterEdit);
    sharedNote = new SharedSettingsNote(QStringLiteral("页脚"), this);
    form->addRow(QString(), sharedNote);
    form->addRow(QStringLiteral("份数："), CopiesBox);
    form->addRow(QStringLiteral("租借凭条："), RentalSlipsBox);
}

void ReceiptSettingsPage::load(const Settings& settings) {
    const ReceiptSettings values = ReceiptSettings::from(settings);
    PrintBox->setCurrentIndex(int(values.print));
    int printer = PrinterBox->findData(values.printer);
    if (printer < 0) { // set, but not installed here (now): keep it
        // The label is marked "（未安装）", but the data keeps the plain name, so apply writes the name
        // back unchanged.
        PrinterBox->addItem(values.printer + QStringLiteral("（未安装）"), values.printer);
        printer = PrinterBox->count() - 1;
    }
    PrinterBox->setCurrentIndex(printer);
    PaperBox->setCurrentIndex(PaperBox->findData(ReceiptSettings::paperText(values.paper)));
    FooterEdit->setText(values.footer);
    CopiesBox->setValue(values.copies);
    RentalSlipsBox->setChecked(values.rentalSlips);
    sharedNote->follow(settings);
}

bool ReceiptSettingsPage::apply(Settings& settings, QString* error) {
    const QString footer = FooterEdit->text();
    // The footer prints as one line. A footer holding a line break is refused: error gets the
    // message when a pointer is given, and nothing is written.
    if (footer.contains(u'\n') || footer.contains(u'\r')) {
        if (error)
            *error = QStringLiteral("页脚只能是一行文字");
        return false;
    }
    ReceiptSettings values;
    // qBound turns no selection (index -1) into 0, which is Never, so a bad index can only switch
    // printing off.
    values.print = ReceiptSettings::PrintMode(qBound(0, PrintBox->currentIndex(), 2));
    values.printer = PrinterBox->currentData().toString();
    const QString paper = PaperBox->currentData().toString();
    // Anything other than "80" or "A4" becomes Roll58, including the empty string that currentData
    // gives when no paper item is selected.
    values.paper = paper == QLatin1String("80")   ? ReceiptSettings::Paper::Roll80
                   : paper == QLatin1String("A4") ? ReceiptSettings::Paper::A4
                                                  : ReceiptSettings::Paper::Roll58;
    values.footer = footer;
    values.copies = CopiesBox->value();
    values.rentalSlips = RentalSlipsBox->isChecked();
    values.to(settings);
    return true;
}
