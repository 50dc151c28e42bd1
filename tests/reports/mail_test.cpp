// The mail client against a real SMTP server on loopback.
#include "core/wait.h"
#include "reports/curlhandles.h"
#include "reports/mailclient.h"
#include "support/cancelling_wait.h"
#include "support/smtp_server.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <optional>
#include <vector>

using namespace brevant;
using namespace brevant::reports;
using test::ReceivedMail;
using test::SmtpServer;

namespace {

// A minimal valid message with no attachments. Tests change one field of it at a time.
MailMessage simpleMessage()
{
    MailMessage m;
    m.from = QStringLiteral("b2b@alfa-distributie.ro");
    m.to = QStringLiteral("contabil@client-unu.ro");
    m.subject = QStringLiteral("Factura F1001");
    m.body = QStringLiteral("Buna ziua,\nfactura este atasata.\n");
    return m;
}

// Points at the loopback port of the given test server, with fixed credentials whose password
// includes a non-ASCII character.
MailServer serverAt(const SmtpServer &smtp, bool requireTls)
{
    MailServer s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = smtp.port();
    s.requireTls = requireTls;
    s.user = QStringLiteral("b2b");
    s.password = QStringLiteral("parolă-mail");
    return s;
}

// The message of the error `send` raised, or nothing when it succeeded.
template <class E = Error>
std::optional<QString> sendError(const MailClient &client, const MailServer &server, const MailMessage &message)
{
    // E narrows which exception counts as the error. Any other type escapes and fails the test, so
    // sendError<EMailError> also checks what kind of error was raised.
    try {
        client.send(server, message);
    } catch (const E &e) {
        return e.message();
    }
    return std::nullopt;
}

// Each case sends once. A failure must name its cause (STARTTLS missing, an untrusted certificate,
// or the host it was checked against) and deliver nothing.
TEST(MailClient, SessionsTlsAndLogin)
{
    const struct {
        const char *what;
        SmtpServer::Mode mode;
        bool requireTls;
        bool trusted; // the client trusts the server's certificate
        const char *host;
        const char *user;
        const char *password; // nullptr: an empty one
        const char *error;    // part of the mail layer's message; nullptr: delivered
    } cases[] = {
        {"plain session", SmtpServer::Mode::Plain, false, false, "127.0.0.1", "b2b", "parolă-mail", nullptr},
        {"STARTTLS required", SmtpServer::Mode::StartTls, true, true, "127.0.0.1", "b2b@beta.ro", "p", nullptr},
        {"TLS offered, not asked for", SmtpServer::Mode::StartTls, false, false, "127.0.0.1", "b2b", "p", nullptr},
        {"empty password", SmtpServer::Mode::StartTls, true, true, "127.0.0.1", "b2b", nullptr, nullptr},
        {"no user: no login", SmtpServer::Mode::Plain, false, false, "127.0.0.1", "", "p", nullptr},
        {"STARTTLS not offered", SmtpServer::Mode::Plain, true, true, "127.0.0.1", "b2b", "p", "STARTTLS"},
        {"untrusted certificate", SmtpServer::Mode::StartTls, true, false, "127.0.0.1", "b2b", "p", "certificate"},
        {"certificate of another host", SmtpServer::Mode::StartTls, true, true, "localhost", "b2b", "p", "localhost"},
    };
    // A server for each case, so the connection and message counts belong to that case alone.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        SmtpServer smtp(c.mode);
        MailClient client;
        // Without caFile the test certificate is not trusted. The "TLS offered, not asked for"
        // case still delivers because it never starts TLS.
        if (c.trusted)
            client.caFile = smtp.certificateFile();
        MailServer server = serverAt(smtp, c.requireTls);
        // With "localhost" the server's certificate does not match the host asked for, and the
        // error names that host.
        server.host = QString::fromUtf8(c.host);
        server.user = QString::fromUtf8(c.user);
        server.password = c.password ? QString::fromUtf8(c.password) : QString();

        const std::optional<QString> error = sendError<EMailError>(client, server, simpleMessage());
        // Even failing cases connect, and exactly once.
        EXPECT_EQ(smtp.connections(), 1) << "to the configured port";
        const QList<ReceivedMail> received = smtp.messages();
        if (c.error) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->contains(QString::fromUtf8(c.error), Qt::CaseInsensitive)) << error->toStdString();
            EXPECT_TRUE(received.isEmpty()) << "nothing delivered";
            continue;
        }
        EXPECT_FALSE(error) << error->toStdString();
        ASSERT_EQ(received.size(), 1);
        // The server offers STARTTLS in several cases, but TLS is used only when requireTls asks
        // for it.
        EXPECT_EQ(received[0].tls, c.requireTls) << "TLS exactly when asked for";
        // With no user there is no AUTH at all. Otherwise the recorded login is its first element,
        // taken as recorded, then the user and the password.
        const QStringList login = server.user.isEmpty()
                                      ? QStringList()
                                      : QStringList{received[0].auth.value(0), server.user, server.password};
        EXPECT_EQ(received[0].auth, login);
    }
}

