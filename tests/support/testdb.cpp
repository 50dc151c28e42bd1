/*
 * Gives the tests the PostgreSQL cluster their run started and a few ways to act on it. testDb
 * reads the host, ports, password and pooling mode once, from the env file scripts/testdb wrote.
 * settingsFor and testConfig turn those values into connection settings and program configuration.
 * execSql, queryValue and openSessions each build a temporary PlainSession, which is a libpq
 * connection to the server port rather than the pooler port; it runs one request and closes when
 * the call ends. TlsServer and restartServer run scripts/testdb, and TlsServer reads the port of
 * its own cluster back from the env file the script writes in its folder.
 */
#include "support/testdb.h"
#include "data/errors.h"

#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <memory>
#include <unistd.h>

namespace brevant::test {
namespace {

// When this program began: sessions older than that belong to another.
const qint64 kProgramStartMs = QDateTime::currentMSecsSinceEpoch();

// A plain libpq session of the test support, apart from the program's own
// connections and not counted among them: straight to the server, past a
// pooler, whose sessions it counts and ends.
struct PlainSession {
    // Connects to the server port, not the pooler port that settingsFor gives. If the connection
    // fails, it throws with libpq's message. The conn member is already built when the body runs,
    // so its destructor still calls PQfinish on the failed connection object when the constructor
    // throws.
    explicit PlainSession(const QString &database)
    {
        const data::ConnectionSettings s = settingsFor(database);
        const QByteArray host = s.server.toUtf8(), port = QByteArray::number(testDb().serverPort),
                         db = s.database.toUtf8(), user = s.user.toUtf8(), password = s.password.toUtf8();
        // Values read as text in ISO form and the client's zone, as the program
        // reads them, whatever the database's own settings.
        QByteArray zone = QTimeZone::systemTimeZoneId();
        // Backslashes are doubled before spaces are escaped; in the other order, the backslash
        // added in front of each space would be doubled as well. The escaping keeps a zone name
        // with a space as one -c argument, because the options string is split at spaces.
        zone.replace("\\", "\\\\").replace(" ", "\\ ");
        const QByteArray options = "-c DateStyle=ISO -c TimeZone=" + zone;
        // Both arrays end in nullptr, which is how PQconnectdbParams finds their end. The values
        // point into the QByteArrays above, so those must stay alive until the call returns.
        const char *keys[] = {
            "host", "port", "dbname", "user", "password", "client_encoding", "options", "application_name", nullptr};
        const char *values[] = {host.constData(),    port.constData(),     db.constData(),
                                user.constData(),    password.constData(), "UTF8",
                                options.constData(), "brevant-test",       nullptr};
        conn.reset(PQconnectdbParams(keys, values, 0));
        // Server notices, such as warnings from set-up statements, are dropped instead of printed
        // to stderr.
        PQsetNoticeProcessor(
            conn.get(), [](void *, const char *) {}, nullptr);
        // PQconnectdbParams returns a connection object even when connecting fails, so success is
        // judged by its status and not by a null pointer.
        if (PQstatus(conn.get()) != CONNECTION_OK)
            throw data::DatabaseError(QString::fromUtf8(PQerrorMessage(conn.get())).trimmed());
    }

    // Runs `sql` (several statements allowed when there are no parameters).
    std::unique_ptr<PGresult, void (*)(PGresult *)> exec(const QString &sql, const std::vector<QByteArray> &params = {})
    {
        // Holds pointers into params; these stay valid because params is the caller's argument and
        // outlives PQexecParams.
        std::vector<const char *> values;
        for (const QByteArray &p : params)
            values.push_back(p.constData());
        const QByteArray text = sql.toUtf8();
        // With parameters, PQexecParams sends them as text, lets the server infer their types, and
        // allows only one statement. Without parameters, PQexec can run several statements
        // separated by semicolons and returns the last result. The deleter clears the result on
        // every path, including the throw below.
        std::unique_ptr<PGresult, void (*)(PGresult *)> r(
            params.empty() ? PQexec(conn.get(), text.constData())
                           : PQexecParams(conn.get(), text.constData(), int(values.size()), nullptr, values.data(),
                                          nullptr, nullptr, 0),
            PQclear);
        // Any other status throws with the connection's last error, for example a syntax error or
        // a cancelled statement. An empty query string counts as success.
        const ExecStatusType status = PQresultStatus(r.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK && status != PGRES_EMPTY_QUERY)
            throw data::DatabaseError(QString::fromUtf8(PQerrorMessage(conn.get())).trimmed());
        return r;
    }

