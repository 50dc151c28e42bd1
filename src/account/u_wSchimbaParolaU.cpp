#include "account/u_wSchimbaParolaU.h"
#include "ui_u_wSchimbaParolaU.h"

#include "core/error.h"
#include "session/u_dmCon.h"
#include "widgets/errorguard.h"
#include "widgets/style.h"

namespace brevant {

TwSchimbaParolaU *wSchimbaParolaU = nullptr;

TwSchimbaParolaU::TwSchimbaParolaU(TdmCon &con, QWidget *parent)
    : widgets::Form(parent), con_(con),
      PgSQL1(con_.conZulMob, QStringLiteral("update u set p = :pPass where email_adr = :pUserEmailAdr")),
      ui_(std::make_unique<Ui::TwSchimbaParolaU>())
{
    ui_->setupUi(this);
    widgets::setTitleStyle(ui_->Label1);
    widgets::setPressedTomato(ui_->Button1);
    setDefaultButton(ui_->Button1);
    widgets::connectHandler(ui_->Button1, &QPushButton::clicked, this, &TwSchimbaParolaU::Button1Click);
}

TwSchimbaParolaU::~TwSchimbaParolaU() = default;

void TwSchimbaParolaU::FormShow()
{
    ui_->Edit1->clear();
    ui_->Edit2->clear();
    ui_->Edit1->setFocus();
}

void TwSchimbaParolaU::Button1Click()
{
    // Exact comparison: a password differing only in letter case is another password.
    if (ui_->Edit1->text() != ui_->Edit2->text())
        throw Error(QStringLiteral("Parolele nu corespund"));
    PgSQL1.setParam(QStringLiteral("pPass"), ui_->Edit1->text());
    PgSQL1.setParam(QStringLiteral("pUserEmailAdr"), con_.glB2B_userEmailAdr);
    PgSQL1.execute();
    // No row changed means the account is gone or its address changed since
    // the login: closing silently would let the user believe he has a new password.
    // The address is the table's key, so more than one row cannot change.
    if (PgSQL1.rowsAffected() != 1)
        throw Error(QStringLiteral("Parola nu a fost schimbata: contul \"%1\" nu exista in baza de date.")
                        .arg(con_.glB2B_userEmailAdr));
    close();
}

} // namespace brevant
