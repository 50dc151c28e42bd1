#include "account/u_wAdministrareCont.h"
#include "ui_u_wAdministrareCont.h"

#include "account/u_wSchimbaParolaU.h"
#include "core/error.h"
#include "session/u_dmCon.h"
#include "widgets/errorguard.h"
#include "widgets/style.h"

namespace brevant {

TwAdministrareCont *wAdministrareCont = nullptr;

using data::FieldType;

TwAdministrareCont::TwAdministrareCont(TdmCon &con, TwSchimbaParolaU &passwordWindow, QWidget *parent)
    : widgets::Form(parent), con_(con), passwordWindow_(passwordWindow),
      dsU(QStringLiteral("dsU"), con_.conZulMob, QStringLiteral("select * from u where email_adr = :pUserEmailAdr;")),
      dsUemail_adr(dsU.addField(QStringLiteral("email_adr"), FieldType::String, 51).setRequired()),
      dsUfirst_name(dsU.addField(QStringLiteral("first_name"), FieldType::String)),
      dsUlast_name(dsU.addField(QStringLiteral("last_name"), FieldType::String)),
      dsUmob_phone(dsU.addField(QStringLiteral("mob_phone"), FieldType::String, 21)),
      dsUp(dsU.addField(QStringLiteral("p"), FieldType::String).setReadOnly()),
      ui_(std::make_unique<Ui::TwAdministrareCont>())
{
    dsU.setUpdatable(true);
    // A save refused because the row was deleted meanwhile leaves no row to edit.
    dsU.onStaleRow = [this](data::Dataset &) { lockBoxesWithoutRow(); };

    ui_->setupUi(this);
    widgets::setTitleStyle(ui_->Label1);
    for (QLabel *label : {ui_->Label2, ui_->Label3, ui_->Label4, ui_->Label5})
        widgets::setBold(label);
    widgets::setPressedTomato({ui_->Button1, ui_->Button2, ui_->Button3});

    LinkControlToField1 = std::make_unique<widgets::FieldLink>(ui_->Edit1, dsU, QStringLiteral("last_name"));
    LinkControlToField2 = std::make_unique<widgets::FieldLink>(ui_->Edit2, dsU, QStringLiteral("first_name"));
    LinkControlToField3 = std::make_unique<widgets::FieldLink>(ui_->Edit3, dsU, QStringLiteral("mob_phone"));
    // The box takes no more than the column holds: nothing typed is cut
    // silently when the field takes it, nor refused only on saving.
    ui_->Edit3->setMaxLength(dsUmob_phone.size());

    widgets::connectHandler(ui_->Button1, &QPushButton::clicked, this, &TwAdministrareCont::Button1Click);
    widgets::connectHandler(ui_->Button2, &QPushButton::clicked, this, &TwAdministrareCont::Button2Click);
    widgets::connectHandler(ui_->Button3, &QPushButton::clicked, this, &TwAdministrareCont::Button3Click);
}

TwAdministrareCont::~TwAdministrareCont() = default;

std::array<widgets::FieldLink *, 3> TwAdministrareCont::links() const
{
    return {LinkControlToField1.get(), LinkControlToField2.get(), LinkControlToField3.get()};
}

void TwAdministrareCont::lockBoxesWithoutRow()
{
    for (QLineEdit *box : {ui_->Edit1, ui_->Edit2, ui_->Edit3})
        box->setReadOnly(dsU.isEmpty());
}

bool TwAdministrareCont::isEditing() const
{
    return dsU.state() == data::DatasetState::Edit || dsU.state() == data::DatasetState::Insert;
}

void TwAdministrareCont::FormShow()
{
    ui_->Label2->setText(QStringLiteral("E-mail: ") + con_.glB2B_userEmailAdr);
    // Text still in a box belongs to the pending edit that the re-read below stores.
    for (widgets::FieldLink *link : links())
        link->commit();
    dsU.setParam(QStringLiteral("pUserEmailAdr"), con_.glB2B_userEmailAdr);
    // Re-reading stores a changed pending row first and drops an unchanged one.
    dsU.run();
    lockBoxesWithoutRow();
    // Work starts in the first box, not on a button that a Space would press.
    ui_->Edit1->setFocus();
    if (dsU.isEmpty())
        throw Error(QStringLiteral("Contul nu mai exista in baza de date."));
}

void TwAdministrareCont::Button1Click()
{
    // Clicking moves the focus, which hands the typed text over; a click
    // that does not (a shortcut) must save the same.
    for (widgets::FieldLink *link : links())
        link->commit();
    if (isEditing())
        dsU.post(); // a refused row stays in editing with what was typed
}

void TwAdministrareCont::Button3Click()
{
    if (isEditing())
        dsU.cancel();
    // Text typed but not yet handed to the row goes too.
    for (widgets::FieldLink *link : links())
        link->refresh();
}

void TwAdministrareCont::Button2Click() { passwordWindow_.showForm(); }

} // namespace brevant
