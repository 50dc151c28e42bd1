/*
 * Lists what the firm still owes the session's chosen partner, with totals within term, past term
 * and of unallocated advances. It also prints an invoice from the list and opens an ageing
 * analysis. Each showing sets the partner, reruns dsRestPlataCurent and rebuilds the grid; a hide
 * that does not come from the window system closes the dataset again. The three total boxes are
 * bound to window-sum columns of the same query, and the ageing window is built from the rows the
 * query holds when its menu action runs.
 */
#include "account/u_wRestDePlata.h"
#include "ui_u_wRestDePlata.h"

#include "account/documentprint.h"
#include "account/overdueanalysis.h"
#include "core/error.h"
#include "session/header.h"
#include "session/u_dmCon.h"
#include "widgets/errorguard.h"
#include "widgets/gridmenu.h"
#include "widgets/style.h"

#include <QHideEvent>

namespace brevant {

TwRestDePlata *wRestDePlata = nullptr;

using data::FieldType;
using widgets::GridColumn;
using widgets::kGridDefaultWidth;

// procedures_ is only stored here and dereferenced when printing, so the procedures object may be
// built after this window.
TwRestDePlata::TwRestDePlata(TdmCon &con, Later<TfmxProcedures> procedures, QWidget *parent)
    : widgets::Form(parent), con_(con), procedures_(procedures),
      dsRestPlataCurent(QStringLiteral("dsRestPlataCurent"), con_.conZul, QString::fromUtf8(kRemainingSql)),
      dsRestPlataCurentdata_doc(dsRestPlataCurent.addField(QStringLiteral("data_doc"), FieldType::Date)),
      dsRestPlataCurenttip_doc(dsRestPlataCurent.addField(QStringLiteral("tip_doc"), FieldType::String, 7)),
      dsRestPlataCurentnr_doc(dsRestPlataCurent.addField(QStringLiteral("nr_doc"), FieldType::String, 15)),
      dsRestPlataCurentpartener(dsRestPlataCurent.addField(QStringLiteral("partener"), FieldType::String, 100)),
      dsRestPlataCurentmoneda(dsRestPlataCurent.addField(QStringLiteral("moneda"), FieldType::String, 3)),
      dsRestPlataCurentcurs(dsRestPlataCurent.addField(QStringLiteral("curs"), FieldType::Float)),
      dsRestPlataCurentval_mon(dsRestPlataCurent.addField(QStringLiteral("val_mon"), FieldType::Float)),
      dsRestPlataCurentval_mon_avans(dsRestPlataCurent.addField(QStringLiteral("val_mon_avans"), FieldType::Float)),
      dsRestPlataCurentrest_mon_com(dsRestPlataCurent.addField(QStringLiteral("rest_mon_com"), FieldType::Float)),
      dsRestPlataCurentdata_scadenta(dsRestPlataCurent.addField(QStringLiteral("data_scadenta"), FieldType::Date)),
      dsRestPlataCurentzile_intirziere(
          dsRestPlataCurent.addField(QStringLiteral("zile_intirziere"), FieldType::Integer)),
      dsRestPlataCurentrest_mon_com_lei(
          dsRestPlataCurent.addField(QStringLiteral("rest_mon_com_lei"), FieldType::Float)),
      dsRestPlataCurentval_mon_avans_lei(
          dsRestPlataCurent.addField(QStringLiteral("val_mon_avans_lei"), FieldType::Float)),
      dsRestPlataCurentsum_rest_mon_com_lei_in_termen(
          dsRestPlataCurent.addField(QStringLiteral("sum_rest_mon_com_lei_in_termen"), FieldType::Float).setReadOnly()),
      dsRestPlataCurentsum_rest_mon_com_lei_termen_depasit(
          dsRestPlataCurent.addField(QStringLiteral("sum_rest_mon_com_lei_termen_depasit"), FieldType::Float)
              .setReadOnly()),
      dsRestPlataCurentsum_val_mon_avans_lei(
          dsRestPlataCurent.addField(QStringLiteral("sum_val_mon_avans_lei"), FieldType::Float).setReadOnly()),
      dsRaportTipizate(QStringLiteral("dsRaportTipizate"), con_.conZul,
                       QStringLiteral("select r_java_service from raport_tipizate where tipizat = 'FactCIM';")),
      dsRaportTipizater_java_service(dsRaportTipizate.addField(QStringLiteral("r_java_service"), FieldType::String)),
      ui_(std::make_unique<Ui::TwRestDePlata>())
{
    ui_->setupUi(this);
    session::styleScreenHeader(con_, this, {ui_->Label1}, ui_->LabelFurnizor);
    for (QLabel *label : {ui_->Label2, ui_->Label4, ui_->Label3})
        widgets::setBold(label);
    widgets::setPressedTomato(ui_->ButtonPrint);

    // The column order puts the lei amounts and the days of delay right after the document key;
    // the currency columns follow.
    LinkGridToDataSourceBindSourceDB1 =
        std::make_unique<widgets::GridLink>(ui_->StringGrid1, dsRestPlataCurent,
                                            std::vector<GridColumn>{
                                                GridColumn::named(QStringLiteral("data_doc"), 90),
                                                GridColumn::named(QStringLiteral("tip_doc"), kGridDefaultWidth),
                                                GridColumn::named(QStringLiteral("nr_doc"), 90),
                                                GridColumn::named(QStringLiteral("val_mon_avans_lei"), 130),
                                                GridColumn::named(QStringLiteral("rest_mon_com_lei"), 130),
                                                GridColumn::named(QStringLiteral("zile_intirziere"), 90),
                                                GridColumn::named(QStringLiteral("moneda"), kGridDefaultWidth),
                                                GridColumn::named(QStringLiteral("curs"), kGridDefaultWidth),
                                                GridColumn::named(QStringLiteral("rest_mon_com"), 120),
                                                GridColumn::named(QStringLiteral("val_mon"), 90),
                                                GridColumn::named(QStringLiteral("val_mon_avans"), 120),
                                                GridColumn::named(QStringLiteral("data_scadenta"), 120),
                                            });
    LinkGridToDataSourceBindSourceDB1->setLines(widgets::GridLines::ColumnsOnly);
    // No period function is passed: this list has no date range to describe.
    session::describeList(con_, *LinkGridToDataSourceBindSourceDB1, ui_->Label1);
    LinkGridToDataSourceBindSourceDB1->menu()->addScreenAction(QStringLiteral("Analiza pe vechime..."),
                                                               [this] { AnalizaPeVechimeClick(); });
    // The totals' fields are read-only, so the boxes only show them.
    LinkControlToField1 = std::make_unique<widgets::FieldLink>(ui_->EditRestDePlataInTermen, dsRestPlataCurent,
                                                               QStringLiteral("sum_rest_mon_com_lei_in_termen"));
    // The sums use over (), so every row carries the same totals and the boxes show them whichever
    // row is current. Take rows with delays 0, 5 and empty carrying 100, 40 and 10 lei. Within
    // term comes to 100 and past term to 40. The row with no delay counts in neither, since not
    // applied to an unknown comparison stays unknown.
    LinkControlToField2 = std::make_unique<widgets::FieldLink>(ui_->EditRestDePlataTermenDepasit, dsRestPlataCurent,
                                                               QStringLiteral("sum_rest_mon_com_lei_termen_depasit"));
    LinkControlToField3 = std::make_unique<widgets::FieldLink>(ui_->EditAvansNerepartizat, dsRestPlataCurent,
                                                               QStringLiteral("sum_val_mon_avans_lei"));

    widgets::connectHandler(ui_->ButtonPrint, &QPushButton::clicked, this, &TwRestDePlata::ButtonPrintClick);
}

TwRestDePlata::~TwRestDePlata() = default;

void TwRestDePlata::FormShow()
{
    // The parameter is set on every showing, so the list follows the session's current client.
    dsRestPlataCurent.setParam(QStringLiteral("Partener"), con_.glB2B_client);
    dsRestPlataCurent.run();
    // The grid is rebuilt after each run so it takes the new result.
    LinkGridToDataSourceBindSourceDB1->rebuild();
    // The list is what the user came for; the total boxes are read-only.
    ui_->StringGrid1->setFocus();
}

void TwRestDePlata::hideEvent(QHideEvent *event)
{
    // The base class handles the hide first; the close below only frees the rows.
    widgets::Form::hideEvent(event);
    // Shown again, the window reads everything anew: a closed one needs no
    // rows, and releasing them now spares the next showing that work. A
    // minimised window (a hide from the window system) keeps them, since
    // its restore reads nothing.
    if (!event->spontaneous())
        dsRestPlataCurent.close();
}

void TwRestDePlata::ButtonPrintClick()
{
    // On an empty list the type reads empty.
    const QString tipDoc = dsRestPlataCurenttip_doc.asString();
    // This is an exact, case-sensitive match on the invoice type; any other type, including an
    // empty one, is refused before anything is queried.
    if (tipDoc != u"FactCI")
        throw Error(QStringLiteral("Se pot lista doar facturi..."));
    // procedures_ is dereferenced only now, when the procedures object exists. dsRaportTipizate
    // needs no parameter because its statement names the invoice report itself.
    account::printDocument(*procedures_, dsRaportTipizate, dsRestPlataCurentdata_doc.asDate(), tipDoc,
                           dsRestPlataCurentnr_doc.asString());
}

void TwRestDePlata::AnalizaPeVechimeClick()
{
    // The window is built once as a child of this window and reused by later clicks.
    if (!analiza_)
        analiza_ = new account::TwAnalizaVechime(this);
    // The analysis is recomputed on each click from the rows dsRestPlataCurent holds now, together
    // with the session's supplier and client.
    analiza_->showAnalysis(account::analyseOverdue(dsRestPlataCurent), con_.glB2B_furnizor, con_.glB2B_client);
    // Show, raise and activate together bring an already open analysis window to the front instead
    // of leaving it behind this one.
    analiza_->show();
    analiza_->raise();
    analiza_->activateWindow();
}

} // namespace brevant
