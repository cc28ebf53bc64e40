#pragma once

#include <QLabel>
#include <QWidget>

class Settings;

// The mark on settings that every till of the shop shares ("……全店共用（保存在服务器）……"): shown only while
// the shop's database is on a server, where they are kept; on the file every setting is the till's own.
class SharedSettingsNote : public QLabel {
    Q_OBJECT
public:
    // `what` names the settings it marks ("以上四项", "页脚").
    SharedSettingsNote(const QString& what, QWidget* parent);
    void follow(const Settings& settings); // shown when settings.sharedOnServer()
};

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
