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

bool succeeded(const PgResult &r)
{
    const ExecStatusType status = r.get() ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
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
    if (holds_ == 0)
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
    return PQconnectdbParams(keys.data(), values.data(), 0);
}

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

    WaitScope wait(QStringLiteral("Se asteapta baza de date"));
    PGconn *c = openSession();
    if (PQstatus(c) != CONNECTION_OK) {
        const QString reason = trimmedMessage(PQerrorMessage(c));
        PQfinish(c);
        QString message = QStringLiteral("Conectarea la %1 a esuat").arg(databaseNamed(name_));
        if (!reason.isEmpty())
            message += QStringLiteral(": ") + reason;
        throw DatabaseError(message, QStringLiteral("08001"));
    }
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
    const QByteArray zone = QTimeZone::systemTimeZoneId();
    if (!timeZoneRefused_ && !zone.isEmpty()) {
        const char *values[] = {zone.constData()};
        PgResult r(PQexecParams(conn_,
                                "select set_config('DateStyle', 'ISO', false), set_config('TimeZone', $1, false)", 1,
                                nullptr, values, nullptr, nullptr, 0));
        if (succeeded(r))
            return;
        const char *state = r.get() ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
        if (!state || std::string_view(state) != "22023") // not an invalid value
            failed(r);
        timeZoneRefused_ = true;
    }
    PgResult r(PQexec(conn_, "select set_config('DateStyle', 'ISO', false)"));
    if (!succeeded(r))
        failed(r);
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

PgResult Connection::exec(const std::string &sql, const ParamValues &params)
{
    const std::vector<const char *> values = wireParams(sql, params);
    WaitScope wait(QStringLiteral("Se asteapta baza de date"));
    ensureConnected();

    PgResult result(PQexecParams(conn_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0));
    if (succeeded(result)) {
        release();
        return result;
    }
    failed(result);
}

void Connection::stream(const std::string &sql, const ParamValues &params,
                        const std::function<void(const PgResult &)> &onRows)
{
    const std::vector<const char *> values = wireParams(sql, params);
    WaitScope wait(QStringLiteral("Se asteapta baza de date"));
    ensureConnected();

    if (!PQsendQueryParams(conn_, sql.c_str(), int(values.size()), nullptr, values.data(), nullptr, nullptr, 0))
        failed(PgResult());
    // Refused only when the statement could not be sent: the whole result
    // then comes at once, which the loop below takes as well.
    PQsetSingleRowMode(conn_);
    PgResult failure;
    bool handedOver = false;
    std::exception_ptr handlerError;
    // Every result is read, whatever happened, so that the session is free
    // for the next statement.
    while (PGresult *next = PQgetResult(conn_)) {
        PgResult part(next);
        if (failure.get() || handlerError)
            continue;
        const ExecStatusType status = PQresultStatus(next);
        if (status == PGRES_SINGLE_TUPLE || status == PGRES_TUPLES_OK) {
            // The closing result of a single-row read holds no rows; it is
            // handed over only when no row came, for the columns it describes.
            if (status == PGRES_TUPLES_OK && handedOver)
                continue;
            try {
                handedOver = true;
                onRows(part);
            } catch (...) {
                // The rest is read and dropped: a cancel request could
                // still reach the session's next statement, or end the
                // transaction it runs in.
                handlerError = std::current_exception();
            }
        } else if (status != PGRES_COMMAND_OK) {
            failure = std::move(part);
        }
    }
    if (handlerError) {
        release();
        std::rethrow_exception(handlerError);
    }
    if (failure.get())
        failed(failure);
    release();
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
    if (PQstatus(conn_) == CONNECTION_OK) {
        release();
        throw DatabaseError(message, sqlState);
    }
    // The session is gone with the statement. What libpq says then may
    // quote the statement; it is for the log, not for the user.
    std::fprintf(stderr, "brevant: %s: connection lost: %s\n", qPrintable(name_),
                 qPrintable(trimmedMessage(PQerrorMessage(conn_))));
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
    c_.exec("BEGIN");
}

Transaction::~Transaction()
{
    if (done_)
        return;
    try {
        if (c_.conn_)
            c_.exec("ROLLBACK");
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
        committed = std::string_view(PQcmdStatus(c_.exec("COMMIT").get())) == "COMMIT";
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