// Four messages through one server: three with every attachment and non-ASCII or encoded-looking
// subjects, and one with an empty subject and the body alone.
TEST(MailClient, TheMessageArrivesWithItsHeadersTextAndAttachmentsIntact)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray binary;
    // 7 shares no factor with 256, so i from 0 to 255 already yields all 256 byte values; the rest
    // repeats them.
    for (int i = 0; i < 3000; ++i)
        binary.append(char(i * 7 % 256)); // every byte value, CR and LF among them
    // A character split across the pieces the client reads text in.
    const QByteArray acrossPieces = QByteArray(64 * 1024 - 1, 'a') + "ț\n";
    // The expected charset is utf-8 only for text files whose bytes are valid UTF-8. The Latin-1
    // file and the one cut in the middle of a character name none.
    const struct {
        QString name;
        QByteArray bytes;
        QString contentType;
        QString charset; // empty: none named
    } files[] = {
        {QStringLiteral("Factură F1001.pdf"), binary, QStringLiteral("application/pdf"), {}},
        {QStringLiteral("anexa \"2\".txt"), QByteArray("rand 1\nrand 2\r\n\r\n.\n.linie cu punct\n"),
         QStringLiteral("text/plain"), QStringLiteral("utf-8")},
        {QStringLiteral("date.xyz"), QByteArray(), QStringLiteral("application/octet-stream"), {}},
        {QStringLiteral("notă.txt"), QStringLiteral("Știință și țară\n").toUtf8(), QStringLiteral("text/plain"),
         QStringLiteral("utf-8")},
        {QStringLiteral("mare.csv"), acrossPieces, QStringLiteral("text/csv"), QStringLiteral("utf-8")},
        {QStringLiteral("latin1.txt"), QByteArray("tar\xe3\n"), QStringLiteral("text/plain"), {}},
        {QStringLiteral("taiat.txt"), QByteArray("tar\xc8"), QStringLiteral("text/plain"), {}},
        // A name whose encoded form needs several lines.
        {QString(100, QChar(u'ș')) + QStringLiteral(".txt"), QByteArray("x"), QStringLiteral("text/plain"),
         QStringLiteral("utf-8")},
    };
    // Kept in the order of files, which is the order the attachments must arrive in.
    QStringList paths;
    for (const auto &f : files) {
        QFile file(dir.filePath(f.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(f.bytes) == f.bytes.size());
        paths << file.fileName();
    }

    const QString subjects[] = {
        QStringLiteral("Factura F1001"),
        QStringLiteral("Factură și chitanță: ȘȚĂÎÂ șțăîâ"),
        // Long enough for several encoded words, with a character outside the
        // basic plane and text that looks like an encoded word.
        QStringLiteral("Situație =?x?= ") + QString(40, QChar(u'ț')) + QStringLiteral(" 🧾 ") + QString(60, u'a'),
        QString(),
    };
    // The CR LF and the line holding a lone dot check that line endings are normalised and that
    // such a line survives the SMTP data phase.
    const QString body = QStringLiteral("Bună ziua,\n\nVă trimitem factura; plata în 30 de zile.\r\n.\nȘtefan Țuțu\n");
    SmtpServer smtp;
    MailClient client;
    for (const QString &subject : subjects) {
        MailMessage m = simpleMessage();
        m.subject = subject;
        m.body = body;
        // The message with the empty subject goes out with the body only.
        m.attachments = subject.isEmpty() ? QStringList() : paths;
        client.send(serverAt(smtp, false), m);
    }

    const QList<ReceivedMail> received = smtp.messages();
    // Exactly one received message for each subject, in sending order.
    ASSERT_EQ(received.size(), std::size(subjects));
    for (qsizetype i = 0; i < received.size(); ++i) {
        const ReceivedMail &r = received[i];
        SCOPED_TRACE(subjects[i].toStdString());
        EXPECT_EQ(r.subject, subjects[i]);
        EXPECT_EQ(r.mailFrom, "b2b@alfa-distributie.ro");
        EXPECT_EQ(r.rcptTos, QStringList{"contabil@client-unu.ro"});
        EXPECT_EQ(r.header("From"), QStringList{"b2b@alfa-distributie.ro"});
        EXPECT_EQ(r.header("To"), QStringList{"contabil@client-unu.ro"});
        EXPECT_EQ(r.header("MIME-Version"), QStringList{"1.0"});
        ASSERT_EQ(r.header("Date").size(), 1);
        // The Date header must parse as an RFC 2822 date.
        EXPECT_TRUE(QDateTime::fromString(r.header("Date")[0], Qt::RFC2822Date).isValid())
            << r.header("Date")[0].toStdString();
        ASSERT_EQ(r.header("Message-ID").size(), 1);
        // One Message-ID in angle brackets, with the sender's domain after the @.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^<[^<>@\\s]+@alfa-distributie\\.ro>$"))
                        .match(r.header("Message-ID")[0])
                        .hasMatch())
            << r.header("Message-ID")[0].toStdString();
        // The body must match after CR LF becomes LF, the dot line included.
        EXPECT_EQ(r.body, QString(body).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
        // A charset must be named, but its value is not fixed.
        EXPECT_TRUE(r.bodyType.startsWith(QStringLiteral("text/plain; charset="), Qt::CaseInsensitive))
            << r.bodyType.toStdString();
        // 7-bit clean, every line within the limit of mail.
        for (const QByteArray &line : r.data.split('\n')) {
            // Split on LF, each line still ends in CR, so 999 here means at most 998 characters
            // plus CR LF, SMTP's 1000-octet line limit.
            EXPECT_LE(line.size(), 999) << line.toStdString();
            // Every byte is below 0x80, so all non-ASCII text in headers, body and attachments
            // must arrive encoded.
            for (const char ch : line)
                ASSERT_LT(uchar(ch), 0x80) << line.toStdString();
        }
        if (subjects[i].isEmpty()) {
            EXPECT_TRUE(r.attachments.isEmpty()) << "the body only";
            continue;
        }
        // Every file arrives, including the empty one.
        ASSERT_EQ(r.attachments.size(), std::size(files));
        // The older form of the names, encoded words in quotes, for readers
        // that know no other.
        QStringList oldForms;
        // Captures quoted name= and filename= values that begin with an encoded word.
        static const QRegularExpression quotedName(QStringLiteral("[; ](?:file)?name=\"(=\\?[^\"]*)\""));
        // Folded continuation lines, CR LF followed by a space, are joined with a space, so a name
        // spread over several lines is read as one value.
        const QString unfolded = QString::fromLatin1(r.data).replace(QStringLiteral("\r\n "), QStringLiteral(" "));
        for (const QRegularExpressionMatch &m : quotedName.globalMatch(unfolded)) {
            QByteArray utf8;
            // Each word loses its 10-character "=?UTF-8?B?" prefix and 2-character "?=" suffix and
            // is base64-decoded. The decoded bytes, joined, rebuild the name.
            for (const QString &word : m.captured(1).split(u' '))
                utf8 += word.startsWith(QStringLiteral("=?UTF-8?B?"))
                            ? QByteArray::fromBase64(word.mid(10, word.size() - 12).toLatin1())
                            : word.toUtf8();
            oldForms << QString::fromUtf8(utf8);
        }
        QStringList nonAscii;
        for (qsizetype k = 0; k < r.attachments.size(); ++k) {
            SCOPED_TRACE(files[k].name.toStdString());
            EXPECT_EQ(r.attachments[k].fileName, files[k].name) << "in list order, under its own name";
            EXPECT_EQ(r.attachments[k].data, files[k].bytes);
            EXPECT_EQ(r.attachments[k].contentType, files[k].contentType);
            EXPECT_EQ(r.attachments[k].charset, files[k].charset);
            // The UTF-8 and Latin-1 bytes match only for an all-ASCII name, so this picks out the
            // names that need encoding.
            if (files[k].name.toUtf8() != files[k].name.toLatin1())
                nonAscii << files[k].name << files[k].name; // name= and filename=
        }
        // Equality also proves that no ASCII name is sent as a quoted encoded word, and that each
        // non-ASCII name is sent in both parameters, in file order.
        EXPECT_EQ(oldForms, nonAscii);
    }
    const QList<QStringList> ids{received[0].header("Message-ID"), received[1].header("Message-ID")};
    // Two messages from the same sender must not share a Message-ID.
    EXPECT_NE(ids[0], ids[1]) << "each message its own id";
}

