/*
 * Stores the two hooks that a thread's outermost Busy::Scope calls.
 */
#include "core/Busy.h"

namespace Busy {

void setHooks(Hook begin, Hook end) noexcept {
    detail::begin = begin;
    detail::end = end;
}

} // namespace Busy
