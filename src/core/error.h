#pragma once

#include <QString>
#include <QByteArray>
#include <exception>

namespace brevant {

// The one error type that handlers raise and the error guard shows.
// The message is the user-facing text, already in the user's language.
class Error : public std::exception {
public:
    explicit Error(QString message) : message_(std::move(message)), utf8_(message_.toUtf8()) {}
    const QString &message() const noexcept { return message_; }
    const char *what() const noexcept override { return utf8_.constData(); }

private:
    QString message_;
    QByteArray utf8_;
};

} // namespace brevant
