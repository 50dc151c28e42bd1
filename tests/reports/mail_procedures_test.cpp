// Mailing a document and recording the sending, against the supplier test
// database zul2 and a real SMTP server on loopback.
#include "reports/u_fmxProcedures.h"
#include "support/session_fixture.h"
#include "support/smtp_server.h"

#include <QFile>
#include <gtest/gtest.h>
#include <optional>

using namespace brevant;
using test::ReceivedMail;
using test::SmtpServer;

namespace {

const QString kDb = QStringLiteral("zul2");

// Fixture: the SessionFixture session retargeted to kDb, TfmxProcedures built on that connection,
// and a fresh StartTls SMTP server for each test whose certificate the procedures' mail client
// trusts.
class MailProceduresTest : public test::SessionFixture {
protected:
    void SetUp() override
    {
        // The base setup runs first because it creates con, which every later step uses.
        SessionFixture::SetUp();
        // As after a login to the supplier that holds the mail operators.
        con->retargetSupplier(test::testDb().host, test::testDb().port, kDb);
        // Emplaced only after the retarget, so the procedures are built on the connection while it
        // points at kDb.
        procedures.emplace(*con);
        // Trusting the test server's certificate lets the cases that ask for TLS finish the
        // handshake.
        procedures->mailClient.caFile = smtp.certificateFile();
        // Every configured port leads to this test's server, so that a
        // connection made where none may be would show.
        test::execSql(kDb, QStringLiteral("update emitent set em_outgoing_email_port = %1 "
                                          "where emitent like 'MAIL\\_%' and em_outgoing_email_port is not null")
                               .arg(smtp.port()));
    }
    void TearDown() override
    {
        // The procedures are destroyed before the base teardown, while the session they were built
        // on still exists.
        procedures.reset();
        SessionFixture::TearDown();
    }

    // The procedures look up the operator row with these credentials; the case with another
    // password shows that the password must match too.
    void actAs(const QString &user, const QString &password)
    {
        con->glUser = user;
        con->glUserPass = password;
    }

    // The message of the error sendMailZUL raised, or nothing when it succeeded.
    std::optional<QString> sendError(const QStringList &attachments = {})
    {
        // Subject, body and recipient are fixed. Only Error is caught, so any other exception
        // escapes and fails the test.
        try {
            procedures->sendMailZUL(QStringLiteral("Factura B-0001"), QStringLiteral("Factura este atasata."),
                                    QStringLiteral("contabil@client-unu.ro"), attachments);
        } catch (const Error &e) {
            return e.message();
        }
        return std::nullopt;
    }

