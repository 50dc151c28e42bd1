#pragma once

#include "data/command.h"
#include "widgets/forms.h"

#include <memory>

namespace Ui {
class TwSchimbaParolaU;
}

namespace brevant {

class TdmCon;

// Sets a new password for the logged-in user's account in the central
// account database. The password is stored as typed: the login and other
// programs of that database compare it as plain text.
class TwSchimbaParolaU : public widgets::Form {
    Q_OBJECT
    // The session whose connections and fields this window works with.
    TdmCon &con_;

public:
    explicit TwSchimbaParolaU(TdmCon &con, QWidget *parent = nullptr);
    ~TwSchimbaParolaU() override;

    // Stores the new password of the account with the given address.
    data::Command PgSQL1;

    void FormShow();
    void Button1Click();

protected:
    void onShow() override { FormShow(); }

private:
    std::unique_ptr<Ui::TwSchimbaParolaU> ui_;
};

extern TwSchimbaParolaU *wSchimbaParolaU;

} // namespace brevant
