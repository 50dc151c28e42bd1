/*
 * Connects the program to the desktop: a per-user folder, opening files through shell verbs, and a
 * title taken from the program's path. Every verb goes through one replaceable handler kept in a
 * function-local static. openFile and applyShellVerb read that handler, and setShellVerbHandler
 * swaps it. The default handler uses ShellExecuteW on Windows and elsewhere opens the file,
 * ignoring the verb.
 */
#include "desktop/desktop.h"

#include "core/error.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QUrl>

#ifdef Q_OS_WIN
#include <windows.h>
#include <shellapi.h>
#endif

namespace brevant::desktop {
namespace {

bool openWithDesktop(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

bool shellWithDesktop(const QString &verb, const QString &path)
{
#ifdef Q_OS_WIN
    const std::wstring v = verb.toStdWString();
    const std::wstring p = QDir::toNativeSeparators(path).toStdWString();
    // Values above 32 mean success.
    return reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, v.c_str(), p.c_str(), nullptr, nullptr, SW_HIDE)) > 32;
#else
    (void)verb;
    return openWithDesktop(path);
#endif
}

ShellVerbHandler &currentShell()
{
    // Built on first use and shared by every later call; setShellVerbHandler writes this same
    // object.
    static ShellVerbHandler handler = shellWithDesktop;
    return handler;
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
    if (!applyShellVerb(QStringLiteral("open"), path))
        throw Error(QStringLiteral("Fisierul %1 nu poate fi deschis").arg(QDir::toNativeSeparators(path)));
}

bool applyShellVerb(const QString &verb, const QString &path)
{
    const ShellVerbHandler &handler = currentShell();
    // An empty handler reports false rather than throwing std::bad_function_call.
    return handler && handler(verb, path);
}

ShellVerbHandler setShellVerbHandler(ShellVerbHandler handler)
{
    ShellVerbHandler previous = std::move(currentShell());
    // An empty argument puts the default back, so the slot is never left empty.
    currentShell() = handler ? std::move(handler) : ShellVerbHandler(shellWithDesktop);
    return previous;
}

QString applicationTitle(const QString &programPath)
{
    // Both separators count on every system: the program may be started by a Windows path.
    const qsizetype slash = std::max(programPath.lastIndexOf(u'/'), programPath.lastIndexOf(u'\\'));
    // For "C:\\Apps\\XYZ.exe" slash is 7 and name is "XYZ.exe"; with no separator lastIndexOf
    // gives -1 and the whole path stays.
    QString name = programPath.mid(slash + 1);
    const qsizetype dot = name.indexOf(u'.');
    if (dot >= 0)
        name.truncate(dot);
    if (name.isEmpty())
        return name;
    // The first character is a whole code point, which may take two UTF-16 units.
    const qsizetype first = name.size() > 1 && name.at(0).isHighSurrogate() && name.at(1).isLowSurrogate() ? 2 : 1;
    // "XYZ" gives "Xyz".
    return name.left(first) + name.mid(first).toLower();
}

QString applicationTitle()
{
    if (!QCoreApplication::instance())
        return {};
    QString path = QCoreApplication::applicationFilePath();
    // value(0) gives an empty string when there are no arguments.
    if (path.isEmpty())
        path = QCoreApplication::arguments().value(0);
    return applicationTitle(path);
}

} // namespace brevant::desktop
