#pragma once

#include <QElapsedTimer>
#include <QProgressDialog>

// The progress window of a long piece of work (an export, an import): it shows only once the work has taken
// half a second, is application-modal, and has "取消". tell() is called often from the work's loop: every few
// dozen milliseconds it moves the bar and handles events, so the program's window stays responsive; it returns
// false once 取消 was pressed.
class WorkProgress {
public:
    WorkProgress(QWidget* parent, const QString& objectName, const QString& title, const QString& label);

    // total <= 0: a bar without an end.
    bool tell(qint64 done, qint64 total);
    void setLabel(const QString& label) { m_dialog.setLabelText(label); }
    void close() { m_dialog.close(); }
    QProgressDialog& dialog() { return m_dialog; }

private:
    QProgressDialog m_dialog;
    QElapsedTimer m_started;
    qint64 m_lastEvents = 0;
};
