/*
 * The settings page for stock edits three values: whether stock is tracked, whether a book may go
 * below zero on the shelf, and the low-stock level. load copies StockSettings into the widgets,
 * and apply copies the widgets back into a fresh StockSettings. Ticking the tracking box while the
 * current settings still have tracking off asks first and records the opening stock at once,
 * before apply runs. The box is cleared again when the operator declines or the recording throws.
 */
#include "catalogue/StockSettingsPage.h"

#include "core/Clock.h"
#include "core/Settings.h"
#include "core/Stock.h"
#include "gui/AppContext.h"
#include "gui/Application.h"
#include "gui/MessageBox.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

StockSettingsPage::StockSettingsPage(QWidget* parent) : SettingsPage(QStringLiteral("库存"), parent) {
    setObjectName(QStringLiteral("StockSettingsPage"));
    TrackCheckBox = new QCheckBox(QStringLiteral("跟踪库存"), this);
    TrackCheckBox->setObjectName(QStringLiteral("TrackCheckBox"));
    auto* trackNote = new QLabel(QStringLiteral("图书资料中的数量即书架上的现有本数，随销售、退货、借出和归还变化，"
                                                "每次变化记入库存流水；开启时各书现有数量记为期初库存。"),
                                 this);
    trackNote->setWordWrap(true);
    trackNote->setIndent(22);
    AllowNegativeCheckBox = new QCheckBox(QStringLiteral("书架上已无此书时仍可售出或借出（仅在状态栏提示）"), this);
    AllowNegativeCheckBox->setObjectName(QStringLiteral("AllowNegativeCheckBox"));
    LowSpinBox = new QSpinBox(this);
    LowSpinBox->setObjectName(QStringLiteral("LowSpinBox"));
    // The low-stock level is limited to 0..99999, so apply never stores a negative value.
    LowSpinBox->setRange(0, 99999);
    auto* low = new QHBoxLayout();
    low->addWidget(new QLabel(QStringLiteral("库存不足：现有不超过"), this));
    low->addWidget(LowSpinBox);
    low->addWidget(new QLabel(QStringLiteral("本"), this));
    low->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(TrackCheckBox);
    layout->addWidget(trackNote);
    layout->addSpacing(8);
    layout->addWidget(AllowNegativeCheckBox);
    layout->addSpacing(8);
    layout->addLayout(low);
    layout->addStretch(1);
    setTabOrder(TrackCheckBox, AllowNegativeCheckBox);
    setTabOrder(AllowNegativeCheckBox, LowSpinBox);

    // The handler listens to clicked rather than toggled. The setChecked calls in load and in the
    // handler itself therefore never run it, and only an operator's click can trigger the question
    // and the opening stock.
    connect(TrackCheckBox, &QCheckBox::clicked, this, &StockSettingsPage::TrackCheckBoxClick);
}

void StockSettingsPage::load(const Settings& settings) {
    const StockSettings stock = StockSettings::from(settings);
    TrackCheckBox->setChecked(stock.track);
    AllowNegativeCheckBox->setChecked(stock.allowNegative);
    LowSpinBox->setValue(stock.low);
}

void StockSettingsPage::TrackCheckBoxClick(bool checked) {
    // Unticking does nothing here. Ticking while the current settings already track stock asks
    // nothing either. For example, unticking and reticking before saving with Track=1 records no
    // second opening stock.
    if (!checked || StockSettings::current().track)
        return;
    // Turning tracking on: asked once, and the opening stock is recorded before the setting can take effect.
    if (MessageBox::question(this, QStringLiteral("开启库存跟踪后，各书现有数量将记为期初库存，"
                                                  "此后数量只随销售、退货、借出和归还变化。\r\n确定开启吗？")) !=
        QMessageBox::Yes) {
        // Clearing the box programmatically emits no clicked, so the handler does not run again.
        TrackCheckBox->setChecked(false);
        return;
    }
    try {
        recordOpeningStock(AppContext::database(), Clock::nowWholeSeconds());
    } catch (const std::exception& error) {
        // The box is cleared so that apply stores tracking as off, matching the database where no
        // opening stock was recorded.
        TrackCheckBox->setChecked(false); // rolled back: nothing recorded, tracking stays off
        reportError(error);
        return;
    }
}

// Every value comes from the widgets as they stand, so apply always succeeds and returns true.
bool StockSettingsPage::apply(Settings& settings, QString* /*error*/) {
    StockSettings stock;
    stock.track = TrackCheckBox->isChecked();
    stock.allowNegative = AllowNegativeCheckBox->isChecked();
    stock.low = LowSpinBox->value();
    stock.to(settings);
    return true;
}