// Line breaks or an angle bracket in an address, a line break in the subject, and an address of
// only a space each stop the sending before any connection.
TEST(MailClient, TextThatWouldAddCommandsOrHeadersIsRefusedBeforeConnecting)
{
    const struct {
        const char *what;
        // A pointer to member, so one table covers the to, subject and from fields.
        QString MailMessage::*field;
        QString value;
        const char *error;
    } cases[] = {
        {"recipient CR LF", &MailMessage::to, QStringLiteral("a@b.ro\r\nRCPT TO:<c@d.ro>"),
         "Adresa destinatarului contine"},
        {"recipient LF", &MailMessage::to, QStringLiteral("a@b.ro\nBcc: c@d.ro"), "Adresa destinatarului contine"},
        {"recipient bracket", &MailMessage::to, QStringLiteral("a@b.ro> NOTIFY=NEVER"),
         "Adresa destinatarului contine"},
        {"recipient empty", &MailMessage::to, QStringLiteral(" "), "Adresa destinatarului lipseste."},
        {"subject CR", &MailMessage::subject, QStringLiteral("Factura\rBcc: c@d.ro"), "Subiectul contine"},
        {"subject LF", &MailMessage::subject, QStringLiteral("Factura\n\nCorp fals"), "Subiectul contine"},
        {"sender LF", &MailMessage::from, QStringLiteral("b2b@alfa.ro\nBcc: c@d.ro"), "Adresa expeditorului contine"},
        {"sender CR", &MailMessage::from, QStringLiteral("b2b@alfa.ro\r"), "Adresa expeditorului contine"},
    };
    SmtpServer smtp;
    // const, so send must be callable on a const client.
    const MailClient client;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MailMessage m = simpleMessage();
        m.*c.field = c.value;
        const std::optional<QString> error = sendError(client, serverAt(smtp, false), m);
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(QString::fromUtf8(c.error))) << error->toStdString();
    }
    // None of the eight cases connected.
    EXPECT_EQ(smtp.connections(), 0);
}

