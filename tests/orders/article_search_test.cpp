// The article dialog against the real supplier database zul1.
#include "orders/u_mArticolCautaB2B.h"
#include "support/controls.h"
#include "support/session_fixture.h"
#include "support/typing.h"
#include "support/waits.h"
#include "data/connection.h"

#include <QHeaderView>
#include <QSplitter>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

using namespace brevant;

namespace {

// Points the supplier connection at zul1 on the test server and sets the supplier and client names
// the dialog shows and queries with. It then builds a fresh dialog over the session connection for
// each test, and the tests expect the fixture's errors list to stay empty unless noted.
class ArticleSearchTest : public test::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        const test::TestDb &db = test::testDb();
        con->retargetSupplier(db.host, db.port, QStringLiteral("zul1"));
        con->glB2B_furnizor = QStringLiteral("Alfa Distribuție");
        con->glB2B_client = QStringLiteral("CLIENT UNU");
        dialog = std::make_unique<TmArticolCautaB2B>(*con);
        f = test::Controls(dialog.get());
    }
    void TearDown() override
    {
        // The dialog, built over con, is destroyed before the base fixture's teardown runs.
        dialog.reset();
        SessionFixture::TearDown();
    }

    // Shows the dialog modally, runs `inDialog` in it and returns the result
    // its callback received.
    int showModal(const std::function<void()> &inDialog)
    {
        int result = -1;
        // The zero-delay timer queues the lambda, so it runs inside the modal loop that showModal
        // starts. If inDialog leaves the dialog open, reject ends the loop. result stays -1 if the
        // callback never fires.
        QTimer::singleShot(0, [&] {
            inDialog();
            if (dialog->isVisible()) // never leave the test hanging
                dialog->reject();
        });
        dialog->showModal([&](int r) { result = r; });
        return result;
    }

    static QStringList column(QTableView *grid, int col)
    {
        // Reads each cell's display text, so numbers compare as text, such as "120".
        QStringList values;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            values << grid->model()->index(r, col).data().toString();
        return values;
    }
    static int rows(QTableView *grid) { return grid->model()->rowCount(); }
    void clickRow(QTableView *grid, int row)
    {
        // Making the row current the way a click does matters because Delete and quantity edits
        // act on the current row.
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QString errorsText() const { return errors.join('\n'); }

    std::unique_ptr<TmArticolCautaB2B> dialog;
    test::Controls f;
};

// This is the only stock article that the filter "ciment" keeps; its stock shows as "120".
constexpr const char *kCiment = "Ciment Portland CEM II/A-LL 42,5R 40 kg";
constexpr const char *kWithdrawn = "Articol retras din nomenclator";

