// The report service client against a stand-in service on loopback.
#include "reports/ZulWebReportService.h"
#include "reports/xmltree.h"
#include "support/cancelling_wait.h"
#include "support/errors.h"
#include "support/service_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <functional>
#include <gtest/gtest.h>

using namespace brevant;
using namespace brevant::reports;
using test::ServiceServer;
using test::soapEnvelope;
using test::XmlNode;

namespace {

// The SOAP 1.1 envelope namespace; operationOf requires it on both the Envelope and the Body
// element.
const QString kSoapNs = QStringLiteral("http://schemas.xmlsoap.org/soap/envelope/");
// The namespace each operation element must be in; parameters and their fields are expected to
// carry an empty namespace instead.
const QString kZulNs = QStringLiteral("http://zulWebReport/");

// All five access fields assigned, so the first test can check that fields travel sorted by name
// rather than in the order set here. The password mixes markup characters, both quote kinds, a
// non-ASCII letter, a CR LF pair and a lone CR, all of which must come back unchanged after
// parsing.
accessClass fullAccess()
{
    accessClass a;
    a.user = QStringLiteral("B2B");
    a.password = QStringLiteral("p<&>\"'ș\r\nx\ry");
    a.dataBase = QStringLiteral("zul1");
    a.fileType = QStringLiteral("pdf");
    a.reportName = QStringLiteral("FacturaB2B");
    return a;
}

// The operation element of a request body, after checking the envelope
// around it: SOAP 1.1, no header, a body with exactly one element.
XmlNode operationOf(const QByteArray &body)
{
    const std::optional<XmlNode> envelope = test::parseXml(body);
    EXPECT_TRUE(envelope) << body.toStdString();
    // An empty node makes the caller's own expectations on name and children fail instead of
    // reading through a missing envelope.
    if (!envelope)
        return {};
    EXPECT_EQ(envelope->ns, kSoapNs);
    EXPECT_EQ(envelope->name, "Envelope");
    // Comparing the whole list fails on a Header element or on any second element beside Body.
    EXPECT_EQ(envelope->childNames(), QStringList{"Body"}) << "no header entries";
    const XmlNode *soapBody = envelope->child(QStringLiteral("Body"));
    // Null is checked before the size so a missing Body and a Body with zero or several elements
    // share one failure.
    if (!soapBody || soapBody->children.size() != 1) {
        ADD_FAILURE() << "the body holds exactly one element";
        return {};
    }
    EXPECT_EQ(soapBody->ns, kSoapNs);
    return soapBody->children.first();
}

// Each test gets a fresh server, so request indices start at zero, and a port bound to the
// fixture's transport options. The tests rely on the port reading rio when it calls, since SetUp
// sets the url only after the port is constructed.
class ServiceTest : public testing::Test {
protected:
    void SetUp() override { rio.url = server.endpoint(); }

    ServiceServer server;
    THTTPRIO rio;
    // Declared after rio, so rio is already constructed when the port is bound to it.
    ZulWebReport port{rio};
};

TEST_F(ServiceTest, PrintDocPostsTheExactRequest)
{
    parametersClass doc;
    doc.tipDoc = QStringLiteral("FactCI");
    doc.nrDoc = QStringLiteral("F1001");
    doc.marcheazaListare = false;
    // Built in UTC at a whole hour, so the expected text below carries zero milliseconds and a Z
    // suffix.
    doc.dataDoc = TXSDateTime::fromDateTime(QDateTime(QDate(2021, 10, 26), QTime(12, 0), Qt::UTC));
    // The server answers with these bytes, which printDoc must hand back unchanged.
    server.replyBytes("%PDF-1.4");

    EXPECT_EQ(port.printDoc(fullAccess(), doc), QByteArray("%PDF-1.4"));

    const QList<test::ServiceRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 1);
    const test::ServiceRequest &r = requests.first();
    EXPECT_EQ(r.method, "POST");
    // The query is part of the configured endpoint and must be posted to, not stripped.
    EXPECT_EQ(r.path, "/JavaReportService/ZulWebReportService?WSDL") << "the query stays part of the address";
    EXPECT_EQ(r.header("Content-Type"), "text/xml; charset=utf-8");
    // By default the action header is a quoted empty string, two quote characters; the options
    // test covers the unquoted and absent forms.
    EXPECT_EQ(r.header("SOAPAction"), "\"\"");
    EXPECT_EQ(r.header("Accept"), "*/*");

