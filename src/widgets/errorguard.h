#pragma once

#include <QObject>
#include <QString>
#include <functional>

namespace brevant::widgets {

// Every handler runs inside guarded(): an error it raises is shown to the
// user (by default in a message box with the error's message) and control
// returns to the event loop. Nothing escapes into Qt.
using ErrorSink = std::function<void(const QString &message)>;

// Replaces where errors go (tests install a recorder); returns the previous
// sink. An empty sink puts the default back: a message box titled with the
// application title, or stderr when there is no QApplication.
ErrorSink setErrorSink(ErrorSink sink);
// Shows one message through the current sink.
void showError(const QString &message);
// The same for what the user is told when work ends well (an information
// box by default); tests install a recorder.
ErrorSink setInfoSink(ErrorSink sink);
void showInfo(const QString &message);

// Runs `handler`; returns false when it raised an error (already shown):
// brevant::Error shows its message, std::exception its what() (UTF-8),
// anything else "Unknown error". A wait the user cancelled (Cancelled)
// shows nothing; a cancel holds for every wait of the handler.
bool guarded(const std::function<void()> &handler);

// Runs the handler of `receiver` inside the guard each time `signal` of
// `sender` fires: how a window wires its buttons and boxes to its handlers.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection connectHandler(Sender *sender, Signal signal, Receiver *receiver, void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver,
                            [receiver, handler] { guarded([receiver, handler] { (receiver->*handler)(); }); });
}

// The same for a handler that is not a member function; it lives as long as `context`.
template <typename Sender, typename Signal>
QMetaObject::Connection connectHandler(Sender *sender, Signal signal, QObject *context, std::function<void()> handler)
{
    return QObject::connect(sender, signal, context, [handler = std::move(handler)] { guarded(handler); });
}

} // namespace brevant::widgets
