// The main menu's two states, driven through the real login dialog.
#include "app/program.h"
#include "app/u_wMenuB2B_vrd.h"
#include "session/u_mLoginB2B.h"
#include "support/controls.h"
#include "support/session_fixture.h"
#include "support/typing.h"

#include <QTest>
#include <QTimer>

using namespace brevant;

namespace {

// Each test gets a whole Program with its own windows and global modules, so the menu is checked
// in the state the program leaves it in, before and after a login.
class MenuTest : public test::SessionFixture {
protected:
    // Order matters: the base fixture's session is dropped before the Program is built, and the
    // menu window is shown and given one event pass before any test reads its geometry or
    // visibility.
    void SetUp() override
    {
        SessionFixture::SetUp();
        con.reset(); // the program makes its own session module
        program = std::make_unique<Program>(test::testConfig());
        menu = test::Controls(wMenuB2Bvrd);
        // isVisible() is false for every child until its window is shown, so the checks on buttons
        // and layouts rely on this.
        wMenuB2Bvrd->show();
        QCoreApplication::processEvents(); // lets the window lay itself out
    }
    // Reverse of SetUp: the program and the windows it made go before the base fixture cleans up.
    void TearDown() override
    {
        program.reset();
        SessionFixture::TearDown();
    }

    // Presses Login and lets `inDialog` act inside the modal dialog once it shows.
    void pressLogin(std::function<void(const test::Controls &)> inDialog)
    {
        // Queued before the click, since the click only returns once the dialog closes; a zero
        // timer fires on the next event pass, which is the dialog's own loop.
        QTimer::singleShot(0, [inDialog] {
            inDialog(test::Controls(mLoginB2B));
            if (mLoginB2B->isVisible()) // whatever happened, never leave the test hanging
                mLoginB2B->reject();
        });
        menu.button("ButtonLogin")->click();
    }
    // Logged in means the menu band is shown and the login band is hidden; visibility is taken
    // relative to the menu window, so it does not depend on the window itself being on screen.
    bool loggedIn() const
    {
        return menu.widget("Layout2_Menu")->isVisibleTo(wMenuB2Bvrd)
               && !menu.widget("Layout1_login")->isVisibleTo(wMenuB2Bvrd);
    }

    std::unique_ptr<Program> program;
    test::Controls menu;
};

TEST_F(MenuTest, StartsWithOnlyLoginAndTheVersion)
{
    EXPECT_EQ(wMenuB2Bvrd->windowTitle(), "wMenuB2B");
    EXPECT_EQ(wMenuB2Bvrd->size(), QSize(384, 555));
    EXPECT_FALSE(loggedIn());
    EXPECT_EQ(menu.label("LabelVersiune")->text(), "Brevant  v. 2021-10-26");
    EXPECT_EQ(menu.widget("Layout1_login")->geometry(), QRect(0, 0, 384, 57)) << "the login band sits at the top";
    EXPECT_EQ(menu.button("ButtonLogin")->geometry(), QRect(8, 8, 90, 44));
    // None of the five menu buttons may show before a login; the name is streamed so a failure
    // says which.
    for (const char *name : {"ButtonCmd", "ButtonDePlatit", "ButtonLimitaCreditare", "Button2", "Button1"})
        EXPECT_FALSE(menu.widget(name)->isVisible()) << name;
    EXPECT_EQ(wMenuB2Bvrd->focusWidget(), menu.button("ButtonLogin"));
    // The login dialog already exists as a global made by the Program; it only shows when Login is
    // pressed.
    EXPECT_FALSE(mLoginB2B->isVisible()) << "other windows are created hidden";
}

TEST_F(MenuTest, ClosingTheLoginDialogLeavesTheMenuLoggedOut)
{
    // The dialog is closed by its window rather than by a button, and that alone must not log in
    // or report an error.
    pressLogin([](const test::Controls &) { mLoginB2B->close(); });
    EXPECT_FALSE(loggedIn());
    EXPECT_TRUE(menu.button("ButtonLogin")->isVisible());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MenuTest, SuccessfulLoginShowsClientUserSupplierAndFocusesOrders)
{
    pressLogin([](const test::Controls &f) {
        test::retype(f.edit("Edit1"), QStringLiteral("ana.pop@client-unu.ro"));
        test::retype(f.edit("Edit2"), QStringLiteral("Parola#1"));
        // Two steps: ButtonLoginUser checks the credentials, then ButtonOK closes the dialog; it
        // is then no longer visible, so the timer's reject is skipped.
        f.button("ButtonLoginUser")->click();
        f.button("ButtonOK")->click();
    });
    // The collected error messages are printed so a failing run shows why the login did not go
    // through.
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_TRUE(loggedIn());
    EXPECT_EQ(menu.label("LabelClient")->text(), "CLIENT UNU");
    EXPECT_EQ(menu.label("LabelUser")->text(), "Ana Popescu");
    EXPECT_EQ(menu.label("LabelFurnizor")->text(), QStringLiteral("Alfa Distribuție"));
    EXPECT_EQ(wMenuB2Bvrd->focusWidget(), menu.button("ButtonCmd"));
    EXPECT_FALSE(menu.button("ButtonLogin")->isVisible()) << "no second login in one run";
    // The menu layout fills the whole window once the login band is gone.
    EXPECT_EQ(menu.widget("Layout2_Menu")->geometry().top(), 0);
}

// Names come from the databases: a name that looks like markup is shown as it is written.
TEST_F(MenuTest, ClientUserAndSupplierAreShownVerbatim)
{
    // The session values are set directly and the menu is told the dialog closed with OK, so the
    // labels are filled without going through the login dialog.
    dmCon->glB2B_client = QStringLiteral("<b>Client</b> & Fiii");
    dmCon->glB2B_userName = QStringLiteral("Ana <Pop>");
    dmCon->glB2B_furnizor = QStringLiteral("<i>Markup</i> SRL");
    wMenuB2Bvrd->loginClosed(widgets::mrOk);
    const struct {
        const char *label;
        QString text;
    } labels[] = {{"LabelClient", dmCon->glB2B_client},
                  {"LabelUser", dmCon->glB2B_userName},
                  {"LabelFurnizor", dmCon->glB2B_furnizor}};
    for (const auto &l : labels) {
        SCOPED_TRACE(l.label);
        QLabel *label = menu.label(l.label);
        EXPECT_EQ(label->text(), l.text);
        // Qt::AutoText would take "<b>" or "<i>" as rich text; plain text keeps the tags and the
        // "&" as they are written.
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
}

TEST_F(MenuTest, FailedLoginKeepsTheDialogOpenUntilTheUserGivesUp)
{
    // The assertions run inside the timer, while the dialog is still open; afterwards the visible
    // dialog is rejected by the guard in pressLogin so the test can end.
    pressLogin([this](const test::Controls &f) {
        test::retype(f.edit("Edit1"), QStringLiteral("ana.pop@client-unu.ro"));
        test::retype(f.edit("Edit2"), QStringLiteral("gresit"));
        f.button("ButtonLoginUser")->click();
        // A wrong password gives exactly one error, "Login esuat", through the fixture's error
        // sink.
        EXPECT_EQ(errors, QStringList{"Login esuat"});
        EXPECT_TRUE(mLoginB2B->isVisible());
    });
    EXPECT_FALSE(loggedIn());
}

} // namespace
