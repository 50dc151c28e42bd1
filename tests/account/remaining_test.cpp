// "De platit" offscreen against supplier database zul1 and a stand-in
// report service.
#include "account/statements_fixture.h"
#include "account/u_wRestDePlata.h"
#include "account/overdueanalysis.h"
#include "data/field.h"
#include "support/rows.h"
#include "widgets/gridmenu.h"

#include <QAction>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QLabel>
#include <QMenu>
#include <QLineEdit>
#include <QPushButton>

using namespace brevant;
using test::execSql;

namespace {

// Shown when Print is used with no row or on a row whose type is not FactCI.
const QString kOnlyInvoices = QStringLiteral("Se pot lista doar facturi...");

// Unlike the documents screen, nothing is shown in SetUp. Each test adds its documents first,
// because every show reads the list anew.
class RemainingTest : public test::StatementsFixture {
protected:
    void SetUp() override
    {
        StatementsFixture::SetUp();
        screen = std::make_unique<TwRestDePlata>(*con, *procedures);
        grid = screen->findChild<QTableView *>(QStringLiteral("StringGrid1"));
        inTerm = screen->findChild<QLineEdit *>(QStringLiteral("EditRestDePlataInTermen"));
        pastTerm = screen->findChild<QLineEdit *>(QStringLiteral("EditRestDePlataTermenDepasit"));
        advances = screen->findChild<QLineEdit *>(QStringLiteral("EditAvansNerepartizat"));
        print = screen->findChild<QPushButton *>(QStringLiteral("ButtonPrint"));
        ASSERT_TRUE(grid && inTerm && pastTerm && advances && print);
    }
    void TearDown() override
    {
        screen.reset();
        StatementsFixture::TearDown();
    }

    // Closing and showing again is what makes the screen re-read the database. processEvents lets
    // the show's events run first.
    void showAgain()
    {
        screen->close();
        screen->show();
        QCoreApplication::processEvents();
    }
    // An open document of the firm, dated `age` days ago; `due` is an SQL
    // expression of the due date.
    void addOpen(int age, const char *tip, const char *nr, const QString &due, double rest, double advance = 0,
                 double curs = 1, bool followed = true, const QString &firm = kFirm)
    {
        // val_mon is rest + advance. The currency is LEI when curs is 1 and EUR otherwise. For
        // example, addOpen(20, "FactCI", "R02", due, 200, 0, 5) stores 200 EUR at rate 5, which is
        // 1000 lei.
        addDoc(QStringLiteral("current_date - %1").arg(age), QString::fromLatin1(tip), QString::fromLatin1(nr),
               QStringLiteral("val_mon, moneda, curs, data_scadenta, rest_mon, val_mon_avans, urm_incasare, "
                              "listare_permisa"),
               QStringLiteral("%1, '%2', %3, %4, %5, %6, %7, true")
                   .arg(QString::number(rest + advance), curs == 1 ? QStringLiteral("LEI") : QStringLiteral("EUR"),
                        QString::number(curs), due, QString::number(rest), QString::number(advance),
                        followed ? QStringLiteral("true") : QStringLiteral("false")),
               firm);
    }
    // In the screen's order: within term, past term, unallocated advances.
    QStringList totals() const { return {inTerm->text(), pastTerm->text(), advances->text()}; }
    QStringList numbers() const
    {
        QStringList n;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            n << cell(grid, r, 2);
        return n;
    }

