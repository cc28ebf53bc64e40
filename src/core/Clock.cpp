/*
 * Gives the program its notion of "now". A moment pinned by pin stays in a function-local optional
 * and is returned by every call until unpin empties it.
 */
#include "core/Clock.h"

#include <optional>

namespace {
std::optional<QDateTime>& pinnedMoment() {
    static std::optional<QDateTime> moment;
    return moment;
}
} // namespace

QDateTime Clock::now() {
    if (pinnedMoment())
        return *pinnedMoment();
    return QDateTime::currentDateTime();
}

QDateTime Clock::nowWholeSeconds() {
    const QDateTime moment = now();
    const QTime time = moment.time();
    // The date and time spec are kept and only the milliseconds dropped: 12:34:56.789 becomes
    // 12:34:56.
    return QDateTime(moment.date(), QTime(time.hour(), time.minute(), time.second()), moment.timeSpec());
}

void Clock::pin(const QDateTime& moment) {
    pinnedMoment() = moment;
}

void Clock::unpin() {
    pinnedMoment().reset();
}
