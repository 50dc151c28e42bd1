// The mail client, on libcurl's SMTP support and its MIME API.
#include "reports/mailclient.h"

#include "reports/curlhandles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QUrl>
#include <QUuid>

#include <memory>

namespace brevant::reports {
namespace {

struct MailWords {
    using Failure = EMailError;
    static QString notInitialised() { return QStringLiteral("Biblioteca de e-mail nu poate fi initializata."); }
    static QString outOfMemory() { return QStringLiteral("Memorie insuficienta"); }
};
using Curl = curl::Checked<MailWords>;
using curl::List;

void append(List &list, const QByteArray &line)
{
    Curl::append(list, line.constData());
}

// An address goes into the envelope's commands and a header line as it is:
// a line end would start a command or a header of its own, and an angle
// bracket would end the address early and add parameters to the command.
void checkAddress(const QString &address, const QString &what)
{
    if (address.trimmed().isEmpty())
        throw Error(QStringLiteral("%1 lipseste.").arg(what));
    for (const QChar c : address) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f || c == u'<' || c == u'>')
            throw Error(QStringLiteral("%1 contine un caracter nepermis (sfarsit de rand, caracter de control, "
                                       "< sau >).")
                            .arg(what));
    }
}

struct Attachment {
    QString fileName;
    QByteArray contentType;
    QByteArray data;
};

// Read whole before connecting: a file that cannot be read stops the
// sending before anything reaches the server.
QList<Attachment> readAttachments(const QStringList &paths)
{
    static const QMimeDatabase mimeTypes;
    QList<Attachment> list;
    for (const QString &path : paths) {
        QFile file(path);
        const QFileInfo info(path);
        QString why;
        if (info.isDir())
            why = QStringLiteral("este un folder");
        else if (!file.open(QIODevice::ReadOnly))
            why = file.errorString();
        Attachment a;
        if (why.isEmpty()) {
            a.data = file.readAll();
            if (file.error() != QFileDevice::NoError)
                why = file.errorString();
        }
        if (!why.isEmpty())
            throw Error(
                QStringLiteral("Fisierul de atasat %1 nu poate fi citit: %2").arg(QDir::toNativeSeparators(path), why));
        a.fileName = info.fileName();
        a.contentType = mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension).name().toLatin1();
        list.append(std::move(a));
    }
    return list;
}

bool isPrintableAscii(const QString &text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() > 0x7e)
            return false;
    return true;
}

// Text travels with CR LF line ends, whatever the caller used.
QByteArray crlfLines(QString text)
{
    text.replace(QLatin1StringView("\r\n"), QLatin1StringView("\n"));
    text.replace(u'\r', u'\n');
    text.replace(QLatin1StringView("\n"), QLatin1StringView("\r\n"));
    return text.toUtf8();
}

// The right side of a Message-ID: the sender's domain when it is a plain
// host name.
QString messageIdDomain(const QString &from)
{
    static const QRegularExpression hostName(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9.-]*[A-Za-z0-9])?$"));
    const QString domain = from.section(u'@', -1);
    return from.contains(u'@') && hostName.match(domain).hasMatch() ? domain : QStringLiteral("localhost");
}

void check(CURLcode rc)
{
    if (rc != CURLE_OK)
        throw EMailError(QString::fromUtf8(curl_easy_strerror(rc)));
}

} // namespace

QByteArray encodeHeaderText(const QString &text)
{
    if (isPrintableAscii(text) && text.size() <= 900 && !text.contains(QLatin1StringView("=?")))
        return text.toLatin1();
    // Encoded words hold whole characters each and at most 75 characters;
    // 39 bytes of UTF-8 make a word of 64, so that a line with a header
    // name before it stays within 78.
    QByteArray out;
    QByteArray chunk;
    auto flush = [&] {
        if (!out.isEmpty())
            out += "\r\n ";
        out += "=?UTF-8?B?" + chunk.toBase64() + "?=";
        chunk.clear();
    };
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate() ? 2 : 1;
        const QByteArray character = text.mid(i, n).toUtf8();
        if (chunk.size() + character.size() > 39)
            flush();
        chunk += character;
        i += n;
    }
    flush();
    return out;
}

