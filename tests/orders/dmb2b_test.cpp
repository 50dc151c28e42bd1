// The order data module against the real supplier database.
#include "data/errors.h"
#include "desktop/desktop.h"
#include "orders/orders_fixture.h"
#include "support/waits.h"
#include "core/wait.h"

#include <QThread>
#include <barrier>
#include <functional>
#include <optional>

#include <QScopeGuard>

using namespace brevant;
using test::execSql;
using test::testConfig;

namespace {

// Message expected whenever a line of an order that is already finalised is appended, changed or
// deleted.
const QString kFinalisedLines = QStringLiteral(
    "Comanda este finalizata: pozitiile ei nu se mai pot adauga, modifica sau sterge. Apasati \"Cauta\" pentru a "
    "vedea comenzile asa cum sunt acum.");

// Another desktop of the same firm: a session and an order module of its own.
struct Desktop {
    // The member `con` is declared before `module`, so it is built first and `module` receives a
    // fully constructed session; only the client, email address and user are copied from `like`,
    // so both desktops act for the same firm and person.
    explicit Desktop(const TdmCon &like) : con(testConfig()), module(con)
    {
        con.glB2B_client = like.glB2B_client;
        con.glB2B_userEmailAdr = like.glB2B_userEmailAdr;
        con.glUser = like.glUser;
    }
    // Same reading as the fixture's own openOrders: the order list is filtered to this desktop's
    // client, and then the position list is run.
    void openOrders()
    {
        // The list is filtered by partner, so without this parameter the other desktop would not
        // see the firm's orders.
        module.dsCmdB2B.setParam(QStringLiteral("pPartener"), con.glB2B_client);
        module.dsCmdB2B.run();
        module.dsCmdPozB2B.run();
    }
    TdmCon con;
    TdmB2B module;
};

// The message of what an action raised; empty when it went through.
QString outcome(const std::function<void()> &action)
{
    try {
        action();
        return {};
    } catch (const Error &e) {
        return e.message();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    }
}

using Act = std::function<void(TdmB2B &, int round)>;

// Tests of TdmB2B run through the fixture's module and session against a live database, with
// helpers that read positions by article and race two desktops.
class DmB2BTest : public test::OrdersFixture {
protected:
    // Row of the positions list showing `article`, or -1.
    int rowOf(const QString &article) const
    {
        // Linear scan over the rows currently loaded, comparing the article column as text; the
        // first match wins.
        const data::Query &p = module->dsCmdPozB2B;
        for (int r = 0; r < p.recordCount(); ++r) {
            if (p.value(r, module->dsCmdPozB2Barticol.index()).toString() == article)
                return r;
        }
        return -1;
    }
    // When the article is absent, rowOf gives -1 and that row is passed on unchecked, so callers
    // assert rowOf first.
    QVariant positionValue(const QString &article, const data::Field &field) const
    {
        return module->dsCmdPozB2B.value(rowOf(article), field.index());
    }
    // Counts calls of the module's onPositionsReread hook once a test installs a lambda that
    // increments it.
    int rebuilds = 0;

