#include "support/smtp_server.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <stdexcept>

namespace brevant::test {

namespace {

// Debian's interpreter, with its python3-aiosmtpd.
const char *const kPython = "/usr/bin/python3";

void runOrThrow(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(
            (program + QStringLiteral(" failed: ") + QString::fromUtf8(p.readAll())).toStdString());
}

QStringList strings(const QJsonValue &v)
{
    QStringList list;
    for (const QJsonValue &s : v.toArray())
        list << s.toString();
    return list;
}

QByteArray base64(const QJsonValue &v) { return QByteArray::fromBase64(v.toString().toLatin1()); }

} // namespace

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
    QStringList args{QStringLiteral(BREVANT_SMTP_SERVER), dir_.path()};
    switch (mode) {
    case Mode::Plain: break;
    case Mode::StartTls: {
        const QString key = dir_.filePath(QStringLiteral("key.pem"));
        runOrThrow(QStringLiteral("openssl"),
                   {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
                    QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"),
                    QStringLiteral("-nodes"), QStringLiteral("-keyout"), key, QStringLiteral("-out"), certificateFile(),
                    QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                    QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                    QStringLiteral("subjectAltName=IP:127.0.0.1")});
        args << QStringLiteral("--starttls") << certificateFile() << key;
        break;
    }
    case Mode::Silent: args << QStringLiteral("--silent"); break;
    case Mode::StallData: args << QStringLiteral("--stall-data"); break;
    }
    process_ = new QProcess;
    process_->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_->start(QString::fromLatin1(kPython), args);
    if (process_->waitForStarted(10000) && process_->waitForReadyRead(20000))
        port_ = process_->readLine().trimmed().toInt();
    if (port_ <= 0) {
        // No destructor runs after a throwing constructor: end the process here.
        process_->kill();
        process_->waitForFinished(10000);
        delete process_;
        process_ = nullptr;
        throw std::runtime_error("the mail server did not start (is python3-aiosmtpd installed?)");
    }
}

SmtpServer::~SmtpServer()
{
    if (process_) {
        // Only the process this object started.
        process_->kill();
        process_->waitForFinished(10000);
        delete process_;
    }
}

QString SmtpServer::certificateFile() const { return dir_.filePath(QStringLiteral("cert.pem")); }

int SmtpServer::connections() const
{
    QFile f(dir_.filePath(QStringLiteral("connections")));
    return f.open(QIODevice::ReadOnly) ? int(f.readAll().count('\n')) : 0;
}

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
        for (const QJsonValue &h : o.value(QStringLiteral("headers")).toArray())
            m.headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
        m.subject = o.value(QStringLiteral("subject")).toString();
        m.contentType = o.value(QStringLiteral("content_type")).toString();
        m.body = o.value(QStringLiteral("body")).toString();
        m.bodyType = o.value(QStringLiteral("body_type")).toString();
        for (const QJsonValue &a : o.value(QStringLiteral("attachments")).toArray()) {
            const QJsonObject ao = a.toObject();
            m.attachments.append({ao.value(QStringLiteral("filename")).toString(),
                                  ao.value(QStringLiteral("content_type")).toString(),
                                  base64(ao.value(QStringLiteral("data")))});
        }
        list.append(m);
    }
    return list;
}

} // namespace brevant::test
