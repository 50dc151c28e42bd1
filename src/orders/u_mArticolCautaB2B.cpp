/*
 * Lets the user pick articles from three database lists into an in-memory selection that the
 * orders screen reads after OK. A list is read only when its Search button (Button3, Button4 or
 * Button7) is pressed, and that press also enables the list's filter box. Typing in the box
 * narrows the list to articles whose name starts with the text. Button2, Button1 and Button9
 * append the current article of the stock, service and six-month list to dsSelected with quantity
 * 1, Button8 removes the current selection row, and Button5 or Button6 closes the dialog with mrOk
 * or mrCancel.
 */
#include "orders/u_mArticolCautaB2B.h"
#include "ui_u_mArticolCautaB2B.h"

#include "session/header.h"
#include "session/u_dmCon.h"
#include "widgets/errorguard.h"
#include "widgets/style.h"

#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

namespace brevant {
namespace {

// Tall tabs with bold captions, wide enough to share the dialog's width.
void styleTabs(QTabWidget *tabs)
{
    // Bold tab captions; setExpanding(false) leaves the tab widths to the style sheet below
    // instead of letting the bar stretch them.
    QTabBar *bar = tabs->tabBar();
    widgets::setBold(bar);
    bar->setExpanding(false);
    // With three tabs the widths add up to 826 px, and the last tab is a pixel wider than the
    // others.
    bar->setStyleSheet(QStringLiteral("QTabBar::tab { height: 49px; padding: 0px; margin: 0px; }"
                                      "QTabBar::tab:first { width: 275px; }"
                                      "QTabBar::tab:middle { width: 275px; }"
                                      "QTabBar::tab:last { width: 276px; }"));
}

} // namespace

// Starts null; nothing in this file assigns it.
TmArticolCautaB2B *mArticolCautaB2B = nullptr;

using data::FieldType;

// Members are built in declaration order, so each query exists before the addField calls that bind
// its field references. dsArt6Luni lists each article once from 'FactCI' documents of the given
// partener dated from six months before today. It is left-joined to the stock view, so an article
// with no stock row still appears, with null cant_stoc, um and cod_bare; Button7Click sets its
// :partener.
TmArticolCautaB2B::TmArticolCautaB2B(TdmCon &con, QWidget *parent)
    : widgets::ModalForm(parent), con_(con), ui_(std::make_unique<Ui::TmArticolCautaB2B>()),
      dsArtStoc(QStringLiteral("dsArtStoc"), con_.conZul, QString::fromUtf8(kStockSql)),
      dsArtStocarticol(dsArtStoc.addField(QStringLiteral("articol"), FieldType::String, 200)),
      dsArtStoccant(dsArtStoc.addField(QStringLiteral("cant"), FieldType::Float)),
      dsArtStocum(dsArtStoc.addField(QStringLiteral("um"), FieldType::String, 5)),
      dsArtStoccod_bare(dsArtStoc.addField(QStringLiteral("cod_bare"), FieldType::String, 20)),
      dsArtServ(QStringLiteral("dsArtServ"), con_.conZul,
                QStringLiteral("select articol, cod_bare from articol where not da_nu_stocabil and "
                               "da_nu_listare_catalog order by articol ;")),
      dsArtServarticol(dsArtServ.addField(QStringLiteral("articol"), FieldType::String, 200)),
      dsArtServcod_bare(dsArtServ.addField(QStringLiteral("cod_bare"), FieldType::String, 20)),
      dsArt6Luni(QStringLiteral("dsArt6Luni"), con_.conZul,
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
      dsSelectedarticol(dsSelected.addField(QStringLiteral("articol"), FieldType::String, 200))
{
    ui_->setupUi(this);

    using C = widgets::GridColumn;
    using Columns = std::vector<C>;
    // Each grid link pairs a grid with a dataset and names the field each column shows, with its
    // caption and width in pixels.
    LinkGridToDataSourceBindSourceDB1 = std::make_unique<widgets::GridLink>(
        ui_->StringGrid1, dsArtStoc,
        Columns{C{QStringLiteral("Articol"), QStringLiteral("articol"), 500, true},
                C{QStringLiteral("Cantitate"), QStringLiteral("cant"), 80, true},
                C{QStringLiteral("UM"), QStringLiteral("um"), 50, true},
                C{QStringLiteral("CodBare"), QStringLiteral("cod_bare"), 170, true}});
    LinkGridToDataSourceBindSourceDB3 = std::make_unique<widgets::GridLink>(
        ui_->StringGrid3, dsArtServ,
        Columns{C{QStringLiteral("Articol"), QStringLiteral("articol"), 500, true},
                C{QStringLiteral("CodBare"), QStringLiteral("cod_bare"), 170, true}});
    LinkGridToDataSourceBindSourceDB4 = std::make_unique<widgets::GridLink>(
        ui_->StringGrid4, dsArt6Luni,
        Columns{C{QStringLiteral("Articol"), QStringLiteral("articol"), 500, true},
                C{QStringLiteral("Stoc"), QStringLiteral("cant_stoc"), 80, true},
                C{QStringLiteral("UM"), QStringLiteral("um"), 50, true},
                C{QStringLiteral("CodBare"), QStringLiteral("cod_bare"), 170, true}});
    // Of all four grids, only this quantity column has its last flag false; the orders screen
    // copies this cant into the position it creates.
    LinkGridToDataSourceBindSourceDB2 = std::make_unique<widgets::GridLink>(
        ui_->StringGrid2, dsSelected,
        Columns{C{QStringLiteral("Cantitate"), QStringLiteral("cant"), 70, false},
                C{QStringLiteral("Articol"), QStringLiteral("articol"), 700, true}});

    session::styleScreenHeader(con_, this, {ui_->Label1, ui_->Label2}, ui_->LabelFurnizor);
    styleTabs(ui_->TabControl1);
    ui_->TabControl1->setCurrentIndex(0);
    // The selection keeps its height; the lists take the rest.
    constexpr int selectionHeight = 190;
    // Stretch factors 1 and 0 hand any later change in height to the lists only.
    ui_->Splitter1->setStretchFactor(0, 1);
    ui_->Splitter1->setStretchFactor(1, 0);
    // Initial sizes: for a dialog 700 px high with a 5 px handle, the lists get 700 - 5 - 190 =
    // 505 px.
    ui_->Splitter1->setSizes({height() - ui_->Splitter1->handleWidth() - selectionHeight, selectionHeight});

    for (QPushButton *button : findChildren<QPushButton *>()) {
        widgets::setPressedTomato(button);
        // Enter in a filter box must not press a button of the dialog.
        button->setAutoDefault(false);
    }
    widgets::connectHandler(ui_->Button3, &QPushButton::clicked, this, &TmArticolCautaB2B::Button3Click);
    widgets::connectHandler(ui_->Button4, &QPushButton::clicked, this, &TmArticolCautaB2B::Button4Click);
    widgets::connectHandler(ui_->Button7, &QPushButton::clicked, this, &TmArticolCautaB2B::Button7Click);
    widgets::connectHandler(ui_->Button2, &QPushButton::clicked, this, &TmArticolCautaB2B::Button2Click);
    widgets::connectHandler(ui_->Button1, &QPushButton::clicked, this, &TmArticolCautaB2B::Button1Click);
    widgets::connectHandler(ui_->Button9, &QPushButton::clicked, this, &TmArticolCautaB2B::Button9Click);
    widgets::connectHandler(ui_->Button8, &QPushButton::clicked, this, &TmArticolCautaB2B::Button8Click);
    // Button5 and Button6 end the modal run. The orders screen turns the selection into positions
    // only on mrOk, and after Cancel the selection stays for the next showing.
    connect(ui_->Button5, &QPushButton::clicked, this, [this] { done(widgets::mrOk); });
    connect(ui_->Button6, &QPushButton::clicked, this, [this] { done(widgets::mrCancel); });

    // Filtering follows each keystroke: Edit2 drives the stock list, Edit3 the services and Edit1
    // the six-month list.
    widgets::connectHandler(ui_->Edit2, &QLineEdit::textChanged, this, &TmArticolCautaB2B::Edit2ChangeTracking);
    widgets::connectHandler(ui_->Edit3, &QLineEdit::textChanged, this, &TmArticolCautaB2B::Edit3ChangeTracking);
    widgets::connectHandler(ui_->Edit1, &QLineEdit::textChanged, this, &TmArticolCautaB2B::Edit1ChangeTracking);
}

TmArticolCautaB2B::~TmArticolCautaB2B() = default;

void TmArticolCautaB2B::FormShow()
{
    // Runs on every showing, so the case-insensitive setting also covers lists read during an
    // earlier showing.
    for (data::Query *q : {&dsArtStoc, &dsArtServ, &dsArt6Luni})
        q->setFilterCaseInsensitive(true);
    // Rows selected earlier and not transferred are kept.
    if (!dsSelected.isActive())
        dsSelected.open();
    // A filter box is usable only once its list has been read, so before the first Search it stays
    // disabled.
    ui_->Edit2->setEnabled(dsArtStoc.isActive());
    ui_->Edit3->setEnabled(dsArtServ.isActive());
    ui_->Edit1->setEnabled(dsArt6Luni.isActive());
}

void TmArticolCautaB2B::search(data::Query &query, QLineEdit *filterBox)
{
    // Each press runs the query again; if the run leaves the query inactive, its filter box is
    // disabled.
    query.run();
    filterBox->setEnabled(query.isActive());
}

void TmArticolCautaB2B::Button3Click() { search(dsArtStoc, ui_->Edit2); }
void TmArticolCautaB2B::Button4Click() { search(dsArtServ, ui_->Edit3); }

void TmArticolCautaB2B::Button7Click()
{
    // The client is taken at each press, so the list follows the session's client at that moment.
    dsArt6Luni.setParam(QStringLiteral("partener"), con_.glB2B_client);
    search(dsArt6Luni, ui_->Edit1);
}

void TmArticolCautaB2B::selectCurrent(data::Query &query, data::Field &articol)
{
    // Nothing to take from a list not read yet or with no row (left by the filter).
    if (!query.isActive() || query.isEmpty())
        return;
    const QString article = articol.asString();
    dsSelected.append();
    dsSelectedarticol.setValue(article);
    // Each press appends a new row with quantity 1, even when the article is already in the
    // selection: pressing twice gives two rows, not quantity 2.
    dsSelectedcant.setValue(1.0);
    dsSelected.post();
}

void TmArticolCautaB2B::Button2Click() { selectCurrent(dsArtStoc, dsArtStocarticol); }
void TmArticolCautaB2B::Button1Click() { selectCurrent(dsArtServ, dsArtServarticol); }
void TmArticolCautaB2B::Button9Click() { selectCurrent(dsArt6Luni, dsArt6Luniarticol); }

void TmArticolCautaB2B::Button8Click() { dsSelected.remove(); }

void TmArticolCautaB2B::filterChanged(data::Query &query, QLineEdit *filterBox, widgets::GridLink &grid)
{
    const QString text = filterBox->text();
    if (!text.isEmpty()) {
        // Typed text is a prefix; wildcards the user types work as well.
        QString pattern = text;
        // Quotes are doubled so they stay inside the filter's literal: typing O'Re gives articol =
        // 'O''Re*'.
        pattern.replace(u'\'', QStringLiteral("''"));
        query.setFilter(QStringLiteral("articol = '") + pattern + QStringLiteral("*'"));
        query.setFiltered(true);
    } else {
        // An empty box turns filtering off, which shows the whole list instead of matching a bare
        // *.
        query.setFiltered(false);
    }
    // The grid is rebuilt on every change, so it shows only the rows the filter now lets through.
    grid.rebuild();
}

void TmArticolCautaB2B::Edit2ChangeTracking()
{
    filterChanged(dsArtStoc, ui_->Edit2, *LinkGridToDataSourceBindSourceDB1);
}
void TmArticolCautaB2B::Edit3ChangeTracking()
{
    filterChanged(dsArtServ, ui_->Edit3, *LinkGridToDataSourceBindSourceDB3);
}
void TmArticolCautaB2B::Edit1ChangeTracking()
{
    filterChanged(dsArt6Luni, ui_->Edit1, *LinkGridToDataSourceBindSourceDB4);
}

} // namespace brevant
