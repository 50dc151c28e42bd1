// Document printing against the supplier test database and a stand-in
// report service.
#include "desktop/desktop.h"
#include "reports/u_fmxProcedures.h"
#include "reports/xmltree.h"
#include "support/cancelling_wait.h"
#include "support/service_server.h"
#include "support/session_fixture.h"

#include <QDir>
#include <QFile>
#include <algorithm>
#include <QTemporaryDir>
#include <ctime>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <optional>

using namespace brevant;
using test::ServiceServer;
using test::XmlNode;

namespace {

// One shell hand-off recorded by the handler installed in SetUp, so tests can count how often a
// file was opened and check the verb and path used.
struct ShellRequest {
    QString verb;
    QString path;
};

// Each test gets a TfmxProcedures on the session's connection, aimed at the local ServiceServer,
// with shell hand-offs captured in shell instead of reaching the desktop.
class PrintTest : public test::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        // Built only after SessionFixture::SetUp, because con exists only from then on.
        procedures.emplace(*con);
        // Point the report service address and scheme at the local server, so every service call
        // made by printing lands in server.requests().
        con->glJasIP = server.hostPort();
        con->glJasProtocol = QStringLiteral("http");
        // The replacement handler records each request and reports success. The previous handler
        // is kept so that TearDown can restore it for later tests.
        oldShell = desktop::setShellVerbHandler([this](const QString &verb, const QString &path) {
            shell.append({verb, path});
            return true;
        });
        // The date comes from the database, not the local clock, because the seeded documents are
        // dated relative to it. The assertion stops the test if the reply is not an ISO date.
        today = QDate::fromString(test::queryValue(QStringLiteral("zul1"), QStringLiteral("select current_date")),
                                  Qt::ISODate);
        ASSERT_TRUE(today.isValid());
    }
    void TearDown() override
    {
        desktop::setShellVerbHandler(oldShell);
        // procedures is destroyed before the session it was built on is torn down.
        procedures.reset();
        SessionFixture::TearDown();
    }

    // For example, "Doc" gives <home>/Doc.pdf, which is where printDocNume is expected to write.
    QString pdfPath(const QString &name) const { return QDir(home.path()).filePath(name + QStringLiteral(".pdf")); }
    static QByteArray contents(const QString &path)
    {
        QFile f(path);
        // An unreadable or absent file yields the text "<missing>", so it can never compare equal
        // to an empty written file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The paramsCall record of the n-th request.
    XmlNode paramsCall(qsizetype n) const
    {
        // value(n) gives a default request for an out-of-range index instead of failing. An
        // envelope without a body or operation yields an empty node, so a missing call shows up as
        // failed comparisons.
        const std::optional<XmlNode> env = test::parseXml(server.requests().value(n).body);
        if (!env || env->children.isEmpty() || env->children[0].children.isEmpty())
            return {};
        // Envelope, then its first child (the body), then that child's first child (the
        // operation), then its paramsCall element.
        const XmlNode *p = env->children[0].children[0].child(QStringLiteral("paramsCall"));
        return p ? *p : XmlNode{};
    }

    ServiceServer server;
    std::optional<TfmxProcedures> procedures; // on the session module of SetUp
    QList<ShellRequest> shell;
    desktop::ShellVerbHandler oldShell;
    QDate today; // the supplier database's day; its documents are dated relative to it
};

