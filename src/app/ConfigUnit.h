#pragma once

#include <QDialog>
#include <QPointer>

class LabeledEdit;
class QComboBox;
class QPushButton;

// The settings dialog "全局设置". It lives from start-up to exit; its controls hold the settings in force,
// which other windows read through the accessors below at the moment they need them.
class TConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfigForm(QWidget* parent = nullptr);

    void FormCreate(); // loads Config.ini into the controls

    QString shopNameText() const;     // the shop name as typed
    QString discountText() const;     // the retail discount factor as typed; the reader converts it
    QString suffixLengthText() const; // "3" to "9"; empty when no entry is selected
    int maxRenewalsIndex() const;     // 0 to 9; -1 when no entry is selected

    LabeledEdit* ShopNameLabeledEdit;
    LabeledEdit* ShopLSZKLabeledEdit;
    QComboBox* LSHLength;
    QComboBox* XJComboBox;
    QPushButton* Button1;

public slots:
    void Button1Click();
    void done(int result) override; // every way of closing the dialog ends here

private:
    void FormClose();
    // Brings an open retail bill entry window and its checkout window up to date with the settings just
    // closed. Nothing to refresh until those windows exist.
    void refreshRetailWindows();
};

extern QPointer<TConfigForm> ConfigForm;
