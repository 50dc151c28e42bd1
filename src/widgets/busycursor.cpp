#include "widgets/busycursor.h"

#include "core/wait.h"

#include <QCursor>
#include <QGuiApplication>
#include <QThread>

namespace brevant::widgets {
namespace {

// Set by this hook only, on the window thread only.
bool shown = false;

void showBusy(bool busy) noexcept
{
    // Windows belong to the GUI thread; a call on another thread waits unseen.
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread())
        return;
    try {
        if (busy && !shown) {
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            shown = true;
        } else if (!busy && shown) {
            shown = false;
            QGuiApplication::restoreOverrideCursor();
        }
    } catch (...) {
        // A cursor that cannot change is no reason to fail the call.
    }
}

} // namespace

namespace {
const WaitHooks hooks{[](const QString &) noexcept { showBusy(true); }, nullptr, []() noexcept { showBusy(false); }};
} // namespace

void installBusyCursor() { setWaitHooks(&hooks); }

} // namespace brevant::widgets
