#include "desktop/config.h"

#include "core/error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

namespace brevant::desktop {
namespace {

// INI values holding a comma come back as lists; the whole text is meant.
QString settingText(const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QStringList)
        return value.toStringList().join(u',');
    return value.toString();
}

// A port is a whole number 1..65535; anything else leaves `port` as it was.
void takePort(const QString &text, int &port)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok && value >= 1 && value <= 65535)
        port = value;
}

// A time-out is a whole number of seconds, 0 (no bound) up to a day;
// anything else leaves `seconds` as it was.
void takeSeconds(const QString &text, int &seconds)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (ok && value >= 0 && value <= 86400)
        seconds = value;
}

// Hosts and paths: an empty text says nothing.
void takeNonEmpty(const QString &text, QString &value)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        value = trimmed;
}

// `where` names the file or the variable for the message.
void takeSslMode(const QString &text, QString &mode, const QString &where)
{
    static const QStringList known{QStringLiteral("disable"),   QStringLiteral("allow"),
                                   QStringLiteral("prefer"),    QStringLiteral("require"),
                                   QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return;
    if (!known.contains(trimmed))
        throw Error(QStringLiteral("sslmode \"%1\" necunoscut in %2; valori posibile: %3")
                        .arg(trimmed, where, known.join(QStringLiteral(", "))));
    mode = trimmed;
}

// The file may hold the database password: like PostgreSQL's own client for
// its password file, say so when others may read it.
void checkPermissions(const QString &path, QStringList &warnings)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                                            | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (QFile::permissions(path) & others)
        warnings << QStringLiteral("Atentie: fisierul de configurare %1 poate fi citit sau scris si de alti "
                                   "utilizatori, iar el poate tine parola bazei de date; restrangeti accesul "
                                   "cu: chmod 600 %1")
                        .arg(QDir::toNativeSeparators(path));
}

} // namespace

QString Config::defaultPath()
{
    // A relative XDG_CONFIG_HOME is invalid and is ignored, as the XDG rules say.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir::cleanPath(base + QStringLiteral("/brevant/brevant.conf"));
}

Config Config::load(const QString &path)
{
    Config config;

    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QSettings file(path, QSettings::IniFormat);
        if (file.status() != QSettings::NoError)
            throw Error(
                QStringLiteral("Fisierul de configurare %1 nu poate fi citit").arg(QDir::toNativeSeparators(path)));
        takeNonEmpty(settingText(file.value(QStringLiteral("central/host"))), config.centralHost);
        takePort(settingText(file.value(QStringLiteral("central/port"))), config.centralPort);
        takeNonEmpty(settingText(file.value(QStringLiteral("supplier/host"))), config.supplierHost);
        takePort(settingText(file.value(QStringLiteral("supplier/port"))), config.supplierPort);
        if (file.contains(QStringLiteral("database/password")))
            config.dbPassword = settingText(file.value(QStringLiteral("database/password")));
        const QString native = QDir::toNativeSeparators(path);
        takeSslMode(settingText(file.value(QStringLiteral("database/sslmode"))), config.dbSslMode, native);
        takeNonEmpty(settingText(file.value(QStringLiteral("database/sslrootcert"))), config.dbSslRootCert);
        takeSeconds(settingText(file.value(QStringLiteral("database/lock_timeout"))), config.dbLockTimeoutSeconds);
        takeSeconds(settingText(file.value(QStringLiteral("database/statement_timeout"))),
                    config.dbStatementTimeoutSeconds);
        checkPermissions(path, config.warnings);
    }

    takeNonEmpty(qEnvironmentVariable("BREVANT_CENTRAL_HOST"), config.centralHost);
    takePort(qEnvironmentVariable("BREVANT_CENTRAL_PORT"), config.centralPort);
    takeNonEmpty(qEnvironmentVariable("BREVANT_SUPPLIER_HOST"), config.supplierHost);
    takePort(qEnvironmentVariable("BREVANT_SUPPLIER_PORT"), config.supplierPort);
    if (qEnvironmentVariableIsSet("BREVANT_DB_PASSWORD"))
        config.dbPassword = qEnvironmentVariable("BREVANT_DB_PASSWORD");
    takeSslMode(qEnvironmentVariable("BREVANT_DB_SSLMODE"), config.dbSslMode, QStringLiteral("BREVANT_DB_SSLMODE"));
    takeNonEmpty(qEnvironmentVariable("BREVANT_DB_SSLROOTCERT"), config.dbSslRootCert);
    takeSeconds(qEnvironmentVariable("BREVANT_DB_LOCK_TIMEOUT"), config.dbLockTimeoutSeconds);
    takeSeconds(qEnvironmentVariable("BREVANT_DB_STATEMENT_TIMEOUT"), config.dbStatementTimeoutSeconds);

    return config;
}

} // namespace brevant::desktop
