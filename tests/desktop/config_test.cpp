/*
 * Checks how Config::load builds its settings and how Config::defaultPath chooses a location. Load
 * uses built-in defaults, reads values from INI sections of a file and lets the program's
 * environment variables override them. Out-of-range ports and time-outs are dropped, unknown
 * sslmode values are refused, group- or world-accessible files draw a warning, and a malformed
 * file throws Error. The fixture clears the program's variables before each test and puts them
 * back afterwards. Files are written into a per-test temporary directory, each under its own name
 * where a test loads several.
 */
#include "core/error.h"
#include "desktop/config.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using namespace brevant;
using desktop::Config;

namespace {

// TearDown restores only the variables in this list, so a test that sets any other variable leaves
// it set for the tests after it.
const char *const kVariables[] = {"BREVANT_CENTRAL_HOST",
                                  "BREVANT_CENTRAL_PORT",
                                  "BREVANT_SUPPLIER_HOST",
                                  "BREVANT_SUPPLIER_PORT",
                                  "BREVANT_DB_PASSWORD",
                                  "BREVANT_DB_SSLMODE",
                                  "BREVANT_DB_SSLROOTCERT",
                                  "BREVANT_DB_LOCK_TIMEOUT",
                                  "BREVANT_DB_STATEMENT_TIMEOUT",
                                  "XDG_CONFIG_HOME",
                                  "HOME"};

// Each test starts without the program's variables and leaves the environment as it found it.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char *name : kVariables) {
            if (qEnvironmentVariableIsSet(name))
                saved_[name] = qgetenv(name);
            // HOME is saved but left in place, so a test that does not set it sees the real one;
            // every other listed variable starts unset.
            if (QByteArray(name) != "HOME")
                qunsetenv(name);
        }
        // An ASSERT in SetUp stops the test before its body runs, so no test writes files when the
        // temporary directory could not be made.
        ASSERT_TRUE(dir_.isValid());
    }
    void TearDown() override
    {
        for (const char *name : kVariables) {
            // A variable that was absent at SetUp is unset again here, so a value a test put into
            // it does not carry over.
            auto it = saved_.find(name);
            if (it == saved_.end())
                qunsetenv(name);
            else
                qputenv(name, it->second);
        }
    }

    // Parent folders are created first, so a name such as "xdg/brevant/brevant.conf" works. A
    // failed open only marks the test as failed; the path is still returned.
    QString write(const QByteArray &text, const QString &name = QStringLiteral("brevant.conf"))
    {
        const QString path = dir_.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        return path;
    }

    QTemporaryDir dir_;
    // Holds only the variables that were set at SetUp, keyed by name; absence here means "unset"
    // to TearDown.
    std::map<std::string, QByteArray> saved_;
};

TEST_F(ConfigTest, MissingFileGivesTheBuiltInDefaults)
{
    // A missing file is not an error: every field keeps its built-in value.
    const Config c = Config::load(dir_.filePath(QStringLiteral("nu-exista.conf")));
    EXPECT_EQ(c.centralHost, "localhost");
    EXPECT_EQ(c.centralPort, 5432);
    EXPECT_EQ(c.supplierHost, "localhost");
    EXPECT_EQ(c.supplierPort, 5432);
    EXPECT_EQ(c.dbPassword, "");
}

TEST_F(ConfigTest, ReadsTheFileAndTheEnvironmentWins)
{
    // The password is quoted and holds a semicolon, a comma, a space and escaped quotes. All of
    // them must survive, with the outer quotes and the backslashes removed. Spaces around "=" are
    // tolerated.
    const QString path = write("[central]\nhost = 127.0.0.2\nport = 6001\n"
                               "[supplier]\nhost=::1\nport=6002\n"
                               "[database]\npassword=\"parolă;1,2 \\\"x\\\"\"\n");
    Config c = Config::load(path);
    EXPECT_EQ(c.centralHost, "127.0.0.2");
    EXPECT_EQ(c.centralPort, 6001);
    EXPECT_EQ(c.supplierHost, "::1");
    EXPECT_EQ(c.supplierPort, 6002);
    EXPECT_EQ(c.dbPassword, QStringLiteral("parolă;1,2 \"x\""));

    // Each variable replaces only its own field, so all five are set to show that each one
    // overrides its file value.
    qputenv("BREVANT_CENTRAL_HOST", "127.0.0.3");
    qputenv("BREVANT_CENTRAL_PORT", "7001");
    qputenv("BREVANT_SUPPLIER_HOST", "127.0.0.4");
    qputenv("BREVANT_SUPPLIER_PORT", "7002");
    qputenv("BREVANT_DB_PASSWORD", QStringLiteral("secretă").toUtf8());
    c = Config::load(path);
    EXPECT_EQ(c.centralHost, "127.0.0.3");
    EXPECT_EQ(c.centralPort, 7001);
    EXPECT_EQ(c.supplierHost, "127.0.0.4");
    EXPECT_EQ(c.supplierPort, 7002);
    EXPECT_EQ(c.dbPassword, QStringLiteral("secretă"));

    // An empty host says nothing; an empty password is a password.
    qputenv("BREVANT_CENTRAL_HOST", "");
    qputenv("BREVANT_DB_PASSWORD", "");
    c = Config::load(path);
    EXPECT_EQ(c.centralHost, "127.0.0.2");
    EXPECT_EQ(c.dbPassword, "");
}

