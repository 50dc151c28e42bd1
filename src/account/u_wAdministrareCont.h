#pragma once

#include "data/query.h"
#include "widgets/fieldlink.h"
#include "widgets/forms.h"

#include <array>
#include <memory>

namespace Ui {
class TwAdministrareCont;
}

namespace brevant {

class TdmCon;
class TwSchimbaParolaU;

// The logged-in user's own record in the central account database: his
// e-mail address (shown only), last name, first name and mobile phone, which
// he edits, saves or drops; and the way to the password change.
class TwAdministrareCont : public widgets::Form {
    Q_OBJECT
    // The session whose connections and fields this window works with.
    TdmCon &con_;
    // The password window that "Schimba parola" shows.
    TwSchimbaParolaU &passwordWindow_;

public:
    TwAdministrareCont(TdmCon &con, TwSchimbaParolaU &passwordWindow, QWidget *parent = nullptr);
    ~TwAdministrareCont() override;

    // The user's row. Only the columns typed into are written back; the
    // password is read with the row but never written from here.
    data::Query dsU;
    data::Field &dsUemail_adr;
    data::Field &dsUfirst_name;
    data::Field &dsUlast_name;
    data::Field &dsUmob_phone;
    data::Field &dsUp;

    // Edit1 over last_name, Edit2 over first_name, Edit3 over mob_phone.
    std::unique_ptr<widgets::FieldLink> LinkControlToField1;
    std::unique_ptr<widgets::FieldLink> LinkControlToField2;
    std::unique_ptr<widgets::FieldLink> LinkControlToField3;

    void FormShow();
    void Button1Click();
    void Button2Click();
    void Button3Click();

protected:
    void onShow() override { FormShow(); }

private:
    std::array<widgets::FieldLink *, 3> links() const;
    bool isEditing() const;
    // Without the user's own row there is nothing to edit: typing would start
    // a new account that could never be saved.
    void lockBoxesWithoutRow();
    std::unique_ptr<Ui::TwAdministrareCont> ui_;
};

extern TwAdministrareCont *wAdministrareCont;

} // namespace brevant
