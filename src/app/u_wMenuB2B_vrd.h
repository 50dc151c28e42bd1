#pragma once

#include "widgets/forms.h"

#include <memory>

namespace Ui {
class TwMenuB2Bvrd;
}

namespace brevant {

// The main window: first only "Login"; after a login the firm, the user,
// the supplier and one button per working screen. Closing it ends the program.
class TwMenuB2Bvrd : public widgets::Form {
    Q_OBJECT
public:
    explicit TwMenuB2Bvrd(QWidget *parent = nullptr);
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
    // Shows a working screen, or says it is not part of this version yet.
    void showScreen(widgets::Form *screen);
    std::unique_ptr<Ui::TwMenuB2Bvrd> ui_;
};

extern TwMenuB2Bvrd *wMenuB2Bvrd;

} // namespace brevant
