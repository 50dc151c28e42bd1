#pragma once

#include "data/query.h"
#include "widgets/forms.h"
#include "widgets/gridlink.h"

#include <QDate>
#include <memory>

namespace Ui {
class TwDocumenteInPerioada;
}

namespace brevant {

class TdmCon;
class TfmxProcedures;

// The firm's invoices, payments and collections at the chosen supplier dated
// within a period the user picks; an invoice or a receipt of the list is
// printed as a PDF. The period, the list and the selected row stay while the
// window is hidden.
class TwDocumenteInPerioada : public widgets::Form {
    Q_OBJECT
    // The session whose connections and fields this window works with.
    TdmCon &con_;
    // Prints the documents of the list.
    TfmxProcedures &procedures_;

public:
    // The statement of dsDocInPerioada (the firm's documents of a period).
    static constexpr const char *kDocumentsSql =
        "select data_doc, tip_doc, nr_doc, partener, val_mon, moneda, data_anulare "
        "from doc where partener = :pPartener and data_doc between :pDataIncep and "
        ":pDataSf and tip_doc in ('FactCI', 'Ch_INC', 'Ch_PL', 'OP_INC', 'OP_PL', "
        "'CardINC', 'CardPL', 'BO_INC', 'BO_PL') order by data_doc, tip_doc, nr_doc;";
    TwDocumenteInPerioada(TdmCon &con, TfmxProcedures &procedures, QWidget *parent = nullptr);
    ~TwDocumenteInPerioada() override;

    // The documents of the period, by date, type and number.
    data::Query dsDocInPerioada;
    data::Field &dsDocInPerioadadata_doc;
    data::Field &dsDocInPerioadatip_doc;
    data::Field &dsDocInPerioadanr_doc;
    data::Field &dsDocInPerioadapartener;
    data::Field &dsDocInPerioadaval_mon;
    data::Field &dsDocInPerioadamoneda;
    data::Field &dsDocInPerioadadata_anulare;

    // The report of a document type, open only while a document prints.
    data::Query dsRaportTipizate;
    data::Field &dsRaportTipizatetipizat;
    data::Field &dsRaportTipizater_java_service;

    std::unique_ptr<widgets::GridLink> LinkGridToDataSourceBindSourceDB1;

    // The default period, from the first of `today`'s month to `today`.
    void FormCreate(const QDate &today);
    void CautaClick();
    void Button1Click();
    // "Salveaza PDF-urile selectate..." of the grid's menu: the selected
    // invoices and receipts as PDF files in a folder the user picks.
    void SalveazaPdfSelectateClick();

private:
    std::unique_ptr<Ui::TwDocumenteInPerioada> ui_;
};

extern TwDocumenteInPerioada *wDocumenteInPerioada;

} // namespace brevant
