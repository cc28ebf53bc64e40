#pragma once

// The data layer marks itself busy while it works (a statement steps, a batch runs, a commit, a backup, a
// vacuum, an open), so that the window layer can show the busy cursor. The core links no window code: the
// window layer installs the two hooks. Scopes nest and count per thread; the hooks run only when the
// outermost scope of a thread begins and ends, so an inner scope costs an increment and a decrement.
namespace Busy {

using Hook = void (*)();

// Installs the hooks (nullptr for none). Install them before any scope is open.
void setHooks(Hook begin, Hook end) noexcept;

namespace detail {
inline thread_local int depth = 0;
inline Hook begin = nullptr;
inline Hook end = nullptr;
} // namespace detail

// The number of scopes open on this thread.
inline int depth() noexcept {
    return detail::depth;
}

class Scope {
public:
    Scope() noexcept {
        if (detail::depth++ == 0 && detail::begin)
            detail::begin();
    }
    ~Scope() {
        if (--detail::depth == 0 && detail::end)
            detail::end();
    }
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;
};

} // namespace Busy