    // Rounds in which this desktop and another, on a thread of its own, act
    // at the same moment on the orders both have just read. `prepare` makes
    // each round's data first; `check` sees both outcomes (empty when the
    // action went through).
    void race(int rounds, const std::function<void(int)> &prepare, const Act &here, const Act &there,
              const std::function<void(int, const QString &, const QString &)> &check)
    {
        // Two participants, and each thread arrives three times per round: after preparing, after
        // reading and after acting. Every arrival happens whatever failed, because outcome
        // swallows errors; a skipped arrival would leave the other thread blocked at the barrier.
        std::barrier sync(2);
        // Sized before the thread starts, so no reallocation happens while the other thread writes
        // its slot. Each slot is written before the third barrier and read only after it.
        std::vector<QString> thereOutcomes(static_cast<size_t>(rounds));
        // Captures locals by reference; they stay alive because the thread is joined before race
        // returns.
        QThread *other = QThread::create([&] {
            std::optional<Desktop> desktop;
            // The second desktop is built inside the thread. If construction fails, its message
            // stands as that desktop's outcome for every round, and the barriers are still kept.
            const QString started = outcome([&] { desktop.emplace(*con); });
            for (int round = 0; round < rounds; ++round) {
                sync.arrive_and_wait(); // prepared
                // Reading waits for the main thread's prepare, so each round's new order is
                // already stored when both lists are read.
                QString result = started.isEmpty() ? outcome([&] { desktop->openOrders(); }) : started;
                sync.arrive_and_wait(); // both have read
                // A failed read skips the action but still records the failure as this round's
                // outcome.
                if (result.isEmpty())
                    result = outcome([&] { there(desktop->module, round); });
                thereOutcomes[size_t(round)] = result;
                sync.arrive_and_wait(); // both have acted
            }
        });
        other->start();
        for (int round = 0; round < rounds; ++round) {
            // A failing prepare is carried through as this desktop's outcome instead of being
            // thrown, so the barrier count stays matched.
            QString result = outcome([&] { prepare(round); });
            sync.arrive_and_wait();
            if (result.isEmpty())
                result = outcome([&] { openOrders(); });
            sync.arrive_and_wait();
            if (result.isEmpty())
                result = outcome([&] { here(*module, round); });
            sync.arrive_and_wait();
            // Called only after the third barrier, when both actions have finished and
            // thereOutcomes[round] is written.
            check(round, result, thereOutcomes[size_t(round)]);
        }
        // Join before delete, and before the captured barrier and vector go out of scope.
        other->wait();
        delete other;
    }
};

TEST_F(DmB2BTest, NewOrderCarriesOnlyTheClientDefaultsAndShowsItsKeyAtOnce)
{
    // The older order is current at first, so its single line is shown.
    const QString older = storeOrder({{kCiment, 1}});
    // 46 letters plus the 10 characters of "@client.ro" plus 4 more make 60. The new row keeps
    // only the first 51: the 46 letters and "@clie".
    const QString longAddress = QString(46, u'ș') + QStringLiteral("@client.ro") + QString(4, u'x'); // 60 characters
    ASSERT_EQ(longAddress.size(), 60);
    con->glB2B_userEmailAdr = longAddress;
    openOrders();
    ASSERT_EQ(positionsShown().size(), 1);

    data::Query &orders = module->dsCmdB2B;
    // The new row is inserted at the current position; the checks below expect it at row 0 after
    // the post.
    orders.first();
    orders.insert();
    EXPECT_EQ(module->dsCmdB2Bpartener.asString(), kFirm);
    EXPECT_EQ(module->dsCmdB2Buser_email_adr.asString(), longAddress.left(51));
    EXPECT_EQ(module->dsCmdB2Bcanal_vanzare.asString(), desktop::applicationTitle());
    EXPECT_FALSE(desktop::applicationTitle().isEmpty());
    orders.post();

    // The key is filled in by the database and must be visible without re-running the list.
    const QString id = module->dsCmdB2Bid_tranz.asString();
    ASSERT_FALSE(id.isEmpty()) << "read back right after the post";
    // Compares the keys as strings: the newer key sorts after the older one.
    EXPECT_GT(id, older);
    EXPECT_EQ(orders.recordCount(), 2);
    EXPECT_EQ(orders.currentRow(), 0);
    EXPECT_TRUE(positionsShown().isEmpty()) << "the new order is current and has no positions";
    EXPECT_TRUE(module->dsCmdPozB2Btotal_val_cu_tva.isNull());

    // Stored with exactly what the client gave and what the database adds itself.
    EXPECT_EQ(dbValue(QStringLiteral("select concat_ws('|', partener, user_email_adr, canal_vanzare, "
                                     "coalesce(data_livrare_cmd::text, '-'), coalesce(obs, '-'), "
                                     "coalesce(data_finalizare::text, '-'), "
                                     "coalesce(data_preluare_furnizor::text, '-'), data_creare is not null) "
                                     "from b2b_c where id_tranz = '%1'")
                          .arg(id))
                  .toStdString(),
              QStringLiteral("%1|%2|%3|-|-|-|-|t")
                  .arg(kFirm, longAddress.left(51), desktop::applicationTitle())
                  .toStdString());

    // Read back on re-reading too: newest first.
    orders.run();
    EXPECT_EQ(module->dsCmdB2Bid_tranz.asString(), id);
}

TEST_F(DmB2BTest, RefusedHeaderLeavesNoRowAndRaisesTheDatabaseMessage)
{
    storeOrder();
    openOrders();
    data::Query &orders = module->dsCmdB2B;
    // Row count taken before the refused insert, to show that nothing was added.
    const QString before = dbValue(QStringLiteral("select count(*) from b2b_c"));

    con->glB2B_client = QStringLiteral("FIRMĂ NECUNOSCUTĂ"); // no such partner: the foreign key refuses it
    orders.first();
    orders.insert();
    // The post must raise Error carrying the database's message, and not data::DatabaseError; that
    // handler comes first so a DatabaseError fails the test before the broader one could match it.
    try {
        orders.post();
        FAIL() << "the insert must fail";
    } catch (const data::DatabaseError &) {
        FAIL() << "the user gets a plain error, not the database's own";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral(
                      "insert or update on table \"b2b_c\" violates foreign key constraint \"b2b_c_partener_fkey\""));
    }
    // After the refusal, the inserted row is gone and the stored order is current again, still
    // with its key.
    EXPECT_EQ(orders.state(), data::DatasetState::Browse);
    EXPECT_EQ(orders.recordCount(), 1);
    EXPECT_FALSE(module->dsCmdB2Bid_tranz.isNull());
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c")), before);

