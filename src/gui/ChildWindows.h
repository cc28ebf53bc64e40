#pragma once

#include "gui/ChildForm.h"

#include <QPointer>

class QMdiSubWindow;

namespace ChildWindows {

// Puts a new form into the frame's work area as a sub-window that frees itself (and the form) on close.
QMdiSubWindow* attach(ChildForm* form);
// Shows the form's sub-window, raises it and gives it focus.
void bringToFront(QWidget* form);
// Runs the creation handler; an exception is shown by the default error report and the window stays.
void runCreate(ChildForm* form);

} // namespace ChildWindows

// The single-instance rule: bring the open window to the front, or create it (the reference is set
// before its creation handler runs), attach it to the frame and show it.
template <class T> T* openChild(QPointer<T>& ref) {
    if (ref) {
        ChildWindows::bringToFront(ref);
        return ref;
    }
    T* form = new T();
    ref = form;
    ChildWindows::attach(form);
    ChildWindows::runCreate(form);
    if (ref)
        ChildWindows::bringToFront(ref);
    return ref;
}
