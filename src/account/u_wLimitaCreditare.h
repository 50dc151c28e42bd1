#pragma once

#include "data/query.h"
#include "widgets/forms.h"

#include <memory>

namespace Ui {
class TwLimitaCreditare;
}

namespace brevant {

class TdmCon;

// The credit limit the chosen supplier grants the firm and the days of
// payment delay it admits, read again each time the window is shown.
class TwLimitaCreditare : public widgets::Form {
    Q_OBJECT
    // The session whose connections and fields this window works with.
    TdmCon &con_;

public:
    explicit TwLimitaCreditare(TdmCon &con, QWidget *parent = nullptr);
    ~TwLimitaCreditare() override;

    // The firm's partner record.
    data::Query dsPartener;
    data::Field &dsPartenerpartener;
    data::Field &dsPartenerlimita_creditare_la_client;
    data::Field &dsPartenernr_zile_intirz_admise;

    void FormShow();

protected:
    void onShow() override { FormShow(); }

private:
    std::unique_ptr<Ui::TwLimitaCreditare> ui_;
};

extern TwLimitaCreditare *wLimitaCreditare;

} // namespace brevant
