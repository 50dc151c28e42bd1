/*
 * Runs the program's main window, which shows only the login area until the login dialog closes
 * with OK. It then fills the client, user and supplier labels from the session and swaps in the
 * menu buttons. Each button opens one working window through a Later handle, so those windows can
 * be created after the menu. Using a handle before its window exists throws an Error. Closing the
 * menu quits the application.
 */
#include "app/u_wMenuB2B_vrd.h"
#include "ui_u_wMenuB2B_vrd.h"

#include "account/u_wAdministrareCont.h"
#include "account/u_wDocumenteInPerioada.h"
#include "account/u_wLimitaCreditare.h"
#include "account/u_wRestDePlata.h"
#include "orders/u_wCmdB2B.h"
#include "session/u_dmCon.h"
#include "session/u_mLoginB2B.h"
#include "widgets/errorguard.h"
#include "widgets/style.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <utility>

namespace brevant {

// Set by Program after this window is built, and reset to null before it is destroyed.
TwMenuB2Bvrd *wMenuB2Bvrd = nullptr;

TwMenuB2Bvrd::TwMenuB2Bvrd(TdmCon &con, MenuWindows windows, QWidget *parent)
    : widgets::Form(parent), con_(con), windows_(std::move(windows)), ui_(std::make_unique<Ui::TwMenuB2Bvrd>())
{
    ui_->setupUi(this);
    widgets::setTitleStyle(ui_->LabelVersiune);
    for (QLabel *label : {ui_->LabelClient, ui_->LabelUser, ui_->LabelFurnizor})
        widgets::setBold(label);
    widgets::setPressedTomato(
        {ui_->ButtonLogin, ui_->ButtonCmd, ui_->ButtonDePlatit, ui_->ButtonLimitaCreditare, ui_->Button2});

    widgets::connectHandler(ui_->ButtonLogin, &QPushButton::clicked, this, &TwMenuB2Bvrd::ButtonLoginClick);
    widgets::connectHandler(ui_->ButtonCmd, &QPushButton::clicked, this, &TwMenuB2Bvrd::ButtonCmdClick);
    widgets::connectHandler(ui_->ButtonDePlatit, &QPushButton::clicked, this, &TwMenuB2Bvrd::ButtonDePlatitClick);
    widgets::connectHandler(ui_->ButtonLimitaCreditare, &QPushButton::clicked, this,
                            &TwMenuB2Bvrd::ButtonLimitaCreditareClick);
    widgets::connectHandler(ui_->Button2, &QPushButton::clicked, this, &TwMenuB2Bvrd::Button2Click);
    widgets::connectHandler(ui_->Button1, &QPushButton::clicked, this, &TwMenuB2Bvrd::Button1Click);

    // Focus goes straight to the Login button, not through a proxy.
    setFocusProxy(nullptr);
    ui_->ButtonLogin->setFocus();
    // Hides the menu buttons, so they appear only after a successful login.
    FormCreate();
}

TwMenuB2Bvrd::~TwMenuB2Bvrd() = default;

void TwMenuB2Bvrd::FormCreate() { ui_->Layout2_Menu->hide(); }

void TwMenuB2Bvrd::ButtonLoginClick()
{
    // loginClosed gets the dialog's result through this callback.
    windows_.login->showModal([this](int result) { loginClosed(result); });
}

void TwMenuB2Bvrd::loginClosed(int modalResult)
{
    // Any result other than OK, such as a cancelled dialog, leaves the window showing only Login.
    if (modalResult != widgets::mrOk)
        return;
    ui_->LabelClient->setText(con_.glB2B_client);
    ui_->LabelUser->setText(con_.glB2B_userName);
    ui_->LabelFurnizor->setText(con_.glB2B_furnizor);
    ui_->Layout1_login->hide();
    ui_->Layout2_Menu->show();
    ui_->ButtonCmd->setFocus();
}

void TwMenuB2Bvrd::ButtonCmdClick() { windows_.orders->showForm(); }
void TwMenuB2Bvrd::ButtonDePlatitClick() { windows_.remainingToPay->showForm(); }
void TwMenuB2Bvrd::ButtonLimitaCreditareClick() { windows_.creditLimit->showForm(); }
void TwMenuB2Bvrd::Button2Click() { windows_.accountAdministration->showForm(); }
void TwMenuB2Bvrd::Button1Click() { windows_.documentsInPeriod->showForm(); }

void TwMenuB2Bvrd::closeEvent(QCloseEvent *event)
{
    // The menu is the program: closing it ends the run, other windows included.
    event->accept();
    // Ends the event loop even while other windows are still open.
    QCoreApplication::quit();
}

void TwMenuB2Bvrd::resizeEvent(QResizeEvent *event)
{
    widgets::Form::resizeEvent(event);
    // The three labels stretch with the window, keeping their 8-pixel margins.
    const int width = qMax(0, this->width() - 15);
    for (QLabel *label : {ui_->LabelClient, ui_->LabelUser, ui_->LabelFurnizor})
        label->resize(width, label->height());
}

} // namespace brevant
