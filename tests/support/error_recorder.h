#pragma once

#include "widgets/errorguard.h"

#include <QStringList>

namespace brevant::test {

// Collects, while it lives, the messages that would have gone to a message
// box, and puts the sink it found back afterwards.
class ErrorRecorder {
public:
    ErrorRecorder() : previous_(widgets::setErrorSink([this](const QString &message) { messages << message; })) {}
    ~ErrorRecorder() { widgets::setErrorSink(previous_); }
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;

    QStringList messages;

private:
    widgets::ErrorSink previous_;
};

} // namespace brevant::test
