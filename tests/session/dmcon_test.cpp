/*
 * Checks the session object built from the test configuration: which identity and report fields it
 * starts with, the database, user, timeout and TLS settings of its three connections, the report
 * scheme chosen from a host text, and the supplier queries after retargetSupplier points the
 * supplier connection at a database on the test server. The later tests need the test database to
 * be reachable.
 */
#include "data/errors.h"
#include "session/u_dmCon.h"
#include "support/testdb.h"

#include <gtest/gtest.h>

using namespace brevant;

namespace {

TEST(TdmCon, StartsWithOnlyTheServiceIdentity)
{
    TdmCon con(test::testConfig());
    EXPECT_EQ(con.glUser, "B2B");
    EXPECT_EQ(con.glUserPass, "k7w405");
    // Every per-user session field starts empty; only the service identity above is set before a
    // login.
    for (const QString *f : {&con.glJasIP, &con.glJasProtocol, &con.glB2B_userEmailAdr, &con.glB2B_userName,
                             &con.glB2B_furnizor, &con.glB2B_cifClient, &con.glB2B_client})
        EXPECT_TRUE(f->isEmpty());
    EXPECT_FALSE(con.conZul.isConnected());
    EXPECT_EQ(con.conZul.settings().database, "zul1");
    EXPECT_EQ(con.conZulMob.settings().database, "zul_mob");
    EXPECT_EQ(con.conZulGen.settings().database, "zul_gen");
    // The general and mobile databases are expected on the same server, while the supplier
    // connection is free to be retargeted elsewhere.
    EXPECT_EQ(con.conZulGen.settings().server, con.conZulMob.settings().server);
    for (const data::Connection *c : {&con.conZul, &con.conZulMob, &con.conZulGen}) {
        EXPECT_EQ(c->settings().user, "zul");
        EXPECT_EQ(c->settings().connectTimeoutSeconds, 15);
    }
}

TEST(TdmCon, EveryConnectionTakesTheConfiguredTransportSecurity)
{
    desktop::Config config = test::testConfig();
    config.dbSslMode = QStringLiteral("require");
    config.dbSslRootCert = QStringLiteral("/etc/brevant/ca.crt");
    TdmCon con(config);
    // Retargeting must keep the TLS settings; the loop checks the supplier connection after the
    // retarget as well as the other two.
    con.retargetSupplier(test::testDb().host, test::testDb().port, QStringLiteral("zul2"));
    for (data::Connection *c : {&con.conZul, &con.conZulMob, &con.conZulGen}) {
        SCOPED_TRACE(c->name().toStdString());
        EXPECT_EQ(c->settings().sslMode, "require");
        EXPECT_EQ(c->settings().sslRootCert, "/etc/brevant/ca.crt");
        // The test cluster offers no TLS, so no session is made at all.
        EXPECT_THROW(c->exec("select 1"), data::DatabaseError);
    }
}

// The table pins the rule down: http whenever the text contains 8080 anywhere, host part included,
// and https otherwise, empty text too; a port of 808 or 8443 therefore gives https, a port of
// 18080 gives http.
TEST(TdmCon, ReportSchemeFollowsTheHostText)
{
    const struct {
        const char *jasIp;
        const char *scheme;
    } cases[] = {
        {"127.0.0.1:8080", "http"}, {"rapoarte.local:8443", "https"}, {"", "https"},
        {"host:18080", "http"},     {"8080.example.ro", "http"},      {"host:808", "https"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(TdmCon::reportProtocolFor(c.jasIp), c.scheme) << c.jasIp;
}

TEST(TdmCon, SharedSupplierObjectsRunOnTheRetargetedDatabase)
{
    TdmCon con(test::testConfig());
    con.retargetSupplier(test::testDb().host, test::testDb().port, "zul1");
    con.dsEmitent.setParam("pEmitent", con.glUser);
    con.dsEmitent.setParam("pP", con.glUserPass);
    con.dsEmitent.run();
    ASSERT_FALSE(con.dsEmitent.isEmpty());
    // Field values come from the supplier database's issuer row matched by the two parameters set
    // above.
    EXPECT_EQ(con.dsEmitentem_outgoing_email_port.asInteger(), 2525);
    EXPECT_FALSE(con.dsEmitentem_outgoing_email_secure.asBoolean());

    // The document check answers true, false or nothing as the data says.
    con.o_cl_doc_verif_list.setParam("p_data_doc", QDate(2000, 1, 1));
    con.o_cl_doc_verif_list.setParam("p_tip_doc", "FactCI");
    con.o_cl_doc_verif_list.setParam("p_nr_doc", "no-such-document");
    con.o_cl_doc_verif_list.execute();
    EXPECT_TRUE(con.o_cl_doc_verif_list.result().isNull());

    // This database's row has no report host, so the scheme rule falls back to https for the empty
    // text.
    con.retargetSupplier(test::testDb().host, test::testDb().port, "zul3");
    con.dsEu.run();
    EXPECT_TRUE(con.dsEujas_ip.asString().isEmpty());
    EXPECT_EQ(TdmCon::reportProtocolFor(con.dsEujas_ip.asString()), "https");
}

} // namespace
