/*
 * Client for a SOAP report service. Each print operation writes its parameters as named XML
 * records, sends the request through THTTPRIO, turns a fault into an exception and decodes the
 * base64 return into the file's bytes. Record types write their own fields through the field
 * overloads, which leave out any field not specified. version follows the same call path but
 * returns the reply text as it stands.
 */
#include "reports/ZulWebReportService.h"

#include <QLocale>
#include <QXmlStreamWriter>
#include <cmath>

namespace brevant::reports {
namespace {

const QString &serviceNamespace()
{
    // A function-local static, so the namespace is converted from its UTF-16 constant only once,
    // on first use.
    static const QString ns = QString::fromUtf16(kZulWebReportNamespace);
    return ns;
}

// Finite values use fixed notation: 0.1 gives 0.1, and 1e20 gives 100000000000000000000.
QString doubleText(double v)
{
    // NaN, INF and -INF are the XML Schema spellings of the special values.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Shortest text that reads back to the same value, never with an exponent.
    return QString::number(v, 'f', QLocale::FloatingPointShortest);
}

// A text element. A reader turns a raw carriage return into a line feed, so
// it travels as a character reference to arrive unchanged.
void textElement(QXmlStreamWriter &xml, QLatin1StringView name, const QString &text)
{
    xml.writeStartElement(name);
    qsizetype from = 0;
    // Example: a\rb is written as a, then &#13;, then b. Text with no carriage return goes out in
    // one piece after the loop.
    for (qsizetype cr; (cr = text.indexOf(u'\r', from)) >= 0; from = cr + 1) {
        xml.writeCharacters(text.sliced(from, cr - from));
        xml.writeEntityReference(QStringLiteral("#13"));
    }
    xml.writeCharacters(text.sliced(from));
    xml.writeEndElement();
}

// An unspecified Optional writes no element at all, not an empty one. Set text goes through
// textElement, so carriage returns survive.
void field(QXmlStreamWriter &xml, const char *name, const Optional<QString> &f)
{
    if (f.specified())
        textElement(xml, QLatin1StringView(name), f.value());
}
// Booleans are written in XML Schema lexical form, lowercase true or false.
void field(QXmlStreamWriter &xml, const char *name, const Optional<bool> &f)
{
    if (f.specified())
        xml.writeTextElement(QLatin1StringView(name), f.value() ? QStringLiteral("true") : QStringLiteral("false"));
}
void field(QXmlStreamWriter &xml, const char *name, const Optional<double> &f)
{
    if (f.specified())
        xml.writeTextElement(QLatin1StringView(name), doubleText(f.value()));
}
void field(QXmlStreamWriter &xml, const char *name, const Optional<TXSDateTime> &f)
{
    if (f.specified())
        xml.writeTextElement(QLatin1StringView(name), f.value().lexical());
}

void record(QXmlStreamWriter &xml, const char *name, const TRemotable &r)
{
    xml.writeStartElement(QLatin1StringView(name));
    r.writeFields(xml);
    xml.writeEndElement();
}

// Shared by every operation: builds the request in the service namespace and passes a wait text
// only for print operations. A fault is raised as an exception instead of being returned.
SoapReply call(THTTPRIO &rio, const QString &operation, const std::function<void(QXmlStreamWriter &)> &writeParameters)
{
    // Every operation but the version renders a document.
    const QString waitText = operation.startsWith(QLatin1StringView("print"))
                                 ? QStringLiteral("Se asteapta documentul de la serviciul de rapoarte")
                                 : QString();
    const SoapReply reply =
        rio.invoke(buildSoapRequest(serviceNamespace(), operation, writeParameters), serviceNamespace(), waitText);
    // A fault carrying a detail becomes Exception, with a message only when the detail holds one.
    // A fault without detail becomes ERemotableException with just the fault string.
    if (reply.fault) {
        if (reply.faultDetailMessage) {
            Optional<QString> message;
            if (*reply.faultDetailMessage)
                message = **reply.faultDetailMessage;
            throw Exception(reply.faultString, std::move(message));
        }
        throw ERemotableException(reply.faultString);
    }
    return reply;
}

QByteArray bytesResult(THTTPRIO &rio, const QString &operation,
                       const std::function<void(QXmlStreamWriter &)> &writeParameters)
{
    const SoapReply reply = call(rio, operation, writeParameters);
    // No return, or a nil one, is an empty file rather than an error.
    if (!reply.hasReturn || reply.returnNil)
        return {};
    // Otherwise the return text is base64-decoded into the file's bytes.
    return decodeBase64Binary(reply.returnText);
}

} // namespace

TXSDateTime TXSDateTime::fromDateTime(const QDateTime &dateTime)
{
    // ISODateWithMs keeps the milliseconds in the text that later goes out as the element's value.
    return TXSDateTime(dateTime.toString(Qt::ISODateWithMs));
}

// Fields go out in alphabetical order of their names, here and in each record type below; a field
// left unspecified is skipped.
void accessClass::writeFields(QXmlStreamWriter &xml) const
{
    field(xml, "dataBase", dataBase);
    field(xml, "fileType", fileType);
    field(xml, "password", password);
    field(xml, "reportName", reportName);
    field(xml, "user", user);
}

void parametersClass::writeFields(QXmlStreamWriter &xml) const
{
    field(xml, "dataDoc", dataDoc);
    field(xml, "marcheazaListare", marcheazaListare);
    field(xml, "nrDoc", nrDoc);
    field(xml, "tipDoc", tipDoc);
}

void parametersClassListaDocCuData::writeFields(QXmlStreamWriter &xml) const
{
    field(xml, "dataList", dataList);
    field(xml, "numeLista", numeLista);
    field(xml, "partener", partener);
}

void paramDataList::writeFields(QXmlStreamWriter &xml) const
{
    field(xml, "cursRaportare", cursRaportare);
    field(xml, "dataIncep", dataIncep);
    field(xml, "dataIncepBal", dataIncepBal);
    field(xml, "dataIncepFin", dataIncepFin);
    field(xml, "dataSf", dataSf);
    field(xml, "dataSfBal", dataSfBal);
    field(xml, "dataSfFin", dataSfFin);
    field(xml, "monedaRaportare", monedaRaportare);
    field(xml, "titluRaport", titluRaport);
    field(xml, "whereClause", whereClause);
}

// Writes its single message field, which is skipped when unspecified.
void Exception2::writeFields(QXmlStreamWriter &xml) const { field(xml, "message", message); }

// Every print operation sends accessPoint first and then its parameters, in one bytesResult call.
QByteArray ZulWebReport::printConfInstPlata(const accessClass &accessPoint,
                                            const parametersClassListaDocCuData &paramsCall)
{
    return bytesResult(rio_, QStringLiteral("printConfInstPlata"), [&](QXmlStreamWriter &xml) {
        record(xml, "accessPoint", accessPoint);
        record(xml, "paramsCall", paramsCall);
    });
}

QByteArray ZulWebReport::printDoc(const accessClass &accessPoint, const parametersClass &paramsCall)
{
    return bytesResult(rio_, QStringLiteral("printDoc"), [&](QXmlStreamWriter &xml) {
        record(xml, "accessPoint", accessPoint);
        record(xml, "paramsCall", paramsCall);
    });
}

// Uses the same record type as printDoc, but the element is named parametersClass instead of
// paramsCall.
QByteArray ZulWebReport::printDocFaraTip(const accessClass &accessPoint, const parametersClass &parametersClass)
{
    return bytesResult(rio_, QStringLiteral("printDocFaraTip"), [&](QXmlStreamWriter &xml) {
        record(xml, "accessPoint", accessPoint);
        record(xml, "parametersClass", parametersClass);
    });
}

QByteArray ZulWebReport::printFoaieParcurs(const accessClass &accessPoint, const parametersClass &parametersClass)
{
    return bytesResult(rio_, QStringLiteral("printFoaieParcurs"), [&](QXmlStreamWriter &xml) {
        record(xml, "accessPoint", accessPoint);
        record(xml, "parametersClass", parametersClass);
    });
}

QByteArray ZulWebReport::printRaportUnParam(const accessClass &accessPoint, const parametersClass &parametersClass)
{
    return bytesResult(rio_, QStringLiteral("printRaportUnParam"), [&](QXmlStreamWriter &xml) {
        record(xml, "accessPoint", accessPoint);
        record(xml, "parametersClass", parametersClass);
    });
}

// The only operation here with plain text parameters. They go through textElement, so carriage
// returns in pWhere survive.
QByteArray ZulWebReport::printRaportDoiParam(const accessClass &accessPoint, const QString &pTitluRaport,
                                             const QString &pWhere)
{
    return bytesResult(rio_, QStringLiteral("printRaportDoiParam"), [&](QXmlStreamWriter &xml) {
        record(xml, "accessPoint", accessPoint);
        textElement(xml, QLatin1StringView("pTitluRaport"), pTitluRaport);
        textElement(xml, QLatin1StringView("pWhere"), pWhere);
    });
}

QByteArray ZulWebReport::printRaportDataList(const accessClass &accessPoint, const paramDataList &paramDataList)
{
    return bytesResult(rio_, QStringLiteral("printRaportDataList"), [&](QXmlStreamWriter &xml) {
        record(xml, "accessPoint", accessPoint);
        record(xml, "paramDataList", paramDataList);
    });
}

// Same request shape as printRaportDataList; only the operation name differs.
QByteArray ZulWebReport::printRaportDataListOLD(const accessClass &accessPoint, const paramDataList &paramDataList)
{
    return bytesResult(rio_, QStringLiteral("printRaportDataListOLD"), [&](QXmlStreamWriter &xml) {
        record(xml, "accessPoint", accessPoint);
        record(xml, "paramDataList", paramDataList);
    });
}

// Sends the access record alone.
QByteArray ZulWebReport::printSalRaportFaraParam(const accessClass &accessPoint)
{
    return bytesResult(rio_, QStringLiteral("printSalRaportFaraParam"),
                       [&](QXmlStreamWriter &xml) { record(xml, "accessPoint", accessPoint); });
}

// Sends no parameters and no wait text. The return text is handed back as it stands, without the
// nil check or base64 decoding of the print operations.
QString ZulWebReport::version() { return call(rio_, QStringLiteral("version"), {}).returnText; }

} // namespace brevant::reports