    // StartTls mode also serves sessions that never ask for STARTTLS, as the plain cases below
    // show.
    SmtpServer smtp{SmtpServer::Mode::StartTls};
    std::optional<TfmxProcedures> procedures; // on the session module of SetUp
};

// Each case names the setting that is missing. An unknown operator and a wrong password both look
// like a missing server, and a missing port is reported even when TLS is asked for.
TEST_F(MailProceduresTest, AnIncompleteConfigurationStopsBeforeAnyConnection)
{
    const struct {
        const char *user;
        const char *password;
        const char *error;
    } cases[] = {
        {"NU_EXISTA", "mail-1", "Email_server - neconfigurat"},      // no operator row
        {"MAIL_TEST", "alta-parola", "Email_server - neconfigurat"}, // nor with another password
        {"MAIL_FARA_SERVER", "mail-1", "Email_server - neconfigurat"},
        {"MAIL_FARA_PORT", "mail-2", "Email_port - neconfigurat"}, // though TLS is asked for
        {"MAIL_FARA_USER", "mail-3", "Email_user - neconfigurat"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.user);
        actAs(QString::fromUtf8(c.user), QString::fromUtf8(c.password));
        EXPECT_EQ(sendError(), QString::fromUtf8(c.error));
        // The emitent dataset must be closed after an error as well as after a success.
        EXPECT_FALSE(con->dsEmitent.isActive()) << "closed on every path";
    }
    // Zero across all five cases, so the configuration is checked before any connection is opened.
    EXPECT_EQ(smtp.connections(), 0);
}

TEST_F(MailProceduresTest, SendsThroughTheOperatorsServerFromItsAddress)
{
    QFile pdf(home.filePath(QStringLiteral("FacturaBeta.pdf")));
    // Exactly 15 bytes: the 8 of "%PDF-1.4", one space and the 6 of "B-0001".
    ASSERT_TRUE(pdf.open(QIODevice::WriteOnly) && pdf.write("%PDF-1.4 B-0001") == 15);
    pdf.close();

    // The sender is em_email_adr when it is set, else the user name when that is an address, else
    // nothing and an error.
    const struct {
        const char *what;
        bool secure;
        const char *user;
        const char *password; // nullptr: null
        const char *address;  // em_email_adr; nullptr: null
        const char *sender;   // nullptr: no sender, nothing sent
    } cases[] = {
        {"plain, the operator's address", false, "b2b", "parolă", "ofertare@beta-construct.ro",
         "ofertare@beta-construct.ro"},
        {"TLS, null password, the user name", true, "b2b@beta-construct.ro", nullptr, nullptr, "b2b@beta-construct.ro"},
        {"empty address, the user name", false, "b2b@beta-construct.ro", "p", "", "b2b@beta-construct.ro"},
        {"no address at all", true, "b2b", "p", "", nullptr},
    };
    // All cases use one operator; only its row is rewritten for each case.
    actAs(QStringLiteral("MAIL_TEST"), QStringLiteral("mail-4"));
    // Expected connection count: one for each case that has a sender.
    int connections = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto literal = [](const char *v) {
            // nullptr becomes SQL null. The other values have no quotes in them, so they are
            // wrapped without escaping.
            return v ? QStringLiteral("'%1'").arg(QString::fromUtf8(v)) : QStringLiteral("null");
        };
        test::execSql(kDb,
                      QStringLiteral("update emitent set em_outgoing_email_secure = %1, em_outgoing_email_user = %2, "
                                     "em_outgoing_email_psw = %3, em_email_adr = %4 where emitent = 'MAIL_TEST'")
                          .arg(QString::fromLatin1(c.secure ? "true" : "false"), literal(c.user), literal(c.password),
                               literal(c.address)));
        // Taken before the send, so only this case's message is checked.
        const qsizetype before = smtp.messages().size();

        const std::optional<QString> error = sendError({pdf.fileName()});
        EXPECT_FALSE(con->dsEmitent.isActive()) << "closed on every path";
        // Without a usable sender the send must fail without connecting, so the count stays where
        // it was.
        if (!c.sender) {
            EXPECT_EQ(error, QStringLiteral("Adresa expeditorului nu este configurata: em_email_adr este gol, iar "
                                            "Email_user nu este o adresa de e-mail."));
            EXPECT_EQ(smtp.connections(), connections) << "no connection";
            continue;
        }
        // Counted before the asserts, so a failed check here does not throw off the final total.
        ++connections;
        ASSERT_FALSE(error) << error->toStdString();
        const QList<ReceivedMail> received = smtp.messages();
        ASSERT_EQ(received.size(), before + 1);
        const ReceivedMail &r = received.last();
        EXPECT_EQ(r.tls, c.secure);
        // The first recorded AUTH element is skipped. A null password is expected as an empty
        // string, because fromUtf8(nullptr) yields one.
        EXPECT_EQ(r.auth.mid(1), (QStringList{QString::fromUtf8(c.user), QString::fromUtf8(c.password)}));
        EXPECT_EQ(r.mailFrom, QString::fromUtf8(c.sender));
        EXPECT_EQ(r.header("From"), QStringList{QString::fromUtf8(c.sender)});
        EXPECT_EQ(r.rcptTos, QStringList{"contabil@client-unu.ro"});
        EXPECT_EQ(r.subject, "Factura B-0001");
        EXPECT_EQ(r.body, "Factura este atasata.");
        ASSERT_EQ(r.attachments.size(), 1);
        EXPECT_EQ(r.attachments[0].fileName, "FacturaBeta.pdf");
        EXPECT_EQ(r.attachments[0].data, "%PDF-1.4 B-0001");
    }
    // Only the cases with a sender connected.
    EXPECT_EQ(smtp.connections(), connections);
}

TEST_F(MailProceduresTest, InsertDocEmailWritesOneRowPerCallAndReportsARefusedOne)
{
    // The date comes from the database's current_date, so it matches the rows the query below
    // counts whatever the client's clock says.
    const QDate date =
        QDate::fromString(test::queryValue(kDb, QStringLiteral("select current_date - 20")), Qt::ISODate);
    ASSERT_TRUE(date.isValid());
    // Counts only the rows for this one document and address, so other rows in the table do not
    // matter.
    const QString rows = QStringLiteral("select count(*) from doc_email where tip_doc = 'FactCI' and nr_doc = 'B-0001' "
                                        "and data_doc = current_date - 20 and emitent = 'B2B' "
                                        "and email_adr = 'contabil@client-unu.ro'");
    const int before = test::queryValue(kDb, rows).toInt();
    for (int i = 0; i < 2; ++i)
        procedures->InsertDocEmail(date, QStringLiteral("FactCI"), QStringLiteral("B-0001"), QStringLiteral("B2B"),
                                   QStringLiteral("contabil@client-unu.ro"));
    // The table does not refuse repeated values: each call adds its own row.
    EXPECT_EQ(test::queryValue(kDb, rows).toInt(), before + 2) << "the same values twice: two rows";

    const QString all = QStringLiteral("select count(*) from doc_email");
    // Total before the refused inserts, compared at the end.
    const QString total = test::queryValue(kDb, all);
    const struct {
        const char *nrDoc;
        const char *address;
        const char *error;
    } refused[] = {
        {"B-0001", "fara-arond", "doc_email_email_adr_check"},
        {"NU-EXISTA", "contabil@client-unu.ro", "doc_email_data_doc_tip_doc_nr_doc_fkey"},
    };
    // A check constraint on the address and a foreign key to the document each refuse one row; the
    // Error message must name the constraint.
    for (const auto &c : refused) {
        SCOPED_TRACE(c.error);
        try {
            procedures->InsertDocEmail(date, QStringLiteral("FactCI"), QString::fromUtf8(c.nrDoc),
                                       QStringLiteral("B2B"), QString::fromUtf8(c.address));
            // Reached only when InsertDocEmail returned without raising.
            ADD_FAILURE() << "no error raised";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.error))) << e.message().toStdString();
        }
    }
    // The total is unchanged, so a refused insert leaves no row behind.
    EXPECT_EQ(test::queryValue(kDb, all), total) << "no row written";
}

} // namespace
