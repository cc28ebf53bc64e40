#include "gui/ChildWindows.h"

#include "gui/AppContext.h"
#include "gui/Application.h"

#include <QApplication>
#include <QIcon>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>

#include <exception>

namespace {

// The sub-window of a child form; it frees itself (and the form) when closed.
class ChildFrame : public QMdiSubWindow {
public:
    ChildFrame() { setAttribute(Qt::WA_DeleteOnClose); }

protected:
    // While the frame closes, its form's own close must not close the frame again (ChildForm reads this).
    void closeEvent(QCloseEvent* event) override {
        setProperty(ChildForm::FrameClosingProperty, true);
        QMdiSubWindow::closeEvent(event);
        setProperty(ChildForm::FrameClosingProperty, false);
    }
};

QMdiSubWindow* subWindowOf(QWidget* form) {
    return form ? qobject_cast<QMdiSubWindow*>(form->parentWidget()) : nullptr;
}

// The outer size that gives the form its own size (or its preferred size when it set none).
QSize outerSize(QMdiSubWindow* sub, ChildForm* form) {
    QSize inner = form->testAttribute(Qt::WA_Resized) ? form->size() : form->sizeHint();
    inner = inner.expandedTo(form->minimumSizeHint()).expandedTo(form->minimumSize());
    const QMargins m = sub->contentsMargins();
    return inner + QSize(m.left() + m.right(), m.top() + m.bottom());
}

} // namespace

namespace ChildWindows {

QMdiSubWindow* attach(ChildForm* form) {
    QMdiArea* area = AppContext::mdiArea();
    if (!area) {
        // No frame (a tool or a test without one): the form is a window of its own.
        form->setAttribute(Qt::WA_DeleteOnClose);
        return nullptr;
    }

    auto* sub = new ChildFrame();
    sub->setWidget(form);
    sub->setWindowTitle(form->windowTitle());
    // The program's icon, or none at all (rather than the toolkit's logo).
    if (!QApplication::windowIcon().isNull()) {
        sub->setWindowIcon(QApplication::windowIcon());
    } else {
        QPixmap blank(16, 16);
        blank.fill(Qt::transparent);
        sub->setWindowIcon(QIcon(blank));
    }

    Qt::WindowFlags flags = Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (form->maximisedOnOpen()) {
        // No system buttons at all: the window can be neither minimised nor closed by the operator.
    } else if (form->fixedSize()) {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint;
    } else {
        flags |= Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint;
    }
    area->addSubWindow(sub, flags);

    const QSize size = outerSize(sub, form);
    if (form->fixedSize())
        sub->setFixedSize(size);
    else
        sub->resize(size);

    if (form->maximisedOnOpen()) {
        sub->setWindowState(Qt::WindowMaximized);
    } else if (form->centredOnOpen()) {
        const QRect work = area->isVisible() ? area->viewport()->rect() : area->contentsRect();
        const int x = qMax(0, (work.width() - sub->width()) / 2);
        const int y = qMax(0, (work.height() - sub->height()) / 2);
        sub->move(x, y);
    }
    return sub;
}

void bringToFront(QWidget* form) {
    if (!form)
        return;
    if (QMdiSubWindow* sub = subWindowOf(form)) {
        if (sub->isMinimized())
            sub->showNormal();
        else
            sub->show();
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
        sub->raise();
        return;
    }
    form->show();
    form->raise();
    form->activateWindow();
}

void runCreate(ChildForm* form) {
    try {
        form->FormCreate();
    } catch (const std::exception& error) {
        reportError(error);
    }
}

} // namespace ChildWindows
