/*
 * Both SIGTERM and the session manager's commitDataRequest end in endOnce. The signal side goes
 * through a non-blocking pipe whose read end a QSocketNotifier watches.
 */
#include "app/SessionEnd.h"

#include <QGuiApplication>
#include <QSessionManager>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Both ends stay -1 when pipe2 fails. SIGTERM then keeps its default handling.
int g_pipe[2] = {-1, -1};
std::function<void()> g_onEnd;

void onSignal(int) {
    // write() may change errno under the interrupted code, so it is restored.
    const int saved = errno;
    const char byte = 1;
    const ssize_t written = ::write(g_pipe[1], &byte, 1); // async-signal-safe; a full pipe already says it
    (void)written;
    errno = saved;
}

void endOnce() {
    static bool ended = false;
    // The static flag runs onEnd at most once, even when a signal and the session request both
    // arrive.
    if (ended || !g_onEnd)
        return;
    ended = true;
    g_onEnd();
}

} // namespace

void watchSessionEnd(std::function<void()> onEnd) {
    g_onEnd = std::move(onEnd);
    static bool installed = false;
    if (installed)
        return;
    installed = true;

    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, qApp);
        QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] {
            char bytes[16];
            // The read end is non-blocking, so this drains every queued byte and stops once the
            // pipe is empty.
            while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
            }
            endOnce();
        });
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        // SA_RESTART resumes system calls that the signal interrupted.
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, nullptr);
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, app, [](QSessionManager&) { endOnce(); });
    }
}
