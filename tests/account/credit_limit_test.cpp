// "Limita creditare" offscreen against supplier database zul1.
#include "account/statements_fixture.h"
#include "account/u_wLimitaCreditare.h"

#include <QLabel>
#include <QLocale>
#include <QPushButton>

using namespace brevant;
using test::execSql;

namespace {

// The screen is built once per test. The default locale is saved here because the test changes it.
class CreditLimitTest : public test::StatementsFixture {
protected:
    void SetUp() override
    {
        StatementsFixture::SetUp();
        // Restored in TearDown, so that later tests do not inherit the Romanian locale.
        oldLocale = QLocale();
        screen = std::make_unique<TwLimitaCreditare>(*con);
        limit = screen->findChild<QLabel *>(QStringLiteral("Label2"));
        days = screen->findChild<QLabel *>(QStringLiteral("Label3"));
        // An assertion in SetUp ends the test before its body could use a null label.
        ASSERT_TRUE(limit && days);
    }
    void TearDown() override
    {
        screen.reset();
        QLocale::setDefault(oldLocale);
        StatementsFixture::TearDown();
    }

    QLocale oldLocale;
    std::unique_ptr<TwLimitaCreditare> screen;
    QLabel *limit = nullptr;
    QLabel *days = nullptr;
};

TEST_F(CreditLimitTest, ShowsTheFirmsTermsAsTheDatabaseHoldsThemOnEveryShow)
{
    EXPECT_EQ(screen->windowTitle(), "wLimitaCreditare");
    EXPECT_EQ(screen->size(), QSize(540, 150));
    EXPECT_EQ(limit->text(), "Limita creditare:");
    EXPECT_EQ(days->text(), "Numar zile intarziere admise:");
    EXPECT_EQ(limit->geometry(), QRect(16, 48, 393, 23));
    EXPECT_EQ(days->geometry(), QRect(16, 88, 401, 23));
    EXPECT_TRUE(limit->font().bold());
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("Label1"))->text(), "Limita creditare");
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("LabelFurnizor"))->geometry(), QRect(193, 8, 334, 23));

    // A decimal comma, as Romanian regional settings have it.
    QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania));
    // Each case gives SQL literals, including null, for the two columns, and the text the screen
    // must show. For example 15000.5 shows as "15000,5" under the decimal comma, and null shows as
    // "0".
    const struct {
        const char *limit; // SQL value
        const char *days;
        const char *firm;
        const char *limitShown;
        const char *daysShown;
    } cases[] = {
        {"15000", "45", "firm", "15000", "45"}, {"15000.5", "30", "firm", "15000,5", "30"},
        {"0.125", "-3", "firm", "0,125", "-3"}, {"123456789012.25", "0", "firm", "123456789012,25", "0"},
        {"null", "null", "firm", "0", "0"},     {"2500", "10", "a firm the supplier does not hold", "0", "0"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.limit);
        // Both values go into the SQL unquoted, which is why the null case can pass a literal
        // null.
        execSql(kDb, QStringLiteral("update partener set limita_creditare_la_client = %1, nr_zile_intirz_admise = %2 "
                                    "where partener = '%3'")
                         .arg(QLatin1String(c.limit), QLatin1String(c.days), kFirm));
        // Any firm name other than "firm" is used as it stands and matches no partner, so that
        // case expects zeros even though the row was updated.
        con->glB2B_client = qstrcmp(c.firm, "firm") == 0 ? kFirm : QString::fromLatin1(c.firm);
        // Close and show again, because the screen reads the terms each time it is shown.
        screen->close();
        screen->show();
        EXPECT_EQ(limit->text(), QStringLiteral("Limita creditare: ") + QLatin1String(c.limitShown));
        EXPECT_EQ(days->text(), QStringLiteral("Numar zile intarziere admise: ") + QLatin1String(c.daysShown));
    }
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("LabelFurnizor"))->text(), QStringLiteral("Alfa Distribuție"));
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // A database that cannot be reached: its message, and the lines as they were.
    con->glB2B_client = kFirm;
    // The supplier connection is pointed at a database that does not exist, with the same host and
    // port.
    con->retargetSupplier(test::testDb().host, test::testDb().port, QStringLiteral("zul_inexistent"));
    screen->close();
    screen->show();
    // The failed read raises exactly one message, and both lines fall back to zero.
    EXPECT_EQ(errors.size(), 1);
    EXPECT_EQ(limit->text(), "Limita creditare: 0");
    EXPECT_EQ(days->text(), "Numar zile intarziere admise: 0");
}

} // namespace
