#pragma once

#include "core/later.h"
#include "data/query.h"
#include "widgets/fieldlink.h"
#include "widgets/forms.h"
#include "widgets/gridlink.h"

#include <memory>

namespace Ui {
class TwRestDePlata;
}

namespace brevant {

class TdmCon;
class TfmxProcedures;
namespace account {
class TwAnalizaVechime;
}

// What the firm still owes the chosen supplier: every open document followed
// for collection with its remaining amount, due date and days of delay, the
// totals in lei within term, past term and of unallocated advances, and the
// printing of an invoice. Read again each time the window is shown.
class TwRestDePlata : public widgets::Form {
    Q_OBJECT
    // The session whose connections and fields this window works with.
    TdmCon &con_;
    // Prints the documents of the list; made after this window.
    Later<TfmxProcedures> procedures_;

public:
    // The statement of dsRestPlataCurent (what remains to pay, with the sums in and past term).
    static constexpr const char *kRemainingSql =
        "select data_doc, tip_doc, nr_doc, partener, moneda, curs, val_mon, val_mon_avans, "
        "rest_mon_com, data_scadenta, zile_intirziere, rest_mon_com_lei, val_mon_avans_lei, "
        "sum(case when not zile_intirziere > 0 then rest_mon_com_lei end) over () as "
        "sum_rest_mon_com_lei_in_termen, sum(case when zile_intirziere > 0 then rest_mon_com_lei "
        "end) over () as sum_rest_mon_com_lei_termen_depasit, sum(val_mon_avans_lei) over () as "
        "sum_val_mon_avans_lei from view_doc_com_rest_curent where partener = :Partener and "
        "urm_incasare order by data_doc asc, tip_doc asc, nr_doc asc;";
    TwRestDePlata(TdmCon &con, Later<TfmxProcedures> procedures, QWidget *parent = nullptr);
    ~TwRestDePlata() override;

    // The open documents; every row carries the three totals of the whole result.
    data::Query dsRestPlataCurent;
    data::Field &dsRestPlataCurentdata_doc;
    data::Field &dsRestPlataCurenttip_doc;
    data::Field &dsRestPlataCurentnr_doc;
    data::Field &dsRestPlataCurentpartener;
    data::Field &dsRestPlataCurentmoneda;
    data::Field &dsRestPlataCurentcurs;
    data::Field &dsRestPlataCurentval_mon;
    data::Field &dsRestPlataCurentval_mon_avans;
    data::Field &dsRestPlataCurentrest_mon_com;
    data::Field &dsRestPlataCurentdata_scadenta;
    data::Field &dsRestPlataCurentzile_intirziere;
    data::Field &dsRestPlataCurentrest_mon_com_lei;
    data::Field &dsRestPlataCurentval_mon_avans_lei;
    data::Field &dsRestPlataCurentsum_rest_mon_com_lei_in_termen;
    data::Field &dsRestPlataCurentsum_rest_mon_com_lei_termen_depasit;
    data::Field &dsRestPlataCurentsum_val_mon_avans_lei;

    // The invoice report, open only while an invoice prints.
    data::Query dsRaportTipizate;
    data::Field &dsRaportTipizater_java_service;

    std::unique_ptr<widgets::GridLink> LinkGridToDataSourceBindSourceDB1;
    std::unique_ptr<widgets::FieldLink> LinkControlToField1; // within term
    std::unique_ptr<widgets::FieldLink> LinkControlToField2; // past term
    std::unique_ptr<widgets::FieldLink> LinkControlToField3; // unallocated advances

    void FormShow();
    void ButtonPrintClick();
    // "Analiza pe vechime..." of the grid's menu: what is owed by days past
    // due, from the rows shown, in a window of its own.
    void AnalizaPeVechimeClick();
    account::TwAnalizaVechime *analizaVechime() const { return analiza_; }

protected:
    void onShow() override { FormShow(); }
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<Ui::TwRestDePlata> ui_;
    account::TwAnalizaVechime *analiza_ = nullptr; // a child window, made when first asked for
};

extern TwRestDePlata *wRestDePlata;

} // namespace brevant