    // An edited row that is refused shows its stored values again.
    orders.edit();
    // A partner with no database row, refused by the same foreign key on update.
    module->dsCmdB2Bpartener.setValue(QStringLiteral("FIRMĂ NECUNOSCUTĂ"));
    EXPECT_THROW(orders.post(), Error);
    EXPECT_EQ(orders.state(), data::DatasetState::Browse);
    // The refused edit is discarded and the field shows the stored partner again.
    EXPECT_EQ(module->dsCmdB2Bpartener.asString(), kFirm);
}

TEST_F(DmB2BTest, PositionValuesWithVatAndTotalComeFromTheDatabase)
{
    // kMissing is a line whose article has no row in the article table, so its unit, price, VAT
    // and value all read as null.
    const QString full = storeOrder({{kCiment, 10}, {kTeava, 25}, {kMissing, 2}, {kVopsea, 3}});
    const QString empty = storeOrder();
    openOrders();
    // Newest first: the empty order is current.
    EXPECT_EQ(module->dsCmdB2Bid_tranz.asString(), empty);
    EXPECT_TRUE(positionsShown().isEmpty());
    EXPECT_TRUE(module->dsCmdPozB2Btotal_val_cu_tva.isNull()) << "no positions, no total";

    module->dsCmdB2B.next();
    ASSERT_EQ(module->dsCmdB2Bid_tranz.asString(), full);
    ASSERT_EQ(positionsShown().size(), 4);
    const TdmB2B &m = *module;
    struct Line {
        QString article;
        QVariant um, price, vat, value;
    };
    // Each value is quantity × price × (1 + VAT/100): 10 × 32.5 × 1.19 = 386.75; 25 × 12.34 × 1.19
    // = 367.115; 3 × 189.99 × 1.09 = 621.2673.
    const Line lines[] = {
        {kCiment, "sac", 32.5, 19.0, 386.75},
        {kTeava, "buc", 12.34, 19.0, 367.115},
        {kVopsea, "buc", 189.99, 9.0, 621.2673},
        {kMissing, {}, {}, {}, {}}, // not in articol: nothing known, nothing counted
    };
    for (const Line &l : lines) {
        SCOPED_TRACE(l.article.toStdString());
        ASSERT_GE(rowOf(l.article), 0);
        EXPECT_EQ(positionValue(l.article, m.dsCmdPozB2Bum), l.um);
        EXPECT_EQ(positionValue(l.article, m.dsCmdPozB2Bpret_vanz_lei), l.price);
        EXPECT_EQ(positionValue(l.article, m.dsCmdPozB2Bproc_tva), l.vat);
        if (l.value.isNull())
            EXPECT_TRUE(positionValue(l.article, m.dsCmdPozB2Bval_cu_tva).isNull());
        else
            EXPECT_NEAR(positionValue(l.article, m.dsCmdPozB2Bval_cu_tva).toDouble(), l.value.toDouble(), 1e-9);
        // The total is repeated on every row, including the unknown article's row, and adds only
        // the three known values.
        EXPECT_NEAR(positionValue(l.article, m.dsCmdPozB2Btotal_val_cu_tva).toDouble(), 386.75 + 367.115 + 621.2673,
                    1e-9);
    }
}

TEST_F(DmB2BTest, StoringAQuantityRereadsEveryLineAndKeepsTheLineCurrent)
{
    storeOrder({{kCiment, 10}, {kTeava, 25}, {kVopsea, 3}});
    openOrders();
    // Counts the rereads of the positions triggered by the post below.
    module->onPositionsReread = [this] { ++rebuilds; };
    data::Query &p = module->dsCmdPozB2B;

    p.moveTo(rowOf(kTeava));
    p.edit();
    module->dsCmdPozB2Bcant.setValue(2.0);
    // One post rereads every line, once.
    p.post();

    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(p.currentRow(), rowOf(kTeava)) << "the user stays on the line he changed";
    // 2 × 12.34 × 1.19 = 29.3692, so the total becomes 386.75 + 29.3692 + 621.2673 on each row.
    EXPECT_NEAR(positionValue(kTeava, module->dsCmdPozB2Bval_cu_tva).toDouble(), 29.3692, 1e-9);
    for (int r = 0; r < p.recordCount(); ++r)
        EXPECT_NEAR(p.value(r, module->dsCmdPozB2Btotal_val_cu_tva.index()).toDouble(), 386.75 + 29.3692 + 621.2673,
                    1e-9)
            << "row " << r;
    // The stored quantity is checked through the firm's orders, since the order key was not kept.
    EXPECT_EQ(dbValue(QStringLiteral("select cant from b2b_c_poz where articol = %1 and id_tranz in "
                                     "(select id_tranz from b2b_c where partener = '%2')")
                          .arg(quoted(kTeava), kFirm)),
              "2");
}

