#pragma once

#include "core/error.h"

#include <QString>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#ifdef _WIN32
#include <winsock2.h>
#else
#include <poll.h>
#endif

namespace brevant {

// Raised by a wait that the user cancelled: the action stopped and left
// nothing done. The error guard does not show it; the user asked for it.
class Cancelled : public Error {
public:
    Cancelled() : Error(QStringLiteral("Actiunea a fost anulata; nu s-a schimbat nimic.")) {}
};

// Calls that block their thread until a server answers (database connects
// and statements, report transfers, mail) wait inside a WaitScope, in short
// slices, and ask the scope between slices whether to go on. The layer that
// owns the screen installs hooks that show the wait (the wait cursor, then a
// window with the elapsed time and "Anuleaza") and tell whether the user
// cancelled; the layers below know nothing of screens. Scopes nest: the
// hooks hear the outermost scope of a thread. They are called on the
// blocking thread, whichever it is, and must not throw.
struct WaitHooks {
    // The outermost scope begins; `what` tells the user what is waited for.
    void (*begin)(const QString &what) noexcept = nullptr;
    // Between two slices of the wait: true once the user asked to cancel.
    bool (*poll)() noexcept = nullptr;
    // The outermost scope ends, on every path out.
    void (*end)() noexcept = nullptr;
};

namespace detail {
inline std::atomic<const WaitHooks *> waitHooks{nullptr};
inline thread_local int waitDepth = 0;
inline thread_local const WaitHooks *activeHooks = nullptr; // those the outermost scope began with
} // namespace detail

// Installs `hooks` (nullptr: none; they must outlive their use) and returns
// the ones before.
inline const WaitHooks *setWaitHooks(const WaitHooks *hooks) noexcept { return detail::waitHooks.exchange(hooks); }

class WaitScope {
public:
    explicit WaitScope(const QString &what) noexcept
    {
        if (detail::waitDepth++ == 0) {
            detail::activeHooks = detail::waitHooks.load();
            if (detail::activeHooks && detail::activeHooks->begin)
                detail::activeHooks->begin(what);
        }
    }
    ~WaitScope()
    {
        // The end goes to the hooks that heard the beginning, even if others were installed meanwhile.
        if (--detail::waitDepth == 0) {
            if (detail::activeHooks && detail::activeHooks->end)
                detail::activeHooks->end();
            detail::activeHooks = nullptr;
        }
    }
    WaitScope(const WaitScope &) = delete;
    WaitScope &operator=(const WaitScope &) = delete;

    // Lets the screen show the wait; true once the user asked to cancel.
    // An inner scope (a connect inside a statement) asks as the outermost.
    bool cancelRequested() noexcept
    {
        const WaitHooks *hooks = detail::activeHooks;
        return hooks && hooks->poll && hooks->poll();
    }
};

enum class WaitResult { Ready, TimedOut, Cancelled };

// Waits until `fd` can be read (or, `forWrite`, read or written), until `deadline` passes, or,
// when `cancellable`, until the user cancels, asking `scope` at least every
// 50 ms: often enough for a window to repaint and for the wait cursor to
// come only after 200 ms.
inline WaitResult waitForSocket(int fd, bool forWrite, WaitScope &scope,
                                std::chrono::steady_clock::time_point deadline, bool cancellable = true)
{
    using namespace std::chrono;
    constexpr milliseconds slice{50};
    for (;;) {
        // Asked either way, so that the screen repaints; a wait that must
        // not stop (a rollback) leaves the answer to the next one.
        if (scope.cancelRequested() && cancellable)
            return WaitResult::Cancelled;
        const auto now = steady_clock::now();
        if (now >= deadline)
            return WaitResult::TimedOut;
        const auto left = duration_cast<milliseconds>(deadline - now) + milliseconds(1);
        const int timeout = int(std::min(slice, left).count());
#ifdef _WIN32
        WSAPOLLFD p{SOCKET(fd), short(forWrite ? POLLIN | POLLOUT : POLLIN), 0};
        const int n = WSAPoll(&p, 1, timeout);
#else
        pollfd p{fd, short(forWrite ? POLLIN | POLLOUT : POLLIN), 0};
        const int n = ::poll(&p, 1, timeout);
#endif
        if (n > 0)
            return WaitResult::Ready; // errors and hang-ups too: the caller's read finds them
        if (n < 0 && errno != EINTR)
            return WaitResult::Ready;
    }
}

} // namespace brevant
