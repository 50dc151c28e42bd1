// The mail client, on libcurl's SMTP support and its MIME API.
#include "reports/mailclient.h"

#include "core/wait.h"
#include "reports/curlhandles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QMimeDatabase>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>
#include <QUuid>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

namespace brevant::reports {
namespace {

struct MailWords {
    using Failure = EMailError;
    static QString notInitialised() { return QStringLiteral("Biblioteca de e-mail nu poate fi initializata."); }
    static QString outOfMemory() { return QStringLiteral("Memorie insuficienta"); }
};
using Curl = curl::Checked<MailWords>;
using curl::List;

void append(List &list, const QByteArray &line) { Curl::append(list, line.constData()); }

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

// Longer addresses go out as commands and header lines that servers may cut
// or refuse; `tooLong` says what is refused, "Adresa ... este prea lunga".
void checkLength(const QString &address, const QString &tooLong)
{
    const QByteArray bytes = address.toUtf8();
    if (bytes.size() > kMaxAddressLength || bytes.lastIndexOf('@') > kMaxLocalPartLength)
        throw Error(QStringLiteral("%1: o adresa de e-mail are cel mult %2 caractere, dintre care cel mult %3 "
                                   "inainte de @.")
                        .arg(tooLong)
                        .arg(kMaxAddressLength)
                        .arg(kMaxLocalPartLength));
}

// An attachment, open from before connecting until the message is sent, and
// read as it goes out: never held whole.
struct Attachment {
    QString path;
    QString fileName;
    QByteArray contentType;
    std::unique_ptr<QFile> file;
    qint64 size = 0; // as checked; exactly this much is sent
    qint64 sent = 0;
    bool changed = false; // it ended early while being sent
};

[[noreturn]] void unreadable(const QString &path, const QString &why)
{
    throw Error(
        QStringLiteral("Fisierul de atasat %1 nu poate fi citit: %2.").arg(QDir::toNativeSeparators(path), why));
}

// Whether the whole file is UTF-8, read in pieces; it is left at its start.
bool isUtf8(const Attachment &a)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    std::vector<char> buffer(64 * 1024);
    std::vector<QChar> decoded(size_t(utf8.requiredSpace(qsizetype(buffer.size()))));
    for (;;) {
        const qint64 n = a.file->read(buffer.data(), qint64(buffer.size()));
        if (n < 0)
            unreadable(a.path, QStringLiteral("eroare la citire"));
        if (n == 0)
            break;
        utf8.appendToBuffer(decoded.data(), QByteArrayView(buffer.data(), n));
        if (utf8.hasError())
            break;
    }
    // A sequence cut short at the end is an error only once something follows it.
    utf8.appendToBuffer(decoded.data(), QByteArrayView("\n"));
    if (!a.file->seek(0))
        unreadable(a.path, QStringLiteral("eroare la citire"));
    return !utf8.hasError();
}

// Opened, and text files checked for UTF-8, before connecting: a file that
// cannot be read stops the sending before anything reaches the server.
std::vector<Attachment> openAttachments(const QStringList &paths)
{
    static const QMimeDatabase mimeTypes;
    std::vector<Attachment> list;
    for (const QString &path : paths) {
        const QFileInfo info(path);
        Attachment a;
        a.path = path;
        a.file = std::make_unique<QFile>(path);
        if (!info.exists())
            unreadable(path, QStringLiteral("nu exista"));
        if (info.isDir())
            unreadable(path, QStringLiteral("este un folder"));
        if (!a.file->open(QIODevice::ReadOnly))
            unreadable(path, info.isReadable() ? QStringLiteral("nu poate fi deschis")
                                               : QStringLiteral("nu aveti drept de citire"));
        a.size = a.file->size();
        a.fileName = info.fileName();
        const QMimeType type = mimeTypes.mimeTypeForFile(info, QMimeDatabase::MatchExtension);
        a.contentType = type.name().toLatin1();
        // Without a charset, readers take text for US-ASCII.
        if (type.inherits(QStringLiteral("text/plain")) && isUtf8(a))
            a.contentType += "; charset=utf-8";
        list.push_back(std::move(a));
    }
    return list;
}

size_t readAttachment(char *buffer, size_t size, size_t count, void *arg)
{
    auto *a = static_cast<Attachment *>(arg);
    const qint64 wanted = std::min(qint64(size * count), a->size - a->sent);
    if (wanted == 0)
        return 0;
    const qint64 n = a->file->read(buffer, wanted);
    if (n <= 0) {
        // Shorter than announced: the message would go out cut.
        a->changed = true;
        return CURL_READFUNC_ABORT;
    }
    a->sent += n;
    return size_t(n);
}

int seekAttachment(void *arg, curl_off_t offset, int origin)
{
    auto *a = static_cast<Attachment *>(arg);
    if (origin != SEEK_SET || !a->file->seek(offset))
        return CURL_SEEKFUNC_CANTSEEK;
    a->sent = offset;
    return CURL_SEEKFUNC_OK;
}

// Base64 in lines of 76 characters.
qint64 base64Size(qint64 bytes)
{
    const qint64 chars = (bytes + 2) / 3 * 4;
    return chars + (chars + 75) / 76 * 2;
}

// Text lines ending in CR LF as quoted-printable, lines within 76
// characters. Encoded here rather than by libcurl, so that the message's
// size is known and with it when the whole message has gone out.
QByteArray quotedPrintable(const QByteArray &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(text.size() + text.size() / 8);
    qsizetype column = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const uchar c = uchar(text[i]);
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
            out += "\r\n";
            column = 0;
            ++i;
            continue;
        }
        const bool lineEnds = i + 1 == text.size() || text[i + 1] == '\r';
        const bool literal = (c >= 33 && c <= 126 && c != '=') || ((c == ' ' || c == '\t') && !lineEnds);
        const qsizetype width = literal ? 1 : 3;
        if (column + width > 75) {
            out += "=\r\n";
            column = 0;
        }
        if (literal)
            out += char(c);
        else
            out.append('=').append(hex[c >> 4]).append(hex[c & 15]);
        column += width;
    }
    return out;
}

