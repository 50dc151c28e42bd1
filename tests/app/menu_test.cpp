// The main menu's two states, driven through the real login dialog.
#include "app/program.h"
#include "app/u_wMenuB2B_vrd.h"
#include "session/u_mLoginB2B.h"
#include "support/session_fixture.h"
#include "support/typing.h"
#include "ui_u_mLoginB2B.h"
#include "ui_u_wMenuB2B_vrd.h"

#include <QTest>
#include <QTimer>

using namespace brevant;

namespace {

class MenuTest : public test::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        con.reset(); // the program makes its own session module
        program = std::make_unique<Program>(test::testConfig());
        menu = wMenuB2Bvrd->form();
        wMenuB2Bvrd->show();
        QCoreApplication::processEvents(); // lets the window lay itself out
    }
    void TearDown() override
    {
        program.reset();
        SessionFixture::TearDown();
    }

    // Presses Login and lets `inDialog` act inside the modal dialog once it shows.
    void pressLogin(std::function<void(Ui::TmLoginB2B *)> inDialog)
    {
        QTimer::singleShot(0, [inDialog] {
            inDialog(mLoginB2B->form());
            if (mLoginB2B->isVisible()) // whatever happened, never leave the test hanging
                mLoginB2B->reject();
        });
        menu->ButtonLogin->click();
    }
    bool loggedIn() const
    {
        return menu->Layout2_Menu->isVisibleTo(wMenuB2Bvrd) && !menu->Layout1_login->isVisibleTo(wMenuB2Bvrd);
    }

    std::unique_ptr<Program> program;
    Ui::TwMenuB2Bvrd *menu = nullptr;
};

TEST_F(MenuTest, StartsWithOnlyLoginAndTheVersion)
{
    EXPECT_EQ(wMenuB2Bvrd->windowTitle(), "wMenuB2B");
    EXPECT_EQ(wMenuB2Bvrd->size(), QSize(384, 555));
    EXPECT_FALSE(loggedIn());
    EXPECT_EQ(menu->LabelVersiune->text(), "Brevant  v. 2021-10-26");
    EXPECT_EQ(menu->Layout1_login->geometry(), QRect(0, 0, 384, 57)) << "the login band sits at the top";
    EXPECT_EQ(menu->ButtonLogin->geometry(), QRect(8, 8, 90, 44));
    for (QWidget *w : {static_cast<QWidget *>(menu->ButtonCmd), static_cast<QWidget *>(menu->ButtonDePlatit),
                       static_cast<QWidget *>(menu->ButtonLimitaCreditare), static_cast<QWidget *>(menu->Button2),
                       static_cast<QWidget *>(menu->Button1)})
        EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(wMenuB2Bvrd->focusWidget(), menu->ButtonLogin);
    EXPECT_FALSE(mLoginB2B->isVisible()) << "other windows are created hidden";
}

TEST_F(MenuTest, ClosingTheLoginDialogLeavesTheMenuLoggedOut)
{
    pressLogin([](Ui::TmLoginB2B *) { mLoginB2B->close(); });
    EXPECT_FALSE(loggedIn());
    EXPECT_TRUE(menu->ButtonLogin->isVisible());
    EXPECT_TRUE(errors.isEmpty());
}

TEST_F(MenuTest, SuccessfulLoginShowsClientUserSupplierAndFocusesOrders)
{
    pressLogin([](Ui::TmLoginB2B *f) {
        test::retype(f->Edit1, QStringLiteral("ana.pop@client-unu.ro"));
        test::retype(f->Edit2, QStringLiteral("Parola#1"));
        f->ButtonLoginUser->click();
        f->ButtonOK->click();
    });
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    ASSERT_TRUE(loggedIn());
    EXPECT_EQ(menu->LabelClient->text(), "CLIENT UNU");
    EXPECT_EQ(menu->LabelUser->text(), "Ana Popescu");
    EXPECT_EQ(menu->LabelFurnizor->text(), QStringLiteral("Alfa Distribuție"));
    EXPECT_EQ(wMenuB2Bvrd->focusWidget(), menu->ButtonCmd);
    EXPECT_FALSE(menu->ButtonLogin->isVisible()) << "no second login in one run";
    // The menu layout fills the whole window once the login band is gone.
    EXPECT_EQ(menu->Layout2_Menu->geometry().top(), 0);
}

TEST_F(MenuTest, FailedLoginKeepsTheDialogOpenUntilTheUserGivesUp)
{
    pressLogin([this](Ui::TmLoginB2B *f) {
        test::retype(f->Edit1, QStringLiteral("ana.pop@client-unu.ro"));
        test::retype(f->Edit2, QStringLiteral("gresit"));
        f->ButtonLoginUser->click();
        EXPECT_EQ(errors, QStringList{"Login esuat"});
        EXPECT_TRUE(mLoginB2B->isVisible());
    });
    EXPECT_FALSE(loggedIn());
}

} // namespace
