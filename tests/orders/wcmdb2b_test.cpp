// The orders screen with the confirmation and article dialogs, offscreen,
// against the real supplier database.
#include "data/field.h"
#include "orders/orders_fixture.h"
#include "orders/u_mArticolCautaB2B.h"
#include "orders/u_wCmdB2B.h"
#include "orders/u_wConfirm.h"
#include "support/controls.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QSplitter>
#include <QTimer>

using namespace brevant;
using test::execSql;

namespace {

// The exact question the confirmation dialog must show before a finalisation; it is compared
// character for character, so the screen's wording and this text change together.
const QString kQuestion =
    QStringLiteral("Sunteti sigur ca doriti sa finalizati comanda? Dupa finalizare, comanda nu se mai poate modifica!");
// The message the screen reports when an action needs a current order and the firm has none; the
// no-orders test expects it once for each refused action.
const QString kNoOrder = QStringLiteral("Nu exista nicio comanda selectata! Adaugati intai o comanda.");

// Builds the orders screen with its article and confirmation dialogs over the fixture's session,
// and drives modal dialogs from inside their own event loop.
class WCmdB2BTest : public test::OrdersFixture {
protected:
    void SetUp() override
    {
        // The base must run first: it logs in, recreates the firm and creates the data module that
        // the screen receives by reference.
        OrdersFixture::SetUp();
        // The article dialog and the confirmation dialog are created before the screen because its
        // constructor takes references to both.
        articles = std::make_unique<TmArticolCautaB2B>(*con);
        confirm = std::make_unique<TwConfirm>();
        screen = std::make_unique<TwCmdB2B>(*con, *module, *articles, *confirm);
        f = test::Controls(screen.get());
    }
    void TearDown() override
    {
        // Stopping the timer first keeps a pending answer from firing at a dialog that is being
        // destroyed.
        answerTimer.stop();
        // Teardown runs in reverse order of creation: the screen holds references to the
        // confirmation dialog, the article dialog and the module, so it goes first, and the base
        // resets the module afterwards.
        screen.reset();
        confirm.reset();
        articles.reset();
        OrdersFixture::TearDown();
    }

    void showScreen()
    {
        screen->show();
        // Runs the show and layout events now, so that the geometry checks see the final sizes and
        // not the pre-show ones.
        QCoreApplication::processEvents();
    }

    // Presses `button`; a modal dialog it opens gets `result` after `inDialog` ran.
    // Returns whether the dialog showed at all.
    bool pressAnswering(QPushButton *button, widgets::ModalForm *dialog, int result,
                        const std::function<void()> &inDialog = {})
    {
        // Captured by reference. The lambda can only run while click() is still on the stack, and
        // the timer is stopped and disconnected before return, so the reference never outlives
        // this frame.
        bool shown = false;
        // A 0 ms single shot fires only when an event loop turns. Here that is the modal loop the
        // click opens; if the click opens nothing, the timer never gets a turn before the stop
        // below.
        answerTimer.setSingleShot(true);
        answerTimer.callOnTimeout([&, dialog, result] {
            // Visibility is recorded before inDialog runs, so a callback that closes the dialog
            // itself still counts as the dialog having shown.
            shown = dialog->isVisible();
            if (inDialog)
                inDialog();
            // done() is called only if the dialog is still open, so a dialog that inDialog already
            // closed does not get a second result.
            if (dialog->isVisible())
                dialog->done(result);
        });
        answerTimer.start(0);
        button->click();
        answerTimer.stop(); // the dialog never opened: the answer must not go to a later one
        // callOnTimeout adds a new connection on every call. Dropping them all here keeps the next
        // pressAnswering from running this call's handler as well.
        answerTimer.disconnect();
        return shown;
    }

