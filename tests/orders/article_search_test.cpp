// The article dialog against the real supplier database zul1.
#include "orders/u_mArticolCautaB2B.h"
#include "support/session_fixture.h"
#include "support/typing.h"
#include "ui_u_mArticolCautaB2B.h"

#include <QHeaderView>
#include <QTabBar>
#include <QTest>
#include <QTimer>

using namespace brevant;

namespace {

class ArticleSearchTest : public test::SessionFixture {
protected:
    void SetUp() override
    {
        SessionFixture::SetUp();
        const test::TestDb &db = test::testDb();
        dmCon->retargetSupplier(db.host, db.port, QStringLiteral("zul1"));
        dmCon->glB2B_furnizor = QStringLiteral("Alfa Distribuție");
        dmCon->glB2B_client = QStringLiteral("CLIENT UNU");
        dialog = std::make_unique<TmArticolCautaB2B>();
        mArticolCautaB2B = dialog.get();
        f = dialog->form();
    }
    void TearDown() override
    {
        mArticolCautaB2B = nullptr;
        dialog.reset();
        SessionFixture::TearDown();
    }

    // Shows the dialog modally, runs `inDialog` in it and returns the result
    // its callback received.
    int showModal(const std::function<void()> &inDialog)
    {
        int result = -1;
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
        QStringList values;
        for (int r = 0; r < grid->model()->rowCount(); ++r)
            values << grid->model()->index(r, col).data().toString();
        return values;
    }
    static int rows(QTableView *grid) { return grid->model()->rowCount(); }
    void clickRow(QTableView *grid, int row)
    {
        grid->selectionModel()->setCurrentIndex(grid->model()->index(row, 0),
                                                QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    }
    QString errorsText() const { return errors.join('\n'); }

    std::unique_ptr<TmArticolCautaB2B> dialog;
    Ui::TmArticolCautaB2B *f = nullptr;
};

constexpr const char *kCiment = "Ciment Portland CEM II/A-LL 42,5R 40 kg";
constexpr const char *kWithdrawn = "Articol retras din nomenclator";

TEST_F(ArticleSearchTest, DialogHasTheDesignedLayout)
{
    dialog->show();
    EXPECT_EQ(dialog->windowTitle(), "mArticolCautaB2B");
    EXPECT_EQ(dialog->size(), QSize(826, 600));
    EXPECT_EQ(f->LabelFurnizor->text(), QStringLiteral("Alfa Distribuție"));
    EXPECT_TRUE(f->LabelFurnizor->font().bold());
    EXPECT_EQ(f->LabelFurnizor->palette().color(QPalette::WindowText), QColor("#9400D3"));
    EXPECT_EQ(f->Label1->palette().color(QPalette::WindowText), QColor("#FF6347"));
    EXPECT_EQ(f->Label2->palette().color(QPalette::WindowText), QColor("#FF6347"));

    const struct { QWidget *w; QString text; QRect geometry; } controls[] = {
        {f->Label1, "Articole", {8, 0, 75, 22}},
        {f->LabelFurnizor, {}, {289, 0, 529, 22}},
        {f->Label2, "Selectate", {8, 0, 97, 25}},
        {f->Button5, "OK", {136, 0, 83, 44}},
        {f->Button8, "Delete", {232, 0, 83, 44}},
        {f->Button6, "Cancel", {328, 0, 83, 44}},
        {f->Button3, "Search", {7, 3, 83, 44}},
        {f->Button4, "Search", {7, 3, 83, 44}},
        {f->Button7, "Search", {7, 3, 83, 44}},
        {f->Button2, "Select", {323, 3, 83, 44}},
        {f->Button1, "Select", {323, 3, 83, 44}},
        {f->Button9, "Select", {323, 3, 83, 44}},
        {f->Edit2, {}, {96, 14, 220, 32}},
        {f->Edit3, {}, {96, 13, 220, 32}},
        {f->Edit1, {}, {96, 13, 220, 32}},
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
    EXPECT_EQ(f->Layout1_1->height(), 25);
    EXPECT_EQ(f->Layout2->height(), 190);
    EXPECT_EQ(f->Layout5->height(), 49);
    EXPECT_EQ(f->Splitter1->handleWidth(), 37);
    for (QWidget *bar : {f->Layout3, f->Layout4, f->Layout6})
        EXPECT_EQ(bar->height(), 50);

    QTabBar *tabs = f->TabControl1->tabBar();
    EXPECT_EQ(f->TabControl1->currentIndex(), 0);
    EXPECT_TRUE(tabs->font().bold());
    const QStringList captions{"Stocabile", "Catalog Servicii", "Cumparate in ultimele 6 luni"};
    const int widths[] = {275, 275, 276};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tabs->tabText(i), captions[i]);
        EXPECT_EQ(tabs->tabRect(i).size(), QSize(widths[i], 49)) << i;
    }

