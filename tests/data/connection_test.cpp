// Disconnected mode against a real server: each operation connects by
// itself, fetched rows outlive the session, a kept session is reused only
// while the server still has it.
#include "data/errors.h"
#include "data/query.h"
#include "support/testdb.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTimeZone>
#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

using namespace brevant;
using namespace brevant::data;

namespace {

// Reads the jas_ip column of the "eu" table through a Query; the tests use its value to tell which
// database answered, zul1 and zul2 giving different values.
QString jasIp(Connection &c)
{
    Query q(QStringLiteral("dsEu"), c, QStringLiteral("select * from eu ;"));
    q.addField("jas_ip", FieldType::String);
    q.open();
    return q.field("jas_ip").asString();
}

// Behind a pooler the server's sessions are not the client's.
bool pooled() { return !test::testDb().poolMode.isEmpty(); }

// The server's process of the session a statement runs on: one per session.
int sessionPid(Connection &c) { return QByteArray(c.exec("select pg_backend_pid()").text(0, 0)).toInt(); }

// With an idle keep of zero the connection opens a session only for the query and ends it
// afterwards, yet the fetched rows stay readable.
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

// Three keep settings compared by the server's process id: the default keeps one session for 20
// statements, zero gives a new session to each of 3, and 50 ms does not outlast a 120 ms pause.
TEST(Connection, KeptSessionIsReusedOrClosedAfterEachOperation)
{
    // A pooler hands out server sessions on its own, so process ids say nothing about the client's
    // sessions.
    if (pooled())
        GTEST_SKIP() << "counts the client's sessions by the server's";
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
    // Longer than the 50 ms keep, so the second statement must run on a new session.
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    sessions.insert(sessionPid(shortKeep));
    EXPECT_EQ(sessions.size(), 2u) << "a session idle longer than the keep time is not reused";
}

// The session is kept for 60 s across a server restart; the next statement still succeeds, and
// without a pooler it runs in a new server process.
TEST(Connection, RecoversWhenTheServerWasRestartedInBetween)
{
    Connection c(QStringLiteral("conZul"), test::settingsFor("zul1"));
    c.setIdleKeep(std::chrono::seconds(60));
    EXPECT_EQ(jasIp(c), "127.0.0.1:8080");
    const int before = sessionPid(c);
    test::restartServer();
    EXPECT_EQ(jasIp(c), "127.0.0.1:8080") << "the dropped session is replaced before the statement is sent";
    if (!pooled()) {
        EXPECT_NE(sessionPid(c), before);
    }
}

// Changing the server closes the kept session; after the port and database change, the same user
// and password reach zul2, whose jas_ip differs from zul1's.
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
    // FAIL() marks the test failed if exec did not throw.
    try {
        bad.exec("select 1");
        FAIL();
    } catch (const DatabaseError &e) {
        // A pooler checks the password itself, in its own words.
        EXPECT_TRUE(e.message().contains("password authentication failed")
                    || (pooled() && e.message().contains("SASL authentication failed")))
            << e.message().toStdString();
    }

    // A failed statement carries the server's message and SQLSTATE, and the same connection then
    // runs a query.
    Connection c(QStringLiteral("conZul"), test::settingsFor("zul1"));
    try {
        c.exec("select * from no_such_table");
        FAIL();
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), "relation \"no_such_table\" does not exist");
        EXPECT_EQ(e.sqlState(), "42P01");
    }
    EXPECT_EQ(jasIp(c), "127.0.0.1:8080");

    // A database that does not exist also fails as DatabaseError.
    settings = test::settingsFor("no_such_db");
    Connection missing(QStringLiteral("missing"), settings);
    EXPECT_THROW(missing.exec("select 1"), DatabaseError);
}