    const XmlNode op = operationOf(r.body);
    EXPECT_EQ(op.ns, kZulNs);
    EXPECT_EQ(op.name, "printDoc");
    EXPECT_EQ(op.childNames(), (QStringList{"accessPoint", "paramsCall"}));
    for (const XmlNode &param : op.children) {
        EXPECT_EQ(param.ns, "") << "parameters are unqualified";
        for (const XmlNode &f : param.children)
            EXPECT_EQ(f.ns, "") << "fields are unqualified";
    }
    const XmlNode &access = op.children.value(0);
    // The fields come in alphabetical order, not in the order fullAccess assigned them: user, set
    // first, arrives last.
    EXPECT_EQ(access.childNames(), (QStringList{"dataBase", "fileType", "password", "reportName", "user"}));
    // An XML reader turns a literal CR or CR LF in text into LF, so getting both carriage returns
    // back shows the request wrote them as character references.
    EXPECT_EQ(access.child("password")->text, QStringLiteral("p<&>\"'ș\r\nx\ry"))
        << "markup escaped, text kept, carriage returns too";
    const XmlNode &params = op.children.value(1);
    EXPECT_EQ(params.childNames(), (QStringList{"dataDoc", "marcheazaListare", "nrDoc", "tipDoc"}));
    EXPECT_EQ(params.child("dataDoc")->text, "2021-10-26T12:00:00.000Z");
    // Booleans travel as lowercase words.
    EXPECT_EQ(params.child("marcheazaListare")->text, "false");
    EXPECT_EQ(params.child("nrDoc")->text, "F1001");
    EXPECT_EQ(params.child("tipDoc")->text, "FactCI");
}

TEST_F(ServiceTest, OnlyAssignedFieldsTravelAndEmptyTextIsAValue)
{
    accessClass access;
    access.reportName = QStringLiteral("R");
    parametersClass doc;
    // A null QString still counts as assigned: whether a field was set, not its value, decides
    // that it is sent, here as an empty element.
    doc.nrDoc = QString();
    doc.marcheazaListare = true;
    // The reply is not checked; only the request body matters here.
    port.printDoc(access, doc);

    const XmlNode op = operationOf(server.requests().value(0).body);
    ASSERT_EQ(op.children.size(), 2);
    // Unassigned access fields are left out entirely rather than sent empty.
    EXPECT_EQ(op.children[0].childNames(), QStringList{"reportName"});
    EXPECT_EQ(op.children[1].childNames(), (QStringList{"marcheazaListare", "nrDoc"}));
    EXPECT_EQ(op.children[1].child("marcheazaListare")->text, "true");
    EXPECT_EQ(op.children[1].child("nrDoc")->text, "");
}

