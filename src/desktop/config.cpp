#include "desktop/config.h"

#include "core/error.h"

#include <QDir>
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

void takeHost(const QString &text, QString &host)
{
    const QString trimmed = text.trimmed();
    if (!trimmed.isEmpty())
        host = trimmed;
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
            throw Error(QStringLiteral("Fisierul de configurare %1 nu poate fi citit")
                            .arg(QDir::toNativeSeparators(path)));
        takeHost(settingText(file.value(QStringLiteral("central/host"))), config.centralHost);
        takePort(settingText(file.value(QStringLiteral("central/port"))), config.centralPort);
        takeHost(settingText(file.value(QStringLiteral("supplier/host"))), config.supplierHost);
        takePort(settingText(file.value(QStringLiteral("supplier/port"))), config.supplierPort);
        if (file.contains(QStringLiteral("database/password")))
            config.dbPassword = settingText(file.value(QStringLiteral("database/password")));
    }

    takeHost(qEnvironmentVariable("BREVANT_CENTRAL_HOST"), config.centralHost);
    takePort(qEnvironmentVariable("BREVANT_CENTRAL_PORT"), config.centralPort);
    takeHost(qEnvironmentVariable("BREVANT_SUPPLIER_HOST"), config.supplierHost);
    takePort(qEnvironmentVariable("BREVANT_SUPPLIER_PORT"), config.supplierPort);
    if (qEnvironmentVariableIsSet("BREVANT_DB_PASSWORD"))
        config.dbPassword = qEnvironmentVariable("BREVANT_DB_PASSWORD");

    return config;
}

} // namespace brevant::desktop