TEST(MailClient, AnAttachmentThatCannotBeReadStopsTheSendingBeforeConnecting)
{
    QTemporaryDir dir;
    // Listed before the unreadable file, so the check must reach past a readable attachment, not
    // stop at the first.
    QFile good(dir.filePath(QStringLiteral("buna.pdf")));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly) && good.write("%PDF") == 4);
    good.close();
    const struct {
        QString path;
        const char *why;
    } unreadable[] = {
        {dir.filePath(QStringLiteral("lipsa.pdf")), "nu exista."},
        {dir.path(), "este un folder."},
    };
    SmtpServer smtp;
    for (const auto &[bad, why] : unreadable) {
        SCOPED_TRACE(bad.toStdString());
        MailMessage m = simpleMessage();
        m.attachments = {good.fileName(), bad}; // the readable one first
        const std::optional<QString> error = sendError(MailClient(), serverAt(smtp, false), m);
        ASSERT_TRUE(error);
        // The message names the path with native separators.
        EXPECT_TRUE(error->startsWith(
            QStringLiteral("Fisierul de atasat %1 nu poate fi citit: ").arg(QDir::toNativeSeparators(bad))))
            << error->toStdString();
        // The reason differs between a missing file and a folder.
        EXPECT_TRUE(error->endsWith(QString::fromUtf8(why))) << "all of it Romanian: " << error->toStdString();
    }
    EXPECT_EQ(smtp.connections(), 0);
}

TEST(MailClient, ASilentOrStalledServerEndsTheCall)
{
    MailClient client;
    // Short bounds keep both modes quick. Each mode must end in an error mentioning a time-out.
    client.connectTimeoutMs = 500;
    client.stallTimeoutSeconds = 1;
    for (const SmtpServer::Mode mode : {SmtpServer::Mode::Silent, SmtpServer::Mode::StallData}) {
        SmtpServer smtp(mode);
        const std::optional<QString> error = sendError<EMailError>(client, serverAt(smtp, false), simpleMessage());
        ASSERT_TRUE(error);
        // "timed out" while connecting, "timeout" waiting for a reply
        EXPECT_TRUE(error->contains(QStringLiteral("time"), Qt::CaseInsensitive)) << error->toStdString();
        // The server was reached once in each mode, so the error comes from waiting, not from
        // connecting.
        EXPECT_EQ(smtp.connections(), 1);
    }
}

// The whole message is pinned: an explanation of which step failed, the server's reply in
// parentheses, then libcurl's own text after the colon.
TEST(MailClient, AFailedExchangeSaysWhatFailedWithTheServersReply)
{
    const struct {
        SmtpServer::Mode mode;
        bool requireTls;
        const char *error;
    } cases[] = {
        {SmtpServer::Mode::DenyLogin, false,
         "Autentificarea la serverul de e-mail a esuat, utilizatorul sau parola nu sunt acceptate (raspunsul "
         "serverului: 535 5.7.8 Authentication credentials invalid): Login denied"},
        {SmtpServer::Mode::RefuseSender, false,
         "Serverul de e-mail a refuzat expeditorul sau marimea mesajului; mesajul nu a fost trimis (raspunsul "
         "serverului: 553 5.7.1 Sender address rejected): MAIL failed: 553"},
        {SmtpServer::Mode::RefuseRecipient, false,
         "Serverul de e-mail a refuzat destinatarul; mesajul nu a fost trimis (raspunsul serverului: 550 5.1.1 User "
         "unknown): RCPT failed: 550"},
        {SmtpServer::Mode::RefuseMessage, false,
         "Serverul de e-mail a refuzat mesajul dupa primirea lui; mesajul nu a fost livrat (raspunsul serverului: "
         "552 5.3.4 Message too big): Weird server reply"},
        {SmtpServer::Mode::Plain, true,
         "Serverul de e-mail nu ofera criptarea (STARTTLS) ceruta; mesajul nu a fost trimis: STARTTLS not "
         "supported."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.error);
        SmtpServer smtp(c.mode);
        const std::optional<QString> error =
            sendError<EMailError>(MailClient(), serverAt(smtp, c.requireTls), simpleMessage());
        // A success compares as an empty string, so the failure shows a readable difference.
        EXPECT_EQ(error.value_or(QString()).toStdString(), c.error);
        EXPECT_TRUE(smtp.messages().isEmpty());
    }
}

