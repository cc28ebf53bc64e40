/*
 * Shows a small progress window for long start-up work that runs on the GUI thread. step() sets
 * the step text and the bar, then calls keepPainted(), which does the showing and repainting. The
 * window stays hidden until g_showAfterMs have passed since it was constructed; it is then sized,
 * centred on the primary screen and shown. After that it repaints at most once every PaintEveryMs,
 * and each repaint lets the event loop handle only window-system events.
 */
#include "app/StartupProgress.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>

namespace {
// Shared by every form, so setShowAfterMs also changes the delay for forms that already exist.
int g_showAfterMs = 500;
constexpr int PaintEveryMs = 50;
} // namespace

void StartupProgressForm::setShowAfterMs(int ms) {
    g_showAfterMs = ms;
}

StartupProgressForm::StartupProgressForm()
    : QWidget(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName(QStringLiteral("StartupProgressForm"));
    setWindowTitle(QStringLiteral("Pagoraq"));
    Label1 = new QLabel(QStringLiteral("正在优化数据库，请稍候…"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setTextVisible(false);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(Label1);
    layout->addWidget(Label2);
    layout->addWidget(ProgressBar1);
    setFixedWidth(360);
    // The delay counts from construction: with the default 500, a keepPainted() at 300 ms returns
    // without showing, and one at 600 ms shows the window.
    m_started.start();
}

void StartupProgressForm::step(int done, int total) {
    Label2->setText(QStringLiteral("建立索引 %1/%2").arg(done).arg(total));
    // The range is set again on every step, so the total may change between calls.
    ProgressBar1->setRange(0, total);
    ProgressBar1->setValue(done);
    keepPainted();
}

void StartupProgressForm::keepPainted() {
    if (!isVisible()) {
        if (m_started.elapsed() < g_showAfterMs)
            return;
        adjustSize();
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
        show();
        raise();
    } else if (m_painted.isValid() && m_painted.elapsed() < PaintEveryMs) {
        return;
    }
    m_painted.start();
    repaint();
    // Only the window system's own events (exposure, painting): no input, no timers and no sockets, so that
    // nothing of the program runs before its start has finished.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents | QEventLoop::ExcludeSocketNotifiers |
                                QEventLoop::X11ExcludeTimers);
}