TEST_F(DmB2BTest, ChoosingAnotherOrderStoresATypedQuantityAndShowsThatOrdersPositions)
{
    const QString older = storeOrder({{kCiment, 10}});
    storeOrder({{kTeava, 1}, {kVopsea, 2}});
    openOrders();
    module->onPositionsReread = [this] { ++rebuilds; };
    // The newer order is current, so its lines are shown; the quantity 4 is left typed in edit
    // state and not posted.
    module->dsCmdPozB2B.moveTo(rowOf(kVopsea));
    module->dsCmdPozB2B.edit();
    module->dsCmdPozB2Bcant.setValue(4.0);

    // Moving the order list must post the pending line edit before the other order's lines replace
    // it, which causes one reread.
    module->dsCmdB2B.next();
    EXPECT_EQ(module->dsCmdB2Bid_tranz.asString(), older);
    EXPECT_EQ(positionsShown(), QStringList{kCiment + QStringLiteral("|10")});
    EXPECT_EQ(module->dsCmdPozB2B.state(), data::DatasetState::Browse);
    EXPECT_EQ(rebuilds, 1);
    // Quantities across both orders: 1 (teava), 4 (vopsea, was 2) and 10 (ciment).
    EXPECT_EQ(
        dbValue(QStringLiteral("select string_agg(cant::text, ',' order by cant) from b2b_c_poz where id_tranz in "
                               "(select id_tranz from b2b_c where partener = '%1')")
                    .arg(kFirm)),
        "1,4,10");
}

TEST_F(DmB2BTest, NewPositionBelongsToTheCurrentOrderAndDeletingTheLastEmptiesTheTotal)
{
    const QString id = storeOrder();
    openOrders();
    module->onPositionsReread = [this] { ++rebuilds; };
    data::Query &p = module->dsCmdPozB2B;

    // The new line takes the current order's key at once, before anything is typed.
    p.append();
    EXPECT_EQ(module->dsCmdPozB2Bid_tranz.asString(), id);
    module->dsCmdPozB2Barticol.setValue(kOBrien);
    module->dsCmdPozB2Bcant.setValue(2.5);
    p.post();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(positionsShown(), QStringList{kOBrien + QStringLiteral("|2.5")});
    // 2.5 × 27.8 × 1.19 = 82.705.
    EXPECT_NEAR(module->dsCmdPozB2Btotal_val_cu_tva.asFloat(), 2.5 * 27.8 * 1.19, 1e-9);

    // Deleting rereads the lines too, so the counter reaches 2, and with no lines left the total
    // is null.
    p.remove();
    EXPECT_EQ(rebuilds, 2);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_TRUE(module->dsCmdPozB2Btotal_val_cu_tva.isNull());
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c_poz where id_tranz = '%1'").arg(id)), "0");
    // A second delete on the empty list is refused with the dataset's own message.
    try {
        p.remove();
        FAIL() << "nothing left to delete";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Cannot perform this operation on an empty dataset");
    }
}

TEST_F(DmB2BTest, FinalisingStoresTheMomentAndHasTheSupplierOrderGenerated)
{
    const QString older = storeOrder({{kCiment, 1}, {kTeava, 4}});
    storeOrder(); // newer, first in the list
    openOrders();
    module->dsCmdB2B.next();
    ASSERT_EQ(module->dsCmdB2Bid_tranz.asString(), older);

    // A fixed moment, so the stored finalisation time can be compared exactly.
    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9, 26));
    module->finalizeCurrentOrder(QStringLiteral("B2B"), when);

    EXPECT_EQ(module->dsCmdB2Bid_tranz.asString(), older) << "the finalised order stays current";
    EXPECT_EQ(module->dsCmdB2Bdata_finalizare.asDateTime(), when);
    // data_preluare_furnizor is only seen if the order row is read again after finalising.
    EXPECT_FALSE(module->dsCmdB2Bdata_preluare_furnizor.isNull()) << "re-read: the takeover shows too";
    EXPECT_EQ(positionsShown().size(), 2);
    // The supplier order records who issued it and the two lines the order had.
    EXPECT_EQ(
        dbValue(
            QStringLiteral("select emitent || '|' || nr_pozitii from cmd_furnizor where id_tranz = '%1'").arg(older)),
        "B2B|2");

    // Refused on the already finalised order; the time stays the first one and no second supplier
    // order is made.
    try {
        module->finalizeCurrentOrder(QStringLiteral("B2B"));
        FAIL() << "a second finalisation is refused";
    } catch (const Error &e) {
        EXPECT_EQ(e.message(), "Comanda este deja finalizata!");
    }
    EXPECT_EQ(module->dsCmdB2Bdata_finalizare.asDateTime(), when);
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from cmd_furnizor where id_tranz = '%1'").arg(older)), "1");
}

