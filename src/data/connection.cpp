#include "data/connection.h"
#include "core/wait.h"
#include "data/errors.h"
#include "data/tableinfo.h" // MetaCache

#include <QCoreApplication>
#include <QThread>
#include <QTimeZone>
#include <QTimer>
#include <cstdio>
#include <string_view>
#include <libpq-fe.h>
#include <poll.h>
#include <algorithm>

namespace brevant::data {

void PgResult::Deleter::operator()(pg_result *r) const { PQclear(r); }
int PgResult::rowCount() const { return r_ ? PQntuples(r_.get()) : 0; }
int PgResult::columnCount() const { return r_ ? PQnfields(r_.get()) : 0; }
QString PgResult::columnName(int column) const { return QString::fromUtf8(PQfname(r_.get(), column)); }
bool PgResult::isNull(int row, int column) const { return PQgetisnull(r_.get(), row, column); }
const char *PgResult::text(int row, int column) const { return PQgetvalue(r_.get(), row, column); }
int PgResult::length(int row, int column) const { return PQgetlength(r_.get(), row, column); }
unsigned PgResult::columnType(int column) const { return PQftype(r_.get(), column); }
unsigned PgResult::columnTable(int column) const { return PQftable(r_.get(), column); }
int PgResult::columnTableColumn(int column) const { return PQftablecol(r_.get(), column); }

int PgResult::columnIndex(const QString &name) const
{
    const QByteArray utf8 = name.toUtf8();
    for (int c = 0; c < columnCount(); ++c) {
        if (qstrcmp(PQfname(r_.get(), c), utf8.constData()) == 0)
            return c;
    }
    for (int c = 0; c < columnCount(); ++c) {
        if (columnName(c).compare(name, Qt::CaseInsensitive) == 0)
            return c;
    }
    return -1;
}
qulonglong PgResult::affectedRows() const
{
    const char *n = r_ ? PQcmdTuples(r_.get()) : "";
    return *n ? QByteArray(n).toULongLong() : 0;
}

namespace {

QString trimmedMessage(const char *m) { return QString::fromUtf8(m).trimmed(); }

// What the user reads for a database he knows by the connection's name.
QString databaseNamed(const QString &connection)
{
    if (connection == u"conZul")
        return QStringLiteral("baza de date a furnizorului");
    if (connection == u"conZulMob" || connection == u"conZulGen")
        return QStringLiteral("baza de date centrala");
    return QStringLiteral("baza de date");
}

void refuseNul(const std::string &text)
{
    if (text.find('\0') != std::string::npos)
        throw DatabaseError(QStringLiteral("Un text contine caracterul NUL (codul 0), pe care baza de date nu il "
                                           "poate pastra; nu s-a trimis nimic"),
                            QStringLiteral("22021"));
}

} // namespace

Connection::Connection(QString name, ConnectionSettings settings)
    : name_(std::move(name)), settings_(std::move(settings)), meta_(std::make_unique<MetaCache>())
{
}

Connection::~Connection() { disconnect(); }

void Connection::retargeted()
{
    disconnect();
    meta_ = std::make_unique<MetaCache>();
    timeZoneRefused_ = false;
}

void Connection::setServer(const QString &server)
{
    settings_.server = server;
    retargeted();
}
void Connection::setPort(int port)
{
    settings_.port = port;
    retargeted();
}
void Connection::setDatabase(const QString &database)
{
    settings_.database = database;
    retargeted();
}
void Connection::setIdleKeep(std::chrono::milliseconds keep) { idleKeep_ = keep; }

void Connection::closeIfIdle()
{
    if (conn_ && std::chrono::steady_clock::now() - lastUsed_ >= idleKeep_)
        closeIdle();
}

Connection::MetaCache &Connection::metaCache() { return *meta_; }

void Connection::disconnect()
{
    if (idleTimer_)
        idleTimer_->stop();
    if (conn_) {
        PQfinish(conn_);
        conn_ = nullptr;
    }
}

void Connection::closeIdle()
{
    if (holds_ == 0 && calls_ == 0)
        disconnect();
}

// A kept session is usable if it was used recently and the server has sent
// nothing since: an idle session receives nothing we asked for (the program
// never listens for notifications), so a readable socket means the server
// is ending it (restart, administrator) or has already closed it.
bool Connection::sessionStillUsable()
{
    if (PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) != PQTRANS_IDLE)
        return false;
    if (std::chrono::steady_clock::now() - lastUsed_ > idleKeep_)
        return false;
    pollfd p{PQsocket(conn_), POLLIN, 0};
    return p.fd >= 0 && ::poll(&p, 1, 0) == 0;
}