TEST_F(ServiceTest, EveryOperationNamesItsElements)
{
    const accessClass access = fullAccess();
    parametersClass doc;
    doc.tipDoc = QStringLiteral("AVZ_C");
    parametersClassListaDocCuData list;
    // The date travels with the offset as given, not converted to UTC, as checked at the end of
    // this test.
    list.dataList = TXSDateTime(QStringLiteral("2021-10-26T00:00:00.000+03:00"));
    list.numeLista = QStringLiteral("L");
    list.partener = QStringLiteral("CLIENT UNU");
    paramDataList data;
    data.whereClause = QStringLiteral("a < b");
    // Small enough that default double formatting would give exponent notation; the request must
    // carry plain decimal digits.
    data.cursRaportare = 0.00001;
    data.dataSfFin = TXSDateTime(QStringLiteral("2021-12-31T23:59:59.999Z"));
    data.dataIncep = TXSDateTime(QStringLiteral("2021-01-01T00:00:00.000Z"));
    data.monedaRaportare = QStringLiteral("EUR");

    // Alphabetical, like the field order the first test checks.
    const QStringList dataListFields{"cursRaportare", "dataIncep", "dataSfFin", "monedaRaportare", "whereClause"};
    const struct {
        const char *operation;
        std::function<void()> call;
        QStringList parameters;
        QStringList secondFields;
    } cases[] = {
        {"printConfInstPlata",
         [&] { port.printConfInstPlata(access, list); },
         {"accessPoint", "paramsCall"},
         {"dataList", "numeLista", "partener"}},
        {"printDocFaraTip", [&] { port.printDocFaraTip(access, doc); }, {"accessPoint", "parametersClass"}, {"tipDoc"}},
        {"printFoaieParcurs",
         [&] { port.printFoaieParcurs(access, doc); },
         {"accessPoint", "parametersClass"},
         {"tipDoc"}},
        {"printRaportUnParam",
         [&] { port.printRaportUnParam(access, doc); },
         {"accessPoint", "parametersClass"},
         {"tipDoc"}},
        {"printRaportDoiParam",
         [&] { port.printRaportDoiParam(access, QStringLiteral("T"), QString()); },
         {"accessPoint", "pTitluRaport", "pWhere"},
         {}},
        {"printRaportDataList",
         [&] { port.printRaportDataList(access, data); },
         {"accessPoint", "paramDataList"},
         dataListFields},
        {"printRaportDataListOLD",
         [&] { port.printRaportDataListOLD(access, data); },
         {"accessPoint", "paramDataList"},
         dataListFields},
        {"printSalRaportFaraParam", [&] { port.printSalRaportFaraParam(access); }, {"accessPoint"}, {}},
        {"version", [&] { port.version(); }, {}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.operation);
        // Counting before and after shows that each call posts exactly one request.
        const qsizetype before = server.requests().size();
        c.call();
        const QList<test::ServiceRequest> requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        const XmlNode op = operationOf(requests.last().body);
        EXPECT_EQ(op.ns, kZulNs);
        EXPECT_EQ(op.name, c.operation);
        EXPECT_EQ(op.childNames(), c.parameters);
        // Only two-parameter operations have a second parameter whose fields are compared;
        // printRaportDoiParam has three plain text parameters and the access fields were checked
        // in the first test.
        if (c.parameters.size() == 2) {
            EXPECT_EQ(op.children[1].childNames(), c.secondFields);
        }
    }

    // Values of the less common types, as the last data-list request carries them.
    const XmlNode op = operationOf(server.requests().at(6).body);
    // With the fixture's fresh server, index 6 is the seventh case, the OLD data-list call;
    // indices 0 and 4 below are the confirmation and two-parameter calls.
    const XmlNode *p = op.child("paramDataList");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->child("cursRaportare")->text, "0.00001") << "decimal notation with a point";
    EXPECT_EQ(p->child("dataSfFin")->text, "2021-12-31T23:59:59.999Z");
    EXPECT_EQ(p->child("whereClause")->text, "a < b");
    const XmlNode conf = operationOf(server.requests().at(0).body);
    EXPECT_EQ(conf.children[1].child("dataList")->text, "2021-10-26T00:00:00.000+03:00");
    const XmlNode two = operationOf(server.requests().at(4).body);
    EXPECT_EQ(two.child("pTitluRaport")->text, "T");
    // Unlike a field, pWhere is sent as an empty element even though a null QString was passed.
    EXPECT_EQ(two.child("pWhere")->text, "") << "a text parameter is always sent";
}