// sendTimeoutSeconds bounds the whole exchange, QUIT included. A stall after the final dot is
// reported as possibly delivered, and a stall only in QUIT counts as sent.
TEST(MailClient, OneBoundCoversTheWholeSendingQuitIncluded)
{
    const struct {
        SmtpServer::Mode mode;
        const char *error; // the start of the message; nullptr: delivered
    } cases[] = {
        {SmtpServer::Mode::Silent, "Trimiterea e-mailului a depasit timpul permis; mesajul nu a fost trimis: "},
        {SmtpServer::Mode::StallMail, "Trimiterea e-mailului a depasit timpul permis; mesajul nu a fost trimis: "},
        // The server may hold the message: the user must check before sending again.
        {SmtpServer::Mode::StallData,
         "Serverul de e-mail nu a confirmat la timp primirea mesajului; mesajul poate sa fi fost livrat, verificati "
         "la destinatar inainte de a-l trimite din nou: "},
        {SmtpServer::Mode::StallQuit, nullptr}, // accepted before QUIT: sent
    };
    MailClient client;
    // Far longer than the bound, as are the connect time-out and QUIT's wait:
    // a send that ends well before them ended by the bound, however loaded the machine.
    client.stallTimeoutSeconds = 20;
    client.sendTimeoutSeconds = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.mode));
        SmtpServer smtp(c.mode);
        QElapsedTimer clock;
        clock.start();
        const std::optional<QString> error = sendError<EMailError>(client, serverAt(smtp, false), simpleMessage());
        // 12 s lies well above the 2 s bound and well below the 20 s stall limit.
        EXPECT_LT(clock.elapsed(), 12000);
        // The message was accepted before QUIT stalled, so the bound ending the wait for QUIT is
        // no error.
        if (!c.error) {
            EXPECT_FALSE(error) << error->toStdString();
            EXPECT_EQ(smtp.messages().size(), 1);
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(QString::fromUtf8(c.error))) << error->toStdString();
    }
}

TEST(MailClient, ACancelEndsTheSendingAtOnceAndSaysWhatBecameOfTheMessage)
{
    // More than loopback buffers hold once the server stops reading: the
    // client is still sending the message's data when the user cancels.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString large = dir.filePath(QStringLiteral("Arhiva.pdf"));
    {
        QFile f(large);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QByteArray block(1024 * 1024, 'a');
        // Twenty 1 MiB blocks, 20 MiB in all.
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(f.write(block), block.size());
    }
    // Cancelled is the Cancelled exception, MayHaveBeenDelivered an EMailError, and Sent no
    // exception at all.
    enum class Outcome { Cancelled, MayHaveBeenDelivered, Sent };
    const struct {
        const char *name;
        SmtpServer::Mode mode;
        bool large;
        Outcome outcome;
        // The wait is asked every 50 ms, but inside libcurl's own wait for
        // the reply to the final dot and to QUIT only once a second.
        int minPolls;
    } cases[] = {
        {"waiting for the reply to MAIL FROM", SmtpServer::Mode::StallMail, false, Outcome::Cancelled, 4},
        // What libcurl writes on the way out (the final dot, TLS's own
        // close) meets a connection shut down: the process must not die of it.
        {"waiting for the reply to MAIL FROM, after STARTTLS", SmtpServer::Mode::StallMailTls, false,
         Outcome::Cancelled, 4},
        // The server reads on after 6 s: had the client ended the data with
        // the final dot as the cancel dropped it, the server would accept the
        // message cut short.
        {"sending the message's data", SmtpServer::Mode::StallBody, true, Outcome::Cancelled, 4},
        {"waiting for the reply to the final dot", SmtpServer::Mode::StallData, false, Outcome::MayHaveBeenDelivered,
         2},
        {"waiting for the reply to QUIT, the message accepted", SmtpServer::Mode::StallQuit, false, Outcome::Sent, 2},
    };
    MailClient client;
    // Raised so the 20 MiB attachment stays within the message size limit once encoded.
    client.maxMessageBytes = 32 * 1024 * 1024;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        SmtpServer smtp(c.mode);
        // Only the StallMailTls case uses TLS. caFile is cleared for the others because the one
        // client is reused across cases.
        const bool tls = c.mode == SmtpServer::Mode::StallMailTls;
        client.caFile = tls ? smtp.certificateFile() : QString();
        MailMessage message = simpleMessage();
        if (c.large)
            message.attachments = {large};
        bool cancelled = false;
        std::optional<QString> error;
        {
            // The wait cancels 300 ms in and records its label, its polls and how often it ended.
            test::CancellingWait wait(std::chrono::milliseconds(300));
            QElapsedTimer clock;
            clock.start();
            try {
                client.send(serverAt(smtp, tls), message);
            } catch (const Cancelled &) {
                cancelled = true;
            } catch (const EMailError &e) {
                error = e.message();
            }
            // Well before the server would have gone on, or the client's own
            // bounds of 60 s would have ended the sending.
            EXPECT_LT(clock.elapsed(), 3000);
            // Exactly one wait, with this label, begun and ended once on every path, cancel
            // included.
            EXPECT_EQ(wait.begun, QStringList{"Se trimite mesajul prin serverul de e-mail"});
            EXPECT_EQ(wait.ended, 1);
            // 300 ms at 50 ms a poll gives at least 4 polls. At one poll a second inside libcurl's
            // wait, 2 are still counted.
            EXPECT_GE(wait.polls, c.minPolls);
        }
        switch (c.outcome) {
        case Outcome::Cancelled: EXPECT_TRUE(cancelled) << error.value_or(QString()).toStdString(); break;
        case Outcome::MayHaveBeenDelivered:
            EXPECT_FALSE(cancelled);
            EXPECT_EQ(error.value_or(QString()).toStdString(),
                      "Trimiterea a fost anulata dupa ce mesajul a ajuns la serverul de e-mail, inainte ca serverul "
                      "sa confirme primirea; mesajul poate sa fi fost livrat, verificati la destinatar inainte de a-l "
                      "trimite din nou.");
            break;
        case Outcome::Sent:
            EXPECT_FALSE(cancelled);
            EXPECT_FALSE(error) << error->toStdString();
            break;
        }
        // Once the server has seen the connection end, all that came on it read.
        QElapsedTimer waited;
        waited.start();
        // Waits up to 30 s for the server to report the closed connection.
        while (smtp.unreadAtClose().isEmpty() && waited.elapsed() < 30000)
            QThread::msleep(20);
        const QList<QByteArray> unread = smtp.unreadAtClose();
        // One connection per case, seen closed.
        ASSERT_EQ(unread.size(), 1);
        // Nothing after the step the server stalled on: neither the final
        // dot nor QUIT went out once the user cancelled. (The data that
        // piled up in the buffers is what the server had not read yet.)
        if (!c.large) {
            // Small messages fit in the buffers, so any byte left unread would have been sent
            // after the step that stalled.
            EXPECT_EQ(unread[0], QByteArray()) << unread[0].toStdString();
        }
        // Only the case whose message was accepted before QUIT leaves a delivered message.
        EXPECT_EQ(smtp.messages().size(), c.outcome == Outcome::Sent ? 1 : 0);
    }

    // The next sending, with the same client, goes out whole.
    SmtpServer smtp;
    // An hour, so this wait never cancels the sending.
    test::CancellingWait wait(std::chrono::hours(1));
    EXPECT_FALSE(sendError(client, serverAt(smtp, false), simpleMessage()));
    EXPECT_EQ(smtp.messages().size(), 1);
    // The new sending opens and ends its own wait, unaffected by the cancels before it.
    EXPECT_EQ(wait.ended, 1);
}