TEST_F(ConfigTest, TimeOutsAreWholeSecondsUpToADayAndTheEnvironmentWins)
{
    // Whole seconds from 0 to 86400 are taken, with surrounding spaces trimmed. Anything else
    // falls back to 15: over a day, negative, fractional, non-numeric or empty.
    const struct {
        const char *text;
        int seconds; // the lock time-out a file with it gives
    } cases[] = {{"0", 0},   {" 30 ", 30}, {"86400", 86400}, {"86401", 15},
                 {"-1", 15}, {"2.5", 15},  {"abc", 15},      {"", 15}};
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // A file of its own each: QSettings keeps what it read of a path within the same second.
        const QString path = write(QByteArray("[database]\nlock_timeout = ") + c.text + "\nstatement_timeout = 60\n",
                                   QStringLiteral("timeouts%1.conf").arg(n++));
        const Config config = Config::load(path);
        EXPECT_EQ(config.dbLockTimeoutSeconds, c.seconds);
        EXPECT_EQ(config.dbStatementTimeoutSeconds, 60);
    }
    // With an empty path no file is read, so the statement time-out is the built-in 300.
    EXPECT_EQ(Config::load(QString()).dbStatementTimeoutSeconds, 300) << "the default";
    qputenv("BREVANT_DB_LOCK_TIMEOUT", "5");
    // A "0" in the environment counts as a value and beats the file, unlike an empty text.
    qputenv("BREVANT_DB_STATEMENT_TIMEOUT", "0");
    const Config fromEnvironment = Config::load(write("[database]\nlock_timeout = 30\n"));
    EXPECT_EQ(fromEnvironment.dbLockTimeoutSeconds, 5);
    EXPECT_EQ(fromEnvironment.dbStatementTimeoutSeconds, 0);
}

TEST_F(ConfigTest, InvalidPortsAreIgnored)
{
    // Ports from 1 to 65535 are taken, with spaces trimmed. Zero, too large, negative,
    // non-numeric, containing a space, fractional, empty, or beyond int all leave the default of
    // 5432.
    const struct {
        const char *text;
        int port; // what a file with it gives
    } cases[] = {
        {"1", 1},      {"65535", 65535}, {" 6000 ", 6000}, {"0", 5432}, {"65536", 5432},       {"-5", 5432},
        {"abc", 5432}, {"54 32", 5432},  {"5432.5", 5432}, {"", 5432},  {"99999999999", 5432},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The value is quoted so that its raw text reaches the port check unchanged, including the
        // spaces and the empty string.
        const QString path = write(QByteArray("[central]\nport=\"") + c.text + "\"\n" + "[supplier]\nport=6100\n",
                                   QStringLiteral("c%1.conf").arg(n++));
        // The previous iteration left BREVANT_SUPPLIER_PORT set, so it is cleared before the
        // file-only load.
        qunsetenv("BREVANT_SUPPLIER_PORT");
        EXPECT_EQ(Config::load(path).centralPort, c.port);
        // In the environment the file's value stays.
        qputenv("BREVANT_SUPPLIER_PORT", c.text);
        // An invalid environment port is ignored, so the file's 6100 remains. For example, "abc"
        // gives a central port of 5432 and so an expected 6100, while "6000" gives 6000.
        const int expected = c.port == 5432 ? 6100 : c.port;
        EXPECT_EQ(Config::load(path).supplierPort, expected);
    }
}