// Per the table, FactCI and AVZ_C are always checked, Cmd_C only when marking, and other types
// never. The type must match exactly, so "factci" and "FactCIM" skip the check.
TEST_F(PrintTest, ListingCheckRunsForItsTypesOnly)
{
    const QString refused = QStringLiteral("(SQL o_cl_doc_verif_list) nu se poate lista.");
    const struct {
        const char *tip;
        const char *nr;
        int daysAgo;
        bool marks;
        bool printed;
    } cases[] = {
        {"FactCI", "F1005", 0, false, true},   // allowed
        {"FactCI", "F1003", 30, false, false}, // refused by the database
        {"FactCI", "F1004", 10, false, false}, // null counts as refused
        {"FactCI", "F1003", 30, true, false},  {"AVZ_C", "AV081", 15, false, true},
        {"AVZ_C", "AV999", 15, false, false}, // no such document: the check ran
        {"Cmd_C", "CMD91", 12, false, true},  // not marking: no check
        {"Cmd_C", "CMD91", 12, true, false},  // marking: checked, null refuses
        {"Ch_INC", "NOSUCH", 1, true, true},  // other types are never checked
        {"factci", "F1003", 30, false, true}, // case counts
        {"FactCIM", "F1003", 30, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 marks=%3").arg(c.tip, c.nr).arg(c.marks).toStdString());
        // Removing the file and clearing shell makes the existence and count checks reflect this
        // case only. The request log accumulates, so requests are counted from before.
        QFile::remove(pdfPath(QStringLiteral("Doc")));
        shell.clear();
        const qsizetype before = server.requests().size();
        // Queued before each call so that an allowed print receives a PDF body.
        server.replyBytes("%PDF");
        try {
            // The date is the database day minus daysAgo, matching the seeded document. For
            // example, F1003 lies 30 days back.
            procedures->printDocNume(today.addDays(-c.daysAgo), QString::fromUtf8(c.tip), QString::fromUtf8(c.nr),
                                     c.marks, QStringLiteral("FacturaB2B"), QStringLiteral("Doc"),
                                     QStringLiteral("open"), 1);
            EXPECT_TRUE(c.printed) << "printed although the database refuses";
        } catch (const Error &e) {
            EXPECT_FALSE(c.printed) << e.message().toStdString();
            EXPECT_EQ(e.message(), refused);
        }
        // A refused document sends no request, so the check runs before the service is called.
        EXPECT_EQ(server.requests().size() - before, c.printed ? 1 : 0);
        EXPECT_EQ(QFile::exists(pdfPath(QStringLiteral("Doc"))), c.printed);
        EXPECT_EQ(shell.size(), c.printed ? 1 : 0);
    }
}

TEST_F(PrintTest, SendsTheSessionsAccessAndTheDocumentAtNoonUtcInEveryZone)
{
    // Options a previous user of the client left behind do not shape this call.
    procedures->HTTPRIOprintDoc.invokeOptions = reports::THTTPRIO::NoSOAPActionHeader;
    // TZ is saved so it can be restored, or unset if it was absent, once the loop ends.
    const QByteArray oldTz = qgetenv("TZ");
    // The zones span UTC+14 to UTC-11. Local midnight in Kiritimati is 10:00Z the previous day, so
    // the sent text must not come from a local-midnight conversion.
    for (const char *zone : {"UTC", "Pacific/Kiritimati", "America/Los_Angeles", "Asia/Kolkata", "Pacific/Pago_Pago"}) {
        SCOPED_TRACE(zone);
        qputenv("TZ", zone);
        // tzset makes the C library reread TZ after qputenv changes it.
        tzset();
        procedures->printDocNume(QDate(2021, 10, 26), QStringLiteral("Ch_INC"), QStringLiteral("C 05/01"), true,
                                 QStringLiteral("ChitantaB2B"), QStringLiteral("Chitanta"), QStringLiteral("open"), 1);
        const XmlNode p = paramsCall(server.requests().size() - 1);
        // Exactly these four parameters are sent, nothing more.
        EXPECT_EQ(p.childNames(), (QStringList{"dataDoc", "marcheazaListare", "nrDoc", "tipDoc"}));
        EXPECT_EQ(p.child("dataDoc") ? p.child("dataDoc")->text : QString(), "2021-10-26T12:00:00.000Z");
    }
    oldTz.isNull() ? qunsetenv("TZ") : qputenv("TZ", oldTz);
    tzset();

    // The remaining checks use the last of the five calls. The access values are the fixture
    // session's credentials and the report name passed in.
    const test::ServiceRequest r = server.requests().last();
    EXPECT_EQ(r.path, "/JavaReportService/ZulWebReportService?WSDL");
    // An empty quoted SOAPAction is still sent despite the flag set before the loop.
    EXPECT_EQ(r.header("SOAPAction"), "\"\"");
    const std::optional<XmlNode> env = test::parseXml(r.body);
    ASSERT_TRUE(env && !env->children.isEmpty() && !env->children[0].children.isEmpty());
    const XmlNode &op = env->children[0].children[0];
    EXPECT_EQ(op.name, "printDoc");
    const XmlNode *access = op.child("accessPoint");
    ASSERT_TRUE(access);
    EXPECT_EQ(access->childNames(), (QStringList{"dataBase", "fileType", "password", "reportName", "user"}));
    EXPECT_EQ(access->child("dataBase")->text, "zul1") << "the database conZul targets";
    EXPECT_EQ(access->child("fileType")->text, "pdf");
    EXPECT_EQ(access->child("password")->text, "k7w405");
    EXPECT_EQ(access->child("reportName")->text, "ChitantaB2B");
    EXPECT_EQ(access->child("user")->text, "B2B");
    const XmlNode p = paramsCall(server.requests().size() - 1);
    EXPECT_EQ(p.child("marcheazaListare")->text, "true");
    EXPECT_EQ(p.child("nrDoc")->text, "C 05/01");
    EXPECT_EQ(p.child("tipDoc")->text, "Ch_INC");
}

TEST_F(PrintTest, WritesReplacesAndHandsTheFileToTheShell)
{
    const QString expected = pdfPath(QStringLiteral("FacturaB2B"));
    auto print = [&](int copies, const QString &verb) {
        return procedures->printDocNume(today, QStringLiteral("FactCI"), QStringLiteral("F1005"), false,
                                        QStringLiteral("FacturaB2B"), QStringLiteral("FacturaB2B"), verb, copies);
    };

    // The first reply is longer than the second, so the check at 173 proves the file is truncated
    // rather than overwritten in place.
    server.replyBytes("%PDF-1.4 first and longer");
    // With zero copies the path is still returned and the file written, but nothing goes to the
    // shell.
    EXPECT_EQ(print(0, QStringLiteral("open")), expected);
    EXPECT_EQ(contents(expected), "%PDF-1.4 first and longer");
    EXPECT_TRUE(shell.isEmpty()) << "no copies: written, not opened";

    server.replyBytes("%PDF-1.7 second");
    // Two copies give two shell requests, each with the caller's verb and the written path.
    EXPECT_EQ(print(2, QStringLiteral("print")), expected);
    EXPECT_EQ(contents(expected), "%PDF-1.7 second") << "the older file is replaced whole";
    ASSERT_EQ(shell.size(), 2);
    for (const ShellRequest &s : shell) {
        EXPECT_EQ(s.verb, "print");
        EXPECT_EQ(s.path, expected);
    }

    shell.clear();
    // An empty reply still produces an existing, empty file that is opened once.
    server.replyBytes({});
    EXPECT_EQ(print(1, QStringLiteral("open")), expected);
    EXPECT_EQ(contents(expected), "") << "an empty reply gives an empty file";
    EXPECT_EQ(shell.size(), 1);

    // A refusing shell is not the caller's problem.
    desktop::setShellVerbHandler([](const QString &, const QString &) { return false; });
    // A refusing shell neither raises an error nor changes the returned path.
    EXPECT_EQ(print(1, QStringLiteral("open")), expected);
}

TEST_F(PrintTest, TheFileTakesTheUmaskAndALinkInItsPlaceIsReplacedNotWrittenThrough)
{
    const QString path = pdfPath(QStringLiteral("Chitanta"));
    auto print = [&] {
        procedures->printDocNume(today, QStringLiteral("Ch_INC"), QStringLiteral("C0501"), false,
                                 QStringLiteral("Chitanta"), QStringLiteral("Chitanta"), QStringLiteral("open"), 0);
    };
    // lstat rather than stat, so a link is reported as a link, not as its target.
    auto stat = [](const QString &p) {
        struct stat st {};
        EXPECT_EQ(::lstat(QFile::encodeName(p).constData(), &st), 0) << p.toStdString();
        return st;
    };
    server.replyBytes("%PDF chitanta");

    // The file is created as 0666 under the umask: 022 gives 0644 and 077 gives 0600.
    for (const mode_t mask : {mode_t(022), mode_t(077)}) {
        QFile::remove(path);
        // The umask is restored right after the call so that the rest of the process keeps its old
        // mask.
        const mode_t previous = ::umask(mask);
        print();
        ::umask(previous);
        EXPECT_EQ(stat(path).st_mode & 0777, 0666 & ~mask);
    }

    // Link targets outside home: one existing file with known content and one path that does not
    // exist.
    QTemporaryDir elsewhere;
    const QString kept = elsewhere.filePath(QStringLiteral("kept"));
    const QString absent = elsewhere.filePath(QStringLiteral("absent"));
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("kept");
    file.close();
    for (const QString &target : {kept, absent}) {
        SCOPED_TRACE(target.toStdString());
        QFile::remove(path);
        // A symbolic link now occupies the path the print will write to.
        ASSERT_TRUE(QFile::link(target, path));
        print();
        EXPECT_TRUE(S_ISREG(stat(path).st_mode)) << "the link is replaced by the file";
        EXPECT_EQ(contents(path), "%PDF chitanta");
    }
    // The target kept its content and the absent path was never created, so nothing was written
    // through the link.
    EXPECT_EQ(contents(kept), "kept");
    EXPECT_FALSE(QFile::exists(absent));
}

TEST_F(PrintTest, NothingIsWrittenOrOpenedWhenTheServiceOrTheFileFails)
{
    const QString path = pdfPath(QStringLiteral("Factura"));
    auto print = [&] {
        procedures->printDocNume(today, QStringLiteral("Ch_INC"), QStringLiteral("C0501"), false,
                                 QStringLiteral("Factura"), QStringLiteral("Factura"), QStringLiteral("open"), 1);
    };

    // An HTTP 500 carrying a SOAP fault: its faultstring becomes the error message.
    server.reply(500, test::soapEnvelope("<S:Fault><faultcode>S:Server</faultcode>"
                                         "<faultstring>Raport inexistent</faultstring></S:Fault>"));
    try {
        print();
        ADD_FAILURE() << "no error raised";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Raport inexistent");
    }
    EXPECT_FALSE(QFile::exists(path));

    // A home folder that is not there: the service has answered, the write fails.
    server.replyBytes("%PDF");
    // The service reply is good, but the home folder is missing, so writing the file fails.
    qputenv("HOME", QDir(home.path()).filePath(QStringLiteral("missing")).toUtf8());
    try {
        print();
        ADD_FAILURE() << "no error raised";
    } catch (const Error &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Fisierul "))) << e.message().toStdString();
    }
    EXPECT_TRUE(shell.isEmpty());
    // Both calls reached the service, so the write failure happens after the reply and no shell
    // request follows it.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(PrintTest, ACancelledPrintLeavesTheFileAsItWasAndOpensNothing)
{
    const QString path = pdfPath(QStringLiteral("Chitanta"));
    auto print = [&] {
        return procedures->printDocNume(today, QStringLiteral("Ch_INC"), QStringLiteral("C0501"), false,
                                        QStringLiteral("Chitanta"), QStringLiteral("Chitanta"), QStringLiteral("open"),
                                        1);
    };
    server.replyBytes("%PDF older");
    print();
    ASSERT_EQ(contents(path), "%PDF older");
    shell.clear();
    // Hidden files are included, so a leftover temporary file would change this list.
    const QStringList files = QDir(home.path()).entryList(QDir::Files | QDir::Hidden);

    // With the server not answering, only the 300 ms wait can end the call. Cancelled must be
    // thrown after exactly one wait has begun with that message and ended.
    server.hang();
    {
        test::CancellingWait wait(std::chrono::milliseconds(300));
        EXPECT_THROW(print(), Cancelled);
        EXPECT_EQ(wait.begun, QStringList{"Se asteapta documentul de la serviciul de rapoarte"});
        EXPECT_EQ(wait.ended, 1);
    }
    EXPECT_EQ(contents(path), "%PDF older");
    // Neither a partial file nor a temporary one remains.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden), files) << "no file begun either";
    EXPECT_TRUE(shell.isEmpty());

    // After a cancel, the next print works normally.
    server.replyBytes("%PDF newer");
    EXPECT_EQ(print(), path);
    EXPECT_EQ(contents(path), "%PDF newer");
    EXPECT_EQ(shell.size(), 1);
}

TEST_F(PrintTest, AFileNameThatIsNoPlainNameIsRefusedBeforeAnythingIsAsked)
{
    // Names a supplier database could hold in raport_tipizate.
    const char *names[] = {"../Factura", "..",    "a/b", "sub\\Factura", "/etc/passwd", "C:Factura",
                           "Fact?",      "Fact*", "a<b", "a|b",          "a\"b",        "tab\there",
                           "nl\n",       "",      "   ", "CON",          "nul.txt",     "Com1"};
    // A home inside a folder of the test's own: the shared temporary folder
    // around the fixture's home changes under other programs.
    QTemporaryDir outer;
    // Its own outer folder lets the check at 328 catch a write that escapes home; for example,
    // "../Factura" would land in outer.
    ASSERT_TRUE(QDir(outer.path()).mkdir(QStringLiteral("home")));
    const QDir homeDir(outer.filePath(QStringLiteral("home")));
    qputenv("HOME", homeDir.path().toUtf8());
    // A document that needs no listing check and a service that answers: only
    // the name stands between the reply and the disk.
    server.replyBytes("%PDF");
    // Each name is refused before any request, file or shell hand-off.
    for (const char *name : names) {
        SCOPED_TRACE(name);
        try {
            procedures->printDocNume(today, QStringLiteral("Ch_INC"), QStringLiteral("C0501"), false,
                                     QStringLiteral("ChitantaB2B"), QString::fromUtf8(name), QStringLiteral("open"), 1);
            ADD_FAILURE() << "accepted";
        } catch (const Error &e) {
            const QString refused =
                QStringLiteral("Numele de fisier \"%1\" nu este permis: ").arg(QString::fromUtf8(name));
            // The refusal quotes the name given, followed by a reason.
            EXPECT_TRUE(e.message().startsWith(refused)) << e.message().toStdString();
            // The reason, like every message of the program's own, without diacritics.
            const QString reason = e.message().mid(refused.size());
            // Each character of the reason must be below 0x80.
            EXPECT_TRUE(std::all_of(reason.begin(), reason.end(), [](QChar c) { return c.unicode() < 0x80; }))
                << reason.toStdString();
        }
    }
    // No name reached the service, so the name check precedes the request.
    EXPECT_TRUE(server.requests().isEmpty());
    EXPECT_TRUE(shell.isEmpty());
    EXPECT_TRUE(homeDir.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden));
    EXPECT_EQ(QDir(outer.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{"home"});

    // Ordinary names, Romanian letters and dots included, are fine.
    for (const QString &name :
         {QStringLiteral("Chitanță B2B"), QStringLiteral("Factura.v2"), QStringLiteral("Console")}) {
        // Non-ASCII letters, dots and "Console", which starts with CON, are accepted. Zero copies
        // means nothing is opened.
        procedures->printDocNume(today, QStringLiteral("Ch_INC"), QStringLiteral("C0501"), false,
                                 QStringLiteral("ChitantaB2B"), name, QStringLiteral("open"), 0);
        EXPECT_EQ(contents(homeDir.filePath(name + QStringLiteral(".pdf"))), "%PDF") << name.toStdString();
    }
}

TEST_F(PrintTest, Base64TextOfTheDocument)
{
    // An empty reply gives an empty string.
    server.replyBytes({});
    EXPECT_EQ(procedures->getB64PrintDocNume(today, QStringLiteral("FactCI"), QStringLiteral("F1005"), false,
                                             QStringLiteral("FacturaB2B")),
              "");

    QByteArray bytes;
    // Each value wraps into a char, giving 58 arbitrary bytes.
    for (int i = 0; i < 58; ++i)
        bytes.append(char(i * 37 + 200));
    server.replyBytes(bytes);
    const QString text = procedures->getB64PrintDocNume(today, QStringLiteral("FactCI"), QStringLiteral("F1005"), false,
                                                        QStringLiteral("FacturaB2B"));
    // 58 bytes make 20 groups of four characters, 80 in all. One CRLF after the 76th character
    // makes 82.
    ASSERT_EQ(text.size(), 82);
    EXPECT_EQ(text.mid(76, 2), "\r\n");
    EXPECT_EQ(QByteArray::fromBase64(text.toLatin1()), bytes);
    // Fetching as text writes no file and opens nothing.
    EXPECT_TRUE(QDir(home.path()).entryList(QDir::Files).isEmpty()) << "no file written";
    EXPECT_TRUE(shell.isEmpty());

    // Refused like printing.
    try {
        // The same document the listing check refuses when printing.
        procedures->getB64PrintDocNume(today.addDays(-30), QStringLiteral("FactCI"), QStringLiteral("F1003"), false,
                                       QStringLiteral("FacturaB2B"));
        ADD_FAILURE() << "no error raised";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "(SQL o_cl_doc_verif_list) nu se poate lista.");
    }
    // Only the two accepted calls reached the service; the refused one sent nothing.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST(Base64Lines, BreaksAfterEvery76CharactersButTheLast)
{
    const struct {
        int bytes;
        QList<int> lines;
    } cases[] = {{0, {}}, {1, {4}}, {57, {76}}, {58, {76, 4}}, {114, {76, 76}}, {115, {76, 76, 4}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes);
        const QByteArray bytes(c.bytes, '\xfb');
        const QString text = base64Lines(bytes);
        // Splitting an empty text would yield one empty line, so an empty text is treated as no
        // lines.
        const QStringList lines = text.isEmpty() ? QStringList() : text.split(QStringLiteral("\r\n"));
        QList<int> sizes;
        for (const QString &l : lines)
            sizes << int(l.size());
        EXPECT_EQ(sizes, c.lines);
        // The lines joined without breaks must decode back to the input bytes.
        EXPECT_EQ(QByteArray::fromBase64(lines.join(QString()).toLatin1()), bytes);
    }
}

} // namespace
