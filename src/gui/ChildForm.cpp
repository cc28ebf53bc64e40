#include "gui/ChildForm.h"

#include <QCloseEvent>
#include <QMdiSubWindow>

ChildForm::ChildForm(QWidget* parent) : QWidget(parent) {}

void ChildForm::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    event->accept();
    // A form that closes itself takes its sub-window with it (the sub-window's close does not ask again).
    auto* frame = qobject_cast<QMdiSubWindow*>(parentWidget());
    if (frame && !frame->property(FrameClosingProperty).toBool())
        frame->close();
}
