#pragma once

#include "widgets/errorguard.h"

#include <QStringList>
#include <ostream>

// Readable QString values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace brevant::widgets::test {

// Collects the messages that would have gone to a message box.
class ErrorRecorder {
public:
    ErrorRecorder()
        : previous_(setErrorSink([this](const QString &message) { messages << message; }))
    {
    }
    ~ErrorRecorder() { setErrorSink(previous_); }
    ErrorRecorder(const ErrorRecorder &) = delete;
    ErrorRecorder &operator=(const ErrorRecorder &) = delete;

    QStringList messages;

private:
    ErrorSink previous_;
};

} // namespace brevant::widgets::test
