/*
 * Shows the credit limit and the admitted days of delay that the session's chosen partner has on
 * record, in two bold labels. The constructor only sets up the look. FormShow, run by onShow at
 * each showing, queries the partner row with the session's client and rewrites both labels, so
 * changed values appear the next time the window opens.
 */
#include "account/u_wLimitaCreditare.h"
#include "ui_u_wLimitaCreditare.h"

#include "session/header.h"
#include "session/u_dmCon.h"
#include "widgets/style.h"

namespace brevant {

TwLimitaCreditare *wLimitaCreditare = nullptr;

using data::FieldType;

TwLimitaCreditare::TwLimitaCreditare(TdmCon &con, QWidget *parent)
    : widgets::Form(parent), con_(con),
      dsPartener(QStringLiteral("dsPartener"), con_.conZul,
                 QStringLiteral("select partener, limita_creditare_la_client, nr_zile_intirz_admise from partener "
                                "where partener = :Partener;")),
      dsPartenerpartener(dsPartener.addField(QStringLiteral("partener"), FieldType::String, 100).setRequired()),
      dsPartenerlimita_creditare_la_client(
          dsPartener.addField(QStringLiteral("limita_creditare_la_client"), FieldType::Float)),
      dsPartenernr_zile_intirz_admise(dsPartener.addField(QStringLiteral("nr_zile_intirz_admise"), FieldType::Integer)),
      ui_(std::make_unique<Ui::TwLimitaCreditare>())
{
    ui_->setupUi(this);
    session::styleScreenHeader(con_, this, {ui_->Label1}, ui_->LabelFurnizor);
    for (QLabel *label : {ui_->Label2, ui_->Label3})
        widgets::setBold(label);
}

TwLimitaCreditare::~TwLimitaCreditare() = default;

void TwLimitaCreditare::FormShow()
{
    // The parameter is set on each showing, so the query follows the client the session holds at
    // that moment.
    dsPartener.setParam(QStringLiteral("Partener"), con_.glB2B_client);
    dsPartener.run();
    // An empty value, or no partner row at all, reads as 0.
    ui_->Label2->setText(QStringLiteral("Limita creditare: ")
                         + data::formatGeneral(dsPartenerlimita_creditare_la_client.asFloat()));
    ui_->Label3->setText(QStringLiteral("Numar zile intarziere admise: ")
                         + QString::number(dsPartenernr_zile_intirz_admise.asInteger()));
}

} // namespace brevant
