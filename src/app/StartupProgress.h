#pragma once

#include <QElapsedTimer>
#include <QWidget>

class QLabel;
class QProgressBar;

// The small window "正在优化数据库，请稍候…" of start-up work that lasts: it appears only when the work has
// taken longer than half a second, shows the step and its progress ("3/5") and stays painted while the work
// runs on this thread (the work calls keepPainted() often).
class StartupProgressForm : public QWidget {
    Q_OBJECT
public:
    StartupProgressForm();

    void step(int done, int total);
    void keepPainted();

    // How long the work runs before the window appears (tests shorten it).
    static void setShowAfterMs(int ms);

    QLabel* Label1; // the sentence
    QLabel* Label2; // the step
    QProgressBar* ProgressBar1;

private:
    QElapsedTimer m_started;
    QElapsedTimer m_painted;
};
