/*
 * Tests the desktop helpers. applicationTitle turns a program path into a title, and homeFolder
 * follows HOME on platforms other than Windows. openFile and applyShellVerb both go through a
 * replaceable shell-verb handler. setShellVerbHandler installs a handler and returns the one it
 * replaced. Each handler test installs a recording lambda and puts the original back at its end,
 * so the real desktop is never asked.
 */
#include "core/error.h"
#include "desktop/desktop.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevant;

namespace {

TEST(ApplicationTitle, FromTheProgramFilesName)
{
    // The title is the file name after the last "/" or "\", cut at its first dot, with every
    // character but the first lower-cased. For example, "ȘTEFAN.EXE" becomes "ȘTEFAN", then
    // "Ștefan".
    const struct {
        const char *path;
        const char *title;
    } cases[] = {
        {"AbcDef.Tool.exe", "Abcdef"},
        {"MyTool", "Mytool"},
        {"/usr/bin/brevant", "brevant"}, // the first character is left as it is
        {"C:\\Apps\\ZulB2B.exe", "Zulb2b"},
        {"C:/Program Files\\Brevant.v2/bin\\BREVANT.EXE", "Brevant"}, // dots in folders do not cut
        {"/opt/app.d/Tool", "Tool"},
        {".Hidden.exe", ""}, // cut at the first dot: nothing is left
        {"", ""},
        {"/usr/bin/", ""},
        {"Ștefan.exe", "Ștefan"},
        {"ȘTEFAN.EXE", "Ștefan"},
        {"ÎNCASĂRI.exe", "Încasări"},
        {"ISTANBUL", "Istanbul"},                               // no language rules: I lowers to i everywhere
        {"\U00010400\U00010400X.exe", "\U00010400\U00010428x"}, // a first character outside the BMP is kept whole
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(desktop::applicationTitle(QString::fromUtf8(c.path)), QString::fromUtf8(c.title));
    }
}

// This relies on the test executable being named desktop_tests and on the QCoreApplication that
// main creates.
TEST(ApplicationTitle, OfTheRunningProgram) { EXPECT_EQ(desktop::applicationTitle(), QStringLiteral("desktop_tests")); }

#ifndef Q_OS_WIN
TEST(HomeFolder, IsTheHomeDirectory)
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("HOME");
    // HOME is restored before the comparison. Canonical paths are compared so that a symlinked
    // temporary directory still matches.
    qputenv("HOME", home.path().toUtf8());
    const QString folder = desktop::homeFolder();
    qputenv("HOME", saved);
    EXPECT_EQ(QDir(folder).canonicalPath(), QDir(home.path()).canonicalPath());
}
#endif

TEST(OpenFile, AsksTheDesktopOnceAndFailsWhenItRefuses)
{
    QStringList asked;
    bool accept = true;
    // The lambda captures locals by reference, so it is swapped out at the end while they are
    // still alive.
    desktop::ShellVerbHandler original = desktop::setShellVerbHandler([&](const QString &verb, const QString &path) {
        EXPECT_EQ(verb, QStringLiteral("open"));
        asked << path;
        return accept;
    });

    const QString pdf = QStringLiteral("/home/ana/FactCIM ăîș.pdf");
    desktop::openFile(pdf);
    EXPECT_EQ(asked, QStringList{pdf});

    accept = false;
    try {
        desktop::openFile(pdf);
        // A refusal makes openFile throw Error with the path in native separators. Reaching this
        // line means nothing was thrown.
        ADD_FAILURE() << "no error raised";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Fisierul %1 nu poate fi deschis").arg(QDir::toNativeSeparators(pdf)));
    }
    // The refusing call still asked the handler, once, which makes two calls in all.
    EXPECT_EQ(asked.size(), 2);

    desktop::ShellVerbHandler mine = desktop::setShellVerbHandler(original);
    // The handler handed back is the recording lambda, which shows that setShellVerbHandler
    // returns the previous handler.
    EXPECT_TRUE(bool(mine));
}

TEST(ShellVerb, GoesToTheReplacedShellAndReportsWithoutRaising)
{
    QList<QPair<QString, QString>> asked;
    bool accept = true;
    desktop::ShellVerbHandler original = desktop::setShellVerbHandler([&](const QString &verb, const QString &path) {
        asked.append({verb, path});
        return accept;
    });

    const QString pdf = QStringLiteral("/home/ana/Chitanță.pdf");
    // applyShellVerb passes the verb through unchanged and returns the handler's answer. A false
    // answer does not throw.
    EXPECT_TRUE(desktop::applyShellVerb(QStringLiteral("print"), pdf));
    accept = false;
    EXPECT_FALSE(desktop::applyShellVerb(QStringLiteral("open"), pdf));
    EXPECT_EQ(asked, (QList<QPair<QString, QString>>{{"print", pdf}, {"open", pdf}}));

    desktop::ShellVerbHandler mine = desktop::setShellVerbHandler(original);
    EXPECT_TRUE(bool(mine));
}

} // namespace
