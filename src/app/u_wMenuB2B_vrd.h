#pragma once

#include "core/later.h"
#include "widgets/forms.h"

#include <memory>

namespace Ui {
class TwMenuB2Bvrd;
}

namespace brevant {

class TdmCon;
class TmLoginB2B;
class TwCmdB2B;
class TwRestDePlata;
class TwLimitaCreditare;
class TwAdministrareCont;
class TwDocumenteInPerioada;

// The windows the menu opens, all made after it.
struct MenuWindows {
    Later<TmLoginB2B> login;
    Later<TwCmdB2B> orders;
    Later<TwRestDePlata> remainingToPay;
    Later<TwLimitaCreditare> creditLimit;
    Later<TwAdministrareCont> accountAdministration;
    Later<TwDocumenteInPerioada> documentsInPeriod;
};

// The main window: first only "Login"; after a login the firm, the user,
// the supplier and one button per working screen. Closing it ends the program.
class TwMenuB2Bvrd : public widgets::Form {
    Q_OBJECT
    // The session whose connections and fields this window works with.
    TdmCon &con_;
    MenuWindows windows_;

public:
    TwMenuB2Bvrd(TdmCon &con, MenuWindows windows, QWidget *parent = nullptr);
    ~TwMenuB2Bvrd() override;

    void FormCreate();
    void ButtonLoginClick();
    void ButtonCmdClick();
    void ButtonDePlatitClick();
    void ButtonLimitaCreditareClick();
    void Button2Click();
    void Button1Click();

    // What the login dialog's result does to the menu.
    void loginClosed(int modalResult);

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    std::unique_ptr<Ui::TwMenuB2Bvrd> ui_;
};

extern TwMenuB2Bvrd *wMenuB2Bvrd;

} // namespace brevant