TEST_F(DmB2BTest, FailedGenerationRollsTheFinalisationBackAndARetryWorks)
{
    const QString id = storeOrder({{kVopsea, 1}});
    openOrders();
    // Remarks typed but not stored yet are kept whatever becomes of the finalisation.
    module->dsCmdB2B.edit();
    module->dsCmdB2Bobs.setValue(QStringLiteral("Livrare după ora 14"));

    struct Failure {
        const char *what;
        QString emitent;
        QString before, after;
    };
    // Two ways generation fails: an issuer the supplier side does not accept, and a supplier order
    // already present for this key. The second is created before the attempt and removed after it,
    // so the next step starts clean.
    const Failure failures[] = {
        {"operator unknown to the supplier", QStringLiteral("NIMENI"), {}, {}},
        {"supplier order of that id exists already", QStringLiteral("B2B"),
         QStringLiteral(
             "insert into cmd_furnizor (id_tranz, partener, emitent, nr_pozitii) values ('%1', '%2', 'B2B', 0)")
             .arg(id, kFirm),
         QStringLiteral("delete from cmd_furnizor where id_tranz = '%1'").arg(id)},
    };
    for (const Failure &f : failures) {
        SCOPED_TRACE(f.what);
        if (!f.before.isEmpty())
            execSql(kDb, f.before);
        EXPECT_THROW(module->finalizeCurrentOrder(f.emitent), Error);
        if (!f.after.isEmpty())
            execSql(kDb, f.after);
        // Each failure leaves the order unfinalised in the database, shown open, still current and
        // in browse state.
        EXPECT_EQ(dbValue(QStringLiteral(
                              "select coalesce(data_finalizare::text, 'deschisa') from b2b_c where id_tranz = '%1'")
                              .arg(id)),
                  "deschisa");
        EXPECT_TRUE(module->dsCmdB2Bdata_finalizare.isNull()) << "the list shows the order open";
        EXPECT_EQ(module->dsCmdB2Bid_tranz.asString(), id);
        EXPECT_EQ(module->dsCmdB2B.state(), data::DatasetState::Browse);
    }
    EXPECT_EQ(dbValue(QStringLiteral("select obs from b2b_c where id_tranz = '%1'").arg(id)),
              QStringLiteral("Livrare după ora 14"));
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from cmd_furnizor where id_tranz = '%1'").arg(id)), "0");

    // The retry uses the session's own user as issuer and creates exactly one supplier order.
    module->finalizeCurrentOrder(con->glUser);
    EXPECT_FALSE(module->dsCmdB2Bdata_finalizare.isNull());
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from cmd_furnizor where id_tranz = '%1'").arg(id)), "1");
}

TEST_F(DmB2BTest, ACancelledFinalisationCommitsNothing)
{
    const QString id = storeOrder({{kCiment, 2}});
    openOrders();
    // The supplier's side is busy: the generation of its order waits until the user gives up.
    data::Connection other(QStringLiteral("other"), test::settingsFor(kDb));
    {
        // The scope ends the lock's transaction together with the cancel helper, so the retry
        // below does not meet the lock.
        data::Transaction holding(other);
        other.exec("lock table cmd_furnizor in exclusive mode");
        // Arranges for the wait window's cancel button to be pressed after 1500 ms; the flag it
        // returns tells whether that happened.
        const auto pressed = test::pressAnuleazaAfter(1500);
        EXPECT_THROW(module->finalizeCurrentOrder(QStringLiteral("B2B")), Cancelled);
        EXPECT_TRUE(*pressed) << "the finalisation did not wait, or showed no wait window";
    }
    // After the cancel, neither the finalisation nor a supplier order is stored, and the list
    // still shows the order open.
    EXPECT_EQ(
        dbValue(QStringLiteral("select coalesce(data_finalizare::text, 'deschisa') from b2b_c where id_tranz = '%1'")
                    .arg(id)),
        "deschisa");
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from cmd_furnizor where id_tranz = '%1'").arg(id)), "0");
    EXPECT_TRUE(module->dsCmdB2Bdata_finalizare.isNull()) << "the list shows the order open";
    EXPECT_EQ(module->dsCmdB2Bid_tranz.asString(), id);

    // With the lock gone, the same order finalises normally.
    module->finalizeCurrentOrder(QStringLiteral("B2B"));
    EXPECT_FALSE(module->dsCmdB2Bdata_finalizare.isNull());
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from cmd_furnizor where id_tranz = '%1'").arg(id)), "1");
}

