#pragma once

// A small mail client: one message with attachments through an SMTP server,
// optionally switching to TLS with STARTTLS before it logs in.

#include "core/error.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace brevant::reports {

// The mail exchange failed (connection, STARTTLS, TLS, login, refusal,
// time-out). The text says in Romanian what failed and ends with the mail
// layer's own.
class EMailError : public Error {
public:
    using Error::Error;
};

struct MailServer {
    QString host;
    int port = 25;
    // STARTTLS before logging in, or nothing is sent; false keeps the
    // session plain even where the server offers TLS.
    bool requireTls = false;
    QString user; // empty: the client does not log in
    QString password;
};

struct MailMessage {
    QString from; // a bare address: the From header and the envelope sender
    QString to;   // one bare address, never split
    QString subject;
    QString body;            // plain text
    QStringList attachments; // paths, attached in this order under their own file names
};

// What an address may be at most, in bytes of UTF-8: all of it, and the
// part before the @.
inline constexpr qsizetype kMaxAddressLength = 254;
inline constexpr qsizetype kMaxLocalPartLength = 64;

class MailClient {
public:
    // A PEM file of certificate authorities to trust; empty: the system's
    // store only. The server's certificate and host name are always checked.
    QString caFile;
    // Connecting, the TLS handshake and logging in may last this long.
    int connectTimeoutMs = 30000;
    // An exchange that makes no progress for this long ends.
    int stallTimeoutSeconds = 60;
    // The whole sending, from connecting to the reply to QUIT, lasts at
    // most this long.
    int sendTimeoutSeconds = 60;
    // A larger message, counted as it travels (attachments in Base64), is
    // refused before connecting.
    qint64 maxMessageBytes = 25 * 1024 * 1024;

    // Checks the message and opens every attachment, then connects, sends
    // (the attachments read from their files as they go out) and
    // disconnects. Throws Error for a message that cannot be sent as it is
    // (nothing is sent then) and EMailError for a failed exchange.
    void send(const MailServer &server, const MailMessage &message) const;
};

// A header text as mail carries it: unchanged when it is printable ASCII,
// else UTF-8 encoded words, one folded line each.
QByteArray encodeHeaderText(const QString &text);

} // namespace brevant::reports