void MailClient::send(const MailServer &server, const MailMessage &message) const
{
    checkAddress(message.to, QStringLiteral("Adresa destinatarului"));
    checkAddress(message.from, QStringLiteral("Adresa expeditorului"));
    if (message.subject.contains(u'\r') || message.subject.contains(u'\n'))
        throw Error(QStringLiteral("Subiectul contine un caracter nepermis (sfarsit de rand)."));
    const QList<Attachment> attachments = readAttachments(message.attachments);

    Curl::initialise();
    // Released after the handle that uses them.
    char errorText[CURL_ERROR_SIZE] = {};
    curl::Mime mime;
    curl::Url url(curl_url());
    List headers;
    List recipients;
    curl::Easy handle(curl_easy_init());
    if (!handle || !url)
        throw EMailError(QStringLiteral("Biblioteca de e-mail nu poate porni o sesiune."));
    CURL *c = handle.get();

    // Set part by part, so that a host name cannot bring a path or a port of its own.
    QString host = server.host;
    if (host.contains(u':') && !host.startsWith(u'['))
        host = u'[' + host + u']'; // an IPv6 address
    if (curl_url_set(url.get(), CURLUPART_SCHEME, "smtp", 0) != CURLUE_OK
        || curl_url_set(url.get(), CURLUPART_HOST, host.toUtf8().constData(), 0) != CURLUE_OK)
        throw Error(QStringLiteral("Serverul de e-mail \"%1\" nu este un nume de server valid.").arg(server.host));
    if (curl_url_set(url.get(), CURLUPART_PORT, QByteArray::number(server.port).constData(), 0) != CURLUE_OK)
        throw Error(QStringLiteral("Portul serverului de e-mail %1 nu este valid.").arg(server.port));

    const QByteArray from = message.from.toUtf8();
    const QByteArray to = message.to.toUtf8();
    append(recipients, to);
    append(headers, "Date: " + QDateTime::currentDateTime().toString(Qt::RFC2822Date).toLatin1());
    append(headers, "From: " + from);
    append(headers, "To: " + to);
    append(headers, "Subject: " + encodeHeaderText(message.subject));
    append(headers, "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@'
                        + messageIdDomain(message.from).toLatin1() + '>');
    append(headers, "MIME-Version: 1.0");

    mime.reset(curl_mime_init(c));
    if (!mime)
        throw EMailError(MailWords::outOfMemory());
    const QByteArray body = crlfLines(message.body);
    curl_mimepart *text = curl_mime_addpart(mime.get());
    if (!text)
        throw EMailError(MailWords::outOfMemory());
    check(curl_mime_data(text, body.constData(), size_t(body.size())));
    check(curl_mime_type(text, "text/plain; charset=UTF-8"));
    check(curl_mime_encoder(text, "quoted-printable"));
    for (const Attachment &a : attachments) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        if (!part)
            throw EMailError(MailWords::outOfMemory());
        check(curl_mime_data(part, a.data.constData(), size_t(a.data.size())));
        check(curl_mime_type(part, a.contentType.constData()));
        check(curl_mime_encoder(part, "base64"));
        if (isPrintableAscii(a.fileName)) {
            check(curl_mime_filename(part, a.fileName.toLatin1().constData()));
        } else {
            // Other names travel percent-encoded as UTF-8, the parameter
            // form mail defines for them.
            List disposition;
            append(disposition,
                   "Content-Disposition: attachment; filename*=UTF-8''" + QUrl::toPercentEncoding(a.fileName));
            check(curl_mime_headers(part, disposition.get(), 1));
            (void)disposition.release(); // the part owns it now
        }
    }

    Curl::set<CURLOPT_CURLU>(c, url.get());
    Curl::set<CURLOPT_PROTOCOLS_STR>(c, "smtp");
    // Mail goes straight to the server, never through a proxy of the environment.
    Curl::set<CURLOPT_PROXY>(c, "");
    Curl::set<CURLOPT_NOSIGNAL>(c, 1L);
    Curl::set<CURLOPT_ERRORBUFFER>(c, errorText);
    Curl::set<CURLOPT_USE_SSL>(c, long(server.requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    Curl::set<CURLOPT_SSL_VERIFYPEER>(c, 1L);
    Curl::set<CURLOPT_SSL_VERIFYHOST>(c, 2L);
    if (!caFile.isEmpty())
        Curl::set<CURLOPT_CAINFO>(c, QFile::encodeName(caFile).constData());
#ifdef _WIN32
    // OpenSSL brings no certificate authorities on Windows: verify against the system's store.
    Curl::set<CURLOPT_SSL_OPTIONS>(c, long(CURLSSLOPT_NATIVE_CA));
#endif
    if (!server.user.isEmpty()) {
        Curl::set<CURLOPT_USERNAME>(c, server.user.toUtf8().constData());
        Curl::set<CURLOPT_PASSWORD>(c, server.password.toUtf8().constData());
    }
    Curl::set<CURLOPT_MAIL_FROM>(c, from.constData());
    Curl::set<CURLOPT_MAIL_RCPT>(c, recipients.get());
    Curl::set<CURLOPT_HTTPHEADER>(c, headers.get());
    Curl::set<CURLOPT_MIMEPOST>(c, mime.get());
    // Connecting covers the greeting, STARTTLS and the login; after that a
    // reply that does not come, or data that does not move, ends the call.
    Curl::set<CURLOPT_CONNECTTIMEOUT_MS>(c, long(connectTimeoutMs));
    Curl::set<CURLOPT_SERVER_RESPONSE_TIMEOUT>(c, long(stallTimeoutSeconds));
    Curl::set<CURLOPT_LOW_SPEED_LIMIT>(c, 1L);
    Curl::set<CURLOPT_LOW_SPEED_TIME>(c, long(stallTimeoutSeconds));

    const CURLcode rc = curl_easy_perform(c);
    if (rc != CURLE_OK)
        throw EMailError(errorText[0] ? QString::fromUtf8(errorText) : QString::fromUtf8(curl_easy_strerror(rc)));
}

} // namespace brevant::reports