// Address limits of 254 in all and 64 before the @ apply to the recipient, the sender and the
// server user. A message over maxMessageBytes is refused; none of them connects.
TEST(MailClient, TooLongAddressesAndTooLargeMessagesAreRefusedBeforeConnecting)
{
    // 1 + 185 + 3 = 189. With 64 characters before it and 1 more after, the address is 254 long;
    // with 2 more, 255.
    const QString domain = QStringLiteral("@") + QString(185, u'd') + QStringLiteral(".ro"); // 189 characters
    QTemporaryDir dir;
    // Writes a file of kib KiB of 'x' named after its size.
    const auto fileOf = [&](qint64 kib) {
        QFile f(dir.filePath(QStringLiteral("%1.bin").arg(kib)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(QByteArray(kib * 1024, 'x')) == kib * 1024);
        return f.fileName();
    };
    const struct {
        const char *what;
        void (*change)(MailServer &, MailMessage &, const QString &domain);
        qint64 attachmentKib; // 0: none
        // The sender case uses 32 two-byte UTF-8 characters: 223 characters but 64 + 189 + 2 = 255
        // bytes, so the limit is counted in bytes.
        const char *error;    // nullptr: delivered
    } cases[] = {
        {"recipient of 254",
         [](MailServer &, MailMessage &m, const QString &d) { m.to = QString(64, u'a') + d + QString(1, u'x'); }, 0,
         nullptr},
        {"recipient of 255",
         [](MailServer &, MailMessage &m, const QString &d) { m.to = QString(64, u'a') + d + QString(2, u'x'); }, 0,
         "Adresa destinatarului este prea lunga: o adresa de e-mail are cel mult 254 caractere, dintre care "
         "cel mult 64 inainte de @."},
        {"recipient of 65 before the @",
         [](MailServer &, MailMessage &m, const QString &) { m.to = QString(65, u'a') + QStringLiteral("@b.ro"); }, 0,
         "Adresa destinatarului este prea lunga"},
        {"recipient of 10000",
         [](MailServer &, MailMessage &m, const QString &) { m.to = QStringLiteral("a@") + QString(9998, u'b'); }, 0,
         "Adresa destinatarului este prea lunga"},
        {"sender of 255 bytes",
         [](MailServer &, MailMessage &m, const QString &d) { m.from = QString(32, u'ș') + d + QString(2, u'x'); }, 0,
         "Adresa expeditorului este prea lunga"},
        {"user of 255",
         [](MailServer &s, MailMessage &, const QString &d) { s.user = QString(64, u'a') + d + QString(2, u'x'); }, 0,
         "Utilizatorul serverului de e-mail este prea lung"},
        {"under the limit", nullptr, 700, nullptr},
        {"over the limit", nullptr, 900,
         "Mesajul, cu atasamentele, are 1,2 MiB si depaseste limita de 1 MiB a unui e-mail; nu a fost trimis."},
    };
    SmtpServer smtp;
    MailClient client;
    // 700 KiB passes and 900 KiB fails. The error reports 1,2 MiB for 900 KiB, so the size checked
    // is the encoded message, not the file alone.
    client.maxMessageBytes = 1024 * 1024;
    // Counts the cases that must reach the server.
    int delivered = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        MailServer server = serverAt(smtp, false);
        MailMessage m = simpleMessage();
        if (c.change)
            c.change(server, m, domain);
        if (c.attachmentKib)
            m.attachments = {fileOf(c.attachmentKib)};
        const std::optional<QString> error = sendError(client, server, m);
        if (!c.error) {
            EXPECT_FALSE(error) << error->toStdString();
            ++delivered;
            continue;
        }
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->startsWith(QString::fromUtf8(c.error))) << error->toStdString();
    }
    // Only delivered cases connected, so every refusal came before connecting.
    EXPECT_EQ(smtp.connections(), delivered) << "none for a refused message";
    EXPECT_EQ(smtp.messages().size(), delivered);
}

