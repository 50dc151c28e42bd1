// The program's modules and windows as the program creates them: the
// procedures module printing through the program's session, and the menu
// reaching the three statement screens.
#include "account/u_wDocumenteInPerioada.h"
#include "account/u_wLimitaCreditare.h"
#include "account/u_wRestDePlata.h"
#include "app/program.h"
#include "app/u_wMenuB2B_vrd.h"
#include "data/field.h"
#include "desktop/desktop.h"
#include "reports/u_fmxProcedures.h"
#include "session/u_dmCon.h"
#include "support/service_server.h"
#include "support/testdb.h"
#include "widgets/errorguard.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevant;
using test::ServiceServer;

namespace {

// The Program builds the procedures module, and printing through it uses the address set on the
// program's dmCon, writes the PDF under HOME and makes one request to the local ServiceServer.
TEST(ProceduresModule, TheProgramCreatesItAndItPrintsThroughTheProgramsSession)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    // HOME points to a temporary folder so the printed file lands there; the old value is put back
    // at the end.
    qputenv("HOME", home.path().toUtf8());
    // Every request to open a file is answered as done without opening anything; the previous
    // handler is restored at the end.
    const desktop::ShellVerbHandler oldShell = desktop::setShellVerbHandler([](auto &&...) { return true; });
    ServiceServer server;
    // The server answers each request with these bytes as the report.
    server.replyBytes("%PDF");
    {
        // The Program lives only in this block, so the global can be checked once it is gone.
        Program program(test::testConfig());
        ASSERT_TRUE(fmxProcedures);
        // Set after the Program is built, since dmCon is the program's own session module.
        dmCon->glJasIP = server.hostPort();
        dmCon->glJasProtocol = QStringLiteral("http");
        // The path returned is the PDF written into the temporary HOME.
        EXPECT_EQ(fmxProcedures->printDocNume(QDate(2021, 10, 26), QStringLiteral("Ch_INC"), QStringLiteral("C1"),
                                              false, QStringLiteral("ChitantaB2B"), QStringLiteral("ChitantaB2B"),
                                              QStringLiteral("open"), 1),
                  QDir(home.path()).filePath(QStringLiteral("ChitantaB2B.pdf")));
    }
    // Leaving the block destroys the Program, which must clear the global pointer.
    EXPECT_FALSE(fmxProcedures) << "released with the program";
    // One print makes one request to the server.
    EXPECT_EQ(server.requests().size(), 1);
    desktop::setShellVerbHandler(oldShell);
    qputenv("HOME", oldHome);
}

// The program creates the three screens hidden and the menu's buttons show them.
TEST(StatementScreens, TheMenuShowsEachOfThem)
{
    QTemporaryDir home;
    const QByteArray oldHome = qgetenv("HOME");
    qputenv("HOME", home.path().toUtf8());
    QStringList errors;
    // Every error message is collected rather than shown, so the end of the test can require none.
    const widgets::ErrorSink oldSink = widgets::setErrorSink([&](const QString &m) { errors << m; });
    {
        Program program(test::testConfig());
        // The client named here decides which documents the statement screens read.
        dmCon->glB2B_client = QStringLiteral("CLIENT UNU");
        dmCon->glB2B_furnizor = QStringLiteral("Alfa Distribuție");
        // Each button with the screen it must show and that screen's title; the pointers are read
        // after the Program has created the screens.
        const struct {
            const char *button;
            widgets::Form *screen;
            const char *title;
        } buttons[] = {
            {"ButtonDePlatit", wRestDePlata, "wRestDePlata"},
            {"ButtonLimitaCreditare", wLimitaCreditare, "wLimitaCreditare"},
            {"Button1", wDocumenteInPerioada, "wDocumenteInPerioada"},
        };
        for (const auto &b : buttons) {
            SCOPED_TRACE(b.button);
            ASSERT_TRUE(b.screen);
            // Created hidden: only the button's click shows the screen.
            EXPECT_FALSE(b.screen->isVisible());
            auto *button = wMenuB2Bvrd->findChild<QPushButton *>(QString::fromLatin1(b.button));
            ASSERT_TRUE(button);
            button->click();
            EXPECT_TRUE(b.screen->isVisible());
            EXPECT_EQ(b.screen->windowTitle(), b.title);
            // Each screen shows the supplier taken from the session.
            EXPECT_EQ(b.screen->findChild<QLabel *>(QStringLiteral("LabelFurnizor"))->text(),
                      QStringLiteral("Alfa Distribuție"));
        }
        // The expected text is built with data::formatGeneral, so it follows the program's own
        // number formatting rather than a fixed spelling.
        EXPECT_EQ(wLimitaCreditare->findChild<QLabel *>(QStringLiteral("Label2"))->text(),
                  QStringLiteral("Limita creditare: ") + data::formatGeneral(15000.5));
        EXPECT_EQ(wRestDePlata->dsRestPlataCurent.recordCount(), 5) << "CLIENT UNU's open documents";
    }
    // All three screen globals are cleared when the Program is destroyed.
    EXPECT_FALSE(wRestDePlata || wLimitaCreditare || wDocumenteInPerioada) << "released with the program";
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    widgets::setErrorSink(oldSink);
    qputenv("HOME", oldHome);
}

} // namespace