TEST_F(ArticleSearchTest, DialogHasTheDesignedLayout)
{
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "mArticolCautaB2B");
    EXPECT_EQ(dialog->size(), QSize(826, 600));
    EXPECT_EQ(f.label("LabelFurnizor")->text(), QStringLiteral("Alfa Distribuție"));
    EXPECT_TRUE(f.label("LabelFurnizor")->font().bold());
    EXPECT_EQ(f.label("LabelFurnizor")->palette().color(QPalette::WindowText), QColor("#9400D3"));
    EXPECT_EQ(f.label("LabelFurnizor")->textFormat(), Qt::PlainText) << "a supplier's name is never markup";
    EXPECT_EQ(f.label("Label1")->palette().color(QPalette::WindowText), QColor("#FF6347"));
    EXPECT_EQ(f.label("Label2")->palette().color(QPalette::WindowText), QColor("#FF6347"));

    const struct {
        QWidget *w;
        QString text;
        QRect geometry;
    } controls[] = {
        {f.label("Label1"), "Articole", {8, 0, 75, 22}},   {f.label("LabelFurnizor"), {}, {289, 0, 529, 22}},
        {f.label("Label2"), "Selectate", {8, 0, 97, 25}},  {f.button("Button5"), "OK", {136, 0, 83, 44}},
        {f.button("Button8"), "Delete", {232, 0, 83, 44}}, {f.button("Button6"), "Cancel", {328, 0, 83, 44}},
        {f.button("Button3"), "Search", {7, 3, 83, 44}},   {f.button("Button4"), "Search", {7, 3, 83, 44}},
        {f.button("Button7"), "Search", {7, 3, 83, 44}},   {f.button("Button2"), "Select", {323, 3, 83, 44}},
        {f.button("Button1"), "Select", {323, 3, 83, 44}}, {f.button("Button9"), "Select", {323, 3, 83, 44}},
        {f.edit("Edit2"), {}, {96, 14, 220, 32}},          {f.edit("Edit3"), {}, {96, 13, 220, 32}},
        {f.edit("Edit1"), {}, {96, 13, 220, 32}},
    };
    for (const auto &c : controls) {
        SCOPED_TRACE(c.w->objectName().toStdString());
        EXPECT_EQ(c.w->geometry(), c.geometry);
        if (auto *b = qobject_cast<QPushButton *>(c.w)) {
            EXPECT_EQ(b->text(), c.text);
        }
        if (auto *l = qobject_cast<QLabel *>(c.w); l && !c.text.isEmpty()) {
            EXPECT_EQ(l->text(), c.text);
        }
        if (auto *e = qobject_cast<QLineEdit *>(c.w)) {
            EXPECT_EQ(e->placeholderText(), "Filter");
        }
    }
    EXPECT_EQ(f.widget("Layout1_1")->height(), 25);
    EXPECT_EQ(f.widget("Layout2")->height(), 190);
    EXPECT_EQ(f.widget("Layout5")->height(), 49);
    // Geometries are relative to each control's parent, which is why several controls share the
    // same rectangle.
    EXPECT_EQ(f.get<QSplitter>("Splitter1")->handleWidth(), 37);
    for (QWidget *bar : {f.widget("Layout3"), f.widget("Layout4"), f.widget("Layout6")})
        EXPECT_EQ(bar->height(), 50);

    QTabBar *tabs = f.get<QTabWidget>("TabControl1")->tabBar();
    EXPECT_EQ(f.get<QTabWidget>("TabControl1")->currentIndex(), 0);
    EXPECT_TRUE(tabs->font().bold());
    const QStringList captions{"Stocabile", "Catalog Servicii", "Cumparate in ultimele 6 luni"};
    // The tab widths add up to the dialog's width of 826.
    const int widths[] = {275, 275, 276};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        EXPECT_EQ(tabs->tabRect(i).size(), QSize(widths[i], 49)) << i;
    }

    // The supplier label stays anchored to the right edge.
    dialog->resize(1026, 600);
    EXPECT_EQ(f.label("LabelFurnizor")->geometry(), QRect(489, 0, 529, 22));

    const struct {
        QTableView *grid;
        QStringList headers;
        QList<int> widths;
    } grids[] = {
        {f.grid("StringGrid1"), {"Articol", "Cantitate", "UM", "CodBare"}, {500, 80, 50, 170}},
        {f.grid("StringGrid3"), {"Articol", "CodBare"}, {500, 170}},
        {f.grid("StringGrid4"), {"Articol", "Stoc", "UM", "CodBare"}, {500, 80, 50, 170}},
        {f.grid("StringGrid2"), {"Cantitate", "Articol"}, {70, 700}},
    };
    for (const auto &g : grids) {
        SCOPED_TRACE(g.grid->objectName().toStdString());
        ASSERT_EQ(g.grid->model()->columnCount(), g.headers.size());
        for (int c = 0; c < g.headers.size(); ++c) {
            EXPECT_EQ(g.grid->model()->headerData(c, Qt::Horizontal).toString(), g.headers[c]);
            EXPECT_EQ(g.grid->columnWidth(c), g.widths[c]);
        }
    }
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, FirstShowingHasEmptyListsAndSelectAddsNothingUntilAListHasRows)
{
    dialog->show();
    // Showing the dialog reads nothing: every list is empty and every filter box is disabled until
    // its Search runs.
    for (QTableView *grid :
         {f.grid("StringGrid1"), f.grid("StringGrid3"), f.grid("StringGrid4"), f.grid("StringGrid2")})
        EXPECT_EQ(rows(grid), 0) << grid->objectName().toStdString();
    for (QLineEdit *edit : {f.edit("Edit2"), f.edit("Edit3"), f.edit("Edit1")})
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
    // The selection dataset is already open, so Select and Delete work on it from the start.
    EXPECT_TRUE(dialog->dsSelected.isActive());

    // Select on lists never read.
    for (QPushButton *select : {f.button("Button2"), f.button("Button1"), f.button("Button9")})
        select->click();
    EXPECT_EQ(dialog->dsSelected.recordCount(), 0);

    // Select on a list whose filter leaves no row.
    f.button("Button3")->click();
    test::typeText(f.edit("Edit2"), QStringLiteral("nu exista niciun articol"));
    ASSERT_EQ(rows(f.grid("StringGrid1")), 0);
    // Select with no current row adds nothing and reports no error.
    f.button("Button2")->click();
    EXPECT_EQ(dialog->dsSelected.recordCount(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, SearchReadsOnlyItsOwnListAndEnablesItsFilter)
{
    dialog->show();
    f.button("Button3")->click();
    ASSERT_TRUE(errors.isEmpty()) << errorsText().toStdString();
    // Each Search fills only its own tab's list and enables only that list's filter box.
    EXPECT_EQ(rows(f.grid("StringGrid1")), 100000);
    EXPECT_TRUE(f.edit("Edit2")->isEnabled());
    EXPECT_FALSE(f.edit("Edit3")->isEnabled());
    EXPECT_FALSE(f.edit("Edit1")->isEnabled());
    EXPECT_EQ(rows(f.grid("StringGrid3")), 0);
    // The first row equals the alphabetically first article of the view, so the list is ordered by
    // name.
    EXPECT_EQ(f.grid("StringGrid1")->model()->index(0, 0).data().toString(),
              test::queryValue("zul1", "select articol from view_stoc_curent_b2b_det order by articol limit 1"));

    f.button("Button4")->click();
    // The service list holds exactly the articles that are not stockable and are listed in the
    // catalog.
    EXPECT_EQ(
        QString::number(rows(f.grid("StringGrid3"))),
        test::queryValue("zul1", "select count(*) from articol where not da_nu_stocabil and da_nu_listare_catalog"));
    EXPECT_TRUE(f.edit("Edit3")->isEnabled());
    EXPECT_FALSE(f.edit("Edit1")->isEnabled());
    EXPECT_TRUE(column(f.grid("StringGrid3"), 0).contains(QStringLiteral("Transport marfă pe șantier")));

    // A filter in force stays over a re-read.
    test::typeText(f.edit("Edit2"), QStringLiteral("ciment"));
    // The filter typed earlier is applied again to the freshly read rows, leaving one.
    f.button("Button3")->click();
    EXPECT_EQ(column(f.grid("StringGrid1"), 0), QStringList{kCiment});
    EXPECT_EQ(column(f.grid("StringGrid1"), 1), QStringList{"120"});
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, ACancelledSearchKeepsTheRowsShownBefore)
{
    dialog->show();
    f.button("Button3")->click();
    ASSERT_EQ(rows(f.grid("StringGrid1")), 100000);
    const QString first = f.grid("StringGrid1")->model()->index(0, 0).data().toString();

    // Another session changes the articles' table and holds it: the Search waits until the user gives up.
    data::Connection other(QStringLiteral("other"), test::settingsFor("zul1"));
    {
        data::Transaction holding(other);
        other.exec("lock table articol in access exclusive mode");
        const auto pressed = test::pressAnuleazaAfter(1500);
        f.button("Button3")->click();
        EXPECT_TRUE(*pressed) << "the Search did not wait, or showed no wait window";
    }
    // Leaving the block releases the lock, which the last Search relies on.
    EXPECT_TRUE(errors.isEmpty()) << "a cancel is not an error: " << errorsText().toStdString();
    // After the cancel, the previous 100000 rows, their first row and the enabled filter all
    // remain.
    EXPECT_EQ(rows(f.grid("StringGrid1")), 100000);
    EXPECT_EQ(f.grid("StringGrid1")->model()->index(0, 0).data().toString(), first);
    EXPECT_TRUE(f.edit("Edit2")->isEnabled());

    // Once the table is free, the next Search reads as usual.
    f.button("Button3")->click();
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
    EXPECT_EQ(rows(f.grid("StringGrid1")), 100000);
}

TEST_F(ArticleSearchTest, SixMonthListShowsTheFirmsRecentArticlesWithTheirStock)
{
    dialog->show();
    // The six-month Search belongs to the third tab, so the tab is switched first.
    f.get<QTabWidget>("TabControl1")->setCurrentIndex(2);
    f.button("Button7")->click();
    ASSERT_TRUE(errors.isEmpty()) << errorsText().toStdString();
    EXPECT_TRUE(f.edit("Edit1")->isEnabled());
    // Older invoices (Adeziv at d-200, Vopsea at d-330) and other document types stay out.
    EXPECT_EQ(column(f.grid("StringGrid4"), 0),
              (QStringList{kWithdrawn, kCiment, QStringLiteral("O'Brien adeziv de montaj 310 ml"),
                           QStringLiteral("Transport marfă pe șantier"),
                           QStringLiteral("Șurub autoforant 4,2x13 zincat (100 buc)"),
                           QStringLiteral("Țeavă PPR 20 mm x 4 m")}));
    // The withdrawn article is missing from the stock view: no stock, unit or barcode.
    const int withdrawn = 0;
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(f.grid("StringGrid4")->model()->index(withdrawn, c).data().toString(), QString()) << c;
    EXPECT_EQ(f.grid("StringGrid4")->model()->index(1, 1).data().toString(), "120");
    EXPECT_EQ(f.grid("StringGrid4")->model()->index(1, 2).data().toString(), "sac");
    EXPECT_EQ(f.grid("StringGrid4")->model()->index(1, 3).data().toString(), "5940000000017");

    // A firm whose only invoice is older than six months.
    con->glB2B_client = QStringLiteral("CLIENT TREI");
    f.button("Button7")->click();
    EXPECT_EQ(rows(f.grid("StringGrid4")), 0);
    EXPECT_TRUE(f.edit("Edit1")->isEnabled());
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, FilterKeepsArticlesMatchingTheTypedPrefixOrPattern)
{
    dialog->show();
    f.button("Button3")->click();
    ASSERT_EQ(rows(f.grid("StringGrid1")), 100000);
    const QString aditiv = QStringLiteral("Aditiv 100% beton_rapid *X* \\ 5 l");
    // Plain text matches as a case-insensitive prefix, diacritics included. "%" and "*" match any
    // run and "_" matches one character. A backslash makes these characters, or itself, literal.
    // So "iment" finds nothing, while "_iment" takes the C. "aditiv 100\_" fails because the text
    // has "%" after 100. "aditiv 100_ beton\_rapid" works: the bare "_" takes the "%" and the
    // escaped one matches "beton_rapid".
    const struct {
        QString typed;
        QStringList expected;
    } cases[] = {
        {"ciment", {kCiment}},              // prefix
        {"CIMENT portland cem", {kCiment}}, // letter case
        {QStringLiteral("ȚEAVĂ PPR 20 MM X"), {QStringLiteral("Țeavă PPR 20 mm x 4 m")}},
        {"iment", {}},                                                // anchored at the start
        {"o'b", {QStringLiteral("O'Brien adeziv de montaj 310 ml")}}, // quote
        {"%portland", {kCiment}},                                     // contains
        {"*portland*40 KG", {kCiment}},
        {"ciment%42,5r 40", {kCiment}},
        {"_iment", {kCiment}}, // one character
        {"ciment_portland", {kCiment}},
        {"__ment", {kCiment}},
        {"aditiv 100% beton", {aditiv}},
        {"aditiv 100\\% beton", {aditiv}}, // escaped wildcard
        {"aditiv 100\\_", {}},             // escaped one-character
        {"aditiv 100_ beton\\_rapid", {aditiv}},
        {"%\\*x\\*", {aditiv}},
        {"%\\\\ 5", {aditiv}}, // escaped backslash
        {"%rapid \\*", {aditiv}},
        {"%rapid \\*y", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // retype replaces the whole text, so each case starts from an empty box.
        test::retype(f.edit("Edit2"), c.typed);
        EXPECT_EQ(column(f.grid("StringGrid1"), 0), c.expected);
    }
    test::retype(f.edit("Edit2"), QString());
    EXPECT_EQ(rows(f.grid("StringGrid1")), 100000);
    // Clearing the box turns filtering off instead of leaving a match-all filter.
    EXPECT_FALSE(dialog->dsArtStoc.isFiltered());

    // Typing keeps narrowing: every prefix of a name keeps it.
    test::retype(f.edit("Edit2"), QString());
    // Typed one character at a time, every intermediate prefix keeps the row, including right
    // after the quote.
    test::typeText(f.edit("Edit2"), QStringLiteral("o'Brien"));
    EXPECT_EQ(column(f.grid("StringGrid1"), 0), QStringList{QStringLiteral("O'Brien adeziv de montaj 310 ml")});
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, SelectAddsTheCurrentArticleWithQuantityOneAndDeleteRemovesTheCurrentRow)
{
    dialog->show();
    f.button("Button3")->click();
    test::typeText(f.edit("Edit2"), QStringLiteral("%portland"));
    f.button("Button2")->click();
    // A second Select of the same article adds a second row; duplicates are not merged and each
    // row starts at quantity 1.
    f.button("Button2")->click();
    f.button("Button4")->click();
    test::typeText(f.edit("Edit3"), QStringLiteral("transport m"));
    f.button("Button1")->click();
    ASSERT_TRUE(errors.isEmpty()) << errorsText().toStdString();

    const QString transport = QStringLiteral("Transport marfă pe șantier");
    EXPECT_EQ(column(f.grid("StringGrid2"), 1), (QStringList{kCiment, kCiment, transport}));
    EXPECT_EQ(column(f.grid("StringGrid2"), 0), (QStringList{"1", "1", "1"}));
    // dsSelectedcant reads the current record, so the dataset is moved to its first row before the
    // check.
    dialog->dsSelected.first();
    EXPECT_EQ(dialog->dsSelectedcant.asFloat(), 1.0);

    // The quantity can be changed in the grid, the article cannot.
    QAbstractItemModel *m = f.grid("StringGrid2")->model();
    EXPECT_TRUE(m->flags(m->index(2, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(2, 1)) & Qt::ItemIsEditable);
    clickRow(f.grid("StringGrid2"), 2);
    // The edit goes to the current row, which clickRow set to 2, and only the post stores 2.5.
    EXPECT_TRUE(m->setData(m->index(2, 0), 2.5, Qt::EditRole));
    dialog->dsSelected.post();
    EXPECT_EQ(dialog->dsSelectedcant.asFloat(), 2.5);

    clickRow(f.grid("StringGrid2"), 0);
    // Delete removes the current row 0, leaving one ciment row and the transport row.
    f.button("Button8")->click();
    EXPECT_EQ(column(f.grid("StringGrid2"), 1), (QStringList{kCiment, transport}));
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, DeleteOnAnEmptySelectionFailsAndChangesNothing)
{
    dialog->show();
    f.button("Button8")->click();
    // The failure surfaces as this message; the dataset stays open and empty, in Browse state.
    EXPECT_EQ(errors, QStringList{"Cannot perform this operation on an empty dataset"});
    EXPECT_TRUE(dialog->dsSelected.isActive());
    EXPECT_EQ(dialog->dsSelected.recordCount(), 0);
    EXPECT_EQ(dialog->dsSelected.state(), data::DatasetState::Browse);
}

TEST_F(ArticleSearchTest, ListsFiltersAndSelectionPersistBetweenShowings)
{
    bool openAfterEnter = false;
    const int cancelled = showModal([&] {
        // With the mouse, as a user: the buttons take the focus on the way.
        QTest::mouseClick(f.button("Button3"), Qt::LeftButton);
        QTest::mouseClick(f.edit("Edit2"), Qt::LeftButton);
        test::typeText(f.edit("Edit2"), QStringLiteral("ciment"));
        // Enter in the filter box presses no button of the dialog.
        int pressed = 0;
        QList<QMetaObject::Connection> spies;
        // Every button's clicks are counted while Enter is pressed in the filter box; none may
        // fire and the dialog must stay open. The connections are dropped afterwards because they
        // capture a local variable of this lambda.
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            spies << QObject::connect(b, &QPushButton::clicked, [&pressed] { ++pressed; });
        QTest::keyClick(f.edit("Edit2"), Qt::Key_Return);
        openAfterEnter = dialog->isVisible() && pressed == 0;
        for (const QMetaObject::Connection &c : spies)
            QObject::disconnect(c);
        f.button("Button2")->click();
        // Cancel closes with mrCancel, yet the selected row stays.
        f.button("Button6")->click();
    });
    EXPECT_EQ(cancelled, widgets::mrCancel);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(dialog->dsSelected.recordCount(), 1);

    int selectedSeen = -1;
    int rowsSeen = -1;
    bool filterUsable = false;
    const int accepted = showModal([&] {
        // On the second showing, the filtered list, the filter text and the selection are still
        // there.
        selectedSeen = rows(f.grid("StringGrid2"));
        rowsSeen = rows(f.grid("StringGrid1"));
        filterUsable = f.edit("Edit2")->isEnabled() && f.edit("Edit2")->text() == "ciment";
        f.button("Button2")->click();
        f.button("Button5")->click();
    });
    EXPECT_EQ(accepted, widgets::mrOk);
    EXPECT_EQ(selectedSeen, 1);
    EXPECT_EQ(rowsSeen, 1);
    EXPECT_TRUE(filterUsable);
    EXPECT_FALSE(f.edit("Edit3")->isEnabled());
    // OK hands the selection over as it is; emptying it is the caller's.
    EXPECT_EQ(dialog->dsSelected.recordCount(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, AFailingQueryLeavesItsListClosedAndItsFilterDisabled)
{
    const test::TestDb &db = test::testDb();
    con->retargetSupplier(db.host, db.port, QStringLiteral("zul_nu_exista"));
    dialog->show();
    for (QPushButton *search : {f.button("Button3"), f.button("Button4"), f.button("Button7")})
        search->click();
    // Each of the three Searches records its own error, and the first one names the unreachable
    // database.
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[0].contains("zul_nu_exista")) << errors[0].toStdString();
    for (const data::Query *q : {&dialog->dsArtStoc, &dialog->dsArtServ, &dialog->dsArt6Luni})
        EXPECT_FALSE(q->isActive()) << q->name().toStdString();
    for (QLineEdit *edit : {f.edit("Edit2"), f.edit("Edit3"), f.edit("Edit1")})
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();

    // The same dialog works once the database can be reached.
    errors.clear();
    // Retargeting takes effect on the next Search of the same dialog, with no new dialog needed.
    con->retargetSupplier(db.host, db.port, QStringLiteral("zul1"));
    f.button("Button4")->click();
    EXPECT_TRUE(f.edit("Edit3")->isEnabled());
    EXPECT_GT(rows(f.grid("StringGrid3")), 0);
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

} // namespace
