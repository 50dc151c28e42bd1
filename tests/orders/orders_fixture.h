#pragma once

#include "orders/u_dmB2B.h"
#include "support/rows.h"
#include "support/session_fixture.h"

#include <QStringList>

namespace brevant::test {

// A firm of its own in supplier database zul1, logged in, with the order
// data module over it; every order of the firm goes again afterwards.
class OrdersFixture : public SessionFixture {
protected:
    static constexpr const char *kDb = "zul1";
    static inline const QString kFirm = QStringLiteral("FIRMĂ TEST COMENZI");
    // Articles of the zul1 seed: price without VAT, VAT rate.
    static inline const QString kCiment = QStringLiteral("Ciment Portland CEM II/A-LL 42,5R 40 kg"); // 32.5, 19
    static inline const QString kTeava = QStringLiteral("Țeavă PPR 20 mm x 4 m");                    // 12.34, 19
    static inline const QString kVopsea = QStringLiteral("Vopsea lavabilă albă interior 15 l");      // 189.99, 9
    static inline const QString kOBrien = QStringLiteral("O'Brien adeziv de montaj 310 ml");         // 27.8, 19
    static inline const QString kMissing = QStringLiteral("Articol scos din nomenclator");

    void SetUp() override
    {
        SessionFixture::SetUp();
        removeFirm();
        execSql(kDb, QStringLiteral(
                         "insert into partener (partener, cod_cci, denumire) values ('%1', 'RO777', 'Firmă test')")
                         .arg(kFirm));
        con->glB2B_client = kFirm;
        con->glB2B_userEmailAdr = QStringLiteral("ana.pop@client-unu.ro");
        con->glB2B_furnizor = QStringLiteral("Alfa Distribuție");
        module = std::make_unique<TdmB2B>(*con);
    }
    void TearDown() override
    {
        module.reset();
        removeFirm();
        SessionFixture::TearDown();
    }

    void removeFirm()
    {
        execSql(kDb, QStringLiteral(
                         "delete from cmd_furnizor where partener = '%1'; delete from b2b_c where partener = '%1';"
                         "delete from partener where partener = '%1'")
                         .arg(kFirm));
    }

    static QString quoted(const QString &text)
    {
        QString q = text;
        q.replace(u'\'', QStringLiteral("''"));
        return u'\'' + q + u'\'';
    }

    // A stored order of the firm with the given positions (article, quantity); returns its id_tranz.
    QString storeOrder(const std::vector<std::pair<QString, double>> &positions = {})
    {
        const QString id = queryValue(kDb, QStringLiteral("insert into b2b_c (partener, user_email_adr, canal_vanzare) "
                                                          "values ('%1', 'x@y.ro', 'Brevant') returning id_tranz")
                                               .arg(kFirm));
        for (const auto &[article, quantity] : positions)
            execSql(kDb, QStringLiteral("insert into b2b_c_poz (id_tranz, articol, cant) values ('%1', %2, %3)")
                             .arg(id, quoted(article))
                             .arg(quantity));
        return id;
    }

    QString dbValue(const QString &sql) { return queryValue(kDb, sql); }

    // Opens the orders of the firm and their positions as the orders screen does.
    void openOrders()
    {
        module->dsCmdB2B.setParam(QStringLiteral("pPartener"), kFirm);
        module->dsCmdB2B.run();
        module->dsCmdPozB2B.run();
    }

    // The current order's positions as "article|quantity" in the order shown.
    QStringList positionsShown() const
    {
        return rowsAsText(module->dsCmdPozB2B, {QStringLiteral("articol"), QStringLiteral("cant")});
    }

    std::unique_ptr<TdmB2B> module;
};

} // namespace brevant::test
