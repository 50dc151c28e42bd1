#pragma once

#include "data/memtable.h"
#include "data/query.h"
#include "widgets/forms.h"
#include "widgets/gridlink.h"

#include <memory>

class QLineEdit;

namespace Ui {
class TmArticolCautaB2B;
}

namespace brevant {

class TdmCon;

// The article dialog: three lists of the supplier's articles (in stock, the
// service catalogue, bought by the firm in the last six months), each read
// on "Search" and narrowed as the user types, and the selection of articles
// with quantities that the orders screen turns into positions. Lists,
// filters and selection stay from one showing to the next.
class TmArticolCautaB2B : public widgets::ModalForm {
    Q_OBJECT
    // The session whose connections and fields this window works with.
    TdmCon &con_;
    // Declared before the links, which point into it.
    std::unique_ptr<Ui::TmArticolCautaB2B> ui_;

public:
    // The statement of dsArtStoc (the articles in stock, for the Search).
    static constexpr const char *kStockSql = "select * from view_stoc_curent_b2b_det order by articol ;";
    explicit TmArticolCautaB2B(TdmCon &con, QWidget *parent = nullptr);
    ~TmArticolCautaB2B() override;

    // Articles in stock.
    data::Query dsArtStoc;
    data::Field &dsArtStocarticol;
    data::Field &dsArtStoccant;
    data::Field &dsArtStocum;
    data::Field &dsArtStoccod_bare;

    // Services listed in the catalogue.
    data::Query dsArtServ;
    data::Field &dsArtServarticol;
    data::Field &dsArtServcod_bare;

    // Articles on the firm's invoices of the last six months, with their stock.
    data::Query dsArt6Luni;
    data::Field &dsArt6Luniarticol;
    data::Field &dsArt6Lunicant_stoc;
    data::Field &dsArt6Lunium;
    data::Field &dsArt6Lunicod_bare;

    // The selection handed to the orders screen; never stored anywhere.
    data::MemTable dsSelected;
    data::Field &dsSelectedcant;
    data::Field &dsSelectedarticol;

    // The lists' grids and the selection grid (DB2); declared after the
    // datasets they watch, so they go first.
    std::unique_ptr<widgets::GridLink> LinkGridToDataSourceBindSourceDB1;
    std::unique_ptr<widgets::GridLink> LinkGridToDataSourceBindSourceDB2;
    std::unique_ptr<widgets::GridLink> LinkGridToDataSourceBindSourceDB3;
    std::unique_ptr<widgets::GridLink> LinkGridToDataSourceBindSourceDB4;

    void FormShow();
    void Button3Click();
    void Button4Click();
    void Button7Click();
    void Button2Click();
    void Button1Click();
    void Button9Click();
    void Button8Click();
    void Edit2ChangeTracking();
    void Edit3ChangeTracking();
    void Edit1ChangeTracking();

protected:
    void onShow() override { FormShow(); }

private:
    void search(data::Query &query, QLineEdit *filterBox);
    void selectCurrent(data::Query &query, data::Field &articol);
    void filterChanged(data::Query &query, QLineEdit *filterBox, widgets::GridLink &grid);
};

extern TmArticolCautaB2B *mArticolCautaB2B;

} // namespace brevant
