// Every wait for the server ends: a lock held by another session and a
// statement that runs too long are bounded by the settings' time-outs, and
// a wait the user cancels stops at once and leaves nothing done.
#include "core/wait.h"
#include "data/errors.h"
#include "data/query.h"
#include "support/cancelling_wait.h"
#include "support/errors.h"
#include "support/testdb.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <vector>

using namespace brevant;
using namespace brevant::data;
using Clock = std::chrono::steady_clock;

namespace {

// Settings for "zul1" with the lock and statement time-outs replaced, in milliseconds. The first
// test reads them back from the server as "300ms" and "400ms".
ConnectionSettings bounded(int lockMs, int statementMs)
{
    ConnectionSettings s = test::settingsFor("zul1");
    s.lockTimeoutMs = lockMs;
    s.statementTimeoutMs = statementMs;
    return s;
}

class Waits : public ::testing::Test {
protected:
    // Runs once for the suite. The upsert both creates row 1 and puts it back to v = 0 on a table
    // left by an earlier run, since every test reads 0 as "nothing written".
    static void SetUpTestSuite()
    {
        test::execSql("zul1", "create table if not exists wait_probe (id int primary key, v int)");
        test::execSql("zul1", "insert into wait_probe values (1, 0) on conflict (id) do update set v = 0");
    }
    // Reads v of row 1 (row 0, column 0 of the result) through the given connection. The tests
    // call it on a second session, so it sees only what was committed.
    static int probe(Connection &c)
    {
        return QByteArray(c.exec("select v from wait_probe where id = 1").text(0, 0)).toInt();
    }
};

TEST_F(Waits, ALockHeldElsewhereAndALongStatementEndWithTheirOwnMessage)
{
    Connection other(QStringLiteral("other"), test::settingsFor("zul1"));
    // `other` keeps the unchanged settings, while `c` gives up on a lock after 300 ms and on a
    // statement after 400 ms.
    Connection c(QStringLiteral("conZul"), bounded(300, 400));

    // A row another user is changing: the update gives up, and goes through once he is done.
    {
        // `holding` keeps other's row lock until the block ends. c's update waits on it until its
        // 300 ms bound, and the server then fails it with SQLSTATE 55P03.
        Transaction holding(other);
        other.exec("update wait_probe set v = 7 where id = 1");
        if (const auto e = test::errorOf<DatabaseError>([&] { c.exec("update wait_probe set v = 2 where id = 1"); },
                                                        "the update did not wait for the lock")) {
            EXPECT_EQ(e->sqlState(), "55P03");
            EXPECT_TRUE(e->message().startsWith("Datele sunt modificate chiar acum de alt utilizator"))
                << e->message().toStdString();
        }
    }
    // The block has ended and the lock is gone, so the same update now goes through, and the
    // second session reads 2.
    c.exec("update wait_probe set v = 2 where id = 1");
    EXPECT_EQ(probe(other), 2);

    // A statement running past its bound is stopped by the server.
    if (const auto e =
            test::errorOf<DatabaseError>([&] { c.exec("select pg_sleep(20)"); }, "the statement ran past its bound")) {
        // 57014 is the state the server gives a statement stopped by statement_timeout, here after
        // 400 ms of the 20 s sleep.
        EXPECT_EQ(e->sqlState(), "57014");
        EXPECT_TRUE(e->message().startsWith("Actiunea a durat mai mult de")) << e->message().toStdString();
    }

    // The bounds are this connection's, on whichever server session served
    // it, alone or in a transaction; a pooler's other clients keep theirs.
    EXPECT_STREQ(c.exec("select current_setting('lock_timeout')").text(0, 0), "300ms");
    {
        Transaction t(c);
        EXPECT_STREQ(c.exec("select current_setting('statement_timeout')").text(0, 0), "400ms");
    }
    // The connection made with the unchanged settings reads 15s and 5min, so c's bounds did not
    // leak to its session.
    EXPECT_STREQ(other.exec("select current_setting('lock_timeout')").text(0, 0), "15s");
    EXPECT_STREQ(other.exec("select current_setting('statement_timeout')").text(0, 0), "5min");
}

TEST_F(Waits, ACancelledStatementStopsAndLeavesNothingDone)
{
    Connection c(QStringLiteral("conZul"), test::settingsFor("zul1"));
    Connection other(QStringLiteral("other"), test::settingsFor("zul1"));
    c.exec("update wait_probe set v = 0 where id = 1");
    // The list is opened with pause 0, so it holds three rows before any case runs. The third case
    // later checks that a cancelled re-read leaves those three rows.
    Query list(QStringLiteral("dsList"), c, QStringLiteral("select g from generate_series(1, 3) g, pg_sleep(:pause)"));
    list.setParam(QStringLiteral("pause"), 0);
    list.open();

    // The actions are plain function pointers, so their lambdas capture nothing and get the
    // connection and the list as arguments.
    const struct {
        const char *what;
        void (*action)(Connection &, Query &);
    } cases[] = {
        {"a statement alone", [](Connection &c, Query &) { c.exec("select pg_sleep(20)"); }},
        {"a transaction that already wrote",
         [](Connection &c, Query &) {
             Transaction t(c);
             // This write comes before the sleep that is cancelled. The check that the other
             // session still reads 0 shows the whole transaction was dropped.
             c.exec("update wait_probe set v = 9 where id = 1");
             c.exec("select pg_sleep(20)");
             t.commit();
         }},
        {"a list read again",
         [](Connection &, Query &list) {
             list.setParam(QStringLiteral("pause"), 20);
             list.run();
         }},
    };
    for (const auto &k : cases) {
        SCOPED_TRACE(k.what);
        const Clock::time_point start = Clock::now();
        int polls = 0;
        {
            // The action must end in Cancelled while this wait object is alive. Its poll count is
            // read before the scope ends.
            const test::CancellingWait user(std::chrono::milliseconds(300));
            EXPECT_THROW(k.action(c, list), Cancelled);
            polls = user.polls;
        }
        // Ten seconds is well under the 20 s sleep, so passing means the server stopped the
        // statement rather than finishing it.
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(10)) << "the statement ran on after the cancel";
        EXPECT_GE(polls, 4) << "the wait asked too seldom to be shown or cancelled";
        // Nothing written, the list as it was, the connection usable at once.
        EXPECT_EQ(probe(other), 0);
        EXPECT_EQ(list.recordCount(), 3);
        EXPECT_STREQ(c.exec("select 'ok'").text(0, 0), "ok");
    }
}

