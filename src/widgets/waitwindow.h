#pragma once

#include <QString>

namespace brevant {
struct WaitHooks;
}

namespace brevant::widgets {

// How the program shows that a blocking call waits on the window thread
// (a database connect or statement, a report transfer, a mail), installed
// by the Application at start-up:
//   - after 200 ms, every window shows the wait cursor, so that a call of
//     a few milliseconds does not make it flicker;
//   - after about a second, a small modal window over the waiting screen
//     says what is waited for and for how long, with "Anuleaza". Meanwhile
//     the windows repaint and take no other input.
// "Anuleaza", Escape or closing the window cancel the wait; the call then
// stops and raises Cancelled, and so does every later wait of the same
// handler (see ActionWaits), so that the action ends as it began.
// Waits on other threads show nothing and are never cancelled from here.
void installWaitWindow();
// The hooks installed, for tests that look between the waits and them.
const WaitHooks &waitWindowHooks();

// The waits of one handler: a cancel holds for all of them, until the
// handler returns. The error guard opens one around every handler.
class ActionWaits {
public:
    ActionWaits() noexcept;
    ~ActionWaits();
    ActionWaits(const ActionWaits &) = delete;
    ActionWaits &operator=(const ActionWaits &) = delete;
};

} // namespace brevant::widgets