TEST_F(ConfigTest, DefaultPathFollowsXdgConfigHome)
{
    // With XDG_CONFIG_HOME unset, the path is HOME + "/.config/brevant/brevant.conf".
    qputenv("HOME", dir_.path().toUtf8());
    EXPECT_EQ(Config::defaultPath(), dir_.path() + "/.config/brevant/brevant.conf");
    qputenv("XDG_CONFIG_HOME", "relativ/cfg"); // not absolute: ignored
    EXPECT_EQ(Config::defaultPath(), dir_.path() + "/.config/brevant/brevant.conf");

    const QString xdg = dir_.filePath(QStringLiteral("xdg"));
    qputenv("XDG_CONFIG_HOME", xdg.toUtf8());
    EXPECT_EQ(Config::defaultPath(), xdg + "/brevant/brevant.conf");
    write("[central]\nhost=127.0.0.9\n", QStringLiteral("xdg/brevant/brevant.conf"));
    // load() with no argument reads the file at defaultPath().
    EXPECT_EQ(Config::load().centralHost, "127.0.0.9");
}

TEST_F(ConfigTest, TransportSecurityFromTheFileOrTheEnvironment)
{
    // The defaults are sslmode "prefer" and no root certificate.
    Config c = Config::load(dir_.filePath(QStringLiteral("nu-exista.conf")));
    EXPECT_EQ(c.dbSslMode, "prefer");
    EXPECT_EQ(c.dbSslRootCert, "");

    const QString path = write("[database]\nsslmode = verify-full\nsslrootcert = /etc/brevant/ca.crt\n");
    c = Config::load(path);
    EXPECT_EQ(c.dbSslMode, "verify-full");
    EXPECT_EQ(c.dbSslRootCert, "/etc/brevant/ca.crt");

    qputenv("BREVANT_DB_SSLMODE", "require");
    qputenv("BREVANT_DB_SSLROOTCERT", "/home/ana/ca.crt");
    c = Config::load(path);
    EXPECT_EQ(c.dbSslMode, "require");
    EXPECT_EQ(c.dbSslRootCert, "/home/ana/ca.crt");

    // Empty says nothing.
    qputenv("BREVANT_DB_SSLMODE", "");
    qputenv("BREVANT_DB_SSLROOTCERT", "");
    c = Config::load(path);
    EXPECT_EQ(c.dbSslMode, "verify-full");
    EXPECT_EQ(c.dbSslRootCert, "/etc/brevant/ca.crt");

    // A mode libpq does not know would weaken what was meant: refused, naming where it came from.
    const QString typo = write("[database]\nsslmode = verify_full\n", QStringLiteral("typo.conf"));
    // The first pass loads the file with "verify_full", and the error must name that file. The
    // second pass sets "Require" on a file whose mode is valid, so the environment value is
    // checked and matched case-sensitively, and the error must name the variable.
    for (const bool fromEnvironment : {false, true}) {
        SCOPED_TRACE(fromEnvironment);
        if (fromEnvironment)
            qputenv("BREVANT_DB_SSLMODE", "Require");
        try {
            Config::load(fromEnvironment ? path : typo);
            FAIL() << "unknown sslmode taken";
        } catch (const Error &e) {
            EXPECT_TRUE(e.message().contains(fromEnvironment ? "BREVANT_DB_SSLMODE" : "typo.conf"))
                << e.message().toStdString();
        }
    }
}

TEST_F(ConfigTest, FileThatOthersMayReadIsWarnedOf)
{
    const QString path = write("[database]\npassword=secret\n");
    // Owner-only read, or owner read and write, pass quietly. Any group or other read, or group
    // write, gives exactly one warning. The password is still read in every case, so the check
    // warns and does not refuse.
    const struct {
        QFileDevice::Permissions permissions;
        bool warned;
    } cases[] = {
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner, false},
        {QFileDevice::ReadOwner, false},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup, true},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther, true},
        {QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::WriteGroup, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(int(c.permissions));
        ASSERT_TRUE(QFile::setPermissions(path, c.permissions));
        const Config config = Config::load(path);
        EXPECT_EQ(config.dbPassword, "secret");
        if (!c.warned) {
            EXPECT_TRUE(config.warnings.isEmpty()) << config.warnings.join('\n').toStdString();
            continue;
        }
        ASSERT_EQ(config.warnings.size(), 1);
        EXPECT_TRUE(config.warnings[0].contains(path)) << config.warnings[0].toStdString();
        EXPECT_TRUE(config.warnings[0].contains("chmod 600")) << config.warnings[0].toStdString();
    }
}

TEST_F(ConfigTest, UnreadableFileIsAnError)
{
    // The section header lacks its closing bracket. Load throws Error instead of falling back to
    // the defaults.
    const QString path = write("[central\nhost=127.0.0.2\n");
    EXPECT_THROW(Config::load(path), Error);
}

} // namespace