    std::unique_ptr<TwRestDePlata> screen;
    QTableView *grid = nullptr;
    QLineEdit *inTerm = nullptr;
    QLineEdit *pastTerm = nullptr;
    QLineEdit *advances = nullptr;
    QPushButton *print = nullptr;
};

TEST_F(RemainingTest, DesignedWindowWithTheOpenDocumentsAndTheTotalsOfTheirDelays)
{
    addOpen(40, "FactCI", "R01", "current_date - 30", 100);                  // 30 days late
    addOpen(20, "FactCI", "R02", "current_date - 1", 200, 0, 5);             // 1 day late, 1000 lei
    addOpen(10, "FactCI", "R03", "current_date", 40.5);                      // due today: 0 days
    addOpen(5, "FactCI", "R04", "current_date + 10", 9.5);                   // -10 days
    addOpen(3, "FactCI", "R05", "null", 77);                                 // no delay: in neither total
    addOpen(2, "OP_INC", "R06", "null", 0, 300);                             // an advance
    addOpen(2, "OP_INC", "R07", "null", 0, 10, 5);                           // 50 lei of advance
    addOpen(60, "FactCI", "R08", "current_date - 50", 5000, 0, 1, false);    // not followed for collection
    addOpen(1, "FactCI", "R09", "current_date - 5", 66, 0, 1, true, kOther); // another firm's
    screen->show();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

    // R08 is missing because urm_incasare is false, and R09 because it belongs to kOther.
    EXPECT_EQ(numbers(), (QStringList{"R01", "R02", "R03", "R04", "R05", "R06", "R07"}));
    // Within term: R03 (due today, 0 days) 40.5 + R04 9.5 = 50. Past term: R01 100 + R02 200 × 5 =
    // 1100. Advances: 300 + 10 × 5 = 350. R05, with no due date, counts in neither total.
    EXPECT_EQ(totals(), (QStringList{data::formatGeneral(50), data::formatGeneral(1100), data::formatGeneral(350)}));
    for (QLineEdit *box : {inTerm, pastTerm, advances})
        EXPECT_TRUE(box->isReadOnly()) << box->objectName().toStdString();
    EXPECT_EQ(screen->focusWidget(), grid) << "work starts in the list, not in a read-only total";
    const int r02 = rowWith(grid, 2, QStringLiteral("R02"));
    // The R02 row follows the headers below: advance in lei 0, rest in lei 1000, 1 day late, EUR,
    // rate 5, rest 200, value 200, advance 0, and a due date of yesterday.
    EXPECT_EQ(rows(grid).value(r02), data::displayText(data::FieldType::Date, today.addDays(-20))
                                         + "|FactCI|R02|0|1000|1|EUR|5|200|200|0|"
                                         + data::displayText(data::FieldType::Date, today.addDays(-1)));
    // Days late is today minus the due date, so a due date 10 days ahead gives -10 and no due date
    // gives an empty cell.
    EXPECT_EQ(cell(grid, rowWith(grid, 2, QStringLiteral("R04")), 5), "-10");
    EXPECT_EQ(cell(grid, rowWith(grid, 2, QStringLiteral("R05")), 5), "");

    EXPECT_EQ(screen->windowTitle(), "wRestDePlata");
    EXPECT_EQ(screen->size(), QSize(934, 531));
    EXPECT_EQ(grid->mapTo(screen.get(), QPoint(0, 0)), QPoint(0, 161));
    // Columns given no width keep the header's default section size.
    const int byDefault = grid->horizontalHeader()->defaultSectionSize();
    const QString d = QString::number(byDefault);
    EXPECT_EQ(headers(grid), (QStringList{"data_doc:90", "tip_doc:" + d, "nr_doc:90", "val_mon_avans_lei:130",
                                          "rest_mon_com_lei:130", "zile_intirziere:90", "moneda:" + d, "curs:" + d,
                                          "rest_mon_com:120", "val_mon:90", "val_mon_avans:120", "data_scadenta:120"}));
    EXPECT_FALSE(grid->showGrid()) << "column lines only";
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("Label1"))->text(), "Rest de plata curent");
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("LabelFurnizor"))->text(), QStringLiteral("Alfa Distribuție"));
    EXPECT_EQ(screen->findChild<QLabel *>(QStringLiteral("LabelFurnizor"))->geometry(), QRect(277, 8, 649, 22));
    const struct {
        const char *label;
        const char *text;
        QRect place;
        QLineEdit *box;
        QRect boxPlace;
    } totalsShown[] = {
        {"Label2", "Total rest de plata in termen (Lei):", {80, 48, 273, 23}, inTerm, {368, 40, 113, 32}},
        {"Label4", "Total rest de plata cu termen depasit (Lei):", {8, 88, 345, 23}, pastTerm, {368, 80, 113, 32}},
        {"Label3", "Total avansuri nerepartizate(Lei):", {80, 124, 273, 23}, advances, {368, 121, 113, 32}},
    };
    for (const auto &t : totalsShown) {
        SCOPED_TRACE(t.label);
        const QLabel *label = screen->findChild<QLabel *>(QString::fromLatin1(t.label));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), t.text);
        EXPECT_EQ(label->geometry(), t.place);
        EXPECT_TRUE(label->font().bold());
        EXPECT_TRUE(label->alignment() & Qt::AlignRight);
        EXPECT_EQ(t.box->geometry(), t.boxPlace);
    }
    EXPECT_EQ(print->text(), "Print");
    EXPECT_EQ(print->geometry(), QRect(816, 112, 113, 44));
}

