#pragma once

#include "gui/AppContext.h"
#include "gui/MessageBox.h"

#include <QCoreApplication>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace Bench {

// The frame a window benchmark opens its windows in, standing for the program's work area: shown at
// 1280 x 800 with Chinese regional settings, and message boxes answered unattended (nobody is there to
// click). Make it after the application object and before the windows.
class WindowFrame {
public:
    WindowFrame() {
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        m_area.resize(1280, 800);
        m_area.show();
        AppContext::setMdiArea(&m_area);
        MessageBox::setUnattended(true);
    }
    ~WindowFrame() { AppContext::setMdiArea(nullptr); }
    WindowFrame(const WindowFrame&) = delete;
    WindowFrame& operator=(const WindowFrame&) = delete;

    QMdiArea& area() { return m_area; }

private:
    QMdiArea m_area;
};

// Closes a window of the frame and lets it go, as the operator's close does.
inline void closeWindow(QWidget* form) {
    if (form && form->parentWidget())
        if (auto* frame = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
            frame->close();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace Bench
