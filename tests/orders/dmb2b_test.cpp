// The order data module against the real supplier database.
#include "data/errors.h"
#include "desktop/desktop.h"
#include "orders/orders_fixture.h"

#include <functional>

#include <QScopeGuard>

using namespace brevant;
using test::execSql;

namespace {

class DmB2BTest : public test::OrdersFixture {
protected:
    // Row of the positions list showing `article`, or -1.
    int rowOf(const QString &article) const
    {
        const data::Query &p = module->dsCmdPozB2B;
        for (int r = 0; r < p.recordCount(); ++r) {
            if (p.value(r, module->dsCmdPozB2Barticol.index()).toString() == article)
                return r;
        }
        return -1;
    }
    QVariant positionValue(const QString &article, const data::Field &field) const
    {
        return module->dsCmdPozB2B.value(rowOf(article), field.index());
    }
    int rebuilds = 0;
};

TEST_F(DmB2BTest, NewOrderCarriesOnlyTheClientDefaultsAndShowsItsKeyAtOnce)
{
    const QString older = storeOrder({{kCiment, 1}});
    const QString longAddress = QString(46, u'ș') + QStringLiteral("@client.ro") + QString(4, u'x'); // 60 characters
    ASSERT_EQ(longAddress.size(), 60);
    con->glB2B_userEmailAdr = longAddress;
    openOrders();
    ASSERT_EQ(positionsShown().size(), 1);

    data::Query &orders = module->dsCmdB2B;
    orders.first();
    orders.insert();
    EXPECT_EQ(module->dsCmdB2Bpartener.asString(), kFirm);
    EXPECT_EQ(module->dsCmdB2Buser_email_adr.asString(), longAddress.left(51));
    EXPECT_EQ(module->dsCmdB2Bcanal_vanzare.asString(), desktop::applicationTitle());
    EXPECT_FALSE(desktop::applicationTitle().isEmpty());
    orders.post();

    const QString id = module->dsCmdB2Bid_tranz.asString();
    ASSERT_FALSE(id.isEmpty()) << "read back right after the post";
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
    const QString before = dbValue(QStringLiteral("select count(*) from b2b_c"));

    con->glB2B_client = QStringLiteral("FIRMĂ NECUNOSCUTĂ"); // no such partner: the foreign key refuses it
    orders.first();
    orders.insert();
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
    EXPECT_EQ(orders.state(), data::DatasetState::Browse);
    EXPECT_EQ(orders.recordCount(), 1);
    EXPECT_FALSE(module->dsCmdB2Bid_tranz.isNull());
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c")), before);

    // An edited row that is refused shows its stored values again.
    orders.edit();
    module->dsCmdB2Bpartener.setValue(QStringLiteral("FIRMĂ NECUNOSCUTĂ"));
    EXPECT_THROW(orders.post(), Error);
    EXPECT_EQ(orders.state(), data::DatasetState::Browse);
    EXPECT_EQ(module->dsCmdB2Bpartener.asString(), kFirm);
}

TEST_F(DmB2BTest, PositionValuesWithVatAndTotalComeFromTheDatabase)
{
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
        EXPECT_NEAR(positionValue(l.article, m.dsCmdPozB2Btotal_val_cu_tva).toDouble(), 386.75 + 367.115 + 621.2673,
                    1e-9);
    }
}

