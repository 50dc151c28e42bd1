#pragma once

#include <QString>
#include <QStringList>

namespace brevant::desktop {

// Where the databases are. Read from $XDG_CONFIG_HOME/brevant/brevant.conf
// (default ~/.config/brevant/brevant.conf, INI), each value overridable by
// an environment variable:
//   [central]  host, port     BREVANT_CENTRAL_HOST, BREVANT_CENTRAL_PORT
//   [supplier] host, port     BREVANT_SUPPLIER_HOST, BREVANT_SUPPLIER_PORT
//   [database] password       BREVANT_DB_PASSWORD
//   [database] sslmode        BREVANT_DB_SSLMODE     (default prefer)
//   [database] sslrootcert    BREVANT_DB_SSLROOTCERT
//   [database] lock_timeout   BREVANT_DB_LOCK_TIMEOUT      (seconds, default 15)
//   [database] statement_timeout BREVANT_DB_STATEMENT_TIMEOUT (seconds, default 300)
// The environment wins over the file, the file over the built-in defaults.
// A port that is not a whole number 1..65535 is ignored, in the file or the
// environment, and the value before it stays. An empty host is ignored too;
// the password is taken as given, an empty one included. Quote a value that
// holds a comma, a semicolon or a double quote ("p;w,d"), as INI wants.
// An empty sslmode or sslrootcert is ignored; an sslmode libpq does not
// know raises Error, since a mistyped one would weaken what was meant. A
// time-out is a whole number of seconds from 0 (no bound) to 86400; any
// other value is ignored, as a bad port is.
// A file that exists but cannot be read or parsed raises Error.
struct Config {
    QString centralHost = QStringLiteral("localhost"); // account database (and zul_gen)
    int centralPort = 5432;
    QString supplierHost = QStringLiteral("localhost"); // supplier database before login
    int supplierPort = 5432;
    QString dbPassword;
    QString dbSslMode = QStringLiteral("prefer"); // every connection, central and supplier
    QString dbSslRootCert;
    // How long a statement waits for data another user is changing, and how
    // long one may run at all.
    int dbLockTimeoutSeconds = 15;
    int dbStatementTimeoutSeconds = 300;

    // What the user should hear of at start-up (a configuration file that
    // others may read); the program goes on.
    QStringList warnings;

    static QString defaultPath();
    // Loads the file at `path` (missing file: defaults), then the environment.
    static Config load(const QString &path = defaultPath());
};

} // namespace brevant::desktop
