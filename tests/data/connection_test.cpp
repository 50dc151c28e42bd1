// Disconnected mode against a real server: each operation connects by
// itself, fetched rows outlive the session, a kept session is reused only
// while the server still has it.
#include "data/errors.h"
#include "data/query.h"
#include "support/testdb.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

using namespace brevant;
using namespace brevant::data;

namespace {

QString jasIp(Connection &c)
{
    Query q(QStringLiteral("dsEu"), c, QStringLiteral("select * from eu ;"));
    q.addField("jas_ip", FieldType::String);
    q.open();
    return q.field("jas_ip").asString();
}

// The server's process of the session a statement runs on: one per session.
int sessionPid(Connection &c)
{
    return QByteArray(c.exec("select pg_backend_pid()").text(0, 0)).toInt();
}

TEST(Connection, ConnectsByItselfAndRowsOutliveTheSession)
{
    Connection c(QStringLiteral("conZul"), test::settingsFor("zul1"));
    c.setIdleKeep(std::chrono::milliseconds(0)); // the session ends with the operation
    EXPECT_FALSE(c.isConnected());
    Query q(QStringLiteral("dsP"), c, QStringLiteral("select partener, cod_cci from partener order by partener"));
    q.open();
    EXPECT_FALSE(c.isConnected());
    ASSERT_GE(q.recordCount(), 2);
    EXPECT_FALSE(q.field("partener").asString().isEmpty());
}

TEST(Connection, KeptSessionIsReusedOrClosedAfterEachOperation)
{
    Connection kept(QStringLiteral("kept"), test::settingsFor("zul1"));
    std::set<int> sessions;
    for (int i = 0; i < 20; ++i)
        sessions.insert(sessionPid(kept));
    EXPECT_EQ(sessions.size(), 1u);

    Connection strict(QStringLiteral("strict"), test::settingsFor("zul1"));
    strict.setIdleKeep(std::chrono::milliseconds(0));
    sessions.clear();
    for (int i = 0; i < 3; ++i)
        sessions.insert(sessionPid(strict));
    EXPECT_EQ(sessions.size(), 3u);
    EXPECT_FALSE(strict.isConnected());

    Connection shortKeep(QStringLiteral("short"), test::settingsFor("zul1"));
    shortKeep.setIdleKeep(std::chrono::milliseconds(50));
    sessions.clear();
    sessions.insert(sessionPid(shortKeep));
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    sessions.insert(sessionPid(shortKeep));
    EXPECT_EQ(sessions.size(), 2u) << "a session idle longer than the keep time is not reused";
}

TEST(Connection, RecoversWhenTheServerWasRestartedInBetween)
{
    Connection c(QStringLiteral("conZul"), test::settingsFor("zul1"));
    c.setIdleKeep(std::chrono::seconds(60));
    EXPECT_EQ(jasIp(c), "127.0.0.1:8080");
    const int before = sessionPid(c);
    test::restartServer();
    EXPECT_EQ(jasIp(c), "127.0.0.1:8080") << "the dropped session is replaced before the statement is sent";
    EXPECT_NE(sessionPid(c), before);
}

TEST(Connection, RetargetingClosesAndKeepsTheCredentials)
{
    Connection c(QStringLiteral("conZul"), test::settingsFor("zul1"));
    EXPECT_EQ(jasIp(c), "127.0.0.1:8080");
    EXPECT_TRUE(c.isConnected());
    c.setServer(test::testDb().host);
    EXPECT_FALSE(c.isConnected());
    c.setPort(test::testDb().port);
    c.setDatabase("zul2");
    EXPECT_EQ(jasIp(c), "rapoarte.beta.local:8443");
    EXPECT_EQ(c.settings().user, "zul");
    EXPECT_EQ(c.settings().password, test::testDb().password);
}

TEST(Connection, ErrorsCarryTheServersMessageAndLeaveTheConnectionUsable)
{
    auto settings = test::settingsFor("zul1");
    settings.password = QStringLiteral("wrong");
    Connection bad(QStringLiteral("bad"), settings);
    try {
        bad.exec("select 1");
        FAIL();
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().contains("password authentication failed")) << e.message().toStdString();
    }

    Connection c(QStringLiteral("conZul"), test::settingsFor("zul1"));
    try {
        c.exec("select * from no_such_table");
        FAIL();
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), "relation \"no_such_table\" does not exist");
        EXPECT_EQ(e.sqlState(), "42P01");
    }
    EXPECT_EQ(jasIp(c), "127.0.0.1:8080");

    settings = test::settingsFor("no_such_db");
    Connection missing(QStringLiteral("missing"), settings);
    EXPECT_THROW(missing.exec("select 1"), DatabaseError);
}

} // namespace