// Sets an environment variable for the life of the object.
class EnvSet {
public:
    // Records whether the variable existed, so the destructor can unset it instead of leaving it
    // set to an empty value.
    EnvSet(const char *name, const QByteArray &value) : name_(name), had_(qEnvironmentVariableIsSet(name))
    {
        old_ = qgetenv(name);
        qputenv(name, value);
    }
    ~EnvSet()
    {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    // Only the pointer is kept; the tests pass string literals, which outlive the object.
    const char *name_;
    bool had_;
    QByteArray old_;
};

// First column of the first row as UTF-8 text.
QString one(Connection &c, const std::string &sql) { return QString::fromUtf8(c.exec(sql).text(0, 0)); }

// The session's time zone follows TZ when the server accepts it; text that tries to add another
// option, or a zone the server refuses, leaves the server's zone and still connects.
TEST(Connection, SessionTimeZoneIsTheUsersOrElseTheServers)
{
    const struct {
        const char *tz;
        const char *zone; // empty: the server's own zone applies
    } cases[] = {
        {"Europe/Bucharest", "Europe/Bucharest"},
        {"America/Argentina/Buenos_Aires", "America/Argentina/Buenos_Aires"},
        // Another option cannot ride in on the zone's text, and a zone the
        // server refuses costs the zone, not the session.
        {"Europe/Bucharest -c search_path=x", ""},
        {"Europe/Bucharest\\ -c\\ search_path=x", ""},
        {"Foo/Bar", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tz);
        // TZ is set before the Connection is made and restored when this iteration ends.
        const EnvSet tz("TZ", c.tz);
        Connection con(QStringLiteral("conZul"), test::settingsFor("zul1"));
        EXPECT_EQ(jasIp(con), "127.0.0.1:8080");
        // An unchanged search_path shows no extra option got in through the zone's text.
        EXPECT_EQ(one(con, "show search_path"), "\"$user\", public");
        // pg_settings tells where the session's zone came from: "session" or "client" means the
        // connection set it.
        const QString source = one(con, "select source from pg_settings where name = 'TimeZone'");
        // A non-empty expected zone means the given zone must be in force.
        if (*c.zone) {
            EXPECT_EQ(one(con, "show TimeZone"), c.zone);
            EXPECT_TRUE(source == "session" || source == "client") << source.toStdString();
        } else {
            // What the session would return to: the server's or the database's zone.
            EXPECT_EQ(one(con, "show TimeZone"), one(con, "select reset_val from pg_settings where name = 'TimeZone'"));
            // The zone did not come from the client.
            EXPECT_NE(source, "client");
        }
    }
}

// Through a pooler in transaction mode, connections take turns on the same
// few server sessions: each still reads dates in ISO form and times in the
// zone it connected with.
TEST(Connection, DateStyleAndZoneHoldWhenServerSessionsAreShared)
{
    const struct {
        const char *tz;
        const char *shown; // of 2026-03-15 10:00 UTC
    } users[] = {{"Europe/Bucharest", "2026-03-15 12:00:00+02"},
                 {"America/Argentina/Buenos_Aires", "2026-03-15 07:00:00-03"},
                 {"UTC", "2026-03-15 10:00:00+00"}};
    std::vector<std::unique_ptr<Connection>> cons;
    for (const auto &u : users) {
        const EnvSet tz("TZ", u.tz);
        // Each connection is made and connected while its own TZ is set; by the queries below TZ
        // is back to what it was, so the zone must have been fixed at connect time.
        cons.push_back(std::make_unique<Connection>(QStringLiteral("conZul"), test::settingsFor("zul1")));
        one(*cons.back(), "select 1"); // connects in this zone
    }
    // Server process id mapped to the indexes of the connections seen on it.
    std::map<int, std::set<size_t>> sessionUsers;
    // Ten interleaved rounds give a pooler many turns to hand one server session to several
    // connections.
    for (int round = 0; round < 10; ++round) {
        for (size_t u = 0; u < cons.size(); ++u) {
            SCOPED_TRACE(users[u].tz);
            const PgResult r = cons[u]->exec("select timestamptz '2026-03-15 10:00:00+00', date '2026-03-15', "
                                             "pg_backend_pid()");
            EXPECT_EQ(QString::fromUtf8(r.text(0, 0)), users[u].shown);
            EXPECT_EQ(QString::fromUtf8(r.text(0, 1)), "2026-03-15");
            sessionUsers[QByteArray(r.text(0, 2)).toInt()].insert(u);
        }
    }
    // Only a transaction-mode pooler must show a session used by more than one connection.
    if (test::testDb().poolMode == u"transaction") {
        const bool shared =
            std::any_of(sessionUsers.begin(), sessionUsers.end(), [](const auto &s) { return s.second.size() > 1; });
        EXPECT_TRUE(shared) << "the pooler gave each connection a server session of its own";
    }
}

// The user reads which database could not be reached, and libpq's reason.
TEST(Connection, FailureToConnectNamesTheDatabase)
{
    // The connection's name picks the text the user reads; conZulMob and conZulGen share the
    // wording for the central database.
    const struct {
        const char *connection;
        const char *says;
    } cases[] = {
        {"conZul", "Conectarea la baza de date a furnizorului a esuat: "},
        {"conZulMob", "Conectarea la baza de date centrala a esuat: "},
        {"conZulGen", "Conectarea la baza de date centrala a esuat: "},
        {"conTest", "Conectarea la baza de date a esuat: "},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.connection);
        ConnectionSettings s = test::settingsFor("zul1");
        s.port = 1; // nothing listens there
        Connection con(QString::fromUtf8(c.connection), s);
        try {
            con.exec("select 1");
            // ADD_FAILURE lets the remaining cases run, where FAIL would return from the test.
            ADD_FAILURE() << "connected";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().startsWith(QString::fromUtf8(c.says))) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains("Connection refused")) << e.message().toStdString();
        }
    }
}