QString mebibytes(qint64 bytes)
{
    constexpr qint64 MiB = 1024 * 1024;
    return bytes % MiB == 0 ? QString::number(bytes / MiB)
                            : QString::number(double(bytes) / MiB, 'f', 1).replace(u'.', u',');
}

// A parameter of a header in the form mail defines for text that is not
// ASCII: UTF-8, percent-encoded, in pieces short enough for a line each.
QByteArray extendedParameter(const QByteArray &name, const QString &value)
{
    const QByteArray encoded = "UTF-8''" + QUrl::toPercentEncoding(value);
    constexpr qsizetype piece = 60;
    if (encoded.size() <= piece)
        return name + "*=" + encoded;
    QByteArray out;
    for (qsizetype i = 0, n = 0; i < encoded.size(); ++n) {
        qsizetype length = std::min(piece, encoded.size() - i);
        // Never between a % and its two digits.
        if (i + length < encoded.size()) {
            if (encoded[i + length - 1] == '%')
                length -= 1;
            else if (encoded[i + length - 2] == '%')
                length -= 2;
        }
        if (n > 0)
            out += ";\r\n ";
        out += name + '*' + QByteArray::number(n) + "*=" + encoded.mid(i, length);
        i += length;
    }
    return out;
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

using Clock = std::chrono::steady_clock;

// What the exchange showed of itself, kept to say what failed: where it
// got, the server's last reply, and the overall deadline.
struct Exchange {
    enum class Step { Greeting, Sender, Recipient, Data };
    Step step = Step::Greeting; // where it failed, if it did
    bool quitting = false;
    QStringList reply; // lines of the server's last reply
    bool replyComplete = true;
    int replyCode = 0;        // of the last complete reply
    bool dataInvited = false; // 354 after DATA: what follows is the message
    int finalReply = 0;       // the reply to the message's final dot
    Clock::time_point deadline;
    bool pastDeadline = false;
};

// Server text shown to the user: printable and of a readable length.
QString printable(const QByteArray &line)
{
    QString text = QString::fromUtf8(line.left(300));
    for (QChar &c : text)
        if (!c.isPrint())
            c = u' ';
    return text.trimmed();
}

int onDebug(CURL *, curl_infotype type, char *data, size_t size, void *arg)
{
    auto *x = static_cast<Exchange *>(arg);
    const QByteArray line = QByteArray(data, qsizetype(size)).trimmed();
    if (type == CURLINFO_HEADER_OUT) {
        // Only the command's name: AUTH carries the password.
        using Step = Exchange::Step;
        if (line.startsWith("MAIL FROM:"))
            x->step = Step::Sender;
        else if (line.startsWith("RCPT TO:"))
            x->step = Step::Recipient;
        else if (line == "DATA")
            x->step = Step::Data;
        else if (line == "QUIT")
            x->quitting = true;
    } else if (type == CURLINFO_HEADER_IN && !x->quitting) {
        // The reply to QUIT says nothing of what failed before.
        if (x->replyComplete)
            x->reply.clear();
        x->reply << printable(line);
        // "250-" goes on, "250 " ends the reply.
        x->replyComplete = line.size() < 4 || line[3] != '-';
        if (x->replyComplete) {
            x->replyCode = line.left(3).toInt();
            if (x->step == Exchange::Step::Data && x->dataInvited && x->finalReply == 0)
                x->finalReply = x->replyCode;
            else if (x->step == Exchange::Step::Data && x->replyCode == 354)
                x->dataInvited = true;
        }
    }
    return 0;
}

// Called all along, and each second of the wait for QUIT's reply, which
// libcurl's own time-out does not cover.
int onProgress(void *arg, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    auto *x = static_cast<Exchange *>(arg);
    x->pastDeadline = Clock::now() >= x->deadline;
    return x->pastDeadline ? 1 : 0;
}

// A failed exchange in a Romanian sentence that says what failed, the mail
// layer's own text after it.
QString failure(CURLcode rc, const QString &original, const Exchange &x, bool messageSent)
{
    const QString reply = x.reply.join(u' ');
    // Only a refusal or an answer not understood: a greeting or a list of
    // extensions would say nothing of the failure.
    const QString answered = reply.isEmpty() || (x.replyCode < 400 && rc != CURLE_WEIRD_SERVER_REPLY)
                                 ? QString()
                                 : QStringLiteral(" (raspunsul serverului: %1)").arg(reply);
    const bool timedOut = rc == CURLE_OPERATION_TIMEDOUT || (rc == CURLE_ABORTED_BY_CALLBACK && x.pastDeadline);
    QString what;
    if (messageSent && x.finalReply >= 400)
        what = QStringLiteral("Serverul de e-mail a refuzat mesajul dupa primirea lui; mesajul nu a fost livrat")
               + answered;
    else if (messageSent)
        // It may have the message already: a second sending could deliver it twice.
        what = (timedOut ? QStringLiteral("Serverul de e-mail nu a confirmat la timp primirea mesajului")
                         : QStringLiteral("Serverul de e-mail nu a confirmat primirea mesajului") + answered)
               + QStringLiteral("; mesajul poate sa fi fost livrat, verificati la destinatar inainte de a-l "
                                "trimite din nou");
    else if (timedOut)
        what = QStringLiteral("Trimiterea e-mailului a depasit timpul permis; mesajul nu a fost trimis");
    else if (rc == CURLE_LOGIN_DENIED)
        what = QStringLiteral("Autentificarea la serverul de e-mail a esuat, utilizatorul sau parola nu sunt "
                              "acceptate")
               + answered;
    else if (rc == CURLE_USE_SSL_FAILED)
        what = QStringLiteral("Serverul de e-mail nu ofera criptarea (STARTTLS) ceruta; mesajul nu a fost trimis");
    else if (x.step == Exchange::Step::Sender && x.replyCode >= 400)
        // MAIL FROM carries the message's size too.
        what = QStringLiteral("Serverul de e-mail a refuzat expeditorul sau marimea mesajului; mesajul nu a fost "
                              "trimis")
               + answered;
    else if (x.step == Exchange::Step::Recipient && x.replyCode >= 400)
        what = QStringLiteral("Serverul de e-mail a refuzat destinatarul; mesajul nu a fost trimis") + answered;
    else if (rc == CURLE_WEIRD_SERVER_REPLY || x.replyCode >= 400)
        what = QStringLiteral("Serverul de e-mail a refuzat sau nu a inteles o comanda; mesajul nu a fost trimis")
               + answered;
    else
        what = QStringLiteral("Mesajul nu a putut fi trimis");
    return what + QStringLiteral(": ") + original;
}

void check(CURLcode rc)
{
    if (rc != CURLE_OK)
        throw EMailError(QString::fromUtf8(curl_easy_strerror(rc)));
}

// A part's own header, which libcurl then does not write itself.
void setHeader(curl_mimepart *part, const QByteArray &line)
{
    List headers;
    append(headers, line);
    check(curl_mime_headers(part, headers.get(), 1));
    (void)headers.release(); // the part owns it now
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
    checkLength(message.to, QStringLiteral("Adresa destinatarului este prea lunga"));
    checkLength(message.from, QStringLiteral("Adresa expeditorului este prea lunga"));
    checkLength(server.user, QStringLiteral("Utilizatorul serverului de e-mail este prea lung"));
    if (message.subject.contains(u'\r') || message.subject.contains(u'\n'))
        throw Error(QStringLiteral("Subiectul contine un caracter nepermis (sfarsit de rand)."));
    // The parts' callbacks point into it: no element moves once the message is built.
    std::vector<Attachment> attachments = openAttachments(message.attachments);
    const QByteArray body = quotedPrintable(crlfLines(message.body));
    const QByteArray subject = encodeHeaderText(message.subject);

    // Headers and the parts' own take less than this.
    qint64 size = 2048 + subject.size() + body.size();
    for (const Attachment &a : attachments)
        size += 512 + base64Size(a.size);
    if (size > maxMessageBytes)
        throw Error(QStringLiteral("Mesajul, cu atasamentele, are %1 MiB si depaseste limita de %2 MiB a unui "
                                   "e-mail; nu a fost trimis.")
                        .arg(mebibytes(size), mebibytes(maxMessageBytes)));

    Curl::initialise();
    // Released after the handle that uses them.
    char errorText[CURL_ERROR_SIZE] = {};
    Exchange exchange;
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
    append(headers, "Subject: " + subject);
    append(headers, "Message-ID: <" + QUuid::createUuid().toString(QUuid::WithoutBraces).toLatin1() + '@'
                        + messageIdDomain(message.from).toLatin1() + '>');
    append(headers, "MIME-Version: 1.0");

    mime.reset(curl_mime_init(c));
    if (!mime)
        throw EMailError(MailWords::outOfMemory());
    curl_mimepart *text = curl_mime_addpart(mime.get());
    if (!text)
        throw EMailError(MailWords::outOfMemory());
    check(curl_mime_data(text, body.constData(), size_t(body.size())));
    check(curl_mime_type(text, "text/plain; charset=UTF-8"));
    setHeader(text, "Content-Transfer-Encoding: quoted-printable");
    for (Attachment &a : attachments) {
        curl_mimepart *part = curl_mime_addpart(mime.get());
        if (!part)
            throw EMailError(MailWords::outOfMemory());
        check(curl_mime_data_cb(part, curl_off_t(a.size), readAttachment, seekAttachment, nullptr, &a));
        check(curl_mime_encoder(part, "base64"));
        if (isPrintableAscii(a.fileName)) {
            check(curl_mime_type(part, a.contentType.constData()));
            check(curl_mime_filename(part, a.fileName.toLatin1().constData()));
        } else {
            // Other names travel percent-encoded as UTF-8, the parameter
            // form mail defines for them, and as encoded words too, for
            // readers that know only the older form.
            const QByteArray words = '"' + encodeHeaderText(a.fileName) + '"';
            check(curl_mime_type(part, (a.contentType + ";\r\n name=" + words).constData()));
            setHeader(part, "Content-Disposition: attachment;\r\n filename=" + words + ";\r\n "
                                + extendedParameter("filename", a.fileName));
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
    // One bound for the whole sending. libcurl's own does not cover the
    // reply to QUIT, which the progress callback ends; and QUIT goes out on
    // this handle, not later from the connection cache with none.
    Curl::set<CURLOPT_TIMEOUT_MS>(c, long(sendTimeoutSeconds) * 1000);
    Curl::set<CURLOPT_FORBID_REUSE>(c, 1L);
    // The server's replies, to say what it refused.
    Curl::set<CURLOPT_DEBUGFUNCTION>(c, onDebug);
    Curl::set<CURLOPT_DEBUGDATA>(c, &exchange);
    Curl::set<CURLOPT_VERBOSE>(c, 1L);

    WaitScope wait(QStringLiteral("Se trimite mesajul prin serverul de e-mail"));
    exchange.deadline = Clock::now() + std::chrono::seconds(sendTimeoutSeconds);
    const std::optional<CURLcode> done = Curl::perform(c, wait, onProgress, &exchange);
    // A failure or a cancel after the message was accepted, at QUIT, loses nothing.
    if (exchange.finalReply == 250 || done == CURLE_OK)
        return;
    for (const Attachment &a : attachments)
        if (a.changed)
            throw EMailError(QStringLiteral("Fisierul de atasat %1 s-a schimbat in timpul trimiterii; mesajul nu a "
                                            "fost trimis.")
                                 .arg(QDir::toNativeSeparators(a.path)));
    // Everything went out, the final dot included, when the upload is whole;
    // the count includes the dots doubled at line starts.
    curl_off_t uploaded = 0;
    curl_off_t total = -1;
    curl_easy_getinfo(c, CURLINFO_SIZE_UPLOAD_T, &uploaded);
    curl_easy_getinfo(c, CURLINFO_CONTENT_LENGTH_UPLOAD_T, &total);
    const bool messageSent = exchange.dataInvited && total >= 0 && uploaded >= total;
    if (!done) {
        // Before the final dot the connection was dropped and the server
        // discards what it got; after it, the message may be with the server.
        if (!messageSent)
            throw Cancelled();
        throw EMailError(QStringLiteral("Trimiterea a fost anulata dupa ce mesajul a ajuns la serverul de e-mail, "
                                        "inainte ca serverul sa confirme primirea; mesajul poate sa fi fost livrat, "
                                        "verificati la destinatar inainte de a-l trimite din nou."));
    }
    const CURLcode rc = *done;
    // The overall bound, which ended the exchange through the progress callback, in libcurl's words.
    const QString original = exchange.pastDeadline && rc == CURLE_ABORTED_BY_CALLBACK
                                 ? QString::fromUtf8(curl_easy_strerror(CURLE_OPERATION_TIMEDOUT))
                             : errorText[0] ? QString::fromUtf8(errorText)
                                            : QString::fromUtf8(curl_easy_strerror(rc));
    throw EMailError(failure(rc, original, exchange, messageSent));
}

} // namespace brevant::reports