pg_conn *Connection::openSession() const
{
    const QByteArray host = settings_.server.toUtf8();
    const QByteArray port = QByteArray::number(settings_.port);
    const QByteArray db = settings_.database.toUtf8();
    const QByteArray user = settings_.user.toUtf8();
    const QByteArray password = settings_.password.toUtf8();
    const QByteArray timeout = QByteArray::number(settings_.connectTimeoutSeconds);
    const QByteArray sslMode = settings_.sslMode.toUtf8();
    const QByteArray sslRootCert = settings_.sslRootCert.toUtf8();
    // No "options": a connection pooler refuses them (see useSession).
    std::vector<const char *> keys{
        "host", "port", "dbname", "user", "connect_timeout", "client_encoding", "application_name", "sslmode",
        // A dead server or network is found within a minute: probes after 15 s
        // of silence, three 5 s apart; unacknowledged data for 30 s ends it.
        "keepalives", "keepalives_idle", "keepalives_interval", "keepalives_count", "tcp_user_timeout"};
    std::vector<const char *> values{host.constData(),
                                     port.constData(),
                                     db.constData(),
                                     user.constData(),
                                     timeout.constData(),
                                     "UTF8",
                                     "brevant",
                                     sslMode.isEmpty() ? "prefer" : sslMode.constData(),
                                     "1",
                                     "15",
                                     "5",
                                     "3",
                                     "30000"};
    if (!sslRootCert.isEmpty()) {
        keys.push_back("sslrootcert");
        values.push_back(sslRootCert.constData());
    }
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    return PQconnectStartParams(keys.data(), values.data(), 0);
}

namespace {

using Clock = std::chrono::steady_clock;

// How long a cancelled statement may take to stop before its session is
// given up: the server then rolls back whatever it did.
constexpr std::chrono::seconds kCancelGrace{5};

// The server has no room for one more session: the cause in the user's
// words, since the next try may well succeed.
bool serverFull(const QString &reason)
{
    return reason.contains(u"too many clients") || reason.contains(u"remaining connection slots")
           || reason.contains(u"no more connections allowed") || reason.contains(u"53300");
}

} // namespace

QString Connection::describe() const { return databaseNamed(name_); }

void Connection::ensureConnected()
{
    if (conn_ && holds_ == 0 && !sessionStillUsable())
        disconnect();
    if (conn_)
        return;
    // The transaction went with its session: a new one would run the rest
    // of its statements on their own.
    if (holds_ > 0)
        throw DatabaseError(connectionLostMessage(), QStringLiteral("08006"));

    WaitScope wait(QStringLiteral("Conectarea la %1").arg(describe()));
    if (wait.cancelRequested())
        throw Cancelled();
    PGconn *c = openSession();
    const auto fail = [&](const QString &reason) {
        PQfinish(c);
        QString message = QStringLiteral("Conectarea la %1 a esuat").arg(describe());
        if (serverFull(reason))
            message += QStringLiteral(": serverul nu mai primeste conexiuni, pentru ca a ajuns la numarul maxim. "
                                      "Incercati din nou peste putin timp");
        if (!reason.isEmpty())
            message += QStringLiteral(": ") + reason;
        throw DatabaseError(message, QStringLiteral("08001"));
    };
    if (!c)
        throw DatabaseError(QStringLiteral("Conectarea la %1 a esuat: memorie insuficienta").arg(describe()),
                            QStringLiteral("08001"));
    // Waited for here rather than inside libpq, so that the screen stays
    // drawn and the user can give up; libpq's own connect_timeout does not
    // apply to a connect driven so.
    const auto deadline = Clock::now() + std::chrono::seconds(std::max(1, settings_.connectTimeoutSeconds));
    PostgresPollingStatusType step = PGRES_POLLING_WRITING;
    while (step != PGRES_POLLING_OK) {
        if (step == PGRES_POLLING_FAILED || PQsocket(c) < 0)
            fail(trimmedMessage(PQerrorMessage(c)));
        switch (waitForSocket(PQsocket(c), step == PGRES_POLLING_WRITING, wait, deadline)) {
        case WaitResult::Cancelled: PQfinish(c); throw Cancelled();
        case WaitResult::TimedOut:
            fail(QStringLiteral("serverul nu a raspuns in %1 s").arg(settings_.connectTimeoutSeconds));
            break;
        case WaitResult::Ready: break;
        }
        step = PQconnectPoll(c);
    }
    // Statements go in pipeline mode: the time-outs travel with each one in
    // the same exchange, and a pooler keeps them both on one server session.
    if (!PQenterPipelineMode(c))
        fail(trimmedMessage(PQerrorMessage(c)));
    // Server notices (NOTICE: table does not exist, skipping) are not for the user.
    PQsetNoticeProcessor(
        c, [](void *, const char *) {}, nullptr);
    conn_ = c;
    try {
        useSession();
    } catch (...) {
        disconnect();
        throw;
    }
}

