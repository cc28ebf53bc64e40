#pragma once

#include <QWidget>

class Settings;

// One page of the settings dialog beyond its first: it shows the values in force and, when the dialog
// closes, puts the edited ones back into the settings object.
class SettingsPage : public QWidget {
    Q_OBJECT
public:
    // The title names the page wherever it is shown: its tab in the settings dialog, its heading in the
    // first-start setup.
    SettingsPage(const QString& title, QWidget* parent) : QWidget(parent) { setWindowTitle(title); }
    QString title() const { return windowTitle(); }

    // Fills the page's controls from the settings in force (each time the dialog opens).
    virtual void load(const Settings& settings) = 0;
    // Puts the page's values into the settings. False, with the operator's message in *error, when an entry
    // does not convert; nothing of the page is applied then and the dialog stays open on the page.
    virtual bool apply(Settings& settings, QString* error) = 0;
};
