#pragma once

#include "gui/SettingsPage.h"

class QCheckBox;

// The settings dialog's page "收银": how the bill entry takes a scan, and whether the main window shows its
// toolbar.
class CounterSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit CounterSettingsPage(QWidget* parent = nullptr);

    void load(const Settings& settings) override;
    bool apply(Settings& settings, QString* error) override;

    QCheckBox* ScanAddsLineCheckBox;
    QCheckBox* ToolbarCheckBox;
};