// Values are read in ISO form whatever the server's default style, and
// timestamps travel without zone: the session must read them as the user's
// local time. Both are set by a statement rather than sent at connection
// start: the server reports each change, and a connection pooler keeps the
// reported values per client and sets them again on whichever server
// session serves its next transaction, while it refuses the "options" of a
// connection start. A zone the server does not know is left out: its own
// zone is better than no session.
void Connection::useSession()
{
    const auto ignore = [](PgResult &&) {};
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!timeZoneRefused_ && !zone.isEmpty()) {
        const Outcome o = exchange("select set_config('DateStyle', 'ISO', false), set_config('TimeZone', $1, false)",
                                   {zone.constData()}, Timeouts::None, false, Cancel::Anytime, ignore);
        if (!o.failure.get())
            return;
        const char *state = PQresultErrorField(o.failure.get(), PG_DIAG_SQLSTATE);
        if (!state || std::string_view(state) != "22023") // not an invalid value
            settle(o);
        timeZoneRefused_ = true;
    }
    settle(
        exchange("select set_config('DateStyle', 'ISO', false)", {}, Timeouts::None, false, Cancel::Anytime, ignore));
}

void Connection::release()
{
    lastUsed_ = std::chrono::steady_clock::now();
    if (holds_ > 0 || !conn_)
        return;
    if (idleKeep_.count() <= 0 || PQstatus(conn_) != CONNECTION_OK) {
        disconnect();
        return;
    }
    // Close the kept session after its idle time when an event loop can tell us.
    QCoreApplication *app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread()) {
        if (!idleTimer_) {
            idleTimer_ = std::make_unique<QTimer>();
            idleTimer_->setSingleShot(true);
            QObject::connect(idleTimer_.get(), &QTimer::timeout, [this] { closeIdle(); });
        }
        idleTimer_->start(idleKeep_);
    }
}

namespace {

// Parameter values as libpq takes them; a text holding NUL is refused.
std::vector<const char *> wireParams(const std::string &sql, const Connection::ParamValues &params)
{
    refuseNul(sql);
    std::vector<const char *> values;
    values.reserve(params.size());
    for (const auto &p : params) {
        if (p)
            refuseNul(*p);
        values.push_back(p ? p->c_str() : nullptr);
    }
    return values;
}

} // namespace

PGresult *Connection::nextResult(WaitScope &wait, Cancel cancel, CancelState &state)
{
    for (;;) {
        const int unsent = PQflush(conn_);
        if (unsent < 0 || !PQisBusy(conn_))
            return PQgetResult(conn_);
        const bool cancellable = cancel == Cancel::Anytime && !state.sent;
        switch (waitForSocket(PQsocket(conn_), unsent == 1, wait, state.deadline, cancellable)) {
        case WaitResult::Cancelled:
            if (PGcancel *request = PQgetCancel(conn_)) {
                char error[256];
                PQcancel(request, error, sizeof error);
                PQfreeCancel(request);
            }
            state.sent = true;
            state.deadline = Clock::now() + kCancelGrace;
            continue;
        case WaitResult::TimedOut:
            // The cancel went unanswered: the session is given up, and the
            // server ends the statement when it finds it gone.
            std::fprintf(stderr, "brevant: %s: a cancelled statement did not stop; the session was closed\n",
                         qPrintable(name_));
            disconnect();
            throw Cancelled();
        case WaitResult::Ready: break;
        }
        if (!PQconsumeInput(conn_))
            return PQgetResult(conn_); // the session is lost: its error
    }
}

