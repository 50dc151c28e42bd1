#pragma once

// Start-up measurement (bench/start): with BREVANT_EXIT_AFTER_PAINT set, the
// process ends as soon as the window given has painted for the first time, so
// that its whole run is the time from process start to a painted window.
// Header only: the minimal Qt program it is compared with uses it too.

#include <QEvent>
#include <QObject>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace brevant {

class ExitAfterFirstPaint : public QObject {
public:
    explicit ExitAfterFirstPaint(QWidget *window) : QObject(window) { window->installEventFilter(this); }

    // Read once; without the variable nothing is installed.
    static void installIfAsked(QWidget *window)
    {
        if (qEnvironmentVariableIsSet("BREVANT_EXIT_AFTER_PAINT"))
            new ExitAfterFirstPaint(window);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && !queued_) {
            queued_ = true;
            // Queued: the children paint and the backing store is flushed first.
            // No teardown is timed: nothing of the run is kept.
            QMetaObject::invokeMethod(
                this,
                [] {
                    std::fflush(nullptr);
                    std::_Exit(0);
                },
                Qt::QueuedConnection);
        }
        return QObject::eventFilter(watched, event);
    }

private:
    bool queued_ = false;
};

} // namespace brevant
