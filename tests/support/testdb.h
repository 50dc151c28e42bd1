#pragma once

#include "data/connection.h"
#include "desktop/config.h"

#include <QString>

namespace brevant::test {

// The PostgreSQL cluster the test run started (scripts/testdb), read from
// the env file it writes.
struct TestDb {
    QString dir;
    QString host;
    int port = 0; // the pooler's when there is one
    QString password;
    int serverPort = 0; // the server's own
    QString poolMode;   // transaction or session behind a pooler; empty without
};

const TestDb &testDb();

// Settings of user "zul" for one of the test databases (zul_mob, zul_gen, zul1..3).
data::ConnectionSettings settingsFor(const QString &database);
// The program's configuration pointing at the test cluster.
desktop::Config testConfig();

// Runs statements on a database as "zul" (set-up and checks of tests),
// through a libpq session of its own; throws data::DatabaseError.
void execSql(const QString &database, const QString &sql);
// First column of the first row of a query, as text; empty when no row or NULL.
QString queryValue(const QString &database, const QString &sql);

// Sessions of the program (application name "brevant") open on a database
// now, as the server's pg_stat_activity lists them, among those started
// since this test program began.
int openSessions(const QString &database);

// Stops and starts the cluster (same port, same data).
void restartServer();

// A second, small cluster that takes only TLS sessions, running for the
// life of the object (scripts/testdb start-tls, in a folder of the test
// cluster's): role "zul" with the test cluster's password, database
// "postgres", a certificate for 127.0.0.1 signed by authorityFile().
class TlsServer {
public:
    TlsServer();
    ~TlsServer();
    TlsServer(const TlsServer &) = delete;
    TlsServer &operator=(const TlsServer &) = delete;

    bool started() const { return port_ > 0; }
    data::ConnectionSettings settings() const;
    QString authorityFile() const { return dir_ + QStringLiteral("/ca.crt"); }

private:
    QString dir_;
    int port_ = 0;
};

} // namespace brevant::test
