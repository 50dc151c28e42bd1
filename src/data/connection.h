#pragma once

#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct pg_conn;
struct pg_result;
class QTimer;

namespace brevant {
class WaitScope;
}

namespace brevant::data {

// Owns one PGresult.
class PgResult {
public:
    PgResult() = default;
    explicit PgResult(pg_result *r) : r_(r) {}
    pg_result *get() const { return r_.get(); }
    int rowCount() const;
    int columnCount() const;
    QString columnName(int column) const;
    // The column named so, compared exactly first and then without regard
    // to letter case; -1 when there is none.
    int columnIndex(const QString &name) const;
    // PostgreSQL type OID of a column.
    unsigned columnType(int column) const;
    // The table a column was read from (0 when it is computed) and its
    // attribute number there.
    unsigned columnTable(int column) const;
    int columnTableColumn(int column) const;
    bool isNull(int row, int column) const;
    const char *text(int row, int column) const;
    int length(int row, int column) const;
    qulonglong affectedRows() const;

private:
    struct Deleter {
        void operator()(pg_result *r) const;
    };
    std::unique_ptr<pg_result, Deleter> r_;
};

struct ConnectionSettings {
    QString server = QStringLiteral("localhost");
    int port = 5432;
    QString database;
    QString user = QStringLiteral("zul");
    QString password;
    int connectTimeoutSeconds = 15;
    // Transport security as libpq names it (disable, allow, prefer, require,
    // verify-ca, verify-full) and the authority certificates that verify-ca
    // and verify-full trust; an empty root certificate path leaves libpq's
    // default (~/.postgresql/root.crt).
    QString sslMode = QStringLiteral("prefer");
    QString sslRootCert;
    // How long a statement waits for a row or table another session holds
    // before it gives up, and how long a statement may run at all; 0: no
    // bound. Set for each transaction, so that they hold through a
    // connection pooler, which keeps no other setting of a session.
    int lockTimeoutMs = 15'000;
    int statementTimeoutMs = 300'000;
};

// A PostgreSQL connection in disconnected mode: every operation connects by
// itself when needed, and nothing in the program opens or closes it.
//
// Connecting costs far more than a small query, so the session is kept for
// a short idle time after an operation and checked before it is used again;
// a session the server has dropped meanwhile (restart, administrator) is
// replaced by a new one before the statement is sent, never retried after.
// Inside a Transaction a lost session is not replaced: the transaction is
// gone with it, and every later statement of it fails.
//
// The session reads dates in ISO form and times in the user's time zone
// (TZ, or the system's); a zone the server does not know is left out, and
// the server's own zone applies. Both hold through a connection pooler in
// session or transaction mode: nothing depends on one server session
// outliving a transaction. TCP keepalives find a dead server or network
// within a minute, while a long statement of a live server runs on.
//
// A session that cannot be opened, or that is lost during a statement,
// fails with a Romanian message naming the database; what libpq said of a
// lost session (it may quote the statement) goes to the standard error.
//
// Connecting and every statement wait inside a WaitScope, so that the
// screen can show the wait and the user can cancel it: a statement is then
// cancelled on the server (PQcancel), a connect abandoned, and Cancelled
// raised; a transaction cancelled so is rolled back whole. A wait for a
// lock and a statement as a whole are bounded by the settings' time-outs,
// each failing with a Romanian message of its own.
class Connection {
public:
    using ParamValues = std::vector<std::optional<std::string>>;

    explicit Connection(QString name, ConnectionSettings settings = {});
    ~Connection();
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    const QString &name() const { return name_; }
    const ConnectionSettings &settings() const { return settings_; }

    // Retargeting closes an open session first; user and password stay.
    void setServer(const QString &server);
    void setPort(int port);
    void setDatabase(const QString &database);

    // How long an idle session is kept for reuse; 0 closes it after every
    // operation.
    void setIdleKeep(std::chrono::milliseconds keep);
    // Closes the session once it has been idle for the idle time, as the
    // idle timer does where an event loop runs; for a thread without one.
    void closeIfIdle();