    // Puts rows into the article dialog's selection as "Select" and editing the quantity would.
    void select(const std::vector<std::pair<QVariant, double>> &rows)
    {
        // The article dialog's in-memory selection, opened on first use. Rows persist across calls
        // and across showings of the dialog.
        data::MemTable &s = articles->dsSelected;
        if (!s.isActive())
            s.open();
        // Each pair becomes its own posted row, so the same article given twice stays as two rows,
        // as the transfer and cancel tests need.
        for (const auto &[article, quantity] : rows) {
            s.append();
            // A null QVariant leaves the row without an article; the partial-transfer test relies
            // on this to get a row the database refuses.
            articles->dsSelectedarticol.setValue(article);
            articles->dsSelectedcant.setValue(quantity);
            s.post();
        }
    }
    QStringList selectionLeft() const
    {
        // Rows come back as "articol|cant" in table order; a row with no article reads as "|3".
        return test::rowsAsText(articles->dsSelected, {QStringLiteral("articol"), QStringLiteral("cant")});
    }

    static QString cell(QTableView *grid, int row, int column)
    {
        // Uses the model's display text, so numbers are compared as the grid formats them.
        return grid->model()->index(row, column).data().toString();
    }
    static QStringList headers(QTableView *grid)
    {
        // Each column becomes "caption:width", for example "Articol:500", so one comparison checks
        // captions, widths and column order together.
        QStringList h;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            h << grid->model()->headerData(c, Qt::Horizontal).toString() + u':' + QString::number(grid->columnWidth(c));
        return h;
    }
    int positionsInDb(const QString &id)
    {
        // Counts straight from the database, independently of what the grid shows.
        return dbValue(QStringLiteral("select count(*) from b2b_c_poz where id_tranz = '%1'").arg(id)).toInt();
    }

