/*
 * Runs the firm's B2B order screen over two TdmB2B datasets: dsCmdB2B holds the client's orders
 * and dsCmdPozB2B the positions, shown in two grids and a total box. Buttons re-read, add and
 * delete orders; save, cancel and delete positions; add positions through the article dialog; and
 * finalise the current order through the confirmation dialog. Both dialogs answer through
 * callbacks passed to showModal. The module calls back through onPositionsReread, which is set in
 * the constructor and cleared in the destructor.
 */
#include "orders/u_wCmdB2B.h"
#include "ui_u_wCmdB2B.h"

#include "orders/u_dmB2B.h"
#include "orders/u_mArticolCautaB2B.h"
#include "orders/u_wConfirm.h"
#include "session/header.h"
#include "session/u_dmCon.h"
#include "widgets/errorguard.h"
#include "widgets/style.h"

namespace brevant {

TwCmdB2B *wCmdB2B = nullptr;

// The two dialogs are only stored here; the button handlers are the first to use them.
TwCmdB2B::TwCmdB2B(TdmCon &con, TdmB2B &dm, Later<TmArticolCautaB2B> articles, Later<TwConfirm> confirm,
                   QWidget *parent)
    : widgets::Form(parent), con_(con), dm_(dm), articles_(articles), confirm_(confirm),
      ui_(std::make_unique<Ui::TwCmdB2B>())
{
    ui_->setupUi(this);
    session::styleScreenHeader(con_, this, {ui_->labelComenzi, ui_->LabelPozitii}, ui_->LabelFurnizor);
    widgets::setBold(ui_->Label1);
    widgets::setBold(ui_->Edit1);
    widgets::setPressedTomato({ui_->Button1, ui_->Button2, ui_->Button3, ui_->Button4, ui_->Button5, ui_->Button6,
                               ui_->Button7, ui_->Button8});
    // The orders band keeps its height as the window grows; the positions take the rest.
    ui_->Splitter1->setStretchFactor(0, 0);
    ui_->Splitter1->setStretchFactor(1, 1);
    // The orders pane starts at 208 px and the positions take what is left: for a window 600 px
    // high, 600 - 81 - 32 - 208 = 279 px.
    ui_->Splitter1->setSizes({208, height() - 81 - 32 - 208});

    LinkGridToDataSourceBindSourceDB1 = std::make_unique<widgets::GridLink>(
        ui_->StringGrid1, dm_.dsCmdB2B,
        std::vector<widgets::GridColumn>{
            {QStringLiteral("IdTranz"), QStringLiteral("id_tranz"), 170, true},
            {QStringLiteral("DataLivrareCmd"), QStringLiteral("data_livrare_cmd"), 95, false},
            {QStringLiteral("Observatii"), QStringLiteral("obs"), 250, false},
            {QStringLiteral("DataFinalizare"), QStringLiteral("data_finalizare"), 150, true},
            {QStringLiteral("DataPreluareFurnizor"), QStringLiteral("data_preluare_furnizor"), 150, true},
            {QStringLiteral("UserEmailAdr"), QStringLiteral("user_email_adr"), 150, true},
        });
    LinkGridToDataSourceBindSourceDB2 = std::make_unique<widgets::GridLink>(
        ui_->StringGrid2, dm_.dsCmdPozB2B,
        std::vector<widgets::GridColumn>{
            {QStringLiteral("Articol"), QStringLiteral("articol"), 500, true},
            {QStringLiteral("Cantitate"), QStringLiteral("cant"), 70, false},
            {QStringLiteral("UM"), QStringLiteral("um"), 50, true},
            {QStringLiteral("PretFaraTVA"), QStringLiteral("pret_vanz_lei"), 100, true},
            {QStringLiteral("%TVA"), QStringLiteral("proc_tva"), 50, true},
            {QStringLiteral("ValCuTVA"), QStringLiteral("val_cu_tva"), 100, true},
        });
    session::describeList(con_, *LinkGridToDataSourceBindSourceDB1, ui_->labelComenzi);
    session::describeList(con_, *LinkGridToDataSourceBindSourceDB2, ui_->LabelPozitii);
    // The total box shows the positions dataset's total_val_cu_tva field rather than a sum taken
    // over the grid.
    LinkControlToField1 =
        std::make_unique<widgets::FieldLink>(ui_->Edit1, dm_.dsCmdPozB2B, QStringLiteral("total_val_cu_tva"));
    // The total is the database's sum; anything typed over it would mean nothing.
    ui_->Edit1->setReadOnly(true);

    // The current order stays marked while the user works in the positions.
    QPalette palette = ui_->StringGrid1->palette();
    // This works by copying the Active highlight colours into the Inactive group, which Qt uses
    // when the grid lacks focus.
    for (QPalette::ColorRole role : {QPalette::Highlight, QPalette::HighlightedText})
        palette.setColor(QPalette::Inactive, role, palette.color(QPalette::Active, role));
    ui_->StringGrid1->setPalette(palette);

    // Whenever the module re-reads the positions, their grid is rebuilt to match.
    dm_.onPositionsReread = [this] { LinkGridToDataSourceBindSourceDB2->rebuild(); };

    widgets::connectHandler(ui_->Button1, &QPushButton::clicked, this, &TwCmdB2B::Button1Click);
    widgets::connectHandler(ui_->Button2, &QPushButton::clicked, this, &TwCmdB2B::Button2Click);
    widgets::connectHandler(ui_->Button3, &QPushButton::clicked, this, &TwCmdB2B::Button3Click);
    widgets::connectHandler(ui_->Button4, &QPushButton::clicked, this, &TwCmdB2B::Button4Click);
    widgets::connectHandler(ui_->Button5, &QPushButton::clicked, this, &TwCmdB2B::Button5Click);
    widgets::connectHandler(ui_->Button6, &QPushButton::clicked, this, &TwCmdB2B::Button6Click);
    widgets::connectHandler(ui_->Button7, &QPushButton::clicked, this, &TwCmdB2B::Button7Click);
    widgets::connectHandler(ui_->Button8, &QPushButton::clicked, this, &TwCmdB2B::Button8Click);
}

// Cleared so the module cannot call the lambda, which captures this window, after the window is
// gone.
TwCmdB2B::~TwCmdB2B() { dm_.onPositionsReread = nullptr; }

void TwCmdB2B::FormShow()
{
    // Each showing re-reads the orders for the session's current client, then the positions.
    dm_.dsCmdB2B.setParam(QStringLiteral("pPartener"), con_.glB2B_client);
    dm_.dsCmdB2B.run();
    dm_.dsCmdPozB2B.run();
}

void TwCmdB2B::Button1Click()
{
    // Unlike FormShow, this closes the positions while the orders are re-read and opens them
    // afterwards instead of re-running them. The client parameter is still the one set by the last
    // FormShow.
    dm_.dsCmdPozB2B.close();
    dm_.dsCmdB2B.run();
    dm_.dsCmdPozB2B.open();
}

void TwCmdB2B::Button2Click()
{
    data::Query &orders = dm_.dsCmdB2B;
    orders.first();
    // A new order is posted at once, with no values entered, and the grid is rebuilt to show it.
    orders.insert();
    // A refused row is dropped by the module's post-error handler.
    orders.post();
    LinkGridToDataSourceBindSourceDB1->rebuild();
}

void TwCmdB2B::Button3Click() { dm_.dsCmdB2B.remove(); }

void TwCmdB2B::Button4Click()
{
    // Positions without an order would be written nowhere.
    dm_.requireCurrentOrder();
    // The dialog's answer arrives later through this callback, not as a return value.
    articles_->showModal([this](int result) { articlesChosen(result); });
}

void TwCmdB2B::articlesChosen(int modalResult)
{
    // Cancel leaves the dialog's selection in place for the next time it opens.
    if (modalResult == widgets::mrOk)
        transferSelection();
}

void TwCmdB2B::transferSelection()
{
    data::MemTable &selection = articles_->dsSelected;
    data::Query &positions = dm_.dsCmdPozB2B;
    // Set only when the loop has emptied the selection. A failure, or a selection that was never
    // opened, leaves it false, and this window's grids are then not rebuilt.
    bool completed = false;
    // Errors stop the transfer here with their message; rows already stored
    // are out of the selection, so pressing OK again adds only what is left.
    widgets::guarded([&] {
        try {
            dm_.requireCurrentOrder();
            if (!selection.isActive())
                return;
            selection.first(); // stores a quantity still being edited
            // Works on the first row each time and removes it once stored, so the loop ends when
            // the table is empty. Example: with three rows where the second fails to post, the
            // first is gone and the other two stay for another OK.
            while (!selection.isEmpty()) {
                selection.first();
                positions.append();
                dm_.dsCmdPozB2Barticol.setValue(articles_->dsSelectedarticol.value());
                dm_.dsCmdPozB2Bcant.setValue(articles_->dsSelectedcant.value());
                try {
                    positions.post();
                } catch (...) {
                    // Stored, but what came after (the re-read) failed: the row is done all the same.
                    if (positions.isActive() && positions.state() == data::DatasetState::Browse)
                        selection.remove();
                    throw;
                }
                selection.remove();
            }
            selection.emptyTable();
            completed = true;
        } catch (...) {
            // A row still in Insert state was never stored; cancelling it keeps a half-filled
            // position out of the dataset.
            if (positions.isActive() && positions.state() == data::DatasetState::Insert)
                positions.cancel();
            throw;
        }
    });
    // Rebuilt on success and on failure, since rows may have left the selection either way.
    articles_->LinkGridToDataSourceBindSourceDB2->rebuild();
    if (completed) {
        LinkGridToDataSourceBindSourceDB1->rebuild();
        LinkGridToDataSourceBindSourceDB2->rebuild();
    }
}

void TwCmdB2B::Button5Click() { dm_.dsCmdPozB2B.remove(); }

void TwCmdB2B::Button6Click()
{
    data::Query &positions = dm_.dsCmdPozB2B;
    if (!positions.hasUnsavedChanges())
        return;
    positions.post();
    LinkGridToDataSourceBindSourceDB2->rebuild();
}

void TwCmdB2B::Button7Click() { dm_.dsCmdPozB2B.cancel(); }

void TwCmdB2B::Button8Click()
{
    dm_.requireOpenOrder();
    confirm_->setQuestion(QStringLiteral(
        "Sunteti sigur ca doriti sa finalizati comanda? Dupa finalizare, comanda nu se mai poate modifica!"));
    confirm_->showModal([this](int result) { finalizeConfirmed(result); });
}

void TwCmdB2B::finalizeConfirmed(int modalResult)
{
    if (modalResult != widgets::mrOk)
        return;
    // Only an OK answer finalises, and the session's user is passed along with it.
    dm_.finalizeCurrentOrder(con_.glUser);
}

} // namespace brevant
