/*
 * Drives a QProgressDialog by hand rather than through its own timing: the constructor turns off
 * automatic showing, closing and resetting and starts a clock, and tell() alone decides when the
 * dialog appears, what the bar shows and when events are handled.
 */
#include "gui/WorkProgress.h"

#include <QCoreApplication>

#include <limits>

WorkProgress::WorkProgress(QWidget* parent, const QString& objectName, const QString& title, const QString& label)
    : m_dialog(label, QStringLiteral("取消"), 0, 0, parent) {
    m_dialog.setObjectName(objectName);
    m_dialog.setWindowTitle(title);
    m_dialog.setWindowModality(Qt::ApplicationModal);
    m_dialog.setMinimumDuration(std::numeric_limits<int>::max()); // shown by tell(), after half a second
    m_dialog.setAutoClose(false);
    m_dialog.setAutoReset(false);
    m_started.start();
}

bool WorkProgress::tell(qint64 done, qint64 total) {
    const qint64 now = m_started.elapsed();
    // Nothing is shown or pumped in the first 500 ms, and after that at most once per 40 ms;
    // between those moments a press of 取消 is still reported from the dialog's state.
    if (now < 500 || now - m_lastEvents < 40)
        return !m_dialog.wasCanceled();
    m_lastEvents = now;
    if (!m_dialog.isVisible())
        m_dialog.show();
    if (total > 0) {
        m_dialog.setRange(0, 1000);
        // Scaled to thousandths and capped at 999: done 3 of total 4 gives 750, and done equal to
        // total gives 999, not 1000.
        m_dialog.setValue(int(std::min<qint64>(999, done * 1000 / total)));
    } else {
        // A range of 0 to 0 makes QProgressDialog show a busy bar with no end.
        m_dialog.setRange(0, 0);
    }
    QCoreApplication::processEvents();
    return !m_dialog.wasCanceled();
}
