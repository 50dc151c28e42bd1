#include "app/u_wMenuB2B_vrd.h"
#include "ui_u_wMenuB2B_vrd.h"

#include "app/screens.h"
#include "session/u_dmCon.h"
#include "session/u_mLoginB2B.h"
#include "widgets/errorguard.h"
#include "widgets/style.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QMessageBox>

namespace brevant {

TwMenuB2Bvrd *wMenuB2Bvrd = nullptr;

TwMenuB2Bvrd::TwMenuB2Bvrd(QWidget *parent) : widgets::Form(parent), ui_(std::make_unique<Ui::TwMenuB2Bvrd>())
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

    setFocusProxy(nullptr);
    ui_->ButtonLogin->setFocus();
    FormCreate();
}

TwMenuB2Bvrd::~TwMenuB2Bvrd() = default;

void TwMenuB2Bvrd::FormCreate() { ui_->Layout2_Menu->hide(); }

void TwMenuB2Bvrd::ButtonLoginClick()
{
    mLoginB2B->showModal([this](int result) { loginClosed(result); });
}

void TwMenuB2Bvrd::loginClosed(int modalResult)
{
    if (modalResult != widgets::mrOk)
        return;
    ui_->LabelClient->setText(dmCon->glB2B_client);
    ui_->LabelUser->setText(dmCon->glB2B_userName);
    ui_->LabelFurnizor->setText(dmCon->glB2B_furnizor);
    ui_->Layout1_login->hide();
    ui_->Layout2_Menu->show();
    ui_->ButtonCmd->setFocus();
}

void TwMenuB2Bvrd::showScreen(widgets::Form *screen)
{
    if (screen) {
        screen->showForm();
        return;
    }
    QMessageBox::information(this, windowTitle(), QStringLiteral("Ecranul nu este disponibil in aceasta versiune."));
}

void TwMenuB2Bvrd::ButtonCmdClick() { showScreen(screens::orders()); }
void TwMenuB2Bvrd::ButtonDePlatitClick() { showScreen(screens::remainingToPay()); }
void TwMenuB2Bvrd::ButtonLimitaCreditareClick() { showScreen(screens::creditLimit()); }
void TwMenuB2Bvrd::Button2Click() { showScreen(screens::accountAdministration()); }
void TwMenuB2Bvrd::Button1Click() { showScreen(screens::documentsInPeriod()); }

void TwMenuB2Bvrd::closeEvent(QCloseEvent *event)
{
    // The menu is the program: closing it ends the run, other windows included.
    event->accept();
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
