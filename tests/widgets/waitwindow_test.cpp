// How a wait of the window thread shows: the wait cursor once a statement
// or a report service request has waited 200 ms, for the rest of the wait,
// gone once the call has ended, whether it succeeded or failed; after about
// a second a window with the elapsed time whose "Anuleaza" stops the call.
// The calls that are looked at wait until a helper on another thread (or a
// timer run by the wait window) has looked and then ends them.
#include "core/wait.h"
#include "data/connection.h"
#include "data/errors.h"
#include "reports/soapclient.h"
#include "support/service_server.h"
#include "support/testdb.h"
#include "widgets/errorguard.h"
#include "widgets/waitwindow.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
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

TEST(WaitWindow, CursorShownWhileAStatementWaitsAndGoneAfterSuccessAndError)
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
                    // The window thread sits inside the statement until the
                    // next lines end it; the cursor comes after 200 ms.
                    std::this_thread::sleep_for(std::chrono::milliseconds(450));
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

TEST(WaitWindow, CursorShownWhileTheReportServiceIsAwaitedAndGoneAfterSuccessAndError)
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
            // The window thread waits for the reply until the service is
            // released; the cursor comes after 200 ms.
            if (found) {
                std::this_thread::sleep_for(std::chrono::milliseconds(450));
                seen = overrideShape();
            }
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

// Looks at the screen at each poll of the window thread's waits.
namespace seen {
struct Poll {
    qint64 ms; // since the wait began
    bool cursor;
    bool window;
};
std::vector<Poll> polls;
QElapsedTimer since;
void begin(const QString &what) noexcept
{
    since.start();
    widgets::waitWindowHooks().begin(what);
}
bool poll() noexcept
{
    const bool cancel = widgets::waitWindowHooks().poll();
    bool window = false;
    for (QWidget *w : QApplication::topLevelWidgets())
        window = window || (w->objectName() == u"WaitWindow" && w->isVisible());
    polls.push_back({since.elapsed(), bool(overrideShape()), window});
    return cancel;
}
void end() noexcept { widgets::waitWindowHooks().end(); }
const WaitHooks hooks{begin, poll, end};
} // namespace seen

TEST(WaitWindow, NothingForAShortWaitTheCursorAfter200msTheWindowAfterASecond)
{
    const WaitHooks *before = setWaitHooks(&seen::hooks);
    data::Connection conZul(QStringLiteral("conZul"), test::settingsFor("zul1"));
    conZul.exec("select 1"); // connected beforehand
    seen::polls.clear();
    conZul.exec("select pg_sleep(1.5)");
    setWaitHooks(before);

    ASSERT_FALSE(seen::polls.empty());
    for (const seen::Poll &p : seen::polls) {
        SCOPED_TRACE(p.ms);
        EXPECT_TRUE(p.ms >= 150 || !p.cursor) << "the cursor came before 200 ms";
        EXPECT_TRUE(p.ms < 300 || p.cursor) << "no cursor after 200 ms";
        EXPECT_TRUE(p.ms >= 900 || !p.window) << "the window came well before a second";
        EXPECT_TRUE(p.ms < 1200 || p.window) << "no window after a second";
    }
    EXPECT_FALSE(overrideShape()) << "the cursor is back after the statement";
}

// The wait window on the screen now, if any.
QDialog *waitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == u"WaitWindow" && w->isVisible())
            return qobject_cast<QDialog *>(w);
    return nullptr;
}

TEST(WaitWindow, AnuleazaStopsTheHandlerQuietlyAndEveryWaitAfterIt)
{
    data::Connection conZul(QStringLiteral("conZul"), test::settingsFor("zul1"));
    conZul.exec("select 1");
    QStringList errors;
    const widgets::ErrorSink sink = widgets::setErrorSink([&](const QString &m) { errors << m; });

    QString what, elapsed;
    Qt::WindowModality modality = Qt::NonModal;
    // Runs while the wait window pumps the events, after it has shown.
    QTimer::singleShot(1300, [&] {
        QDialog *w = waitWindow();
        if (!w)
            return;
        what = w->findChild<QLabel *>(QStringLiteral("lblWhat"))->text();
        elapsed = w->findChild<QLabel *>(QStringLiteral("lblElapsed"))->text();
        modality = w->windowModality();
        w->findChild<QPushButton *>(QStringLiteral("btnCancel"))->click();
    });
    bool secondSent = false;
    const auto start = std::chrono::steady_clock::now();
    const bool ok = widgets::guarded([&] {
        try {
            conZul.exec("select pg_sleep(30)");
        } catch (const Cancelled &) {
            // A handler that carries on after a cancel: its next wait stops before it sends anything.
            secondSent = true;
            conZul.exec("insert into wait_never_there values (1)");
            secondSent = false;
        }
    });
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15)) << "the statement ran on";
    widgets::setErrorSink(sink);

    EXPECT_FALSE(ok);
    EXPECT_TRUE(errors.isEmpty()) << "a cancel is not an error: " << errors.join(u'|').toStdString();
    EXPECT_TRUE(secondSent) << "the first wait was not cancelled";
    EXPECT_EQ(what, QStringLiteral("Se asteapta raspunsul de la baza de date a furnizorului"));
    EXPECT_EQ(elapsed, QStringLiteral("Timp scurs: 1 s"));
    EXPECT_EQ(modality, Qt::ApplicationModal);
    EXPECT_EQ(waitWindow(), nullptr) << "the window is gone with the wait";
    EXPECT_FALSE(overrideShape());
    // The handler is over: the next one's waits go on as usual.
    EXPECT_STREQ(conZul.exec("select 'ok'").text(0, 0), "ok");
}

} // namespace