TEST_F(DmB2BTest, StoringAQuantityRereadsEveryLineAndKeepsTheLineCurrent)
{
    storeOrder({{kCiment, 10}, {kTeava, 25}, {kVopsea, 3}});
    openOrders();
    module->onPositionsReread = [this] { ++rebuilds; };
    data::Query &p = module->dsCmdPozB2B;

    p.moveTo(rowOf(kTeava));
    p.edit();
    module->dsCmdPozB2Bcant.setValue(2.0);
    p.post();

    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(p.currentRow(), rowOf(kTeava)) << "the user stays on the line he changed";
    EXPECT_NEAR(positionValue(kTeava, module->dsCmdPozB2Bval_cu_tva).toDouble(), 29.3692, 1e-9);
    for (int r = 0; r < p.recordCount(); ++r)
        EXPECT_NEAR(p.value(r, module->dsCmdPozB2Btotal_val_cu_tva.index()).toDouble(), 386.75 + 29.3692 + 621.2673,
                    1e-9)
            << "row " << r;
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
    module->dsCmdPozB2B.moveTo(rowOf(kVopsea));
    module->dsCmdPozB2B.edit();
    module->dsCmdPozB2Bcant.setValue(4.0);

    module->dsCmdB2B.next();
    EXPECT_EQ(module->dsCmdB2Bid_tranz.asString(), older);
    EXPECT_EQ(positionsShown(), QStringList{kCiment + QStringLiteral("|10")});
    EXPECT_EQ(module->dsCmdPozB2B.state(), data::DatasetState::Browse);
    EXPECT_EQ(rebuilds, 1);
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

    p.append();
    EXPECT_EQ(module->dsCmdPozB2Bid_tranz.asString(), id);
    module->dsCmdPozB2Barticol.setValue(kOBrien);
    module->dsCmdPozB2Bcant.setValue(2.5);
    p.post();
    EXPECT_EQ(rebuilds, 1);
    EXPECT_EQ(positionsShown(), QStringList{kOBrien + QStringLiteral("|2.5")});
    EXPECT_NEAR(module->dsCmdPozB2Btotal_val_cu_tva.asFloat(), 2.5 * 27.8 * 1.19, 1e-9);

    p.remove();
    EXPECT_EQ(rebuilds, 2);
    EXPECT_TRUE(p.isEmpty());
    EXPECT_TRUE(module->dsCmdPozB2Btotal_val_cu_tva.isNull());
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c_poz where id_tranz = '%1'").arg(id)), "0");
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

    const QDateTime when(QDate(2026, 3, 14), QTime(15, 9, 26));
    module->finalizeCurrentOrder(QStringLiteral("B2B"), when);

    EXPECT_EQ(module->dsCmdB2Bid_tranz.asString(), older) << "the finalised order stays current";
    EXPECT_EQ(module->dsCmdB2Bdata_finalizare.asDateTime(), when);
    EXPECT_FALSE(module->dsCmdB2Bdata_preluare_furnizor.isNull()) << "re-read: the takeover shows too";
    EXPECT_EQ(positionsShown().size(), 2);
    EXPECT_EQ(
        dbValue(
            QStringLiteral("select emitent || '|' || nr_pozitii from cmd_furnizor where id_tranz = '%1'").arg(older)),
        "B2B|2");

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

    module->finalizeCurrentOrder(con->glUser);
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
    const auto dropRule = qScopeGuard(
        [] { execSql(kDb, QStringLiteral("drop trigger test_poz_fixe on b2b_c_poz; drop function test_poz_fixe()")); });
    const QString id = storeOrder({{kCiment, 3}});
    openOrders();
    module->dsCmdPozB2B.edit();
    module->dsCmdPozB2Bcant.setValue(7.0);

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
    execSql(kDb, QStringLiteral("update b2b_c set data_finalizare = now() where id_tranz = '%1'").arg(id));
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
    for (const std::function<void()> &action : std::initializer_list<std::function<void()>>{
             [&m] { m.requireCurrentOrder(); }, [&m] { m.finalizeCurrentOrder(QStringLiteral("B2B")); }}) {
        try {
            action();
            FAIL() << "there is no order";
        } catch (const Error &e) {
            EXPECT_EQ(e.message(), "Nu exista nicio comanda selectata! Adaugati intai o comanda.");
        }
    }
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from cmd_furnizor")), generated);
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c where partener = '%1'").arg(kFirm)), "0");
}

} // namespace
