#pragma once

// A small SOAP 1.1 client (document/literal) over HTTP(S): the errors a call
// can raise, the envelope writer, the reply reader and the client object
// THTTPRIO that posts a request to its endpoint.

#include "core/error.h"

#include <QByteArray>
#include <QFlags>
#include <QString>
#include <functional>
#include <optional>

class QXmlStreamWriter;

namespace brevant::reports {

inline constexpr char16_t kSoapEnvelopeNamespace[] = u"http://schemas.xmlsoap.org/soap/envelope/";

// A remote-call error: the service answered with a SOAP fault. The text is
// the fault string.
class ERemotableException : public Error {
public:
    using Error::Error;
};

// The exchange itself failed (name lookup, connection, TLS, time-out). The
// text is the HTTP layer's.
class ETransportError : public Error {
public:
    using Error::Error;
};

// The service answered, but not with a SOAP message this client can read.
class ESoapReplyError : public Error {
public:
    using Error::Error;
};

// What a reply says, once read.
struct SoapReply {
    bool fault = false;
    QString faultString;
    // Present when the fault's detail holds the service's own fault element;
    // its inner value is that element's `message`, when there is one.
    std::optional<std::optional<QString>> faultDetailMessage;

    bool hasReturn = false;
    bool returnNil = false;
    QString returnText;
};

// Writes the envelope of one call: a body with the operation's element,
// qualified by `operationNamespace`, whose content `writeParameters` writes
// (unqualified elements). Throws Error when a value holds a character XML
// cannot carry.
QByteArray buildSoapRequest(const QString &operationNamespace, const QString &operation,
                            const std::function<void(QXmlStreamWriter &)> &writeParameters);

// Reads a reply body. `faultNamespace` is the namespace of the service's own
// fault element ("Exception"). An HTTP status other than 2xx is accepted only
// when the body is a SOAP fault. Throws ESoapReplyError.
SoapReply readSoapReply(int httpStatus, const QByteArray &body, const QString &faultNamespace);

// The bytes of an xs:base64Binary text; white space between characters is
// allowed. Throws ESoapReplyError when the text is no Base64.
QByteArray decodeBase64Binary(const QString &text);

// The client object: where and how requests are posted. Nothing of one call
// shapes the next; the owner sets endpoint and options before each call.
class THTTPRIO {
public:
    enum InvokeOption {
        IgnoreInvalidCerts = 0x1,    // accept an HTTPS certificate that does not validate
        NoSOAPActionHeader = 0x2,    // leave out the SOAPAction header
        UnquotedSOAPAction = 0x4,    // send an empty action as nothing instead of ""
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

    // Posts one request (a whole envelope) and reads the reply. Throws
    // ETransportError, ESoapReplyError; a fault is returned, not raised.
    SoapReply invoke(const QByteArray &request, const QString &faultNamespace) const;
};
Q_DECLARE_OPERATORS_FOR_FLAGS(THTTPRIO::InvokeOptions)

} // namespace brevant::reports
