#pragma once

#include <atomic>

namespace brevant {

// Calls that block their thread until a server answers (database statements
// and connects, report service requests) run inside a BusyScope, so that
// the layer that owns the screen can show the user that the program waits.
// That layer installs the hook; the layers below know nothing of screens.
// Scopes nest: the hook hears only the outermost one of a thread, once on
// entry (true) and once on exit (false), on every path out, exceptions
// included. It is called on the blocking thread and must not throw.
using BusyHook = void (*)(bool busy) noexcept;

namespace detail {
inline std::atomic<BusyHook> busyHook{nullptr};
inline thread_local int busyDepth = 0;
} // namespace detail

// Installs `hook` (nullptr: none) and returns the one before.
inline BusyHook setBusyHook(BusyHook hook) noexcept { return detail::busyHook.exchange(hook); }

class BusyScope {
public:
    BusyScope() noexcept
    {
        if (detail::busyDepth++ == 0) {
            hook_ = detail::busyHook.load();
            if (hook_)
                hook_(true);
        }
    }
    ~BusyScope()
    {
        // The exit goes to the hook that heard the entry, even if another was installed meanwhile.
        if (--detail::busyDepth == 0 && hook_)
            hook_(false);
    }
    BusyScope(const BusyScope &) = delete;
    BusyScope &operator=(const BusyScope &) = delete;

private:
    BusyHook hook_ = nullptr;
};

} // namespace brevant