namespace busy {
std::vector<std::pair<bool, int>> calls; // entering or leaving, connections made by then
const SmtpServer *server = nullptr;
// Records entering or leaving together with the server's connection count at that moment.
void record(bool entering) noexcept { calls.emplace_back(entering, server->connections()); }
// Only the first and third hooks are set; they record entering and leaving the wait.
const WaitHooks hooks{[](const QString &) noexcept { record(true); }, nullptr, []() noexcept { record(false); }};
} // namespace busy

// For a success and for a refused recipient alike, the wait begins before the connection, at 0
// connections, and ends after it, at 1.
TEST(MailClient, TheWaitCursorShowsWhileTheServerIsTalkedTo)
{
    for (const SmtpServer::Mode mode : {SmtpServer::Mode::Plain, SmtpServer::Mode::RefuseRecipient}) {
        SCOPED_TRACE(int(mode));
        SmtpServer smtp(mode);
        busy::server = &smtp;
        busy::calls.clear();
        // setWaitHooks returns the hooks it replaces, restored right after the send.
        const WaitHooks *before = setWaitHooks(&busy::hooks);
        (void)sendError(MailClient(), serverAt(smtp, false), simpleMessage());
        setWaitHooks(before);
        EXPECT_EQ(busy::calls, (std::vector<std::pair<bool, int>>{{true, 0}, {false, 1}}));
    }
}

namespace changing {
QString path;
// Changes the attachment once it has been checked, as the sending starts.
void (*change)(QFile &) = nullptr;
// Runs when the wait begins, after the client has checked the attachment, and applies change to
// the file opened read-write.
void onWait(const QString &) noexcept
{
    QFile f(path);
    if (f.open(QIODevice::ReadWrite))
        change(f);
}
// Only the first hook is set.
const WaitHooks hooks{onWait, nullptr, nullptr};
} // namespace changing

// A file cut short after its check fails the sending. A file grown after its check is sent with
// only the bytes it had when checked.
TEST(MailClient, AnAttachmentChangedWhileSentGoesOutAsCheckedOrNotAtAll)
{
    const struct {
        const char *what;
        void (*change)(QFile &);
        const char *error; // nullptr: delivered as it was when checked
    } cases[] = {
        {"cut short", [](QFile &f) { f.resize(10); }, "s-a schimbat in timpul trimiterii; mesajul nu a fost trimis."},
        {"grown",
         [](QFile &f) {
             f.seek(f.size());
             // Appends five bytes past the checked size.
             f.write("coada");
         },
         nullptr},
    };
    QTemporaryDir dir;
    const QByteArray bytes(100 * 1024, 'x');
    SmtpServer smtp;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(dir.filePath(QStringLiteral("anexa.bin")));
        // Truncate restores the full 100 KiB before each case, since both cases use the same file.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size());
        file.close();
        const qsizetype before = smtp.messages().size();
        changing::path = file.fileName();
        changing::change = c.change;
        MailMessage m = simpleMessage();
        m.attachments = {file.fileName()};
        const WaitHooks *previous = setWaitHooks(&changing::hooks);
        const std::optional<QString> error = sendError<EMailError>(MailClient(), serverAt(smtp, false), m);
        setWaitHooks(previous);
        const QList<ReceivedMail> received = smtp.messages();
        if (c.error) {
            ASSERT_TRUE(error);
            EXPECT_TRUE(error->endsWith(QString::fromUtf8(c.error))) << error->toStdString();
            EXPECT_EQ(received.size(), before) << "nothing delivered";
            continue;
        }
        EXPECT_FALSE(error) << error->toStdString();
        ASSERT_EQ(received.size(), before + 1);
        ASSERT_EQ(received.last().attachments.size(), 1);
        // The bytes as checked, without the appended tail.
        EXPECT_EQ(received.last().attachments[0].data, bytes);
    }
}