Connection::Outcome Connection::exchange(const char *sql, const std::vector<const char *> &values, Timeouts timeouts,
                                         bool rowByRow, Cancel cancel, const std::function<void(PgResult &&)> &onResult)
{
    WaitScope wait(QStringLiteral("Se asteapta raspunsul de la %1").arg(describe()));
    Outcome outcome;
    if (cancel != Cancel::Never && wait.cancelRequested()) {
        outcome.cancelled = true;
        return outcome;
    }
    const auto sendTimeouts = [&] {
        const QByteArray lock = QByteArray::number(std::max(0, settings_.lockTimeoutMs));
        const QByteArray statement = QByteArray::number(std::max(0, settings_.statementTimeoutMs));
        const char *v[] = {lock.constData(), statement.constData()};
        return PQsendQueryParams(conn_,
                                 "select set_config('lock_timeout', $1, true), "
                                 "set_config('statement_timeout', $2, true)",
                                 2, nullptr, v, nullptr, nullptr, 0);
    };
    const bool sent = (timeouts != Timeouts::Before || sendTimeouts())
                      && PQsendQueryParams(conn_, sql, int(values.size()), nullptr, values.data(), nullptr, nullptr, 0)
                      && (timeouts != Timeouts::After || sendTimeouts()) && PQpipelineSync(conn_);
    if (!sent) {
        outcome.failure = PgResult(PQgetResult(conn_)); // libpq's error, if it made one
        outcome.notSent = true;
        return outcome;
    }
    CancelState state;
    const int statementAt = timeouts == Timeouts::Before ? 1 : 0;
    const int queries = timeouts == Timeouts::None ? 1 : 2;
    for (int q = 0; q < queries && PQstatus(conn_) == CONNECTION_OK; ++q) {
        // Set for each query, before its first result is asked for.
        if (q == statementAt && rowByRow)
            PQsetSingleRowMode(conn_);
        while (PGresult *next = nextResult(wait, cancel, state)) {
            PgResult part(next);
            const ExecStatusType status = PQresultStatus(next);
            if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK || status == PGRES_COMMAND_OK) {
                if (q == statementAt && !outcome.failure.get())
                    onResult(std::move(part));
            } else if (status != PGRES_PIPELINE_ABORTED && !outcome.failure.get()) {
                outcome.failure = std::move(part);
            }
        }
    }
    // The exchange ends with the server's answer to the sync.
    for (int idle = 0; PQstatus(conn_) == CONNECTION_OK && idle < 2;) {
        PGresult *next = nextResult(wait, Cancel::Never, state);
        if (!next) {
            ++idle; // nothing more is coming: a result the count above missed
            continue;
        }
        idle = 0;
        PgResult part(next);
        if (PQresultStatus(next) == PGRES_PIPELINE_SYNC)
            break;
        if (PQresultStatus(next) == PGRES_FATAL_ERROR && !outcome.failure.get())
            outcome.failure = std::move(part);
    }
    if (PQstatus(conn_) != CONNECTION_OK && !outcome.failure.get())
        outcome.failure = PgResult(PQmakeEmptyPGresult(conn_, PGRES_FATAL_ERROR));
    const char *sqlState =
        outcome.failure.get() ? PQresultErrorField(outcome.failure.get(), PG_DIAG_SQLSTATE) : nullptr;
    outcome.cancelled = state.sent && sqlState && std::string_view(sqlState) == "57014";
    return outcome;
}

void Connection::settle(const Outcome &outcome)
{
    if (outcome.cancelled) {
        release();
        throw Cancelled();
    }
    if (outcome.failure.get() || outcome.notSent)
        failed(outcome.failure);
}

void Connection::run(const std::string &sql, const std::vector<const char *> &values, Timeouts timeouts, bool rowByRow,
                     Cancel cancel, const std::function<void(PgResult &&)> &onResult)
{
    // A wait lets the window's timers and repaints run; none may start a
    // statement on a session that is waiting for one.
    if (calls_ > 0)
        throw DatabaseError(QStringLiteral("Legatura cu %1 asteapta inca raspunsul la actiunea de dinainte; "
                                           "incercati din nou dupa ce se termina")
                                .arg(describe()));
    ++calls_;
    struct Done {
        int &calls;
        ~Done() { --calls; }
    } done{calls_};
    if (idleTimer_)
        idleTimer_->stop();
    ensureConnected();
    const Outcome outcome = exchange(sql.c_str(), values, timeouts, rowByRow, cancel, onResult);
    settle(outcome);
    release();
}

PgResult Connection::exec(const std::string &sql, const ParamValues &params)
{
    const std::vector<const char *> values = wireParams(sql, params);
    PgResult result;
    run(sql, values, holds_ > 0 ? Timeouts::None : Timeouts::Before, false, Cancel::Anytime,
        [&](PgResult &&r) { result = std::move(r); });
    return result;
}