TEST_F(DmB2BTest, QuantityTypedBeforeFinalisingIsStoredBeforeTheOrderIsClosed)
{
    // A supplier database that keeps finalised orders as they were generated.
    execSql(
        kDb,
        QStringLiteral(
            "create function test_poz_fixe() returns trigger language plpgsql as $$ begin "
            "if exists (select 1 from b2b_c where id_tranz = new.id_tranz and data_finalizare is not null) then "
            "raise exception 'comanda % este finalizata', new.id_tranz; end if; return new; end $$; "
            "create trigger test_poz_fixe before update on b2b_c_poz for each row execute function test_poz_fixe()"));
    // Removes the trigger and function when the test leaves, even after a failed assertion, so
    // later tests do not meet it.
    const auto dropRule = qScopeGuard(
        [] { execSql(kDb, QStringLiteral("drop trigger test_poz_fixe on b2b_c_poz; drop function test_poz_fixe()")); });
    const QString id = storeOrder({{kCiment, 3}});
    openOrders();
    // The only line's quantity goes from 3 to 7 and is left unposted.
    module->dsCmdPozB2B.edit();
    module->dsCmdPozB2Bcant.setValue(7.0);

    // Succeeds only if the pending quantity is stored while the order is still open; if it were
    // posted after data_finalizare was set, the trigger would raise.
    module->finalizeCurrentOrder(QStringLiteral("B2B"));
    EXPECT_FALSE(module->dsCmdB2Bdata_finalizare.isNull());
    EXPECT_EQ(module->dsCmdPozB2B.state(), data::DatasetState::Browse);
    EXPECT_EQ(positionsShown(), QStringList{kCiment + "|7"});
    EXPECT_EQ(dbValue(QStringLiteral("select cant from b2b_c_poz where id_tranz = '%1'").arg(id)), "7");
}

TEST_F(DmB2BTest, OrderFinalisedFromElsewhereIsRefusedAndTheListCatchesUp)
{
    const QString id = storeOrder();
    openOrders();
    // Finalised behind the module's back, so the list still shows it open.
    execSql(kDb, QStringLiteral("update b2b_c set data_finalizare = now() where id_tranz = '%1'").arg(id));
    // Refused; the list is read again and now shows the finalisation time.
    EXPECT_THROW(module->finalizeCurrentOrder(con->glUser), Error);
    EXPECT_FALSE(module->dsCmdB2Bdata_finalizare.isNull());
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from cmd_furnizor where id_tranz = '%1'").arg(id)), "0");
}

TEST_F(DmB2BTest, WithoutAnOrderNothingCanBeFinalisedOrAttached)
{
    openOrders();
    ASSERT_TRUE(module->dsCmdB2B.isEmpty());
    const QString generated = dbValue(QStringLiteral("select count(*) from cmd_furnizor"));
    TdmB2B &m = *module;
    // Both the direct check and finalisation must raise the same no-order message.
    for (const std::function<void()> &action : std::initializer_list<std::function<void()>>{
             [&m] { m.requireCurrentOrder(); }, [&m] { m.finalizeCurrentOrder(QStringLiteral("B2B")); }}) {
        try {
            action();
            FAIL() << "there is no order";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), "Nu exista nicio comanda selectata! Adaugati intai o comanda.");
        }
    }
    // No supplier order is generated and no order row is created for the firm.
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from cmd_furnizor")), generated);
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c where partener = '%1'").arg(kFirm)), "0");
}

// Two desktops finalise the same order at the same moment: it is finalised
// and taken over once, and the second user is told.
TEST_F(DmB2BTest, SimultaneousFinalisationsFinaliseTheOrderOnce)
{
    std::vector<QString> ids;
    int hereWon = 0;
    race(
        60,
        [&](int) {
            // Each round's order is stored newest, so it is current on both desktops after they
            // read.
            ids.push_back(storeOrder({{kCiment, 1}}));
        },
        [](TdmB2B &m, int) { m.finalizeCurrentOrder(QStringLiteral("B2B")); },
        [](TdmB2B &m, int) { m.finalizeCurrentOrder(QStringLiteral("B2B")); },
        [&](int round, const QString &here, const QString &there) {
            SCOPED_TRACE(round);
            // Exactly one of the two finalisations goes through; the other gets the
            // already-finalised message.
            EXPECT_TRUE(here.isEmpty() != there.isEmpty()) << here.toStdString() << " / " << there.toStdString();
            EXPECT_EQ(here.isEmpty() ? there : here, "Comanda este deja finalizata!");
            hereWon += here.isEmpty();
            // ids.back() is this round's order, which has exactly one supplier order.
            EXPECT_EQ(
                dbValue(QStringLiteral("select count(*) from cmd_furnizor where id_tranz = '%1'").arg(ids.back())),
                "1");
        });
    // Which desktop wins varies, so the count is only recorded, not checked.
    RecordProperty("finalisedHere", hereWon);
}

