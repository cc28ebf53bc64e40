/*
 * Sounds the system beep and counts each call in a global that resetCount sets back to zero.
 */
#include "gui/Beep.h"

#include <QApplication>

namespace {
int g_count = 0;
}

namespace Beep {

void beep() {
    ++g_count;
    QApplication::beep();
}

int count() {
    return g_count;
}

void resetCount() {
    g_count = 0;
}

} // namespace Beep
