#pragma once

// A small SOAP 1.1 client over HTTP(S): the client object THTTPRIO that
// posts a request to its endpoint, and the error of a failed exchange.

#include "core/error.h"
#include "reports/soapmessage.h"

#include <QByteArray>
#include <QFlags>
#include <QString>

namespace brevant::reports {

// The exchange itself failed (name lookup, connection, TLS, time-out). The
// text is the HTTP layer's.
class ETransportError : public Error {
public:
    using Error::Error;
};

// The client object: where and how requests are posted. Nothing of one call
// shapes the next; the owner sets endpoint and options before each call.
class THTTPRIO {
public:
    enum InvokeOption {
        IgnoreInvalidCerts = 0x1, // accept an HTTPS certificate that does not validate
        NoSOAPActionHeader = 0x2, // leave out the SOAPAction header
        UnquotedSOAPAction = 0x4, // send an empty action as nothing instead of ""
    };
    Q_DECLARE_FLAGS(InvokeOptions, InvokeOption)

    QString url;                 // the endpoint address, query included
    InvokeOptions invokeOptions; // none by default
    // Each step of the exchange may last this long; a longer one fails the call.
    int connectTimeoutMs = 60000;
    int sendTimeoutMs = 60000;
    int receiveTimeoutMs = 60000;
    // The whole call, connecting included, may last this long however
    // steadily the service trickles its reply.
    int callTimeoutMs = 5 * 60 * 1000;
    // A reply body larger than this fails the call as soon as it shows, so a
    // runaway service cannot exhaust the memory; no real document comes near.
    qint64 maxReplyBytes = qint64(256) * 1024 * 1024;

    // Posts one request (a whole envelope) and reads the reply, waiting in
    // a WaitScope that tells the user `waitText` (empty: the report service
    // in general). Throws ETransportError, ESoapReplyError, and Cancelled
    // when the user cancelled the wait; a fault is returned, not raised.
    SoapReply invoke(const QByteArray &request, const QString &faultNamespace, const QString &waitText = {}) const;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(THTTPRIO::InvokeOptions)

} // namespace brevant::reports
