#include "orders/u_mArticolCautaB2B.h"
#include "ui_u_mArticolCautaB2B.h"

#include "session/u_dmCon.h"
#include "ui/errorguard.h"
#include "ui/style.h"

#include <QPushButton>

namespace brevant {

TmArticolCautaB2B *mArticolCautaB2B = nullptr;

using data::FieldType;

TmArticolCautaB2B::TmArticolCautaB2B(QWidget *parent)
    : ui::ModalForm(parent),
      dsArtStoc(QStringLiteral("dsArtStoc"), dmCon->conZul,
                QStringLiteral("select * from view_stoc_curent_b2b_det order by articol ;")),
      dsArtStocarticol(dsArtStoc.addField(QStringLiteral("articol"), FieldType::String, 200)),
      dsArtStoccant(dsArtStoc.addField(QStringLiteral("cant"), FieldType::Float)),
      dsArtStocum(dsArtStoc.addField(QStringLiteral("um"), FieldType::String, 5)),
      dsArtStoccod_bare(dsArtStoc.addField(QStringLiteral("cod_bare"), FieldType::String, 20)),
      dsArtServ(QStringLiteral("dsArtServ"), dmCon->conZul,
                QStringLiteral("select articol, cod_bare from articol where not da_nu_stocabil and "
                               "da_nu_listare_catalog order by articol ;")),
      dsArtServarticol(dsArtServ.addField(QStringLiteral("articol"), FieldType::String, 200)),
      dsArtServcod_bare(dsArtServ.addField(QStringLiteral("cod_bare"), FieldType::String, 20)),
      dsArt6Luni(QStringLiteral("dsArt6Luni"), dmCon->conZul,
                 QStringLiteral("select vanz.*, view_stoc_curent_b2b_det.cant as cant_stoc, "
                                "view_stoc_curent_b2b_det.um, view_stoc_curent_b2b_det.cod_bare from ( select "
                                "distinct on (doc_poz.articol)doc_poz.articol from doc left outer join doc_poz on "
                                "doc.data_doc = doc_poz.data_doc and doc.tip_doc = doc_poz.tip_doc and doc.nr_doc "
                                "= doc_poz.nr_doc where doc.data_doc >= cast(current_date - interval '6 months' as "
                                "date) and doc.tip_doc = 'FactCI' and partener = :partener ) as vanz left outer "
                                "join view_stoc_curent_b2b_det on vanz.articol = view_stoc_curent_b2b_det.articol "
                                "order by vanz.articol ;")),
      dsArt6Luniarticol(dsArt6Luni.addField(QStringLiteral("articol"), FieldType::String, 200)),
      dsArt6Lunicant_stoc(dsArt6Luni.addField(QStringLiteral("cant_stoc"), FieldType::Float)),
      dsArt6Lunium(dsArt6Luni.addField(QStringLiteral("um"), FieldType::String, 5)),
      dsArt6Lunicod_bare(dsArt6Luni.addField(QStringLiteral("cod_bare"), FieldType::String, 20)),
      dsSelected(QStringLiteral("dsSelected")),
      dsSelectedcant(dsSelected.addField(QStringLiteral("cant"), FieldType::Float)),
      dsSelectedarticol(dsSelected.addField(QStringLiteral("articol"), FieldType::String, 200)),
      ui_(std::make_unique<Ui::TmArticolCautaB2B>())
{
    ui_->setupUi(this);

    using C = ui::GridColumn;
    LinkGridToDataSourceBindSourceDB1 = new ui::GridLink(
        ui_->StringGrid1, dsArtStoc,
        {C{QStringLiteral("Articol"), QStringLiteral("articol"), 500, true},
         C{QStringLiteral("Cantitate"), QStringLiteral("cant"), 80, true},
         C{QStringLiteral("UM"), QStringLiteral("um"), 50, true},
         C{QStringLiteral("CodBare"), QStringLiteral("cod_bare"), 170, true}},
        this);
    LinkGridToDataSourceBindSourceDB3 = new ui::GridLink(
        ui_->StringGrid3, dsArtServ,
        {C{QStringLiteral("Articol"), QStringLiteral("articol"), 500, true},
         C{QStringLiteral("CodBare"), QStringLiteral("cod_bare"), 170, true}},
        this);
    LinkGridToDataSourceBindSourceDB4 = new ui::GridLink(
        ui_->StringGrid4, dsArt6Luni,
        {C{QStringLiteral("Articol"), QStringLiteral("articol"), 500, true},
         C{QStringLiteral("Stoc"), QStringLiteral("cant_stoc"), 80, true},
         C{QStringLiteral("UM"), QStringLiteral("um"), 50, true},
         C{QStringLiteral("CodBare"), QStringLiteral("cod_bare"), 170, true}},
        this);
    LinkGridToDataSourceBindSourceDB2 = new ui::GridLink(
        ui_->StringGrid2, dsSelected,
        {C{QStringLiteral("Cantitate"), QStringLiteral("cant"), 70, false},
         C{QStringLiteral("Articol"), QStringLiteral("articol"), 700, true}},
        this);
}

TmArticolCautaB2B::~TmArticolCautaB2B()
{
    // The links watch the datasets, which are members and go before the
    // form's children would.
    for (ui::GridLink *&link : {std::ref(LinkGridToDataSourceBindSourceDB1), std::ref(LinkGridToDataSourceBindSourceDB2),
                                std::ref(LinkGridToDataSourceBindSourceDB3), std::ref(LinkGridToDataSourceBindSourceDB4)}) {
        delete link;
        link = nullptr;
    }
}

void TmArticolCautaB2B::FormShow() {}
void TmArticolCautaB2B::Button3Click() {}
void TmArticolCautaB2B::Button4Click() {}
void TmArticolCautaB2B::Button7Click() {}
void TmArticolCautaB2B::Button2Click() {}
void TmArticolCautaB2B::Button1Click() {}
void TmArticolCautaB2B::Button9Click() {}
void TmArticolCautaB2B::Button8Click() {}
void TmArticolCautaB2B::Edit2ChangeTracking() {}
void TmArticolCautaB2B::Edit3ChangeTracking() {}
void TmArticolCautaB2B::Edit1ChangeTracking() {}

} // namespace brevant
