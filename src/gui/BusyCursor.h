#pragma once

#include "core/Busy.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QThread>

// The busy mouse cursor while the data layer works. install() fills the data layer's busy hooks
// (core/Busy.h): the cursor turns busy when a statement, commit, backup or vacuum starts, and back when
// control has returned to the event loop, so that the statements of one handler show as one busy spell
// rather than a flicker, and a loop over rows costs nothing per row once the cursor is busy.
namespace BusyCursor {

namespace detail {
inline bool shown = false;
inline bool restorePosted = false;

inline bool onGuiThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return qobject_cast<const QGuiApplication*>(app) && QThread::currentThread() == app->thread();
}

inline void restoreNow() {
    if (shown) {
        QGuiApplication::restoreOverrideCursor();
        shown = false;
    }
}

inline void restoreWhenIdle() {
    restorePosted = false;
    if (Busy::depth() == 0)
        restoreNow();
}

inline void begin() {
    if (shown || !onGuiThread())
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    shown = true;
}

inline void end() {
    if (!shown || restorePosted || !onGuiThread())
        return;
    restorePosted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &restoreWhenIdle, Qt::QueuedConnection);
}
} // namespace detail

inline void install() {
    Busy::setHooks(&detail::begin, &detail::end);
}

inline void uninstall() {
    Busy::setHooks(nullptr, nullptr);
    detail::restoreNow();
}

} // namespace BusyCursor