TEST_F(RemainingTest, EveryShowReadsAgainAndNothingToPayLeavesTheBoxesEmpty)
{
    addOpen(60, "FactCI", "R08", "current_date - 50", 5000, 0, 1, false); // not followed: not owed here
    screen->show();
    EXPECT_TRUE(numbers().isEmpty());
    // With no rows, all three boxes are empty rather than 0.
    EXPECT_EQ(totals(), (QStringList{"", "", ""}));

    // Recorded meanwhile: an invoice past term, then its payment and a new one within term.
    addOpen(20, "FactCI", "R10", "current_date - 2", 120);
    showAgain();
    EXPECT_EQ(numbers(), QStringList{"R10"});
    // With one row past term, the within-term box stays empty while the advances box shows 0.
    EXPECT_EQ(totals(), (QStringList{"", data::formatGeneral(120), data::formatGeneral(0)}));

    // A rest of 0 takes R10 off the list, since only documents still owed are listed.
    execSql(kDb, QStringLiteral("update doc set rest_mon = 0 where nr_doc = 'R10' and partener = '%1'").arg(kFirm));
    addOpen(1, "FactCI", "R11", "current_date + 30", 15.75);
    showAgain();
    EXPECT_EQ(numbers(), QStringList{"R11"});
    EXPECT_EQ(totals(), (QStringList{data::formatGeneral(15.75), "", data::formatGeneral(0)}));

    execSql(kDb, QStringLiteral("update doc set rest_mon = 0 where partener = '%1'").arg(kFirm));
    showAgain();
    EXPECT_TRUE(numbers().isEmpty());
    EXPECT_EQ(totals(), (QStringList{"", "", ""}));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
}

TEST_F(RemainingTest, PrintsTheSelectedInvoiceWithTheFirstInvoiceReportWhateverItsFlag)
{
    test::DatasetSpy lookup(screen->dsRaportTipizate);
    screen->show();
    // With nothing listed, and then on the OP_INC row R21, the screen refuses both clicks. Neither
    // click looks up a report.
    print->click(); // nothing listed
    addOpen(30, "FactCI", "R20", "current_date - 1", 10);
    addOpen(20, "OP_INC", "R21", "null", 0, 30);
    addOpen(10, "FactCI", "R22", "current_date + 1", 20);
    showAgain();
    grid->selectRow(rowWith(grid, 2, QStringLiteral("R21")));
    print->click();
    EXPECT_EQ(errors, (QStringList{kOnlyInvoices, kOnlyInvoices}));
    EXPECT_EQ(lookup.resets, 0) << "no report was looked up";
    errors.clear();

    // Unlike the documents screen, the first FactCIM row is used whatever its flag: true, null or
    // false.
    const struct {
        const char *reports;
        const char *report;
    } cases[] = {
        {"('FactCIM', 'FacturaVeche', true)", "FacturaVeche"},
        {"('FactCIM', 'FacturaNedecisa', null), ('Ch_INCM', 'ChitantaB2B', false)", "FacturaNedecisa"},
        {"('FactCIM', 'FacturaB2B', false)", "FacturaB2B"},
    };
    grid->selectRow(rowWith(grid, 2, QStringLiteral("R22")));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.report);
        opened.clear();
        setReports(QString::fromLatin1(c.reports));
        print->click();
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
        // The document date is ten days ago, sent at 12:00 UTC as in the other screen's requests.
        EXPECT_EQ(lastDocumentAsked(), QStringLiteral("%1|%2T12:00:00.000Z|FactCI|R22|false")
                                           .arg(QLatin1String(c.report), today.addDays(-10).toString(Qt::ISODate)));
        const QString file = homeFile(QLatin1String(c.report) + QStringLiteral(".pdf"));
        EXPECT_TRUE(QFile::exists(file));
        EXPECT_EQ(opened, QStringList{"open " + file});
        EXPECT_FALSE(screen->dsRaportTipizate.isActive());
    }

    // No invoice report at all.
    setReports(QStringLiteral("('Ch_INCM', 'ChitantaB2B', false)"));
    const qsizetype asked = server.requests().size();
    print->click();
    EXPECT_EQ(errors, QStringList{"Raportul pentru documentele de tip FactCI nu este configurat la furnizor."});
    EXPECT_EQ(server.requests().size(), asked);
    EXPECT_FALSE(screen->dsRaportTipizate.isActive());
    EXPECT_EQ(screen->dsRestPlataCurentnr_doc.asString(), "R22") << "the screen stays as it was";
}

} // namespace