// A session lost during a statement: the user is told so, without the
// statement libpq may quote; the detail goes to the log; the next
// operation connects afresh.
TEST(Connection, LostDuringAStatementSaysSoAndLogsTheDetail)
{
    Connection c(QStringLiteral("conZulMob"), test::settingsFor("zul_mob"));
    EXPECT_EQ(one(c, "select 1"), "1");
    // Run once outside and once inside a transaction; the optional keeps the Transaction only for
    // the second pass, ending with that iteration.
    for (const bool inTransaction : {false, true}) {
        SCOPED_TRACE(inTransaction ? "in a transaction" : "on its own");
        std::optional<Transaction> t;
        if (inTransaction)
            t.emplace(c);
        // stderr is captured to find the line written to the log.
        testing::internal::CaptureStderr();
        try {
            // The where clause ends the statement's own server session while the statement runs.
            c.exec("update u set mob_phone = mob_phone where pg_terminate_backend(pg_backend_pid())");
            ADD_FAILURE() << "the statement ran on";
        } catch (const DatabaseError &e) {
            // The message names the loss and that nothing was done, without the statement's text.
            EXPECT_EQ(e.message(), "Legatura cu baza de date s-a pierdut; actiunea nu a fost facuta");
        }
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("conZulMob: connection lost: "), std::string::npos) << log;
        if (inTransaction) {
            // Inside a transaction the session is gone with its work, so the next statement and
            // the commit must fail instead of running on a new session.
            EXPECT_THROW(c.exec("select 1"), DatabaseError) << "the rest of the transaction is not run on its own";
            EXPECT_THROW(t->commit(), DatabaseError);
        }
    }
    // After both passes a plain statement connects again.
    EXPECT_EQ(one(c, "select 1"), "1");
}

// The TCP socket of this process connected to the test cluster, or -1.
int serverSocket()
{
    // Walks this process's open descriptors; getpeername fails on anything that is not a connected
    // socket, so only IPv4 sockets whose peer port is the test cluster's match, and the first such
    // is returned.
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString &name : fds.entryList(QDir::Files | QDir::System)) {
        const int fd = name.toInt();
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &size) == 0 && peer.sin_family == AF_INET
            && ntohs(peer.sin_port) == test::testDb().port)
            return fd;
    }
    return -1;
}

TEST(Connection, DeadServerIsNoticedWithinAMinute)
{
    Connection c(QStringLiteral("conZul"), test::settingsFor("zul1"));
    // Keeps the session, so its socket is still open to be found.
    c.exec("select 1"); // the session is kept
    const int fd = serverSocket();
    ASSERT_GE(fd, 0);
    // Reads an int option of that socket; -1 is left if the read fails, which the EXPECT also
    // reports.
    auto option = [fd](int level, int name) {
        int value = -1;
        socklen_t size = sizeof value;
        EXPECT_EQ(getsockopt(fd, level, name, &value, &size), 0);
        return value;
    };
    EXPECT_EQ(option(SOL_SOCKET, SO_KEEPALIVE), 1);
    // Probes after 15 s of silence, three of them 5 s apart; data the server
    // does not acknowledge for 30 s ends the session.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPIDLE), 15);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPINTVL), 5);
    EXPECT_EQ(option(IPPROTO_TCP, TCP_KEEPCNT), 3);
    // TCP_USER_TIMEOUT is given in milliseconds: 30000 is 30 s.
    EXPECT_EQ(option(IPPROTO_TCP, TCP_USER_TIMEOUT), 30000);
}

TEST(Connection, ValuesReadInIsoFormWhateverTheServersDateStyle)
{
    // Makes the database's default date style SQL with day first; the Reset object's destructor
    // puts the default back on every exit from the test.
    test::execSql("zul_gen", "alter database zul_gen set datestyle = 'SQL, DMY'");
    struct Reset {
        ~Reset() { test::execSql("zul_gen", "alter database zul_gen reset datestyle"); }
    } reset;
    // A new session starts with that default, so reading ISO dates correctly means the connection
    // set its own style.
    Connection c(QStringLiteral("conZulGen"), test::settingsFor("zul_gen"));
    Query q(QStringLiteral("dsD"), c,
            QStringLiteral("select date '2026-03-15' as d, timestamp '2026-03-15 10:20:30' as ts"));
    q.open();
    EXPECT_EQ(q.field("d").asDate(), QDate(2026, 3, 15));
    EXPECT_EQ(q.field("ts").asDateTime(), QDateTime(QDate(2026, 3, 15), QTime(10, 20, 30)));
}