    // Runs one statement and returns its result; throws DatabaseError.
    // Each statement commits on its own unless a Transaction is open. It
    // runs in one transaction with its time-outs: a statement that refuses
    // a transaction block (VACUUM, CREATE DATABASE) is not for this layer. A
    // text holding a NUL character is refused before anything is sent: the
    // server would store only what comes before it.
    PgResult exec(const std::string &sql, const ParamValues &params = {});
    // Runs one statement that returns rows and hands them over as they
    // arrive, each in a result of its own that also describes the columns,
    // so that no result of all rows is ever held; a statement that returns
    // none hands over one result of no rows. Throws DatabaseError, also
    // after rows were handed over; an error `onRows` throws is raised again
    // once the statement has ended, no more rows handed over.
    void stream(const std::string &sql, const ParamValues &params, const std::function<void(const PgResult &)> &onRows);

    bool isConnected() const { return conn_ != nullptr; }

    // Opaque cache slot for metadata of the current target; cleared on retarget.
    struct MetaCache;
    MetaCache &metaCache();

private:
    friend class Transaction;
    // Keeps the session open between statements while it lasts (a
    // transaction's); ending it releases the session as a statement's end
    // does, or closes it when it was lost.
    class Hold {
    public:
        explicit Hold(Connection &connection) : c_(&connection) { ++c_->holds_; }
        ~Hold() { end(); }
        Hold(const Hold &) = delete;
        Hold &operator=(const Hold &) = delete;
        void end(bool lost = false)
        {
            if (!c_)
                return;
            Connection &c = *std::exchange(c_, nullptr);
            --c.holds_;
            if (lost)
                c.disconnect();
            else
                c.release();
        }

    private:
        Connection *c_;
    };
    // What an exchange sends besides its statement: the time-outs go with
    // each statement outside a transaction, and once after BEGIN inside one.
    enum class Timeouts { None, Before, After };
    // When the user may stop a statement: a ROLLBACK never, a COMMIT only
    // before it goes out (after that, the server's answer is the outcome).
    enum class Cancel { Anytime, BeforeSending, Never };
    struct Outcome {
        PgResult failure; // the first failing result, if any
        bool notSent = false;
        bool cancelled = false; // by the user, the server's cancel confirmed
    };
    struct CancelState {
        bool sent = false;
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
    };
    // One statement on an open session, in one exchange with the server:
    // every successful result goes to `onResult` (row by row when
    // `rowByRow`); the outcome says what failed.
    Outcome exchange(const char *sql, const std::vector<const char *> &values, Timeouts timeouts, bool rowByRow,
                     Cancel cancel, const std::function<void(PgResult &&)> &onResult);
    pg_result *nextResult(WaitScope &wait, Cancel cancel, CancelState &state);
    // Raises what the outcome holds: Cancelled, or the failure.
    void settle(const Outcome &outcome);
    // The same, connecting first, the session released afterwards.
    void run(const std::string &sql, const std::vector<const char *> &values, Timeouts timeouts, bool rowByRow,
             Cancel cancel, const std::function<void(PgResult &&)> &onResult);
    void ensureConnected();
    void release();
    void disconnect();
    bool sessionStillUsable();
    void retargeted();
    void closeIdle();
    pg_conn *openSession() const;
    void useSession();
    QString describe() const;
    [[noreturn]] void failed(const PgResult &result);
    static QString connectionLostMessage();

    QString name_;
    ConnectionSettings settings_;
    pg_conn *conn_ = nullptr;
    int holds_ = 0;
    int calls_ = 0;                // statements under way: a wait lets timers run meanwhile
    bool timeZoneRefused_ = false; // by the server of the current target
    std::chrono::milliseconds idleKeep_{5000};
    std::chrono::steady_clock::time_point lastUsed_{};
    std::unique_ptr<QTimer> idleTimer_;
    std::unique_ptr<MetaCache> meta_;
};

// Keeps one session for several statements inside BEGIN ... COMMIT; rolls
// back when it goes out of scope without commit(). commit() fails when the
// server rolled the transaction back instead (a statement of it failed).
class Transaction {
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();

private:
    Connection &c_;
    std::optional<Connection::Hold> hold_; // from BEGIN until the end
    bool done_ = false;
};

} // namespace brevant::data