    std::unique_ptr<TmArticolCautaB2B> articles;
    std::unique_ptr<TwConfirm> confirm;
    std::unique_ptr<TwCmdB2B> screen;
    test::Controls f;
    // Shared by every pressAnswering call; it is reconnected on each use and stopped in TearDown.
    QTimer answerTimer;
};

TEST_F(WCmdB2BTest, ShowsTheFirmsOrdersAndTheFirstOnesPositionsInTheDesignedWindow)
{
    // Two orders are stored one after the other; the screen is expected to list the later one
    // first.
    const QString older = storeOrder({{kVopsea, 1}});
    const QString newer = storeOrder({{kCiment, 10}, {kTeava, 25}});
    showScreen();
    // Asserted so that the layout checks below do not run against a screen that failed to open.
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    EXPECT_EQ(screen->windowTitle(), "wCmdB2B");
    EXPECT_EQ(screen->size(), QSize(993, 601));
    EXPECT_EQ(f.widget("LayoutHeader")->geometry(), QRect(0, 0, 993, 81));
    EXPECT_EQ(f.widget("LayoutComenzi")->geometry(), QRect(0, 0, 993, 208));
    EXPECT_EQ(f.get<QSplitter>("Splitter1")->handleWidth(), 32);
    EXPECT_EQ(f.widget("Layout4")->height(), 81);
    EXPECT_EQ(f.button("Button8")->geometry(), QRect(344, 32, 185, 44));
    EXPECT_EQ(f.edit("Edit1")->geometry(), QRect(656, 43, 113, 32));
    EXPECT_EQ(f.label("LabelFurnizor")->text(), QStringLiteral("Alfa Distribuție"));
    EXPECT_EQ(f.label("LabelFurnizor")->geometry(), QRect(336, 8, 649, 22));
    EXPECT_EQ(f.label("LabelFurnizor")->textFormat(), Qt::PlainText) << "a supplier's name is never markup";
    QStringList captions;
    // Button1 to Button3 and Button8 act on orders, and Button4 to Button7 on the current order's
    // positions; this is why "Adauga" and "Sterge" each appear twice.
    for (QPushButton *b : {f.button("Button1"), f.button("Button2"), f.button("Button3"), f.button("Button8"),
                           f.button("Button4"), f.button("Button6"), f.button("Button7"), f.button("Button5")})
        captions << b->text();
    EXPECT_EQ(captions.join(u','), "Cauta,Adauga,Sterge,Finalizeaza comanda,Adauga,Salveaza,Anuleaza,Sterge");

    EXPECT_EQ(headers(f.grid("StringGrid1")),
              (QStringList{"IdTranz:170", "DataLivrareCmd:95", "Observatii:250", "DataFinalizare:150",
                           "DataPreluareFurnizor:150", "UserEmailAdr:150"}));
    EXPECT_EQ(headers(f.grid("StringGrid2")),
              (QStringList{"Articol:500", "Cantitate:70", "UM:50", "PretFaraTVA:100", "%TVA:50", "ValCuTVA:100"}));
    auto *orders = f.grid("StringGrid1")->model();
    // In the orders grid only the delivery date and the remarks are editable. In the positions
    // grid the quantity is editable, while the line value with VAT is derived.
    EXPECT_TRUE(orders->flags(orders->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(orders->flags(orders->index(0, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(orders->flags(orders->index(0, 0)) & Qt::ItemIsEditable);
    auto *positions = f.grid("StringGrid2")->model();
    EXPECT_TRUE(positions->flags(positions->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(positions->flags(positions->index(0, 5)) & Qt::ItemIsEditable);

    // Row 0 holds the newer order, and its two positions are shown.
    ASSERT_EQ(orders->rowCount(), 2);
    EXPECT_EQ(cell(f.grid("StringGrid1"), 0, 0), newer);
    EXPECT_EQ(cell(f.grid("StringGrid1"), 1, 0), older);
    EXPECT_EQ(positions->rowCount(), 2);
    // The total with VAT is 10·32.5·1.19 + 25·12.34·1.19 = 386.75 + 367.115 = 753.865.
    EXPECT_EQ(f.edit("Edit1")->text(), data::formatGeneral(753.865));
    EXPECT_TRUE(f.edit("Edit1")->isReadOnly());

    // Choosing the other order shows its positions.
    f.grid("StringGrid1")->selectRow(1);
    // Selecting the other row makes it the current order, and the positions are read again for it.
    EXPECT_EQ(positions->rowCount(), 1);
    EXPECT_EQ(cell(f.grid("StringGrid2"), 0, 0), kVopsea);

    // The supplier's name keeps to the right edge.
    screen->resize(1193, 601);
    // right() is inclusive, so 1193 − 8 − 1 = 1184 puts the label's last pixel 8 px from the new
    // right edge.
    EXPECT_EQ(f.label("LabelFurnizor")->geometry().right(), 1193 - 8 - 1);

    // A taller window gives its height to the positions; the orders band keeps its 208.
    screen->resize(1193, 801);
    EXPECT_EQ(f.widget("LayoutComenzi")->height(), 208);
    // The positions band gets 801 − 81 (header) − 208 (orders) − 32 (splitter handle) = 480.
    EXPECT_EQ(f.widget("LayoutPozitiiCmd")->height(), 801 - 81 - 208 - 32);
    screen->resize(1193, 601);
    // Shrinking back still leaves the orders band at 208, so the positions band absorbs the loss
    // as well.
    EXPECT_EQ(f.widget("LayoutComenzi")->height(), 208);
}

TEST_F(WCmdB2BTest, NewOrderBecomesCurrentWithItsKeyAndARefusedOneShowsTheDatabaseMessage)
{
    storeOrder({{kCiment, 1}});
    showScreen();
    // Button2 inserts a new order for the logged-in client.
    f.button("Button2")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The key is read from the module after the insert, so a non-empty value means the
    // database-assigned id_tranz came back.
    const QString id = module->dsCmdB2Bid_tranz.asString();
    EXPECT_FALSE(id.isEmpty());
    EXPECT_EQ(f.grid("StringGrid1")->model()->rowCount(), 2);
    EXPECT_EQ(f.grid("StringGrid1")->selectionModel()->selectedRows().value(0).row(), 0);
    EXPECT_EQ(cell(f.grid("StringGrid1"), 0, 0), id);
    // A new order has no positions, and its total shows as empty text rather than a zero.
    EXPECT_EQ(f.grid("StringGrid2")->model()->rowCount(), 0);
    EXPECT_TRUE(f.edit("Edit1")->text().isEmpty());

    // A partner absent from partener makes the next insert fail on its foreign key.
    con->glB2B_client = QStringLiteral("FIRMĂ NECUNOSCUTĂ");
    f.button("Button2")->click();
    // The database's own message is passed on unchanged as the only error.
    EXPECT_EQ(errors,
              QStringList{QStringLiteral(
                  "insert or update on table \"b2b_c\" violates foreign key constraint \"b2b_c_partener_fkey\"")});
    // The refused order adds no row to the grid and none to b2b_c.
    EXPECT_EQ(f.grid("StringGrid1")->model()->rowCount(), 2);
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c where partener = '%1'").arg(kFirm)), "2");
}

TEST_F(WCmdB2BTest, CautaRereadsBothListsDroppingAnUnsavedQuantityAndStergeDeletesTheOrder)
{
    const QString first = storeOrder({{kCiment, 10}});
    showScreen();
    auto *positions = f.grid("StringGrid2")->model();
    // The quantity is edited in the grid but not saved, which leaves the positions dataset in edit
    // mode.
    ASSERT_TRUE(positions->setData(positions->index(0, 1), QStringLiteral("99"), Qt::EditRole));
    const QString other = storeOrder({{kTeava, 1}, {kVopsea, 1}}); // from another session meanwhile

    // Button1 reads both lists again, so the order stored meanwhile appears at the top and becomes
    // current.
    f.button("Button1")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(f.grid("StringGrid1")->model()->rowCount(), 2);
    EXPECT_EQ(cell(f.grid("StringGrid1"), 0, 0), other);
    EXPECT_EQ(positions->rowCount(), 2) << "the positions of the order now current";
    // The unsaved 99 never reached the database; the re-read discarded it.
    EXPECT_EQ(dbValue(QStringLiteral("select cant from b2b_c_poz where id_tranz = '%1'").arg(first)), "10");

    // Button3 deletes the current order; the remaining one becomes current, and its position is
    // shown.
    f.button("Button3")->click();
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c where id_tranz = '%1'").arg(other)), "0");
    EXPECT_EQ(f.grid("StringGrid1")->model()->rowCount(), 1);
    EXPECT_EQ(cell(f.grid("StringGrid2"), 0, 0), kCiment);
    f.button("Button3")->click();
    EXPECT_EQ(f.grid("StringGrid1")->model()->rowCount(), 0);
    EXPECT_EQ(positions->rowCount(), 0);
    EXPECT_TRUE(f.edit("Edit1")->text().isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // A third delete with no orders left reports the dataset's own error instead of touching the
    // database.
    f.button("Button3")->click();
    EXPECT_EQ(errors, QStringList{"Cannot perform this operation on an empty dataset"});
}

TEST_F(WCmdB2BTest, SavingAQuantityShowsTheNewLineValueAndTotalAndCancelDropsATypedOne)
{
    storeOrder({{kCiment, 10}, {kTeava, 25}});
    showScreen();
    auto *positions = f.grid("StringGrid2")->model();
    // The positions are not in a fixed order, so the test finds the pipe's row before editing it.
    const int teava = cell(f.grid("StringGrid2"), 0, 0) == kTeava ? 0 : 1;

    f.button("Button6")->click(); // nothing changed: nothing to store
    EXPECT_EQ(module->dsCmdPozB2B.state(), data::DatasetState::Browse);

    ASSERT_TRUE(positions->setData(positions->index(teava, 1), QStringLiteral("2"), Qt::EditRole));
    f.button("Button6")->click();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(cell(f.grid("StringGrid2"), teava, 1), "2");
    // The line value is 2·12.34·1.19 = 29.3692, and the total becomes 386.75 + 29.3692.
    EXPECT_EQ(cell(f.grid("StringGrid2"), teava, 5), data::formatGeneral(29.3692));
    EXPECT_EQ(f.edit("Edit1")->text(), data::formatGeneral(386.75 + 29.3692));

    ASSERT_TRUE(positions->setData(positions->index(teava, 1), QStringLiteral("7"), Qt::EditRole));
    // Button7 drops the typed 7, and the grid returns to the saved 2.
    f.button("Button7")->click();
    EXPECT_EQ(cell(f.grid("StringGrid2"), teava, 1), "2");
    // Only the saved quantities 2 and 10 exist in the database.
    EXPECT_EQ(
        dbValue(QStringLiteral("select string_agg(cant::text, ',' order by cant) from b2b_c_poz where id_tranz in "
                               "(select id_tranz from b2b_c where partener = '%1')")
                    .arg(kFirm)),
        "2,10");

    // Deleting the last positions empties the list and the total.
    f.button("Button5")->click();
    // Two deletes empty the order; a third has nothing to act on.
    f.button("Button5")->click();
    EXPECT_EQ(positions->rowCount(), 0);
    EXPECT_TRUE(f.edit("Edit1")->text().isEmpty());
    f.button("Button5")->click();
    EXPECT_EQ(errors, QStringList{"Cannot perform this operation on an empty dataset"});
}

// Lines another desktop deleted meanwhile: saving or deleting one tells the
// user and takes it off the grid, with the total read again.
TEST_F(WCmdB2BTest, LineDeletedElsewhereIsToldAndLeavesTheGrid)
{
    const QString id = storeOrder({{kCiment, 10}, {kTeava, 25}});
    showScreen();
    auto *positions = f.grid("StringGrid2")->model();
    const int teava = cell(f.grid("StringGrid2"), 0, 0) == kTeava ? 0 : 1;
    // Stands for another desktop removing a line directly in the database while this screen still
    // shows it.
    const auto deleteLine = [&](const QString &article) {
        execSql(
            kDb,
            QStringLiteral("delete from b2b_c_poz where id_tranz = '%1' and articol = %2").arg(id, quoted(article)));
    };

    deleteLine(kTeava);
    ASSERT_TRUE(positions->setData(positions->index(teava, 1), QStringLiteral("3"), Qt::EditRole));
    // Saving a quantity on the vanished line updates nothing, so the user is told and the line
    // leaves the grid.
    f.button("Button6")->click();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Randul de salvat din b2b_c_poz nu mai exista: a fost sters intre "
                                                 "timp de alt utilizator. Modificarea nu a fost salvata, iar randul a "
                                                 "fost scos din lista.")});
    ASSERT_EQ(positions->rowCount(), 1);
    EXPECT_EQ(cell(f.grid("StringGrid2"), 0, 0), kCiment);
    // The total is read again and covers only the cement: 10·32.5·1.19 = 386.75.
    EXPECT_EQ(f.edit("Edit1")->text(), data::formatGeneral(386.75));

    errors.clear();
    deleteLine(kCiment);
    // Deleting a vanished line is handled the same way, and the total becomes empty.
    f.button("Button5")->click();
    EXPECT_EQ(errors, QStringList{QStringLiteral("Randul de sters din b2b_c_poz nu mai exista: a fost sters intre "
                                                 "timp de alt utilizator. Randul a fost scos din lista.")});
    EXPECT_EQ(positions->rowCount(), 0);
    EXPECT_TRUE(f.edit("Edit1")->text().isEmpty());
}

TEST_F(WCmdB2BTest, FinalisationAsksFirstAndAFailureLeavesTheOrderOpenForARetry)
{
    const QString id = storeOrder({{kCiment, 3}});
    showScreen();

    // Cancel: nothing happens, not even to remarks typed and not stored yet.
    auto *orders = f.grid("StringGrid1")->model();
    // Remarks are typed but not stored, which leaves the orders dataset in edit mode.
    ASSERT_TRUE(orders->setData(orders->index(0, 2), QStringLiteral("de revăzut"), Qt::EditRole));
    EXPECT_TRUE(pressAnswering(f.button("Button8"), confirm.get(), widgets::mrCancel));
    EXPECT_EQ(test::control<QLabel>(confirm.get(), "Label1")->text(), kQuestion);
    EXPECT_TRUE(cell(f.grid("StringGrid1"), 0, 3).isEmpty());
    // Cancelling the confirmation leaves the pending edit as it was, neither posted nor discarded.
    EXPECT_EQ(module->dsCmdB2B.state(), data::DatasetState::Edit);
    // coalesce turns nulls into "-", so "-|-" means neither the remarks nor the finalisation date
    // were stored.
    EXPECT_EQ(dbValue(QStringLiteral("select coalesce(obs, '-') || '|' || coalesce(data_finalizare::text, '-') "
                                     "from b2b_c where id_tranz = '%1'")
                          .arg(id)),
              "-|-");
    // Discards the typed remarks, so the following steps start from browse mode.
    module->dsCmdB2B.cancel();

    // The supplier's database refuses the generation: the order stays open.
    execSql(kDb, QStringLiteral(
                     "insert into cmd_furnizor (id_tranz, partener, emitent, nr_pozitii) values ('%1', '%2', 'B2B', 0)")
                     .arg(id, kFirm));
    EXPECT_TRUE(pressAnswering(f.button("Button8"), confirm.get(), widgets::mrOk));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("cmd_furnizor")) << errors[0].toStdString();
    // After the failure no finalisation date is shown, and data_finalizare stays null, so the same
    // order can be tried again.
    EXPECT_TRUE(cell(f.grid("StringGrid1"), 0, 3).isEmpty());
    EXPECT_EQ(
        dbValue(QStringLiteral("select count(*) from b2b_c where id_tranz = '%1' and data_finalizare is null").arg(id)),
        "1");

    // Once the obstacle is gone the same order can be finalised.
    execSql(kDb, QStringLiteral("delete from cmd_furnizor where id_tranz = '%1'").arg(id));
    errors.clear();
    EXPECT_TRUE(pressAnswering(f.button("Button8"), confirm.get(), widgets::mrOk));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(cell(f.grid("StringGrid1"), 0, 0), id);
    EXPECT_FALSE(cell(f.grid("StringGrid1"), 0, 3).isEmpty()) << "DataFinalizare shows at once";
    EXPECT_FALSE(cell(f.grid("StringGrid1"), 0, 4).isEmpty()) << "and the supplier's takeover after the re-read";
    // The generated supplier order records the order's single position.
    EXPECT_EQ(dbValue(QStringLiteral("select nr_pozitii from cmd_furnizor where id_tranz = '%1'").arg(id)), "1");

    // Finalised: refused without asking.
    errors.clear();
    // An order that is already finalised is refused before the question, so no dialog shows.
    EXPECT_FALSE(pressAnswering(f.button("Button8"), confirm.get(), widgets::mrOk));
    EXPECT_EQ(errors, QStringList{"Comanda este deja finalizata!"});
}

TEST_F(WCmdB2BTest, OkTransfersEverySelectedRowAsAPositionAndEmptiesTheSelection)
{
    // The order starts with no positions, so every position counted afterwards came from the
    // transfer.
    const QString id = storeOrder();
    showScreen();
    // The cement appears twice with different quantities; both rows must become separate
    // positions.
    select({{kCiment, 2}, {kOBrien, 1}, {kCiment, 5.5}, {kVopsea, 3}});
    EXPECT_TRUE(pressAnswering(f.button("Button4"), articles.get(), widgets::mrOk));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    EXPECT_EQ(positionsInDb(id), 4);
    QStringList shown = positionsShown();
    shown.sort();
    QStringList expected{kCiment + "|2", kCiment + "|5.5", kOBrien + "|1", kVopsea + "|3"};
    expected.sort();
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(f.grid("StringGrid2")->model()->rowCount(), 4);
    EXPECT_TRUE(selectionLeft().isEmpty());
    // The dialog's grid over the selection is empty as well, not just the table behind it.
    EXPECT_EQ(articles->LinkGridToDataSourceBindSourceDB2->model()->rowCount(), 0);
    // The cement totals 2 + 5.5 = 7.5 units at VAT 1.19, the adhesive 1 unit at 1.19, and the
    // paint 3 units at 1.09.
    EXPECT_EQ(f.edit("Edit1")->text(), data::formatGeneral(7.5 * 32.5 * 1.19 + 27.8 * 1.19 + 3 * 189.99 * 1.09));
}

TEST_F(WCmdB2BTest, TransferStoppedPartWayKeepsExactlyTheRowsNotStored)
{
    const QString id = storeOrder();
    showScreen();
    // The third row has no article: the database refuses it.
    select({{kCiment, 1}, {kTeava, 2}, {QVariant(), 3}, {kVopsea, 4}});
    EXPECT_TRUE(pressAnswering(f.button("Button4"), articles.get(), widgets::mrOk));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("articol")) << errors[0].toStdString();
    EXPECT_EQ(positionsInDb(id), 2);
    // Exactly the refused row and the rows after it remain, in their original order.
    EXPECT_EQ(selectionLeft(), (QStringList{"|3", kVopsea + "|4"}));
    // The position that failed to insert is cancelled, so the positions dataset is not left in
    // insert mode.
    EXPECT_EQ(module->dsCmdPozB2B.state(), data::DatasetState::Browse) << "the refused position is dropped";
    EXPECT_EQ(f.grid("StringGrid2")->model()->rowCount(), 2);

    // The user removes the bad row and presses OK again: only the rest is added.
    errors.clear();
    // After the failure the bad row is the first one left, so removing it leaves only the paint.
    articles->dsSelected.first();
    articles->dsSelected.remove();
    EXPECT_TRUE(pressAnswering(f.button("Button4"), articles.get(), widgets::mrOk));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // The second OK adds just the paint; three distinct articles show that nothing was added
    // twice.
    EXPECT_EQ(positionsInDb(id), 3);
    EXPECT_EQ(dbValue(QStringLiteral("select count(distinct articol) from b2b_c_poz where id_tranz = '%1'").arg(id)),
              "3");
    EXPECT_TRUE(selectionLeft().isEmpty());
}

TEST_F(WCmdB2BTest, PositionStoredButNotReadBackLeavesTheSelectionAllTheSame)
{
    const QString id = storeOrder();
    showScreen();
    // The second quantity is stored, but its value overflows the re-read's numeric(23, 5).
    select({{kCiment, 1}, {kTeava, 1e30}, {kVopsea, 2}});
    EXPECT_TRUE(pressAnswering(f.button("Button4"), articles.get(), widgets::mrOk));
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains("overflow")) << errors[0].toStdString();
    // The cement and the pipe are both stored, while the paint is never tried.
    EXPECT_EQ(positionsInDb(id), 2);
    EXPECT_EQ(selectionLeft(), QStringList{kVopsea + "|2"}) << "the stored row went, though its re-read failed";

    // With the line corrected, OK adds only what is left: nothing twice.
    errors.clear();
    // Brings the stored quantity back into the range the re-read can take, then Button1 reads the
    // lists again.
    execSql(kDb, QStringLiteral("update b2b_c_poz set cant = 1 where id_tranz = '%1'").arg(id));
    f.button("Button1")->click();
    EXPECT_TRUE(pressAnswering(f.button("Button4"), articles.get(), widgets::mrOk));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    // Equal total and distinct counts show that the second transfer added only the paint.
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) || '|' || count(distinct articol) from b2b_c_poz "
                                     "where id_tranz = '%1'")
                          .arg(id)),
              "3|3");
    EXPECT_TRUE(selectionLeft().isEmpty());
}