    // Closes the session when the PlainSession is destroyed. Each helper below makes one as a
    // temporary, so every call opens and closes its own connection.
    std::unique_ptr<PGconn, void (*)(PGconn *)> conn{nullptr, PQfinish};
};

// The cluster's env file in `dir` as scripts/testdb writes it.
bool readEnv(const QString &dir, TestDb &d)
{
    // The folder is set even when the file is missing, so testDb's failure message can name it.
    d.dir = dir;
    QFile env(d.dir + QStringLiteral("/env"));
    if (!env.open(QIODevice::ReadOnly))
        return false;
    // Matches lines like export BREVANT_CENTRAL_PORT="5432" or NAME=value. Lines that don't match
    // are skipped, for example comments, blank lines and values with a quote in the middle.
    static const QRegularExpression line(QStringLiteral("^(?:export\\s+)?(\\w+)=['\"]?([^'\"]*)['\"]?$"));
    for (const QByteArray &raw : env.readAll().split('\n')) {
        const auto m = line.match(QString::fromUtf8(raw).trimmed());
        if (!m.hasMatch())
            continue;
        // Names not listed here are ignored, and a name that appears twice keeps its last value. A
        // port that isn't a number reads as 0.
        if (m.captured(1) == u"BREVANT_CENTRAL_HOST")
            d.host = m.captured(2);
        else if (m.captured(1) == u"BREVANT_CENTRAL_PORT")
            d.port = m.captured(2).toInt();
        else if (m.captured(1) == u"BREVANT_DB_PASSWORD")
            d.password = m.captured(2);
        else if (m.captured(1) == u"BREVANT_TESTDB_SERVER_PORT")
            d.serverPort = m.captured(2).toInt();
        else if (m.captured(1) == u"BREVANT_TESTDB_POOL_MODE")
            d.poolMode = m.captured(2);
    }
    // When the file gives no separate server port, PlainSession connects to the same port the
    // program uses.
    if (d.serverPort == 0)
        d.serverPort = d.port;
    return true;
}

} // namespace

// The lambda runs once, on the first call, under C++'s thread-safe static initialization. Later
// calls return the same object, even when reading failed; in that case the failure is reported
// once and the fields keep their defaults.
const TestDb &testDb()
{
    static const TestDb db = [] {
        TestDb d;
        // ctest starts the tests and the cluster of its run (support/testdb-run),
        // in a folder of its own when a pooler stands in front.
        const QString base =
            QStringLiteral(BREVANT_TESTDB_BASE)
            + (qEnvironmentVariableIsEmpty("BREVANT_TESTDB_POOL") ? QString() : QStringLiteral("-pooled"));
        // BREVANT_TESTDB_DIR wins when set. Otherwise the folder is run-<parent pid> under the
        // base, for example run-4321 when the parent process has pid 4321, so every test program
        // with the same parent finds the same folder.
        const QString dir =
            qEnvironmentVariable("BREVANT_TESTDB_DIR", base + QStringLiteral("/run-%1").arg(qint64(getppid())));
        // ADD_FAILURE doesn't stop the program; tests go on with empty settings and fail at their
        // own connections.
        if (!readEnv(dir, d))
            ADD_FAILURE() << "No test database at " << d.dir.toStdString()
                          << ": run the tests with ctest (its fixture starts the cluster) or scripts/test, or set "
                             "BREVANT_TESTDB_DIR to a folder scripts/testdb started";
        return d;
    }();
    return db;
}

// Uses the pooler's port when there is one, so connections made from these settings go through it,
// unlike PlainSession.
data::ConnectionSettings settingsFor(const QString &database)
{
    data::ConnectionSettings s;
    s.server = testDb().host;
    s.port = testDb().port;
    s.database = database;
    s.user = QStringLiteral("zul");
    s.password = testDb().password;
    return s;
}

desktop::Config testConfig()
{
    desktop::Config c;
    c.centralHost = c.supplierHost = testDb().host;
    c.centralPort = c.supplierPort = testDb().port;
    c.dbPassword = testDb().password;
    return c;
}

// The temporary PlainSession lives until the end of the statement, so the connection closes right
// after exec and the result is discarded.
void execSql(const QString &database, const QString &sql) { PlainSession(database).exec(sql); }

QString queryValue(const QString &database, const QString &sql)
{
    const auto r = PlainSession(database).exec(sql);
    // An empty text value also gives an empty QString, the same as no row or NULL.
    if (PQntuples(r.get()) == 0 || PQnfields(r.get()) == 0 || PQgetisnull(r.get(), 0, 0))
        return {};
    return QString::fromUtf8(PQgetvalue(r.get(), 0, 0));
}

int openSessions(const QString &database)
{
    // The program's start time in milliseconds is passed as text and divided by 1000 for
    // to_timestamp; for example, 12345 ms becomes 12.345 seconds. This session names itself
    // brevant-test, so it is not counted.
    const auto r = PlainSession(database).exec(
        QStringLiteral("select count(*) from pg_stat_activity where datname = $1 and application_name = 'brevant' "
                       "and backend_start >= to_timestamp($2::double precision / 1000)"),
        {database.toUtf8(), QByteArray::number(kProgramStartMs)});
    // count(*) always returns exactly one row, so cell 0,0 exists.
    return QByteArray(PQgetvalue(r.get(), 0, 0)).toInt();
}

// The cluster lives in a tls folder inside the test cluster's folder. The port stays 0 unless
// every step below succeeds, which makes started() false.
TlsServer::TlsServer() : dir_(testDb().dir + QStringLiteral("/tls"))
{
    // A cluster left running by an interrupted run is stopped first.
    QProcess::execute(QStringLiteral(BREVANT_SOURCE_DIR "/scripts/testdb"), {QStringLiteral("stop"), dir_});
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("BREVANT_DB_PASSWORD"), testDb().password);
    p.setProcessEnvironment(env);
    // The script's output goes straight into the test program's output.
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral(BREVANT_SOURCE_DIR "/scripts/testdb"), {QStringLiteral("start-tls"), dir_});
    TestDb d;
    // waitForFinished is false on the 120000 ms (two minute) timeout or when the script can't
    // start. Only the port is taken from the env file the script writes.
    if (!p.waitForFinished(120000) || p.exitCode() != 0 || !readEnv(dir_, d)) {
        ADD_FAILURE() << "scripts/testdb start-tls " << dir_.toStdString() << " failed";
        return;
    }
    port_ = d.port;
}

// Runs stop even when start failed, which also covers a partly started cluster.
TlsServer::~TlsServer()
{
    QProcess::execute(QStringLiteral(BREVANT_SOURCE_DIR "/scripts/testdb"), {QStringLiteral("stop"), dir_});
}

data::ConnectionSettings TlsServer::settings() const
{
    // Same host, user and password as the test cluster, in database postgres, at the TLS cluster's
    // own port.
    data::ConnectionSettings s = settingsFor(QStringLiteral("postgres"));
    s.port = port_;
    return s;
}

void restartServer()
{
    // QProcess::execute returns -2 when the script can't start and -1 when it crashes; either
    // fails the assertion.
    const int rc = QProcess::execute(QStringLiteral(BREVANT_SOURCE_DIR "/scripts/testdb"),
                                     {QStringLiteral("restart"), testDb().dir});
    // ASSERT_EQ returns only from this function, so the calling test goes on unless it checks for
    // fatal failures.
    ASSERT_EQ(rc, 0) << "scripts/testdb restart failed";
}

} // namespace brevant::test
