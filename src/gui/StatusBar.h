#pragma once

#include <QStatusBar>
#include <QString>

class QLabel;

// A status bar of fixed panels; panel 0 takes the window's routine messages.
class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(int panels = 1, QWidget* parent = nullptr);
    void setPanelText(int panel, const QString& text);
    QString panelText(int panel = 0) const;
    QLabel* panel(int panel) const;

private:
    QList<QLabel*> m_panels;
};
