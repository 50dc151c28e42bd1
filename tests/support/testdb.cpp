#include "support/testdb.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <gtest/gtest.h>
#include <unistd.h>

namespace brevant::test {

const TestDb &testDb()
{
    static const TestDb db = [] {
        TestDb d;
        // ctest starts the tests and the cluster of its run (support/testdb-run).
        d.dir = qEnvironmentVariable("BREVANT_TESTDB_DIR",
                                     QStringLiteral(BREVANT_TESTDB_BASE "/run-%1").arg(qint64(getppid())));
        QFile env(d.dir + QStringLiteral("/env"));
        if (!env.open(QIODevice::ReadOnly)) {
            ADD_FAILURE() << "No test database at " << d.dir.toStdString()
                          << ": run the tests with ctest (its fixture starts the cluster) or scripts/test, or set "
                             "BREVANT_TESTDB_DIR to a folder scripts/testdb started";
            return d;
        }
        static const QRegularExpression line(QStringLiteral("^(?:export\\s+)?(\\w+)=['\"]?([^'\"]*)['\"]?$"));
        for (const QByteArray &raw : env.readAll().split('\n')) {
            const auto m = line.match(QString::fromUtf8(raw).trimmed());
            if (!m.hasMatch())
                continue;
            if (m.captured(1) == u"BREVANT_CENTRAL_HOST")
                d.host = m.captured(2);
            else if (m.captured(1) == u"BREVANT_CENTRAL_PORT")
                d.port = m.captured(2).toInt();
            else if (m.captured(1) == u"BREVANT_DB_PASSWORD")
                d.password = m.captured(2);
        }
        return d;
    }();
    return db;
}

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

void execSql(const QString &database, const QString &sql)
{
    data::Connection c(QStringLiteral("test"), settingsFor(database));
    c.setIdleKeep(std::chrono::milliseconds(0));
    c.execScript(sql.toStdString());
}

QString queryValue(const QString &database, const QString &sql)
{
    data::Connection c(QStringLiteral("test"), settingsFor(database));
    c.setIdleKeep(std::chrono::milliseconds(0));
    const data::PgResult r = c.exec(sql.toStdString());
    if (r.rowCount() == 0 || r.isNull(0, 0))
        return {};
    return QString::fromUtf8(r.text(0, 0));
}

void restartServer()
{
    const int rc = QProcess::execute(QStringLiteral(BREVANT_SOURCE_DIR "/scripts/testdb"),
                                     {QStringLiteral("restart"), testDb().dir});
    ASSERT_EQ(rc, 0) << "scripts/testdb restart failed";
}

} // namespace brevant::test
