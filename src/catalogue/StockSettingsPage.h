#pragma once

#include "gui/SettingsPage.h"

class QCheckBox;
class QSpinBox;

// The settings dialog's page "库存": whether stock is tracked, whether a book not on the shelf may still be sold or
// lent, and the level the book list's "库存不足" view looks for. Ticking the tracking box asks first and records
// every book's count as its opening stock at once; the box stays clear when the operator declines or the
// recording fails.
class StockSettingsPage : public SettingsPage {
    Q_OBJECT
public:
    explicit StockSettingsPage(QWidget* parent = nullptr);

    void load(const Settings& settings) override;
    bool apply(Settings& settings, QString* error) override;

    QCheckBox* TrackCheckBox;
    QCheckBox* AllowNegativeCheckBox;
    QSpinBox* LowSpinBox;

private:
    void TrackCheckBoxClick(bool checked);
};