TEST(MailClient, AStallLimitLibcurlRefusesStopsTheSendingBeforeConnecting)
{
    // Left unchecked, the refused limits would leave the call without any.
    MailClient client;
    // libcurl refuses -1 for its server response time-out; the error must name that option and
    // nothing may connect.
    client.stallTimeoutSeconds = -1;
    SmtpServer smtp;
    const std::optional<QString> error = sendError<EMailError>(client, serverAt(smtp, false), simpleMessage());
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("CURLOPT_SERVER_RESPONSE_TIMEOUT"))) << error->toStdString();
    EXPECT_EQ(smtp.connections(), 0);
}

// A distinct error type, so the test catches only failures that Checked raises.
struct Refused : Error {
    using Error::Error;
};
// The policy given to curl::Checked: the type it raises and two of its failure texts.
struct RefusedWords {
    using Failure = Refused;
    static QString notInitialised() { return QStringLiteral("neinitializat"); }
    static QString outOfMemory() { return QStringLiteral("fara memorie"); }
};
using Curl = curl::Checked<RefusedWords>;

TEST(CurlLayer, AnOptionThatCannotTakeItsValueFailsInTheTransportsErrorNamingIt)
{
    const struct {
        const char *what;
        void (*set)(CURL *);
        const char *option;
    } cases[] = {
        {"an unknown protocol among those allowed",
         [](CURL *c) { Curl::set<CURLOPT_PROTOCOLS_STR>(c, "smtp,nosuchproto"); }, "CURLOPT_PROTOCOLS_STR"},
        {"no protocol allowed", [](CURL *c) { Curl::set<CURLOPT_PROTOCOLS_STR>(c, ""); }, "CURLOPT_PROTOCOLS_STR"},
        {"a TLS requirement past the known ones", [](CURL *c) { Curl::set<CURLOPT_USE_SSL>(c, long(CURLUSESSL_LAST)); },
         "CURLOPT_USE_SSL"},
        // Kinds the compiler cannot tell apart, which libcurl would misread.
        {"a text where a list belongs", [](CURL *c) { Curl::set<CURLOPT_MAIL_RCPT>(c, "a@b.ro"); },
         "CURLOPT_MAIL_RCPT"},
        {"a list where a text belongs",
         [](CURL *c) { Curl::set<CURLOPT_MAIL_FROM>(c, static_cast<curl_slist *>(nullptr)); }, "CURLOPT_MAIL_FROM"},
    };
    // Called before any easy handle is made.
    Curl::initialise();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // curl::Easy owns the handle made for each case.
        const curl::Easy handle(curl_easy_init());
        ASSERT_TRUE(handle);
        try {
            c.set(handle.get());
            // Reached only when the option was accepted.
            ADD_FAILURE() << "accepted";
        } catch (const Refused &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.option))) << e.message().toStdString();
        }
    }
}

TEST(MailClient, HeaderTextIsEncodedInWholeCharactersAndShortWords)
{
    // Plain ASCII text, the empty string included, comes back unchanged as Latin-1 bytes.
    const QString plain[] = {QString(), QStringLiteral("Factura F1001 (copie)")};
    for (const QString &text : plain)
        EXPECT_EQ(encodeHeaderText(text), text.toLatin1());
    // Texts that need encoding: non-ASCII letters, text that looks like an encoded word, a tab,
    // and characters outside the basic plane.
    for (const QString &text :
         {QStringLiteral("Chitanță"), QStringLiteral("=?utf-8?q?x?="), QString(100, QChar(u'ș')),
          QStringLiteral("a\tb"),
          QString(30, u'x') + QStringLiteral("🧾🧾🧾🧾🧾🧾🧾🧾🧾🧾🧾🧾🧾")}) {
        SCOPED_TRACE(text.toStdString());
        QByteArray decoded;
        // Encoded words are split on LF, and trimming drops the folding whitespace around each.
        for (const QByteArray &line : encodeHeaderText(text).split('\n')) {
            const QByteArray word = line.trimmed();
            // 75 is the length limit for an encoded word.
            EXPECT_LE(word.size(), 75);
            ASSERT_TRUE(word.startsWith("=?UTF-8?B?") && word.endsWith("?=")) << word.toStdString();
            const QByteArray utf8 = QByteArray::fromBase64(word.mid(10, word.size() - 12));
            // Decoding and re-encoding gives back the same bytes only when no UTF-8 character is
            // split between two words.
            EXPECT_EQ(QString::fromUtf8(utf8).toUtf8(), utf8) << "whole characters in each word";
            decoded += utf8;
        }
        // Joined, the decoded words rebuild the original text.
        EXPECT_EQ(QString::fromUtf8(decoded), text);
    }
}

} // namespace
