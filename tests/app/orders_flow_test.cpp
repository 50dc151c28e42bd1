// The whole flow of the program: the menu's "Comenzi", a new order, articles
// picked in the search dialog, a quantity changed, the order finalised.
#include "app/program.h"
#include "app/u_wMenuB2B_vrd.h"
#include "orders/orders_fixture.h"
#include "orders/u_mArticolCautaB2B.h"
#include "orders/u_wCmdB2B.h"
#include "orders/u_wConfirm.h"
#include "support/controls.h"

#include <QTimer>

using namespace brevant;
using test::execSql;

namespace {

class OrdersFlowTest : public test::OrdersFixture {
protected:
    void SetUp() override
    {
        OrdersFixture::SetUp();
        module.reset();
        con.reset(); // the program makes its own modules
        program = std::make_unique<Program>(test::testConfig());
        dmCon->glB2B_client = kFirm;
        dmCon->glB2B_userEmailAdr = QStringLiteral("ana.pop@client-unu.ro");
        dmCon->glB2B_furnizor = QStringLiteral("Alfa Distribuție");
        wMenuB2Bvrd->loginClosed(widgets::mrOk);
        wMenuB2Bvrd->show();
    }
    void TearDown() override
    {
        program.reset();
        OrdersFixture::TearDown();
    }

    // Presses `button` and runs `inDialog` once the modal dialog it opens shows.
    static void pressThen(QPushButton *button, widgets::ModalForm *dialog, std::function<void()> inDialog)
    {
        QTimer::singleShot(0, dialog, [dialog, inDialog] {
            inDialog();
            if (dialog->isVisible()) // never leave the test hanging
                dialog->done(widgets::mrCancel);
        });
        button->click();
    }

    std::unique_ptr<Program> program;
};

TEST_F(OrdersFlowTest, CreateFillAndFinaliseAnOrderFromTheMenu)
{
    test::control<QPushButton>(wMenuB2Bvrd, "ButtonCmd")->click();
    ASSERT_TRUE(wCmdB2B->isVisible());
    const test::Controls f(wCmdB2B);
    EXPECT_EQ(f.label("LabelFurnizor")->text(), QStringLiteral("Alfa Distribuție"));
    EXPECT_EQ(f.grid("StringGrid1")->model()->rowCount(), 0);

    f.button("Button2")->click();
    const QString id = dmB2B->dsCmdB2Bid_tranz.asString();
    ASSERT_FALSE(id.isEmpty()) << errors.join('\n').toStdString();

    // Two articles from the stock list, the first of them twice.
    pressThen(f.button("Button4"), mArticolCautaB2B, [] {
        const test::Controls a(mArticolCautaB2B);
        a.button("Button3")->click(); // Search
        a.button("Button2")->click(); // Select
        a.button("Button2")->click();
        mArticolCautaB2B->dsArtStoc.next();
        a.button("Button2")->click();
        a.button("Button5")->click(); // OK
    });
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_EQ(dbValue(QStringLiteral("select count(*) from b2b_c_poz where id_tranz = '%1'").arg(id)), "3");
    EXPECT_EQ(f.grid("StringGrid2")->model()->rowCount(), 3);
    EXPECT_TRUE(mArticolCautaB2B->dsSelected.isEmpty());
    EXPECT_FALSE(f.edit("Edit1")->text().isEmpty());

    // A quantity typed into the grid and stored.
    auto *positions = f.grid("StringGrid2")->model();
    ASSERT_TRUE(positions->setData(positions->index(2, 1), QStringLiteral("4"), Qt::EditRole));
    f.button("Button6")->click();
    EXPECT_EQ(dbValue(QStringLiteral("select string_agg(cant::text, ',' order by cant) from b2b_c_poz "
                                     "where id_tranz = '%1'")
                          .arg(id)),
              "1,1,4");

    pressThen(f.button("Button8"), wConfirm, [] { wConfirm->done(widgets::mrOk); });
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    EXPECT_FALSE(dmB2B->dsCmdB2Bdata_finalizare.isNull());
    EXPECT_EQ(
        dbValue(QStringLiteral("select emitent || '|' || nr_pozitii from cmd_furnizor where id_tranz = '%1'").arg(id)),
        "B2B|3");

    // Pressing "Comenzi" again only brings the open screen forward; closing and pressing re-reads.
    execSql(kDb, QStringLiteral("insert into b2b_c (partener) values ('%1')").arg(kFirm));
    test::control<QPushButton>(wMenuB2Bvrd, "ButtonCmd")->click();
    EXPECT_EQ(f.grid("StringGrid1")->model()->rowCount(), 1);
    wCmdB2B->close();
    test::control<QPushButton>(wMenuB2Bvrd, "ButtonCmd")->click();
    EXPECT_EQ(f.grid("StringGrid1")->model()->rowCount(), 2);
}

} // namespace
