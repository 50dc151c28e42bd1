#pragma once

#include "support/loopback_server.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

namespace brevant::test {

// One attachment as the server's mail parser read it.
struct ReceivedAttachment {
    QString fileName;
    QString contentType;
    QString charset; // empty when the part names none
    QByteArray data;
};

// One message as the mail server received it.
struct ReceivedMail {
    bool tls = false;                       // the message travelled after STARTTLS
    QStringList auth;                       // mechanism, user, password; empty when no AUTH
    QString mailFrom;                       // envelope sender
    QStringList rcptTos;                    // envelope recipients
    QByteArray data;                        // the message as sent
    QList<QPair<QString, QString>> headers; // decoded, in order
    QString subject;                        // decoded
    QString contentType;                    // of the whole message
    QString body;                           // the plain-text part, decoded, lines ending in "\n"
    QString bodyType;                       // its Content-Type header
    QList<ReceivedAttachment> attachments;
    // Values of a header (names compare without case), in order.
    QStringList header(const QString &name) const;
};

// A mail server on loopback (tests/support/smtp_server.py, aiosmtpd under
// Debian's Python) that records what it receives. AUTH is offered and
// accepts any user unless the mode says otherwise. Throws
// std::runtime_error when it cannot start.
class SmtpServer {
public:
    enum class Mode {
        Plain,           // no STARTTLS offered
        StartTls,        // STARTTLS offered with a certificate made for this run
        Silent,          // accepts connections, never greets
        StallData,       // never answers the end of a message's data
        StallBody,       // reads nothing for 6 s after inviting a message's data, then goes on
        StallMail,       // never answers MAIL FROM
        StallMailTls,    // StartTls that never answers MAIL FROM
        StallQuit,       // accepts messages, never answers QUIT
        RefuseSender,    // refuses every sender: "553 5.7.1 Sender address rejected"
        RefuseRecipient, // refuses every recipient: "550 5.1.1 User unknown"
        RefuseMessage,   // refuses every message after its data: "552 5.3.4 Message too big"
        DenyLogin,       // refuses every login
    };
    explicit SmtpServer(Mode mode = Mode::Plain);
    ~SmtpServer();
    SmtpServer(const SmtpServer &) = delete;
    SmtpServer &operator=(const SmtpServer &) = delete;

    int port() const { return port_; }
    // The certificate (its own authority) a client must trust for StartTls;
    // issued to the address 127.0.0.1 only.
    QString certificateFile() const;

    // Connections accepted so far.
    int connections() const;
    // Of each connection that has ended, in order, what came on it that the
    // server had not read: what a client sent after the step the server is
    // stalled on.
    QList<QByteArray> unreadAtClose() const;
    QList<ReceivedMail> messages() const;

private:
    QTemporaryDir dir_;
    std::unique_ptr<LoopbackServer> server_;
    int port_ = 0;
};

} // namespace brevant::test