// A session whose date style is not ISO after all (a server or pooler that
// set its own again): the dates it writes fail the read with a message
// naming the value, never read as empty.
TEST(Connection, DatesInAnotherStyleFailTheReadWithAMessage)
{
    // Each case runs in a transaction, so "set local" ends with it.
    Connection c(QStringLiteral("conZul"), test::settingsFor("zul1"));
    const struct {
        const char *column;
        FieldType type;
        const char *shown;
    } cases[] = {{"date '2026-03-15'", FieldType::Date, "15/03/2026"},
                 {"timestamp '2026-03-15 10:20:30'", FieldType::DateTime, "15/03/2026 10:20:30"}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.column);
        Transaction t(c); // the style set for the test goes with it
        c.exec("set local datestyle = 'SQL, DMY'");
        Query q(QStringLiteral("dsD"), c, QStringLiteral("select %1 as v").arg(QString::fromUtf8(k.column)));
        // A typed field makes the query parse the value, which must fail with the server's text,
        // for example "15/03/2026", in the message.
        q.addField("v", k.type);
        try {
            q.open();
            ADD_FAILURE() << "read as " << q.field("v").asString().toStdString();
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(k.shown))) << e.message().toStdString();
        }
    }
}

// Transport security against a cluster without TLS (the test cluster, as
// the servers in use today are) and one that takes only TLS sessions.
class ConnectionSecurity : public testing::Test {
protected:
    static void SetUpTestSuite()
    {
        tls_ = new test::TlsServer;
        // An authority that signed nothing of the server's.
        strangerDir_ = new QTemporaryDir;
        QProcess::execute(QStringLiteral("openssl"),
                          {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                           QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                           QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                           QStringLiteral("-days"), QStringLiteral("1"), QStringLiteral("-subj"),
                           QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-keyout"),
                           strangerDir_->filePath(QStringLiteral("key")), QStringLiteral("-out"), stranger()});
    }
    static void TearDownTestSuite()
    {
        delete tls_;
        delete strangerDir_;
    }
    static QString stranger() { return strangerDir_->filePath(QStringLiteral("ca.crt")); }

    // Owned by the suite: created in SetUpTestSuite, deleted in TearDownTestSuite.
    static test::TlsServer *tls_;
    static QTemporaryDir *strangerDir_;
};

test::TlsServer *ConnectionSecurity::tls_ = nullptr;
QTemporaryDir *ConnectionSecurity::strangerDir_ = nullptr;

TEST_F(ConnectionSecurity, SslModeAndTrustedAuthorityDecide)
{
    ASSERT_TRUE(tls_->started());
    ASSERT_TRUE(QFile::exists(stranger()));
    enum Server { Plain, Tls };
    enum Root { None, Trusted, Stranger };
    const struct {
        const char *name;
        Server server;
        const char *sslMode;
        Root root;
        const char *host;
        const char *error; // empty: connects
        bool encrypted;
    } cases[] = {
        {"default works with a server without TLS", Plain, "prefer", None, "127.0.0.1", "", false},
        {"require refuses a server without TLS", Plain, "require", None, "127.0.0.1", "does not support SSL", false},
        {"verify-full refuses a server without TLS", Plain, "verify-full", Trusted, "127.0.0.1", "does not support SSL",
         false},
        {"default takes TLS where offered", Tls, "prefer", None, "127.0.0.1", "", true},
        {"verify-full with the trusted authority", Tls, "verify-full", Trusted, "127.0.0.1", "", true},
        {"verify-full refuses a certificate of another authority", Tls, "verify-full", Stranger, "127.0.0.1",
         "certificate verify failed", false},
        {"verify-full refuses a certificate for another name", Tls, "verify-full", Trusted, "localhost",
         "does not match host name", false},
        {"verify-ca does not ask for the name", Tls, "verify-ca", Trusted, "localhost", "", true},
        {"disable is refused by a server that takes only TLS", Tls, "disable", None, "127.0.0.1", "no encryption",
         false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionSettings s = c.server == Tls ? tls_->settings() : test::settingsFor("zul1");
        s.server = QString::fromUtf8(c.host);
        s.sslMode = QString::fromUtf8(c.sslMode);
        // None leaves the root certificate empty.
        s.sslRootCert = c.root == Trusted ? tls_->authorityFile() : c.root == Stranger ? stranger() : QString();
        Connection con(QStringLiteral("conTest"), s);
        try {
            // pg_stat_ssl for the session's own process says whether it is encrypted.
            const QString ssl = one(con, "select ssl::text from pg_stat_ssl where pid = pg_backend_pid()");
            // Reaching this line means the connection succeeded, so the case must expect no error.
            EXPECT_EQ(*c.error, '\0') << "connected, expected: " << c.error;
            EXPECT_EQ(ssl, c.encrypted ? "true" : "false");
        } catch (const DatabaseError &e) {
            // A failure passes only if the case expects an error and the message contains its
            // text.
            EXPECT_TRUE(*c.error && e.message().contains(QString::fromUtf8(c.error))) << e.message().toStdString();
        }
    }
}

} // namespace
