// The SOAP messages of a call: writing the request envelope and reading the
// reply. Kept apart from the transport so the reply reader can be fuzzed alone.
#include "reports/soapmessage.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace brevant::reports {
namespace {

constexpr char16_t kSchemaInstanceNamespace[] = u"http://www.w3.org/2001/XMLSchema-instance";

[[noreturn]] void notSoap(const QString &why)
{
    throw ESoapReplyError(QStringLiteral("The service's reply is no SOAP message: %1").arg(why));
}

bool isSoap(const QXmlStreamReader &xml, QLatin1StringView name)
{
    return xml.namespaceUri() == QStringView(kSoapEnvelopeNamespace) && xml.name() == name;
}

// Text of the current element; an element inside it makes the reply unreadable.
QString elementText(QXmlStreamReader &xml)
{
    QString text = xml.readElementText(QXmlStreamReader::ErrorOnUnexpectedElement);
    if (xml.hasError())
        notSoap(xml.errorString());
    return text;
}

void readFaultDetail(QXmlStreamReader &xml, const QString &faultNamespace, SoapReply &reply)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != u"Exception" || xml.namespaceUri() != faultNamespace) {
            xml.skipCurrentElement();
            continue;
        }
        std::optional<QString> message;
        while (xml.readNextStartElement()) {
            if (xml.name() == u"message" && !message)
                message = elementText(xml);
            else
                xml.skipCurrentElement();
        }
        if (!reply.faultDetailMessage)
            reply.faultDetailMessage = message;
    }
}

void readFault(QXmlStreamReader &xml, const QString &faultNamespace, SoapReply &reply)
{
    reply.fault = true;
    // The fault's own parts are unqualified in SOAP 1.1.
    while (xml.readNextStartElement()) {
        if (xml.name() == u"faultstring")
            reply.faultString = elementText(xml);
        else if (xml.name() == u"detail")
            readFaultDetail(xml, faultNamespace, reply);
        else
            xml.skipCurrentElement();
    }
}

void readResponse(QXmlStreamReader &xml, SoapReply &reply)
{
    while (xml.readNextStartElement()) {
        if (xml.name() != u"return" || reply.hasReturn) {
            xml.skipCurrentElement();
            continue;
        }
        reply.hasReturn = true;
        const QXmlStreamAttributes attributes = xml.attributes();
        const QStringView nil = attributes.value(QString::fromUtf16(kSchemaInstanceNamespace), QStringLiteral("nil"));
        reply.returnNil = nil == u"true" || nil == u"1";
        reply.returnText = elementText(xml);
        if (reply.returnNil)
            reply.returnText.clear();
    }
}

// Reads the envelope; returns false with `why` set when the body is none.
bool readEnvelope(const QByteArray &body, const QString &faultNamespace, SoapReply &reply, QString &why)
{
    if (body.trimmed().isEmpty()) {
        why = QStringLiteral("the reply is empty");
        return false;
    }
    QXmlStreamReader xml(body);
    // Up to the root element: a document type declaration has no place in
    // SOAP and would only serve entity tricks.
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        if (token == QXmlStreamReader::DTD) {
            why = QStringLiteral("a document type declaration is not allowed");
            return false;
        }
        if (token == QXmlStreamReader::StartElement)
            break;
    }
    if (xml.hasError() || !xml.isStartElement() || !isSoap(xml, QLatin1StringView("Envelope"))) {
        why = xml.hasError() ? xml.errorString() : QStringLiteral("no SOAP 1.1 envelope");
        return false;
    }
    bool sawBody = false;
    try {
        while (xml.readNextStartElement()) {
            if (!sawBody && isSoap(xml, QLatin1StringView("Body"))) {
                sawBody = true;
                // The body's first element is the answer; anything after it is ignored.
                if (xml.readNextStartElement()) {
                    if (isSoap(xml, QLatin1StringView("Fault")))
                        readFault(xml, faultNamespace, reply);
                    else
                        readResponse(xml, reply);
                    while (xml.readNextStartElement())
                        xml.skipCurrentElement();
                }
            } else {
                xml.skipCurrentElement();
            }
        }
        // The rest must be well-formed too.
        while (!xml.atEnd())
            xml.readNext();
    } catch (const ESoapReplyError &e) {
        why = e.message();
        return false;
    }
    if (xml.hasError()) {
        why = xml.errorString();
        return false;
    }
    if (!sawBody) {
        why = QStringLiteral("the envelope has no body");
        return false;
    }
    return true;
}

} // namespace

QByteArray buildSoapRequest(const QString &operationNamespace, const QString &operation,
                            const std::function<void(QXmlStreamWriter &)> &writeParameters)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.writeStartDocument();
    xml.writeNamespace(QString::fromUtf16(kSoapEnvelopeNamespace), QStringLiteral("SOAP-ENV"));
    xml.writeStartElement(QString::fromUtf16(kSoapEnvelopeNamespace), QStringLiteral("Envelope"));
    xml.writeStartElement(QString::fromUtf16(kSoapEnvelopeNamespace), QStringLiteral("Body"));
    // The operation's namespace is a prefix, never a default namespace, so the
    // parameter elements below stay unqualified.
    xml.writeNamespace(operationNamespace, QStringLiteral("ns1"));
    xml.writeStartElement(operationNamespace, operation);
    if (writeParameters)
        writeParameters(xml);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    // The writer leaves such a character out and the markup broken; the
    // service must never receive that.
    if (xml.hasError())
        throw Error(
            QStringLiteral("The request cannot be written: a value holds a character that XML does not allow."));
    return out;
}

SoapReply readSoapReply(int httpStatus, const QByteArray &body, const QString &faultNamespace)
{
    SoapReply reply;
    QString why;
    const bool readable = readEnvelope(body, faultNamespace, reply, why);
    const bool httpOk = httpStatus >= 200 && httpStatus < 300;
    // A service reports its faults with status 500; those are answers, not HTTP errors.
    if (readable && reply.fault)
        return reply;
    if (!httpOk)
        throw ESoapReplyError(QStringLiteral("The service answered with HTTP status %1.").arg(httpStatus));
    if (!readable)
        notSoap(why);
    return reply;
}

QByteArray decodeBase64Binary(const QString &text)
{
    QByteArray compact;
    compact.reserve(text.size());
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n')
            continue;
        if (c.unicode() > 0x7f)
            notSoap(QStringLiteral("the returned data is no Base64 text"));
        compact.append(char(c.unicode()));
    }
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        notSoap(QStringLiteral("the returned data is no Base64 text"));
    return std::move(decoded.decoded);
}

} // namespace brevant::reports
