#pragma once

// The SOAP 1.1 messages of a call (document/literal), apart from their
// transport: the envelope writer, the reply reader and the errors a reply
// can raise. Reads untrusted bytes only, so it can be fuzzed on its own.

#include "core/error.h"

#include <QByteArray>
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

} // namespace brevant::reports