    // The supplier label stays anchored to the right edge.
    dialog->resize(1026, 600);
    EXPECT_EQ(f->LabelFurnizor->geometry(), QRect(489, 0, 529, 22));

    const struct { QTableView *grid; QStringList headers; QList<int> widths; } grids[] = {
        {f->StringGrid1, {"Articol", "Cantitate", "UM", "CodBare"}, {500, 80, 50, 170}},
        {f->StringGrid3, {"Articol", "CodBare"}, {500, 170}},
        {f->StringGrid4, {"Articol", "Stoc", "UM", "CodBare"}, {500, 80, 50, 170}},
        {f->StringGrid2, {"Cantitate", "Articol"}, {70, 700}},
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
    for (QTableView *grid : {f->StringGrid1, f->StringGrid3, f->StringGrid4, f->StringGrid2})
        EXPECT_EQ(rows(grid), 0) << grid->objectName().toStdString();
    for (QLineEdit *edit : {f->Edit2, f->Edit3, f->Edit1})
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();
    EXPECT_TRUE(dialog->dsSelected.isActive());

    // Select on lists never read.
    for (QPushButton *select : {f->Button2, f->Button1, f->Button9})
        select->click();
    EXPECT_EQ(dialog->dsSelected.recordCount(), 0);

    // Select on a list whose filter leaves no row.
    f->Button3->click();
    test::typeText(f->Edit2, QStringLiteral("nu exista niciun articol"));
    ASSERT_EQ(rows(f->StringGrid1), 0);
    f->Button2->click();
    EXPECT_EQ(dialog->dsSelected.recordCount(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, SearchReadsOnlyItsOwnListAndEnablesItsFilter)
{
    dialog->show();
    f->Button3->click();
    ASSERT_TRUE(errors.isEmpty()) << errorsText().toStdString();
    EXPECT_EQ(rows(f->StringGrid1), 100000);
    EXPECT_TRUE(f->Edit2->isEnabled());
    EXPECT_FALSE(f->Edit3->isEnabled());
    EXPECT_FALSE(f->Edit1->isEnabled());
    EXPECT_EQ(rows(f->StringGrid3), 0);
    EXPECT_EQ(f->StringGrid1->model()->index(0, 0).data().toString(),
              test::queryValue("zul1", "select articol from view_stoc_curent_b2b_det order by articol limit 1"));

    f->Button4->click();
    EXPECT_EQ(QString::number(rows(f->StringGrid3)),
              test::queryValue("zul1", "select count(*) from articol where not da_nu_stocabil and da_nu_listare_catalog"));
    EXPECT_TRUE(f->Edit3->isEnabled());
    EXPECT_FALSE(f->Edit1->isEnabled());
    EXPECT_TRUE(column(f->StringGrid3, 0).contains(QStringLiteral("Transport marfă pe șantier")));

    // A filter in force stays over a re-read.
    test::typeText(f->Edit2, QStringLiteral("ciment"));
    f->Button3->click();
    EXPECT_EQ(column(f->StringGrid1, 0), QStringList{kCiment});
    EXPECT_EQ(column(f->StringGrid1, 1), QStringList{"120"});
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, SixMonthListShowsTheFirmsRecentArticlesWithTheirStock)
{
    dialog->show();
    f->TabControl1->setCurrentIndex(2);
    f->Button7->click();
    ASSERT_TRUE(errors.isEmpty()) << errorsText().toStdString();
    EXPECT_TRUE(f->Edit1->isEnabled());
    // Older invoices (Adeziv at d-200, Vopsea at d-330) and other document types stay out.
    EXPECT_EQ(column(f->StringGrid4, 0),
              (QStringList{kWithdrawn, kCiment, QStringLiteral("O'Brien adeziv de montaj 310 ml"),
                           QStringLiteral("Transport marfă pe șantier"),
                           QStringLiteral("Șurub autoforant 4,2x13 zincat (100 buc)"),
                           QStringLiteral("Țeavă PPR 20 mm x 4 m")}));
    // The withdrawn article is missing from the stock view: no stock, unit or barcode.
    const int withdrawn = 0;
    for (int c = 1; c < 4; ++c)
        EXPECT_EQ(f->StringGrid4->model()->index(withdrawn, c).data().toString(), QString()) << c;
    EXPECT_EQ(f->StringGrid4->model()->index(1, 1).data().toString(), "120");
    EXPECT_EQ(f->StringGrid4->model()->index(1, 2).data().toString(), "sac");
    EXPECT_EQ(f->StringGrid4->model()->index(1, 3).data().toString(), "5940000000017");

    // A firm whose only invoice is older than six months.
    dmCon->glB2B_client = QStringLiteral("CLIENT TREI");
    f->Button7->click();
    EXPECT_EQ(rows(f->StringGrid4), 0);
    EXPECT_TRUE(f->Edit1->isEnabled());
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, FilterKeepsArticlesMatchingTheTypedPrefixOrPattern)
{
    dialog->show();
    f->Button3->click();
    ASSERT_EQ(rows(f->StringGrid1), 100000);
    const QString aditiv = QStringLiteral("Aditiv 100% beton_rapid *X* \\ 5 l");
    const struct { QString typed; QStringList expected; } cases[] = {
        {"ciment", {kCiment}},                                       // prefix
        {"CIMENT portland cem", {kCiment}},                          // letter case
        {QStringLiteral("ȚEAVĂ PPR 20 MM X"), {QStringLiteral("Țeavă PPR 20 mm x 4 m")}},
        {"iment", {}},                                               // anchored at the start
        {"o'b", {QStringLiteral("O'Brien adeziv de montaj 310 ml")}}, // quote
        {"%portland", {kCiment}},                                    // contains
        {"*portland*40 KG", {kCiment}},
        {"ciment%42,5r 40", {kCiment}},
        {"_iment", {kCiment}},                                       // one character
        {"ciment_portland", {kCiment}},
        {"__ment", {kCiment}},
        {"aditiv 100% beton", {aditiv}},
        {"aditiv 100\\% beton", {aditiv}},                          // escaped wildcard
        {"aditiv 100\\_", {}},                                       // escaped one-character
        {"aditiv 100_ beton\\_rapid", {aditiv}},
        {"%\\*x\\*", {aditiv}},
        {"%\\\\ 5", {aditiv}},                                       // escaped backslash
        {"%rapid \\*", {aditiv}},
        {"%rapid \\*y", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        test::retype(f->Edit2, c.typed);
        EXPECT_EQ(column(f->StringGrid1, 0), c.expected);
    }
    test::retype(f->Edit2, QString());
    EXPECT_EQ(rows(f->StringGrid1), 100000);
    EXPECT_FALSE(dialog->dsArtStoc.isFiltered());

    // Typing keeps narrowing: every prefix of a name keeps it.
    test::retype(f->Edit2, QString());
    test::typeText(f->Edit2, QStringLiteral("o'Brien"));
    EXPECT_EQ(column(f->StringGrid1, 0), QStringList{QStringLiteral("O'Brien adeziv de montaj 310 ml")});
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, SelectAddsTheCurrentArticleWithQuantityOneAndDeleteRemovesTheCurrentRow)
{
    dialog->show();
    f->Button3->click();
    test::typeText(f->Edit2, QStringLiteral("%portland"));
    f->Button2->click();
    f->Button2->click();
    f->Button4->click();
    test::typeText(f->Edit3, QStringLiteral("transport m"));
    f->Button1->click();
    ASSERT_TRUE(errors.isEmpty()) << errorsText().toStdString();

    const QString transport = QStringLiteral("Transport marfă pe șantier");
    EXPECT_EQ(column(f->StringGrid2, 1), (QStringList{kCiment, kCiment, transport}));
    EXPECT_EQ(column(f->StringGrid2, 0), (QStringList{"1", "1", "1"}));
    dialog->dsSelected.first();
    EXPECT_EQ(dialog->dsSelectedcant.asFloat(), 1.0);

    // The quantity can be changed in the grid, the article cannot.
    QAbstractItemModel *m = f->StringGrid2->model();
    EXPECT_TRUE(m->flags(m->index(2, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(m->flags(m->index(2, 1)) & Qt::ItemIsEditable);
    clickRow(f->StringGrid2, 2);
    EXPECT_TRUE(m->setData(m->index(2, 0), 2.5, Qt::EditRole));
    dialog->dsSelected.post();
    EXPECT_EQ(dialog->dsSelectedcant.asFloat(), 2.5);

    clickRow(f->StringGrid2, 0);
    f->Button8->click();
    EXPECT_EQ(column(f->StringGrid2, 1), (QStringList{kCiment, transport}));
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, DeleteOnAnEmptySelectionFailsAndChangesNothing)
{
    dialog->show();
    f->Button8->click();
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
        QTest::mouseClick(f->Button3, Qt::LeftButton);
        QTest::mouseClick(f->Edit2, Qt::LeftButton);
        test::typeText(f->Edit2, QStringLiteral("ciment"));
        // Enter in the filter box presses no button of the dialog.
        int pressed = 0;
        QList<QMetaObject::Connection> spies;
        for (QPushButton *b : dialog->findChildren<QPushButton *>())
            spies << QObject::connect(b, &QPushButton::clicked, [&pressed] { ++pressed; });
        QTest::keyClick(f->Edit2, Qt::Key_Return);
        openAfterEnter = dialog->isVisible() && pressed == 0;
        for (const QMetaObject::Connection &c : spies)
            QObject::disconnect(c);
        f->Button2->click();
        f->Button6->click();
    });
    EXPECT_EQ(cancelled, widgets::mrCancel);
    EXPECT_TRUE(openAfterEnter);
    EXPECT_EQ(dialog->dsSelected.recordCount(), 1);

    int selectedSeen = -1;
    int rowsSeen = -1;
    bool filterUsable = false;
    const int accepted = showModal([&] {
        selectedSeen = rows(f->StringGrid2);
        rowsSeen = rows(f->StringGrid1);
        filterUsable = f->Edit2->isEnabled() && f->Edit2->text() == "ciment";
        f->Button2->click();
        f->Button5->click();
    });
    EXPECT_EQ(accepted, widgets::mrOk);
    EXPECT_EQ(selectedSeen, 1);
    EXPECT_EQ(rowsSeen, 1);
    EXPECT_TRUE(filterUsable);
    EXPECT_FALSE(f->Edit3->isEnabled());
    // OK hands the selection over as it is; emptying it is the caller's.
    EXPECT_EQ(dialog->dsSelected.recordCount(), 2);
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

TEST_F(ArticleSearchTest, AFailingQueryLeavesItsListClosedAndItsFilterDisabled)
{
    const test::TestDb &db = test::testDb();
    dmCon->retargetSupplier(db.host, db.port, QStringLiteral("zul_nu_exista"));
    dialog->show();
    for (QPushButton *search : {f->Button3, f->Button4, f->Button7})
        search->click();
    ASSERT_EQ(errors.size(), 3);
    EXPECT_TRUE(errors[0].contains("zul_nu_exista")) << errors[0].toStdString();
    for (const data::Query *q : {&dialog->dsArtStoc, &dialog->dsArtServ, &dialog->dsArt6Luni})
        EXPECT_FALSE(q->isActive()) << q->name().toStdString();
    for (QLineEdit *edit : {f->Edit2, f->Edit3, f->Edit1})
        EXPECT_FALSE(edit->isEnabled()) << edit->objectName().toStdString();

    // The same dialog works once the database can be reached.
    errors.clear();
    dmCon->retargetSupplier(db.host, db.port, QStringLiteral("zul1"));
    f->Button4->click();
    EXPECT_TRUE(f->Edit3->isEnabled());
    EXPECT_GT(rows(f->StringGrid3), 0);
    EXPECT_TRUE(errors.isEmpty()) << errorsText().toStdString();
}

} // namespace