TEST_F(Waits, AConnectToAServerThatNeverAnswersTimesOutOrIsAbandoned)
{
    // A socket that takes connections (the kernel does) and never answers.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 in the zeroed address lets the kernel pick a free port, which getsockname then reads
    // back for the settings.
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&address), length), 0);
    // The kernel completes connections into the backlog of 8, but nothing ever accepts them or
    // sends a byte, so the client waits for the server's first answer.
    ASSERT_EQ(::listen(listener, 8), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length), 0);

    ConnectionSettings s = test::settingsFor("zul1");
    s.server = QStringLiteral("127.0.0.1");
    s.port = ntohs(address.sin_port);
    s.sslMode = QStringLiteral("disable");
    // With a 1 s bound, the error message must name "1 s".
    s.connectTimeoutSeconds = 1;
    Connection silent(QStringLiteral("conZul"), s);
    if (const auto e = test::errorOf<DatabaseError>([&] { silent.exec("select 1"); },
                                                    "connected to a server that never answered")) {
        EXPECT_TRUE(e->message().startsWith("Conectarea la baza de date a furnizorului a esuat: serverul nu a "
                                            "raspuns in 1 s"))
            << e->message().toStdString();
    }

    // A 60 s bound cannot end the wait within the 10 s checked below. Only the cancel can, and the
    // connection must be left unconnected.
    s.connectTimeoutSeconds = 60;
    Connection patient(QStringLiteral("conZul"), s);
    const Clock::time_point start = Clock::now();
    {
        const test::CancellingWait user(std::chrono::milliseconds(300));
        EXPECT_THROW(patient.exec("select 1"), Cancelled);
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(10));
    EXPECT_FALSE(patient.isConnected());
    ::close(listener);
}

TEST_F(Waits, AFullServerIsSaidAtOnceAndTheNextActionConnects)
{
    // Under a pooler, extra clients are queued rather than refused, so no "server full" error
    // would come.
    if (!test::testDb().poolMode.isEmpty())
        GTEST_SKIP() << "a pooler queues its clients instead";
    // Every session the server has room for, taken by someone else.
    struct Finish {
        // The deleter closes each raw libpq session when it leaves the vector, whether by pop_back
        // or at the end of the test.
        void operator()(PGconn *c) const { PQfinish(c); }
    };
    std::vector<std::unique_ptr<PGconn, Finish>> others;
    const ConnectionSettings s = test::settingsFor("zul1");
    // The two-argument arg fills %3, %4 and %5 with the database, user and password in one call.
    const QByteArray info = QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 password=%5 sslmode=disable")
                                .arg(s.server)
                                .arg(s.port)
                                .arg(s.database, s.user, s.password)
                                .toUtf8();
    // Opens raw sessions until the first one fails, taking at most 200. At least one must succeed,
    // or the pop_back below would have nothing to free.
    for (int i = 0; i < 200; ++i) {
        std::unique_ptr<PGconn, Finish> c(PQconnectdb(info.constData()));
        if (PQstatus(c.get()) != CONNECTION_OK)
            break;
        others.push_back(std::move(c));
    }
    ASSERT_FALSE(others.empty());

    Connection c(QStringLiteral("conZul"), s);
    const Clock::time_point start = Clock::now();
    if (const auto e = test::errorOf<DatabaseError>([&] { c.exec("select 1"); }, "connected to a full server")) {
        EXPECT_TRUE(e->message().startsWith("Conectarea la baza de date a furnizorului a esuat: serverul nu mai "
                                            "primeste conexiuni, pentru ca a ajuns la numarul maxim"))
            << e->message().toStdString();
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5)) << "a full server is said at once";
    // Freeing one session gives the server room again. The same Connection must then connect on
    // its next exec, without being made anew.
    others.pop_back();
    EXPECT_STREQ(c.exec("select 'ok'").text(0, 0), "ok") << "the next action connects";
}

} // namespace
