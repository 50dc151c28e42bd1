#include "desktop/desktop.h"

#include "core/error.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

namespace brevant::desktop {
namespace {

bool openWithDesktop(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

FileOpener &currentOpener()
{
    static FileOpener opener = openWithDesktop;
    return opener;
}

} // namespace

QString homeFolder()
{
#ifdef Q_OS_WIN
    // The roaming application data folder, where a Windows user's per-user files belong.
    const QString appData = qEnvironmentVariable("APPDATA");
    if (!appData.isEmpty())
        return QDir::cleanPath(QDir::fromNativeSeparators(appData));
    return QDir::homePath() + QStringLiteral("/AppData/Roaming");
#else
    return QDir::homePath();
#endif
}

void openFile(const QString &path)
{
    const FileOpener &opener = currentOpener();
    if (!opener || !opener(path))
        throw Error(QStringLiteral("Cannot open %1").arg(QDir::toNativeSeparators(path)));
}

FileOpener setFileOpener(FileOpener opener)
{
    FileOpener previous = std::move(currentOpener());
    currentOpener() = opener ? std::move(opener) : FileOpener(openWithDesktop);
    return previous;
}

QString applicationTitle(const QString &programPath)
{
    // Both separators count on every system: the program may be started by a Windows path.
    const qsizetype slash = std::max(programPath.lastIndexOf(u'/'), programPath.lastIndexOf(u'\\'));
    QString name = programPath.mid(slash + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // The first character is a whole code point, which may take two UTF-16 units.
    const qsizetype first = name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate() ? 2 : 1;
    return name.left(first) + name.mid(first).toLower();
}

QString applicationTitle()
{
    if (!QCoreApplication::instance())
        return {};
    QString path = QCoreApplication::applicationFilePath();
    if (path.isEmpty())
        path = QCoreApplication::arguments().value(0);
    return applicationTitle(path);
}

} // namespace brevant::desktop