// "Analiza pe vechime..." of the grid's menu: the rows held, in lei, by days past due.
TEST_F(RemainingTest, OverdueAnalysisSplitsByDaysPastDueWithAdvancesApart)
{
    // Due dates straddle each bucket edge. Rests by bucket: not yet due 100 + 10 = 110 (due today
    // counts here); 1-30 days 20 + 30 = 50; 31-60 days 40 + 50 = 90; 61-90 days 60 + 70 = 130;
    // over 90 days 80; no due date 5.
    const struct {
        const char *nr;
        const char *due;
        double rest;
    } rows[] = {
        {"V-5", "current_date + 5", 100}, {"V0", "current_date", 10},
        {"V1", "current_date - 1", 20},   {"V30", "current_date - 30", 30},
        {"V31", "current_date - 31", 40}, {"V60", "current_date - 60", 50},
        {"V61", "current_date - 61", 60}, {"V90", "current_date - 90", 70},
        {"V91", "current_date - 91", 80}, {"VN", "null", 5},
    };
    for (const auto &row : rows)
        addOpen(120, "FactCI", row.nr, QString::fromLatin1(row.due), row.rest);
    // An advance of 200 at rate 1.25 is 250 lei. It is reported apart from the buckets.
    addOpen(3, "Ch_INC", "AV1", QStringLiteral("null"), 0, 200, 1.25); // 250 lei of advance
    screen->show();
    QCoreApplication::processEvents();
    // Ten invoices plus the advance.
    ASSERT_EQ(grid->model()->rowCount(), 11);

    QAction *action = nullptr;
    // Looks up the entry by its text in the grid's context menu. If several entries match, the
    // last one is kept.
    for (QAction *a : screen->LinkGridToDataSourceBindSourceDB1->menu()->menu()->actions())
        if (a->text() == u"Analiza pe vechime...")
            action = a;
    ASSERT_TRUE(action);
    action->trigger();
    ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
    account::TwAnalizaVechime *window = screen->analizaVechime();
    ASSERT_TRUE(window && window->isVisible());
    EXPECT_EQ(test::rowsAsText(window->dsVechime, {"interval", "suma_lei", "documente"}),
              (QStringList{"Nescadent|110|2", "1-30 zile|50|2", "31-60 zile|90|2", "61-90 zile|130|2",
                           "Peste 90 zile|80|1", "Fara zile de intarziere|5|1"}));
    auto *advancesLabel = window->findChild<QLabel *>(QStringLiteral("LabelAvansuri"));
    ASSERT_TRUE(advancesLabel);
    EXPECT_EQ(advancesLabel->text(), "Avansuri nerepartizate (Lei): 250");
    // Drawn by the chart module, opened for this first chart.
    auto *chartView = qobject_cast<QChartView *>(window->chartView());
    ASSERT_TRUE(chartView && chartView->chart());
    const auto series = chartView->chart()->series();
    ASSERT_EQ(series.size(), 1);
    auto *bars = qobject_cast<QBarSeries *>(series[0]);
    ASSERT_TRUE(bars && bars->barSets().size() == 1);
    // The bars follow the table's order, so index 3 is the 61-90 day bucket with 130.
    EXPECT_EQ(bars->barSets()[0]->at(3), 130);
    // Its table is a grid like any other, with the export menu.
    EXPECT_EQ(window->gridLink->menu()->table().rowCount, 6);

    // Asked again after the list changed, it shows the new figures in the same window.
    addOpen(120, "FactCI", "V200", QStringLiteral("current_date - 200"), 1000);
    showAgain();
    action->trigger();
    EXPECT_EQ(screen->analizaVechime(), window);
    EXPECT_EQ(window->dsVechime.value(4, 1).toDouble(), 1080);
}