// Two desktops add lines to the same order at the same moment: none is lost.
TEST_F(DmB2BTest, SimultaneousLineAppendsLoseNothing)
{
    QString id;
    // Each desktop appends three lines of one article with quantities 1, 2 and 3.
    const auto append = [](const QString &article) {
        return [article](TdmB2B &m, int) {
            for (int i = 1; i <= 3; ++i) {
                m.dsCmdPozB2B.append();
                m.dsCmdPozB2Barticol.setValue(article);
                m.dsCmdPozB2Bcant.setValue(i);
                m.dsCmdPozB2B.post();
            }
        };
    };
    race(
        60, [&](int) { id = storeOrder(); }, append(kCiment), append(kTeava),
        [&](int round, const QString &here, const QString &there) {
            SCOPED_TRACE(round);
            EXPECT_EQ(here, "");
            EXPECT_EQ(there, "");
            // All six lines of the round's order are stored; none is lost to the concurrent
            // appends.
            EXPECT_EQ(dbValue(QStringLiteral("select string_agg(articol || cant, ',' order by articol, cant) from "
                                             "b2b_c_poz where id_tranz = '%1'")
                                  .arg(id)),
                      kCiment + "1," + kCiment + "2," + kCiment + "3," + kTeava + "1," + kTeava + "2," + kTeava + "3");
        });
}

// A desktop that still shows the order open writes a line while another
// finalises it: the write is stored before the finalisation or refused,
// never after it, and the supplier's order counts the lines it was given.
TEST_F(DmB2BTest, LineWriteMeetingAFinalisationNeverChangesTheFinalisedOrder)
{
    // Records every line written while its order is finalised.
    execSql(kDb, QStringLiteral(
                     "create table test_poz_dupa_finalizare (id_tranz text); "
                     "create function test_poz_dupa_finalizare() returns trigger language plpgsql as $$ begin "
                     "insert into test_poz_dupa_finalizare select id_tranz from b2b_c where id_tranz = "
                     "coalesce(new.id_tranz, old.id_tranz) and data_finalizare is not null; return coalesce(new, old); "
                     "end $$; create trigger test_poz_dupa_finalizare before insert or update or delete on b2b_c_poz "
                     "for each row execute function test_poz_dupa_finalizare()"));
    // Drops the audit trigger, function and table when the test leaves, whatever its outcome.
    const auto dropAudit = qScopeGuard([] {
        execSql(kDb, QStringLiteral("drop trigger test_poz_dupa_finalizare on b2b_c_poz; "
                                    "drop function test_poz_dupa_finalizare(); drop table test_poz_dupa_finalizare"));
    });
    QString id;
    int stored = 0;
    race(
        48,
        [&](int) {
            id = storeOrder({{kCiment, 1}});
        },
        [](TdmB2B &m, int) { m.finalizeCurrentOrder(QStringLiteral("B2B")); },
        [](TdmB2B &m, int round) {
            data::Query &lines = m.dsCmdPozB2B;
            switch (round % 3) {
            case 0:
                lines.append();
                m.dsCmdPozB2Barticol.setValue(kTeava);
                m.dsCmdPozB2Bcant.setValue(2);
                lines.post();
                break;
            case 1:
                lines.edit();
                m.dsCmdPozB2Bcant.setValue(7);
                lines.post();
                break;
            default: lines.remove();
            }
        },
        [&](int round, const QString &here, const QString &there) {
            SCOPED_TRACE(round);
            // The finalisation itself must always go through; only the line write may be refused.
            EXPECT_EQ(here, "");
            if (!there.isEmpty()) {
                EXPECT_EQ(there, kFinalisedLines);
            }
            // there.isEmpty() is 1 when the write was stored, so it indexes the stored column of
            // the expected table.
            stored += there.isEmpty();
            const QString lines = dbValue(
                QStringLiteral("select count(*) || ' ' || sum(cant) from b2b_c_poz where id_tranz = '%1'").arg(id));
            // Rows are append, edit, delete; columns are refused and stored. Append stored gives 2
            // lines summing 1 + 2 = 3. After a stored delete sum is null, so the whole
            // concatenation is null and is expected as the empty string.
            const char *expected[][2] = {{"1 1", "2 3"}, {"1 1", "1 7"}, {"1 1", ""}};
            EXPECT_EQ(lines, expected[round % 3][there.isEmpty()]);
            // The supplier order counts the lines present when it was generated: 1 if the write
            // was refused, otherwise 2, 1 or 0 by round.
            EXPECT_EQ(dbValue(QStringLiteral("select nr_pozitii from cmd_furnizor where id_tranz = '%1'").arg(id)),
                      QString::number(!there.isEmpty() ? 1
                                      : round % 3 == 0 ? 2
                                      : round % 3 == 1 ? 1
                                                       : 0));
        });
    // No write ever landed on a finalised order in any round.
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from test_poz_dupa_finalizare")), "0");
    RecordProperty("linesStoredBeforeTheFinalisation", stored);
}

