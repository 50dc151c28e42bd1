// The wait cursor while a statement or a report service request blocks the
// window thread: shown for the whole wait, gone once the call has ended,
// whether it succeeded or failed. The call waits until a helper on another
// thread has looked at the cursor and then ends it, so nothing here depends
// on how long anything takes.
#include "data/connection.h"
#include "data/errors.h"
#include "reports/soapclient.h"
#include "support/service_server.h"
#include "support/testdb.h"

#include <QCursor>
#include <QGuiApplication>
#include <gtest/gtest.h>
#include <chrono>
#include <optional>
#include <thread>

using namespace brevant;

namespace {

// The shape of the override cursor now; none when no override is set.
std::optional<Qt::CursorShape> overrideShape()
{
    const QCursor *cursor = QGuiApplication::overrideCursor();
    return cursor ? std::optional(cursor->shape()) : std::nullopt;
}

struct Case {
    const char *name;
    const char *sql;       // what the window thread runs
    const char *waitEvent; // how the server shows that it is waiting in it
    const char *end;       // how the helper ends it ($1: the waiting backend)
    bool fails;
};

const Case kCases[] = {
    // Waits for a lock the helper holds; releasing it lets the statement succeed.
    {"success", "select pg_advisory_xact_lock(73125)", "advisory", "select $1::int, pg_advisory_unlock(73125)", false},
    // Sleeps until the helper cancels it: the statement fails (unseen, it ends by itself).
    {"error", "select pg_sleep(120)", "PgSleep", "select pg_cancel_backend($1::int)", true},
};

TEST(BusyCursor, ShownWhileAStatementWaitsAndGoneAfterSuccessAndError)
{
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(overrideShape()) << "no override before the statement";

        data::Connection helper(QStringLiteral("helper"), test::settingsFor("zul1"));
        helper.setIdleKeep(std::chrono::hours(1)); // the session holding the lock is never replaced
        helper.exec("select pg_advisory_lock(73125)");

        std::optional<Qt::CursorShape> seen;
        bool found = false;
        std::thread watcher([&] {
            try {
                // Statements of this thread show nothing: only the window thread owns the cursor.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
                QByteArray pid;
                while (pid.isEmpty() && std::chrono::steady_clock::now() < deadline) {
                    const data::PgResult r = helper.exec(
                        "select pid from pg_stat_activity where state = 'active' and query = $1 and wait_event = $2",
                        {std::string(c.sql), std::string(c.waitEvent)});
                    if (r.rowCount() > 0)
                        pid = r.text(0, 0);
                    else
                        std::this_thread::sleep_for(std::chrono::milliseconds(10));
                }
                found = !pid.isEmpty();
                if (found) {
                    // The window thread sits inside the statement until the next line ends it.
                    seen = overrideShape();
                    helper.exec(c.end, {pid.toStdString()});
                }
                helper.exec("select pg_advisory_unlock_all()");
            } catch (const std::exception &e) {
                ADD_FAILURE() << "helper: " << e.what();
            }
        });

        data::Connection conZul(QStringLiteral("conZul"), test::settingsFor("zul1"));
        bool failed = false;
        try {
            conZul.exec(c.sql);
        } catch (const data::DatabaseError &) {
            failed = true;
        }
        watcher.join();

        ASSERT_TRUE(found) << "the statement was never seen waiting on the server";
        EXPECT_EQ(seen, std::optional(Qt::WaitCursor)) << "the wait cursor while the statement runs";
        EXPECT_EQ(failed, c.fails);
        EXPECT_FALSE(overrideShape()) << "the cursor is back after the statement";
    }
}

TEST(BusyCursor, ShownWhileTheReportServiceIsAwaitedAndGoneAfterSuccessAndError)
{
    const struct {
        const char *name;
        QByteArray reply;
        bool fails;
    } cases[] = {
        {"success", test::soapEnvelope("<ns2:printDocResponse xmlns:ns2=\"http://zulWebReport/\"/>"), false},
        {"error", "no SOAP here", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(overrideShape()) << "no override before the request";
        test::ServiceServer server;
        server.holdReplies();
        server.reply(200, c.reply);

        std::optional<Qt::CursorShape> seen;
        bool found = false;
        std::thread watcher([&] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (!(found = !server.requests().isEmpty()) && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            // The window thread waits for the reply until the service is released.
            if (found)
                seen = overrideShape();
            try {
                server.release();
            } catch (const std::exception &e) {
                ADD_FAILURE() << e.what();
            }
        });

        reports::THTTPRIO rio;
        rio.url = server.endpoint();
        bool failed = false;
        try {
            rio.invoke(reports::buildSoapRequest(QStringLiteral("http://zulWebReport/"), QStringLiteral("version"),
                                                 [](QXmlStreamWriter &) {}),
                       QStringLiteral("http://zulWebReport/"));
        } catch (const reports::ESoapReplyError &) {
            failed = true;
        }
        watcher.join();

        ASSERT_TRUE(found) << "the request never reached the service";
        EXPECT_EQ(seen, std::optional(Qt::WaitCursor)) << "the wait cursor while the reply is awaited";
        EXPECT_EQ(failed, c.fails);
        EXPECT_FALSE(overrideShape()) << "the cursor is back after the request";
    }
}

} // namespace
