/*
 * Runs the Python mail script through LoopbackServer with flags chosen by the mode, then reads
 * what it recorded from files in a private temporary folder. The files hold one line per accepted
 * connection, one Base64 line of unread bytes per closed connection, and one message-N.json per
 * message. Every reader reopens its files on each call, so results grow as the server works.
 */
#include "support/smtp_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

namespace brevant::test {

namespace {

// Non-string items become empty strings, and a value that is not an array gives an empty list.
QStringList strings(const QJsonValue &v)
{
    QStringList list;
    for (const QJsonValue &s : v.toArray())
        list << s.toString();
    return list;
}

// A missing or non-string value decodes to an empty array.
QByteArray base64(const QJsonValue &v) { return QByteArray::fromBase64(v.toString().toLatin1()); }

} // namespace

// Unlike ServiceRequest::header, every matching header is kept in received order, e.g. two
// Received headers give two values.
QStringList ReceivedMail::header(const QString &name) const
{
    QStringList values;
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            values << h.second;
    return values;
}

SmtpServer::SmtpServer(Mode mode)
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    // BREVANT_SMTP_SERVER is the script's path from the build; the folder comes first and the
    // mode's flags follow it.
    QStringList args{QStringLiteral(BREVANT_SMTP_SERVER), dir_.path()};
    switch (mode) {
    case Mode::Plain: break;
    case Mode::StartTls:
    // Both TLS modes create the certificate at certificateFile() and pass it, with the key, after
    // --starttls; StallMailTls adds --stall-mail, so it is StartTls combined with StallMail.
    case Mode::StallMailTls: {
        const QString key = dir_.filePath(QStringLiteral("key.pem"));
        makeLoopbackCertificate(certificateFile(), key);
        args << QStringLiteral("--starttls") << certificateFile() << key;
        if (mode == Mode::StallMailTls)
            args << QStringLiteral("--stall-mail");
        break;
    }
    case Mode::Silent: args << QStringLiteral("--silent"); break;
    case Mode::StallData: args << QStringLiteral("--stall-data"); break;
    case Mode::StallBody: args << QStringLiteral("--stall-body"); break;
    case Mode::StallMail: args << QStringLiteral("--stall-mail"); break;
    case Mode::StallQuit: args << QStringLiteral("--stall-quit"); break;
    case Mode::RefuseSender: args << QStringLiteral("--refuse-mail"); break;
    case Mode::RefuseRecipient: args << QStringLiteral("--refuse-rcpt"); break;
    case Mode::RefuseMessage: args << QStringLiteral("--refuse-data"); break;
    case Mode::DenyLogin: args << QStringLiteral("--deny-auth"); break;
    }
    // Debian's interpreter, with its python3-aiosmtpd.
    server_ =
        std::make_unique<LoopbackServer>(args, 20, "the mail server did not start (is python3-aiosmtpd installed?)");
    // A start failure throws out of LoopbackServer before this line, and dir_ is destroyed as the
    // construction unwinds.
    port_ = server_->port();
}

SmtpServer::~SmtpServer() = default;

QString SmtpServer::certificateFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }

// Counts newline characters, so a last line without its newline is not counted; a missing file
// counts as zero connections.
int SmtpServer::connections() const
{
    QFile f(dir_.filePath(QStringLiteral("connections")));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

// Each line is one closed connection's unread bytes in Base64; an empty line gives an empty entry,
// which keeps the list aligned with the connections.
QList<QByteArray> SmtpServer::unreadAtClose() const
{
    QList<QByteArray> list;
    QFile f(dir_.filePath(QStringLiteral("closed")));
    if (f.open(QIODevice::ReadOnly))
        while (!f.atEnd())
            list << QByteArray::fromBase64(f.readLine().trimmed());
    return list;
}

// Reads message-1.json upward until the first file that cannot be opened; fields absent from a
// file stay empty or false.
QList<ReceivedMail> SmtpServer::messages() const
{
    QList<ReceivedMail> list;
    for (int n = 1;; ++n) {
        QFile f(dir_.filePath(QStringLiteral("message-%1.json").arg(n)));
        if (!f.open(QIODevice::ReadOnly))
            break;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ReceivedMail m;
        m.tls = o.value(QStringLiteral("tls")).toBool();
        m.auth = strings(o.value(QStringLiteral("auth")));
        m.mailFrom = o.value(QStringLiteral("mail_from")).toString();
        m.rcptTos = strings(o.value(QStringLiteral("rcpt_tos")));
        m.data = base64(o.value(QStringLiteral("data")));
        // Header pairs are [name, value] arrays; a short array yields empty strings.
        for (const QJsonValue &h : o.value(QStringLiteral("headers")).toArray())
            m.headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
        m.subject = o.value(QStringLiteral("subject")).toString();
        m.contentType = o.value(QStringLiteral("content_type")).toString();
        m.body = o.value(QStringLiteral("body")).toString();
        m.bodyType = o.value(QStringLiteral("body_type")).toString();
        // The braces fill ReceivedAttachment in its declared field order: file name, content type,
        // charset, then the decoded data.
        for (const QJsonValue &a : o.value(QStringLiteral("attachments")).toArray()) {
            const QJsonObject ao = a.toObject();
            m.attachments.append(
                {ao.value(QStringLiteral("filename")).toString(), ao.value(QStringLiteral("content_type")).toString(),
                 ao.value(QStringLiteral("charset")).toString(), base64(ao.value(QStringLiteral("data")))});
        }
        list.append(m);
    }
    return list;
}

} // namespace brevant::test
