#pragma once

#include <QString>
#include <functional>

namespace brevant::ui {

// Every handler runs inside guarded(): an error it raises is shown to the
// user (by default in a message box with the error's message) and control
// returns to the event loop. Nothing escapes into Qt.
using ErrorSink = std::function<void(const QString &message)>;

// Replaces where errors go (tests install a recorder); returns the previous sink.
ErrorSink setErrorSink(ErrorSink sink);
// Shows one message through the current sink.
void showError(const QString &message);

// Runs `handler`; returns false when it raised an error (already shown).
bool guarded(const std::function<void()> &handler);

} // namespace brevant::ui
