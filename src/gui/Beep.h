#pragma once

// The system's default beep, counted so tests can read it back.
namespace Beep {
void beep();
int count();
void resetCount();
} // namespace Beep
