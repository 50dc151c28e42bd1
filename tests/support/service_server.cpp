/*
 * Drives a Python script, run through LoopbackServer, by files in a private temporary folder. The
 * test writes the next reply as reply.json, and a file named release ends a hold. requests() reads
 * back request-N.json files, numbered from 1. Every reply is first written to a temporary file and
 * then renamed over reply.json. ServiceRequest looks up headers without regard to case.
 */
#include "support/service_server.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>
#include <stdexcept>

namespace brevant::test {

namespace {

} // namespace

// Returns the first matching header, so later repeats are not seen; an absent header and one with
// an empty value both give an empty string, which hasHeader tells apart.
QString ServiceRequest::header(const QString &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return {};
}

bool ServiceRequest::hasHeader(const QString &name) const
{
    for (const auto &h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

ServiceServer::ServiceServer(bool tls) : tls_(tls)
{
    // Without the folder no reply or request file can be exchanged with the script.
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    // The client must reach the stand-in directly even where a proxy is configured.
    qputenv("no_proxy", "127.0.0.1,localhost");
    // Both spellings are set because programs differ in which one they read; the values stay in
    // the environment after this object is gone.
    qputenv("NO_PROXY", "127.0.0.1,localhost");
    // A default reply is written before the script starts, so a reply file exists from the very
    // first request on.
    reply(200, soapEnvelope("<ns2:printDocResponse xmlns:ns2=\"http://zulWebReport/\"/>"));
    // BREVANT_SERVICE_SERVER is the script's path from the build; the folder is its first
    // argument, and with TLS the certificate and key paths follow.
    QStringList args{QStringLiteral(BREVANT_SERVICE_SERVER), dir_.path()};
    if (tls) {
        const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
        const QString key = dir_.filePath(QStringLiteral("key.pem"));
        makeLoopbackCertificate(cert, key);
        args << cert << key;
    }
    // Debian's interpreter: the server needs only its standard library.
    server_ = std::make_unique<LoopbackServer>(args, 10, "the service stand-in did not start");
    // When no port comes within 10 s, LoopbackServer throws, and dir_ is destroyed as the
    // construction unwinds.
    port_ = server_->port();
}

ServiceServer::~ServiceServer() = default;

QString ServiceServer::hostPort() const { return QStringLiteral("127.0.0.1:%1").arg(port_); }

QString ServiceServer::endpoint() const
{
    return (tls_ ? QStringLiteral("https://") : QStringLiteral("http://")) + hostPort()
           + QStringLiteral("/JavaReportService/ZulWebReportService?WSDL");
}

// Every reply setter ends here; a failed open or a short write throws before the current
// reply.json is touched.
void ServiceServer::writeReply(const QByteArray &json)
{
    QFile f(dir_.filePath(QStringLiteral("reply.tmp")));
    if (!f.open(QIODevice::WriteOnly) || f.write(json) != json.size())
        throw std::runtime_error("cannot write the reply");
    f.close();
    // Replaced in one step: the server never reads a half-written reply.
    if (std::rename(QFile::encodeName(f.fileName()).constData(),
                    QFile::encodeName(dir_.filePath(QStringLiteral("reply.json"))).constData())
        != 0)
        throw std::runtime_error("cannot place the reply");
}

// The body travels as Base64 inside the JSON, so any bytes reach the script unchanged. The hold
// flag goes only into replies written after holdReplies.
void ServiceServer::reply(int status, const QByteArray &body, const QByteArray &contentType)
{
    QJsonObject o;
    o[QStringLiteral("status")] = status;
    // A list of [name, value] pairs, built step by step: nested braces would
    // copy the inner list under some compilers instead of nesting it.
    QJsonArray headers;
    headers.append(QJsonArray{QStringLiteral("Content-Type"), QString::fromLatin1(contentType)});
    o[QStringLiteral("headers")] = headers;
    o[QStringLiteral("body")] = QString::fromLatin1(body.toBase64());
    if (hold_)
        o[QStringLiteral("hold")] = true;
    writeReply(QJsonDocument(o).toJson());
}

// The old release file is removed first, so a release left from an earlier hold does not let the
// next held reply through at once.
void ServiceServer::holdReplies()
{
    QFile::remove(dir_.filePath(QStringLiteral("release")));
    hold_ = true;
}

// The empty file itself is the signal; it is closed when f goes out of scope.
void ServiceServer::release() const
{
    QFile f(dir_.filePath(QStringLiteral("release")));
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("cannot release the held reply");
}

// E.g. bytes "PDF" with operation printDoc give a body ending in
// <return>UERG</return></ns2:printDocResponse>.
void ServiceServer::replyBytes(const QByteArray &bytes, const QString &operation)
{
    reply(200, soapEnvelope("<ns2:" + operation.toUtf8() + "Response xmlns:ns2=\"http://zulWebReport/\"><return>"
                            + bytes.toBase64() + "</return></ns2:" + operation.toUtf8() + "Response>"));
}

// A null content_length means no Content-Length header is sent; pace is left out at 0 or below. A
// filler reply never carries the hold flag.
void ServiceServer::replyFiller(const Filler &filler)
{
    QJsonObject o;
    o[QStringLiteral("body_size")] = filler.size;
    o[QStringLiteral("content_length")] = filler.announced ? QJsonValue(*filler.announced) : QJsonValue();
    if (filler.paceSeconds > 0)
        o[QStringLiteral("pace")] = filler.paceSeconds;
    o[QStringLiteral("then_hang")] = filler.thenHang;
    writeReply(QJsonDocument(o).toJson());
}

// These reply files carry the single key only, with no status or body.
void ServiceServer::hang() { writeReply(R"({"hang": true})"); }

void ServiceServer::stall() { writeReply(R"({"stall": true})"); }

// Reads request-1.json upward and stops at the first file that cannot be opened. A file that is
// not valid JSON yields an empty object, and so a request with empty fields.
QList<ServiceRequest> ServiceServer::requests() const
{
    QList<ServiceRequest> list;
    for (int n = 1;; ++n) {
        QFile f(dir_.filePath(QStringLiteral("request-%1.json").arg(n)));
        if (!f.open(QIODevice::ReadOnly))
            break;
        const QJsonObject o = QJsonDocument::fromJson(f.readAll()).object();
        ServiceRequest r;
        r.method = o.value(QStringLiteral("method")).toString();
        r.path = o.value(QStringLiteral("path")).toString();
        for (const QJsonValue &h : o.value(QStringLiteral("headers")).toArray())
            r.headers.append({h.toArray().at(0).toString(), h.toArray().at(1).toString()});
        r.body = QByteArray::fromBase64(o.value(QStringLiteral("body")).toString().toLatin1());
        list.append(r);
    }
    return list;
}

// bodyContent is inserted exactly as given, with no escaping.
QByteArray soapEnvelope(const QByteArray &bodyContent)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
           "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>"
           + bodyContent + "</S:Body></S:Envelope>";
}

} // namespace brevant::test