TEST_F(ServiceTest, AValueXmlCannotCarryFailsBeforeAnythingIsSent)
{
    // The literal is split so the hex escape ends after 01; written as one literal, C++ would read
    // the following digits as part of the same escape. The other two values, a lone surrogate and
    // U+FFFE, are also outside XML's allowed characters.
    for (const QString &bad : {QStringLiteral("F\x01"
                                              "001"),
                               QString(QChar(0xD800)), QString(QChar(0xFFFE))}) {
        // Traced as UTF-8 hex because none of the three values prints readably.
        SCOPED_TRACE(bad.toUtf8().toHex().toStdString());
        parametersClass doc;
        doc.nrDoc = bad;
        const auto e = test::errorOf<Error>([&] { port.printDoc(fullAccess(), doc); });
        ASSERT_TRUE(e);
        EXPECT_EQ(e->message(), "The request cannot be written: a value holds a character that XML does not allow.");
    }
    // None of the three calls reached the server, so the check runs while the request is built,
    // not after sending.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST_F(ServiceTest, ReplyReturnsDecodeToBytes)
{
    // The explicit length keeps the bytes after the embedded zero byte, where a plain C-string
    // constructor would stop.
    const QByteArray pdf("%PDF-1.7\n\x00\xff binary", 19);
    const struct {
        const char *name;
        QByteArray response;
        QByteArray bytes;
    } cases[] = {
        {"base64 return",
         "<ns2:printDocResponse xmlns:ns2=\"http://zulWebReport/\"><return>" + pdf.toBase64()
             + "</return></ns2:printDocResponse>",
         pdf},
        {"return in lines",
         "<ns2:printDocResponse xmlns:ns2=\"http://zulWebReport/\"><return>\n" + pdf.toBase64().insert(8, "\r\n")
             + "\n</return></ns2:printDocResponse>",
         pdf},
        {"nil return",
         "<ns2:printDocResponse xmlns:ns2=\"http://zulWebReport/\">"
         "<return xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xsi:nil=\"true\"/></ns2:printDocResponse>",
         {}},
        {"no return", "<ns2:printDocResponse xmlns:ns2=\"http://zulWebReport/\"/>", {}},
        {"empty return",
         "<ns2:printDocResponse xmlns:ns2=\"http://zulWebReport/\"><return/></ns2:printDocResponse>",
         {}},
    };
    // The last three cases, an absent, nil or empty return, must all decode to empty bytes rather
    // than fail.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(200, soapEnvelope(c.response));
        // Catching here reports a throwing case and keeps the loop going for the remaining cases.
        try {
            EXPECT_EQ(port.printDoc(fullAccess(), parametersClass()), c.bytes);
        } catch (const std::exception &e) {
            ADD_FAILURE() << e.what();
        }
    }

    // The entity must come back decoded and the non-ASCII letter intact.
    server.reply(200, soapEnvelope("<ns2:versionResponse xmlns:ns2=\"http://zulWebReport/\">"
                                   "<return>2.4 &amp; ș</return></ns2:versionResponse>"));
    EXPECT_EQ(port.version(), QStringLiteral("2.4 & ș"));
}

TEST_F(ServiceTest, FaultsFailTheCallWithTheFaultString)
{
    const QByteArray withDetail =
        "<S:Fault><faultcode>S:Server</faultcode><faultstring>Raport inexistent</faultstring>"
        "<detail><ns2:Exception xmlns:ns2=\"http://zulWebReport/\"><message>FacturaX lipsește</message>"
        "</ns2:Exception></detail></S:Fault>";
    // A fault is recognised from the body whether the status is 500 or 200.
    for (int status : {500, 200}) {
        SCOPED_TRACE(status);
        server.reply(status, soapEnvelope(withDetail));
        const auto e = test::errorOf<Exception>([&] { port.printDoc(fullAccess(), parametersClass()); });
        ASSERT_TRUE(e);
        // The cast selects the base class's message(), the faultstring, because Exception's own
        // message member, filled from the fault detail, hides it.
        EXPECT_EQ(static_cast<const Error &>(*e).message(), "Raport inexistent");
        ASSERT_TRUE(e->message.specified());
        EXPECT_EQ(e->message.value(), QStringLiteral("FacturaX lipsește"));
    }

    // A detail of another namespace, or none, is a general remote-call error.
    for (const QByteArray &detail :
         {QByteArray(),
          QByteArray("<detail><Exception xmlns=\"urn:other\"><message>M</message></Exception></detail>")}) {
        SCOPED_TRACE(detail.toStdString());
        server.reply(500,
                     soapEnvelope("<S:Fault><faultcode>S:Client</faultcode><faultstring>Acces refuzat</faultstring>"
                                  + detail + "</S:Fault>"));
        // Exception is caught first, so a fault wrongly typed as the service's own is reported as
        // a failure rather than satisfying the general catch.
        try {
            port.printDoc(fullAccess(), parametersClass());
            ADD_FAILURE() << "no error raised";
        } catch (const Exception &) {
            ADD_FAILURE() << "not the service's own fault";
        } catch (const ERemotableException &e) {
            EXPECT_EQ(e.message(), "Acces refuzat");
        }
    }
}

