/*
 * The 收银 page of the settings dialog. load() sets the two check boxes from
 * CounterSettings::from(), and apply() builds a CounterSettings from them and hands it to to(),
 * which writes only the flags that changed. apply() ignores error and always returns true.
 */
#include "retail/CounterSettingsPage.h"

#include "core/Settings.h"
#include "retail/CounterSettings.h"

#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>

CounterSettingsPage::CounterSettingsPage(QWidget* parent) : SettingsPage(QStringLiteral("收银"), parent) {
    setObjectName(QStringLiteral("CounterSettingsPage"));
    ScanAddsLineCheckBox = new QCheckBox(QStringLiteral("扫描即添加：内部编码框中按回车直接添加该项"), this);
    ScanAddsLineCheckBox->setObjectName(QStringLiteral("ScanAddsLineCheckBox"));
    auto* scanNote = new QLabel(QStringLiteral("数量取数量框中的值（默认为1），添加后光标留在内部编码框，"
                                               "可直接扫描下一本。"),
                                this);
    scanNote->setWordWrap(true);
    // Indented so the note reads as belonging to the check box above it.
    scanNote->setIndent(22);
    ToolbarCheckBox = new QCheckBox(QStringLiteral("在菜单下显示工具栏"), this);
    ToolbarCheckBox->setObjectName(QStringLiteral("ToolbarCheckBox"));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ScanAddsLineCheckBox);
    layout->addWidget(scanNote);
    layout->addSpacing(8);
    layout->addWidget(ToolbarCheckBox);
    layout->addStretch(1);
    setTabOrder(ScanAddsLineCheckBox, ToolbarCheckBox);
}

void CounterSettingsPage::load(const Settings& settings) {
    const CounterSettings counter = CounterSettings::from(settings);
    ScanAddsLineCheckBox->setChecked(counter.scanAddsLine);
    ToolbarCheckBox->setChecked(counter.toolbar);
}

// Two check boxes cannot hold an invalid value, so there is nothing to refuse here.
bool CounterSettingsPage::apply(Settings& settings, QString* /*error*/) {
    CounterSettings counter;
    counter.scanAddsLine = ScanAddsLineCheckBox->isChecked();
    counter.toolbar = ToolbarCheckBox->isChecked();
    counter.to(settings);
    return true;
}
