#pragma once

#include "core/SharedSettings.h"

#include <QDialog>
#include <QList>
#include <QPointer>

class LabeledEdit;
class QComboBox;
class QPushButton;
class QTabWidget;
class SettingsPage;
class SharedSettingsNote;

// The settings dialog "全局设置". It lives from start-up to exit and edits the settings in force
// (Settings::current()): each time it opens it shows them, each time it closes it puts them back, saves
// Config.ini (and, with the database on a server, the settings every till shares to the server) and tells every
// listener. Its first page holds the shop's four settings; each subsystem may add a page of its own.
class TConfigForm : public QDialog {
    Q_OBJECT
public:
    explicit TConfigForm(QWidget* parent = nullptr);

    void FormCreate(); // shows the settings in force in the controls

    // A page beyond the first; the dialog owns it.
    void addPage(SettingsPage* page); // a tab named by the page's title

    QString shopNameText() const;     // the shop name as typed
    QString discountText() const;     // the retail discount factor as typed
    QString suffixLengthText() const; // "3" to "9"; empty when no entry is selected
    int maxRenewalsIndex() const;     // 0 to 9; -1 when no entry is selected

    LabeledEdit* ShopNameLabeledEdit;
    LabeledEdit* ShopLSZKLabeledEdit;
    QComboBox* LSHLength;
    QComboBox* XJComboBox;
    QPushButton* Button1;
    QTabWidget* PageControl1;

public slots:
    void Button1Click();
    void done(int result) override; // every way of closing the dialog ends here
    int exec() override;            // shows the settings in force on every page, then runs the dialog

private:
    // Puts every page's values into the settings in force, saves them and tells the listeners. False when a
    // page refuses its values: nothing is applied and the dialog stays open on that page.
    bool FormClose();

    QList<SettingsPage*> m_pages;
    SharedSettingsNote* m_sharedNote; // on the shop's page
    SharedValues m_shownShared;       // the shared settings as the dialog showed them
};

extern QPointer<TConfigForm> ConfigForm;
