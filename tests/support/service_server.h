#pragma once

#include "support/loopback_server.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace brevant::test {

// One request as the stand-in service received it.
struct ServiceRequest {
    QString method;
    QString path;
    QList<QPair<QString, QString>> headers;
    QByteArray body;
    // Value of a header (names compare without case); empty when absent.
    QString header(const QString &name) const;
    bool hasHeader(const QString &name) const;
};

// A stand-in report web service on loopback (tests/support/service_server.py
// run by the system's Python): it records each request and answers as the
// test says. With `tls` it serves HTTPS with a self-signed certificate made
// for this run. Throws std::runtime_error when it cannot start.
class ServiceServer {
public:
    explicit ServiceServer(bool tls = false);
    ~ServiceServer();
    ServiceServer(const ServiceServer &) = delete;
    ServiceServer &operator=(const ServiceServer &) = delete;

    // "127.0.0.1:port", as the supplier database stores the service host.
    QString hostPort() const;
    // The endpoint address the program posts to.
    QString endpoint() const;

    void reply(int status, const QByteArray &body, const QByteArray &contentType = "text/xml; charset=utf-8");
    // A 200 reply whose `return` carries `bytes` in Base64.
    void replyBytes(const QByteArray &bytes, const QString &operation = QStringLiteral("printDoc"));
    // Replies set from now on wait, after the request is recorded, until
    // release() is called (from any thread).
    void holdReplies();
    void release() const;
    // A 200 reply whose body is `size` filler bytes, for replies too large
    // or too slow to write out: `announced` is the Content-Length sent (none
    // when empty: the connection's end ends the body), `paceSeconds` spaces
    // one-byte steps apart, `thenHang` keeps the connection open afterwards.
    struct Filler {
        qint64 size = 0;
        std::optional<qint64> announced;
        double paceSeconds = 0;
        bool thenHang = false;
    };
    void replyFiller(const Filler &filler);
    // Accepts the request and never answers.
    void hang();
    // Accepts the connection and never reads the request.
    void stall();

    QList<ServiceRequest> requests() const;

private:
    void writeReply(const QByteArray &json);
    QTemporaryDir dir_;
    std::unique_ptr<LoopbackServer> server_;
    bool tls_ = false;
    bool hold_ = false;
    int port_ = 0;
};

// A SOAP reply envelope around `bodyContent`.
QByteArray soapEnvelope(const QByteArray &bodyContent);

} // namespace brevant::test