// After one desktop finalised an order, another that still shows it open
// can neither add, change nor delete its lines.
TEST_F(DmB2BTest, LinesOfAnOrderFinalisedElsewhereCannotBeWritten)
{
    const QString id = storeOrder({{kCiment, 3}});
    // The other desktop reads before the finalisation, so its list still shows the order open.
    Desktop other(*con);
    other.openOrders();
    openOrders();
    module->finalizeCurrentOrder(QStringLiteral("B2B"));
    TdmB2B &m = other.module;
    const std::pair<const char *, std::function<void()>> writes[] = {
        {"append",
         [&m] {
             m.dsCmdPozB2B.append();
             m.dsCmdPozB2Barticol.setValue(kTeava);
             m.dsCmdPozB2Bcant.setValue(1);
             m.dsCmdPozB2B.post();
         }},
        {"quantity",
         [&m] {
             m.dsCmdPozB2B.edit();
             m.dsCmdPozB2Bcant.setValue(9);
             m.dsCmdPozB2B.post();
         }},
        {"delete", [&m] { m.dsCmdPozB2B.remove(); }},
    };
    // Each write is refused with the finalised-lines message and the stored line stays ciment with
    // quantity 3.
    for (const auto &[name, write] : writes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(outcome(write), kFinalisedLines);
        // Drops the refused pending row or edit so the next write starts from browse.
        m.dsCmdPozB2B.cancel();
        EXPECT_EQ(
            dbValue(
                QStringLiteral("select string_agg(articol || cant, ',') from b2b_c_poz where id_tranz = '%1'").arg(id)),
            kCiment + "3");
    }
    // Deleted meanwhile, the order takes no lines either.
    execSql(kDb, QStringLiteral("delete from b2b_c where id_tranz = '%1'").arg(id));
    // Once the order itself is deleted, the append gets the deleted-order message instead.
    EXPECT_EQ(outcome(writes[0].second), "Comanda nu mai exista: a fost stearsa intre timp de alt utilizator.");
}

// Desktop B saves a line that desktop A changed or deleted since B read it.
TEST_F(DmB2BTest, LineChangedOrDeletedElsewhereIsNotOverwrittenAndShownAsStored)
{
    struct Case {
        const char *name;
        std::function<void(TdmB2B &)> first; // desktop A
        QString message;
        QStringList shown; // desktop B's lines afterwards
        QString stored;
        QString total;
    };
    // First case: A stores 5, B's 2 is refused and B then shows 5; total 5 × 32.5 × 1.19 =
    // 193.375. Second case: A deletes the line; B's line is dropped and both the total and the
    // stored lines are empty.
    const Case cases[] = {
        {"quantity saved by both",
         [](TdmB2B &a) {
             a.dsCmdPozB2B.edit();
             a.dsCmdPozB2Bcant.setValue(5);
             a.dsCmdPozB2B.post();
         },
         QStringLiteral("Randul din b2b_c_poz a fost modificat intre timp de alt utilizator. Modificarea nu a fost "
                        "salvata, ca sa nu o piarda pe a lui; lista arata acum randul asa cum este in baza de date."),
         {kCiment + "|5"},
         kCiment + "5",
         "193.375"},
        {"line deleted by A",
         [](TdmB2B &a) { a.dsCmdPozB2B.remove(); },
         QStringLiteral("Randul de salvat din b2b_c_poz nu mai exista: a fost sters intre timp de alt utilizator. "
                        "Modificarea nu a fost salvata, iar randul a fost scos din lista."),
         {},
         "",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The newest order, current in both lists.
        const QString id = storeOrder({{kCiment, 3}});
        // A fresh second desktop per case reads after the case's order is stored, so that order is
        // current for both.
        Desktop a(*con);
        a.openOrders();
        openOrders();
        c.first(a.module);
        module->dsCmdPozB2B.edit();
        module->dsCmdPozB2Bcant.setValue(2);
        // B's post must raise the case's message instead of overwriting A's change.
        EXPECT_EQ(outcome([&] { module->dsCmdPozB2B.post(); }), c.message);
        EXPECT_EQ(positionsShown(), c.shown);
        EXPECT_EQ(module->dsCmdPozB2B.state(), data::DatasetState::Browse);
        // The total is read again, so it matches what is stored, not B's typed quantity.
        EXPECT_EQ(module->dsCmdPozB2Btotal_val_cu_tva.asString(), c.total) << "read again";
        EXPECT_EQ(
            dbValue(
                QStringLiteral("select string_agg(articol || cant, ',') from b2b_c_poz where id_tranz = '%1'").arg(id)),
            c.stored);
    }
}

} // namespace
