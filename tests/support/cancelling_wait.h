#pragma once

#include "core/wait.h"

#include <QElapsedTimer>
#include <QStringList>

#include <chrono>

namespace brevant::test {

// Wait hooks for the time of a test: they record what the outermost scope
// says it waits for, each poll and the end, and answer "cancel" once
// `cancelAfter` has passed since the beginning, as a user would who clicks
// "Anuleaza" then. The hooks before are restored on destruction.
class CancellingWait {
public:
    explicit CancellingWait(std::chrono::milliseconds cancelAfter) : cancelAfter_(cancelAfter)
    {
        current() = this;
        before_ = setWaitHooks(&hooks);
    }
    ~CancellingWait()
    {
        setWaitHooks(before_);
        current() = nullptr;
    }
    CancellingWait(const CancellingWait &) = delete;
    CancellingWait &operator=(const CancellingWait &) = delete;

    QStringList begun; // what each outermost scope waited for
    int polls = 0;
    int ended = 0;

private:
    static CancellingWait *&current()
    {
        static CancellingWait *instance = nullptr;
        return instance;
    }
    static void onBegin(const QString &what) noexcept
    {
        CancellingWait *w = current();
        w->begun << what;
        w->clock_.start();
    }
    static bool onPoll() noexcept
    {
        CancellingWait *w = current();
        ++w->polls;
        return w->clock_.isValid() && w->clock_.elapsed() >= w->cancelAfter_.count();
    }
    static void onEnd() noexcept
    {
        CancellingWait *w = current();
        ++w->ended;
        w->clock_.invalidate();
    }
    static constexpr WaitHooks hooks{onBegin, onPoll, onEnd};

    std::chrono::milliseconds cancelAfter_;
    QElapsedTimer clock_;
    const WaitHooks *before_ = nullptr;
};

} // namespace brevant::test