TEST_F(ServiceTest, RepliesThatAreNoSoapFailClearly)
{
    const struct {
        const char *name;
        int status;
        QByteArray body;
        const char *message;
    } cases[] = {
        {"html page", 200, "<html><body>It works</body></html>",
         "The service's reply is no SOAP message: no SOAP 1.1 envelope"},
        {"empty body", 200, "", "The service's reply is no SOAP message: the reply is empty"},
        {"plain text", 200, "OK", "The service's reply is no SOAP message: "},
        {"cut short", 200, "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"><S:Body>",
         "The service's reply is no SOAP message: "},
        {"no body", 200, "<S:Envelope xmlns:S=\"http://schemas.xmlsoap.org/soap/envelope/\"/>",
         "The service's reply is no SOAP message: the envelope has no body"},
        {"entity declarations", 200,
         "<!DOCTYPE S:Envelope [<!ENTITY a \"aaaa\">]>" + soapEnvelope("<r><return>&a;</return></r>"),
         "The service's reply is no SOAP message: a document type declaration is not allowed"},
        {"return is no Base64", 200, soapEnvelope("<r><return>%PDF-1.4</return></r>"),
         "The service's reply is no SOAP message: the returned data is no Base64 text"},
        {"not found", 404, "<html>Not Found</html>", "The service answered with HTTP status 404."},
        {"server error without fault", 500, "Internal Server Error", "The service answered with HTTP status 500."},
        {"unavailable with a plain envelope", 503, soapEnvelope("<r><return>AAAA</return></r>"),
         "The service answered with HTTP status 503."},
    };
    // Each reply is labelled text/html, even those holding an envelope, so classification rests on
    // status and body alone. A non-2xx status without a fault reports the status even when the
    // body is a valid envelope, and a document type declaration is refused before its entity could
    // be expanded.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.reply(c.status, c.body, "text/html");
        const auto e = test::errorOf<ESoapReplyError>([&] { port.printDoc(fullAccess(), parametersClass()); });
        ASSERT_TRUE(e);
        // A prefix match because the plain-text and cut-short cases append the reader's own error
        // detail after the fixed text.
        EXPECT_TRUE(e->message().startsWith(QString::fromUtf8(c.message))) << e->message().toStdString();
    }
}

TEST(ServiceTransport, ARefusedConnectionFailsWithTheHttpLayersText)
{
    // The address of a stand-in that has stopped: nobody listens there.
    THTTPRIO rio;
    // The temporary server is destroyed at the end of this statement, so its endpoint names a port
    // with nothing listening.
    rio.url = ServiceServer().endpoint();
    try {
        ZulWebReport(rio).printDoc(accessClass(), parametersClass());
        ADD_FAILURE() << "no error raised";
    } catch (const ETransportError &e) {
        // Matching without the first letter accepts both Connect and connect in the HTTP layer's
        // text.
        EXPECT_TRUE(e.message().contains(QStringLiteral("onnect"))) << e.message().toStdString();
    }
}

TEST(ServiceTransport, AnHttpsCertificateThatDoesNotValidateFailsTheCall)
{
    // The TLS server's certificate is not one the client accepts by default.
    ServiceServer server(/*tls=*/true);
    server.replyBytes("%PDF");
    THTTPRIO rio;
    rio.url = server.endpoint();
    try {
        ZulWebReport(rio).printDoc(accessClass(), parametersClass());
        ADD_FAILURE() << "a self-signed certificate was accepted";
    } catch (const ETransportError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
            << e.message().toStdString();
    }
    // No request was recorded: the handshake failed before anything was sent.
    EXPECT_TRUE(server.requests().isEmpty()) << "nothing reached the service";

    // The same server is reachable when certificate errors are ignored on purpose,
    // so the failure above was the certificate's.
    rio.invokeOptions = THTTPRIO::IgnoreInvalidCerts;
    // A new port over the same rio picks up the changed options.
    EXPECT_EQ(ZulWebReport(rio).printDoc(accessClass(), parametersClass()), QByteArray("%PDF"));
}

