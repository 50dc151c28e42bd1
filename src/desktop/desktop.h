#pragma once

#include <QString>
#include <functional>

namespace brevant::desktop {

// The user's own folder for the program's files: the roaming application
// data folder on Windows, the home directory elsewhere ($HOME).
QString homeFolder();

// Has the desktop open a file with its associated application: the "open"
// verb of applyShellVerb. Throws Error when the desktop refuses.
void openFile(const QString &path);

// Asks the desktop shell to apply a verb ("open", "print", ...) to a file,
// without a window of its own, and reports whether the shell accepted. On
// systems without shell verbs every verb opens the file with the desktop's
// associated application.
bool applyShellVerb(const QString &verb, const QString &path);
// Tests replace the shell (an empty handler puts the desktop's back);
// returns the previous one.
using ShellVerbHandler = std::function<bool(const QString &verb, const QString &path)>;
ShellVerbHandler setShellVerbHandler(ShellVerbHandler handler);

// The application title derived from a program file's path: the file name
// without its folder, cut at its first ".", the first character unchanged
// and the rest in lower case ("AbcDef.Tool.exe" -> "Abcdef").
QString applicationTitle(const QString &programPath);
// The title of the running program.
QString applicationTitle();

} // namespace brevant::desktop