void Connection::stream(const std::string &sql, const ParamValues &params,
                        const std::function<void(const PgResult &)> &onRows)
{
    const std::vector<const char *> values = wireParams(sql, params);
    bool handedOver = false;
    std::exception_ptr handlerError;
    // Every result is read, whatever the handler did, so that the session
    // is free for the next statement.
    run(sql, values, holds_ > 0 ? Timeouts::None : Timeouts::Before, true, Cancel::Anytime, [&](PgResult &&part) {
        if (handlerError)
            return;
        const ExecStatusType status = PQresultStatus(part.get());
        // The closing result of a single-row read holds no rows; it is
        // handed over only when no row came, for the columns it describes.
        if (status == PGRES_COMMAND_OK || (status == PGRES_TUPLES_OK && handedOver))
            return;
        try {
            handedOver = true;
            onRows(part);
        } catch (...) {
            // The rest is read and dropped: a cancel request could still
            // reach the session's next statement, or end the transaction
            // it runs in.
            handlerError = std::current_exception();
        }
    });
    if (handlerError)
        std::rethrow_exception(handlerError);
}

void Connection::failed(const PgResult &result)
{
    QString message;
    QString sqlState;
    if (result.get()) {
        message = trimmedMessage(PQresultErrorField(result.get(), PG_DIAG_MESSAGE_PRIMARY));
        sqlState = QString::fromLatin1(PQresultErrorField(result.get(), PG_DIAG_SQLSTATE));
    }
    if (message.isEmpty())
        message = trimmedMessage(PQerrorMessage(conn_));
    if (conn_ && PQstatus(conn_) == CONNECTION_OK) {
        release();
        // The two bounds of a wait, in the user's words; a cancel the user
        // asked for never comes here.
        if (sqlState == u"55P03")
            message = QStringLiteral("Datele sunt modificate chiar acum de alt utilizator, iar actiunea nu a putut "
                                     "astepta mai mult de %1 secunde; nu s-a schimbat nimic. Incercati din nou.")
                          .arg(settings_.lockTimeoutMs / 1000.0);
        else if (sqlState == u"57014")
            message = QStringLiteral("Actiunea a durat mai mult de %1 minute si a fost oprita de server; nu s-a "
                                     "schimbat nimic.")
                          .arg(settings_.statementTimeoutMs / 60000.0);
        throw DatabaseError(message, sqlState);
    }
    // The session is gone with the statement. What libpq says then may
    // quote the statement; it is for the log, not for the user.
    std::fprintf(stderr, "brevant: %s: connection lost: %s\n", qPrintable(name_),
                 qPrintable(conn_ ? trimmedMessage(PQerrorMessage(conn_)) : message));
    disconnect(); // the next operation connects afresh
    throw DatabaseError(connectionLostMessage(), sqlState.isEmpty() ? QStringLiteral("08006") : sqlState);
}

QString Connection::connectionLostMessage()
{
    return QStringLiteral("Legatura cu baza de date s-a pierdut; actiunea nu a fost facuta");
}

Transaction::Transaction(Connection &connection) : c_(connection)
{
    // Held before BEGIN: released after it, a session without idle keep
    // would close and take the transaction with it. A stale kept session is
    // replaced first, while nothing holds it yet. A failed BEGIN ends the
    // hold as hold_ goes.
    c_.ensureConnected();
    hold_.emplace(c_);
    c_.run("BEGIN", {}, Connection::Timeouts::After, false, Connection::Cancel::Anytime, [](PgResult &&) {});
}

Transaction::~Transaction()
{
    if (done_)
        return;
    try {
        if (c_.conn_)
            c_.run("ROLLBACK", {}, Connection::Timeouts::None, false, Connection::Cancel::Never, [](PgResult &&) {});
    } catch (...) {
        // Nothing more to do: the server drops an unfinished transaction with the session.
        hold_->end(true);
    }
}

void Transaction::commit()
{
    done_ = true;
    bool committed = false;
    try {
        // A transaction in which a statement failed ends in ROLLBACK
        // whatever was asked: nothing of it is stored.
        // A cancel asked for before COMMIT goes out rolls back; once it has
        // gone, the server's answer is the outcome.
        PgResult result;
        c_.run("COMMIT", {}, Connection::Timeouts::None, false, Connection::Cancel::BeforeSending,
               [&](PgResult &&r) { result = std::move(r); });
        committed = std::string_view(PQcmdStatus(result.get())) == "COMMIT";
    } catch (...) {
        hold_->end(true);
        throw;
    }
    hold_->end();
    if (!committed)
        throw DatabaseError(QStringLiteral("Tranzactia a fost anulata, pentru ca una dintre instructiunile ei a esuat; "
                                           "nimic din ea nu a fost salvat"));
}

} // namespace brevant::data