TEST(ServiceTransport, AServiceThatStopsTimesOutOrIsCancelledWhileSendingOrWaiting)
{
    // Default limits of 60 seconds each for connecting, sending and receiving.
    const THTTPRIO defaults;
    EXPECT_EQ(defaults.connectTimeoutMs, 60000);
    EXPECT_EQ(defaults.sendTimeoutMs, 60000);
    EXPECT_EQ(defaults.receiveTimeoutMs, 60000);

    // More than loopback buffers take in, so sending stalls when nobody reads.
    const QString large(40 * 1024 * 1024, u'x');
    // stall makes the server stop reading, so the 40-million-character request stalls before any
    // request is recorded; hang reads the request, records it and never answers, hence the counts
    // 0 and 1.
    const struct {
        const char *name;
        void (ServiceServer::*stop)();
        QString where;
        const char *message;
        qsizetype requestsSeen;
        bool tls = false;
    } cases[] = {
        {"never reads the request", &ServiceServer::stall, large,
         "Sending the request timed out after 1000 milliseconds", 0},
        {"never answers", &ServiceServer::hang, QString(), "Waiting for the reply timed out after 1500 milliseconds",
         1},
        // TLS's close goes out on a connection a cancel shut down: the process must not die of it.
        {"never answers, over HTTPS", &ServiceServer::hang, QString(),
         "Waiting for the reply timed out after 1500 milliseconds", 1, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ServiceServer server(c.tls);
        (server.*c.stop)();
        THTTPRIO rio;
        rio.url = server.endpoint();
        if (c.tls)
            rio.invokeOptions = THTTPRIO::IgnoreInvalidCerts;
        // These limits reappear verbatim in the expected messages: 1000 for the stalled send, 1500
        // for the missing reply.
        rio.sendTimeoutMs = 1000;
        rio.receiveTimeoutMs = 1500;
        ZulWebReport port(rio);
        try {
            port.printRaportDoiParam(accessClass(), QStringLiteral("T"), c.where);
            ADD_FAILURE() << "no error raised";
        } catch (const ETransportError &e) {
            EXPECT_EQ(e.message(), c.message);
        }
        EXPECT_EQ(server.requests().size(), c.requestsSeen);

        // The user cancels long before the limits would end the call.
        rio.sendTimeoutMs = 20000;
        rio.receiveTimeoutMs = 20000;
        {
            // As the expectations read it, the wait object records each wait shown and ended and
            // each poll, and asks to cancel once 500 ms have passed.
            test::CancellingWait wait(std::chrono::milliseconds(500));
            QElapsedTimer clock;
            clock.start();
            EXPECT_THROW(port.printRaportDoiParam(accessClass(), QStringLiteral("T"), c.where), Cancelled);
            EXPECT_LT(clock.elapsed(), 10000);
            // Document calls show this waiting text; the version call at the end shows another.
            EXPECT_EQ(wait.begun, QStringList{"Se asteapta documentul de la serviciul de rapoarte"});
            EXPECT_EQ(wait.ended, 1);
            // Asked in slices all along, which lets the screen show the wait
            // and its cursor; not once at the end.
            EXPECT_GE(wait.polls, 4);
        }
        // And the next call goes through.
        server.replyBytes("%PDF", QStringLiteral("printRaportDoiParam"));
        // The same port must work after a cancel; the reply is armed for this operation's name.
        EXPECT_EQ(port.printRaportDoiParam(accessClass(), QStringLiteral("T"), QStringLiteral("x")),
                  QByteArray("%PDF"));
    }

    // What is waited for when no document is asked.
    ServiceServer server;
    server.reply(200, soapEnvelope("<ns2:versionResponse xmlns:ns2=\"http://zulWebReport/\"><return>1.0</return>"
                                   "</ns2:versionResponse>"));
    THTTPRIO rio;
    rio.url = server.endpoint();
    // An hour-long wait never cancels this short call; it is there to record which waiting text
    // version shows.
    test::CancellingWait wait(std::chrono::hours(1));
    EXPECT_EQ(ZulWebReport(rio).version(), "1.0");
    EXPECT_EQ(wait.begun, QStringList{"Se asteapta serviciul de rapoarte"});
    EXPECT_EQ(wait.ended, 1);
}

TEST(ServiceTransport, AReplyAboveTheSizeLimitIsRefusedAsSoonAsItShows)
{
    // Default reply limit of 256 MiB.
    EXPECT_EQ(THTTPRIO().maxReplyBytes, 256 * 1024 * 1024);

    const QByteArray pdf(3000, 'p');
    const QByteArray body = soapEnvelope("<ns2:printDocResponse xmlns:ns2=\"http://zulWebReport/\"><return>"
                                         + pdf.toBase64() + "</return></ns2:printDocResponse>");
    ServiceServer server;
    THTTPRIO rio;
    rio.url = server.endpoint();
    ZulWebReport port(rio);
    server.reply(200, body);
    // A limit equal to the body size must pass: 3000 bytes become 4000 Base64 characters plus the
    // envelope, and a reply of exactly that length is accepted.
    rio.maxReplyBytes = body.size();
    EXPECT_EQ(port.printDoc(accessClass(), parametersClass()), pdf) << "a reply of exactly the limit";

    // Both keep the connection open after their bytes: only a refusal at the
    // limit, not the receive time-out, ends them with this text.
    constexpr qint64 mib = 1024 * 1024;
    const struct {
        const char *name;
        ServiceServer::Filler reply;
    } cases[] = {
        {"announced one byte over", {10, mib + 1, 0, true}},
        {"not announced, streams past the limit", {mib + 1, std::nullopt, 0, true}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.replyFiller(c.reply);
        // One MiB, which the message expresses as 1 MiB.
        rio.maxReplyBytes = mib;
        // A 10-second receive limit would end a missed refusal with a different message, so the
        // exact text below tells the two apart.
        rio.receiveTimeoutMs = 10000;
        try {
            port.printDoc(accessClass(), parametersClass());
            ADD_FAILURE() << "no error raised";
        } catch (const ETransportError &e) {
            EXPECT_EQ(e.message(), "Raspunsul serviciului de rapoarte depaseste 1 MiB si a fost refuzat.");
        }
    }
}

TEST(ServiceTransport, ACallEndsAtItsOverallLimitHoweverSteadilyTheReplyTrickles)
{
    // Default overall limit of five minutes per call.
    EXPECT_EQ(THTTPRIO().callTimeoutMs, 5 * 60 * 1000);

    // A byte every 0.2 s for 30 s: never idle for the 60 s receive time-out.
    ServiceServer server;
    server.replyFiller({150, 150, 0.2, false});
    THTTPRIO rio;
    rio.url = server.endpoint();
    // 2000 ms appears in the message as 2 seconds.
    rio.callTimeoutMs = 2000;
    try {
        ZulWebReport(rio).printDoc(accessClass(), parametersClass());
        ADD_FAILURE() << "no error raised";
    } catch (const ETransportError &e) {
        EXPECT_EQ(e.message(), "Serviciul de rapoarte nu a raspuns complet in 2 secunde; apelul a fost oprit.");
    }
}

TEST(ServiceOptions, SoapActionHeaderFollowsTheInvokeOptions)
{
    ServiceServer server;
    THTTPRIO rio;
    rio.url = server.endpoint();
    ZulWebReport port(rio);
    // Unquoted: the header is sent with an empty value; NoSOAPActionHeader leaves it out. Both
    // differ from the quoted default in the first test.
    rio.invokeOptions = THTTPRIO::UnquotedSOAPAction;
    port.version();
    rio.invokeOptions = THTTPRIO::NoSOAPActionHeader;
    port.version();
    const QList<test::ServiceRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 2);
    EXPECT_TRUE(requests[0].hasHeader("SOAPAction"));
    EXPECT_EQ(requests[0].header("SOAPAction"), "");
    EXPECT_FALSE(requests[1].hasHeader("SOAPAction"));
}

} // namespace