TEST_F(WCmdB2BTest, CancelAddsNothingAndKeepsTheSelection)
{
    const QString id = storeOrder();
    showScreen();
    // Two identical rows are selected, so the check covers duplicates as well as the row count.
    select({{kTeava, 1}, {kTeava, 1}});
    EXPECT_TRUE(pressAnswering(f.button("Button4"), articles.get(), widgets::mrCancel));
    // The callback runs while the dialog is open for the second time, so it sees the selection as
    // the user would.
    EXPECT_TRUE(pressAnswering(f.button("Button4"), articles.get(), widgets::mrCancel,
                               [this] { EXPECT_EQ(selectionLeft().size(), 2) << "still there at the next showing"; }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(positionsInDb(id), 0);
    EXPECT_EQ(selectionLeft(), (QStringList{kTeava + "|1", kTeava + "|1"}));
}

TEST_F(WCmdB2BTest, WithoutOrdersNothingIsAskedNorWritten)
{
    showScreen();
    ASSERT_EQ(f.grid("StringGrid1")->model()->rowCount(), 0);
    select({{kCiment, 1}});
    // The whole tables are counted, because there is no order id to filter by.
    const QString positionsBefore = dbValue(QStringLiteral("select count(*) from b2b_c_poz"));
    const QString generatedBefore = dbValue(QStringLiteral("select count(*) from cmd_furnizor"));

    EXPECT_FALSE(pressAnswering(f.button("Button4"), articles.get(), widgets::mrOk)) << "no dialog without an order";
    EXPECT_FALSE(pressAnswering(f.button("Button8"), confirm.get(), widgets::mrOk));
    // Neither button opens its dialog; each one reports the missing order once.
    EXPECT_EQ(errors, (QStringList{kNoOrder, kNoOrder}));

    // The order went while the dialog was open (another window deleted it): the transfer writes nothing.
    errors.clear();
    // Calls the article dialog's result handler directly, as if OK came after the order had
    // disappeared.
    screen->articlesChosen(widgets::mrOk);
    EXPECT_EQ(errors, QStringList{kNoOrder});
    // The selection is kept untouched for a later attempt.
    EXPECT_EQ(selectionLeft(), QStringList{kCiment + "|1"});
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c_poz")), positionsBefore);
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from cmd_furnizor")), generatedBefore);
}

TEST_F(WCmdB2BTest, ConfirmationDialogReportsItsButtonAndWrapsALongQuestion)
{
    const test::Controls c(confirm.get());
    QLabel *question = c.label("Label1");
    EXPECT_EQ(confirm->windowTitle(), "wConfirm");
    EXPECT_EQ(confirm->size(), QSize(503, 208));
    EXPECT_EQ(question->geometry(), QRect(32, 24, 441, 73));
    EXPECT_EQ(c.button("Button1")->geometry(), QRect(32, 128, 90, 44));
    EXPECT_EQ(c.button("Button2")->geometry(), QRect(384, 128, 90, 44));
    EXPECT_TRUE(question->wordWrap());
    EXPECT_TRUE(question->font().bold());
    confirm->setQuestion(kQuestion);
    EXPECT_EQ(question->text(), kQuestion);
    // The long question wraps to more than one line yet still fits in the label's 73 px height.
    EXPECT_GT(question->heightForWidth(441), question->fontMetrics().height()) << "more than one line";
    EXPECT_LE(question->heightForWidth(441), 73) << "and inside the label";

    const struct {
        QPushButton *button;
        int result;
    } answers[] = {{c.button("Button1"), widgets::mrOk}, {c.button("Button2"), widgets::mrCancel}};
    for (const auto &answer : answers) {
        QPushButton *button = answer.button;
        int result = -1;
        // The click is queued so that it runs inside the modal loop that showModal starts.
        QTimer::singleShot(0, button, [button] { button->click(); });
        // The callback receives the dialog's result; it is checked right after showModal returns.
        confirm->showModal([&](int r) { result = r; });
        EXPECT_EQ(result, answer.result) << button->text().toStdString();
        // Closing the dialog leaves the question text in place.
        EXPECT_EQ(question->text(), kQuestion) << "the question stays";
    }
}

} // namespace
