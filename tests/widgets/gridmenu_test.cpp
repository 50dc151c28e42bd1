// What every grid gets from its link: header sorting of read-only grids,
// the context menu's copy and exports, and the layout kept between runs.
#include "uitest.h"

#include "core/error.h"
#include "data/memtable.h"
#include "widgets/gridlink.h"
#include "widgets/gridmenu.h"
#include "widgets/layoutstore.h"
#include "widgets/userfiles.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QScreen>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brevant;
using brevant::test::ErrorRecorder;

namespace {

// Romanian collation while it lives: ă after a, ș after s.
class RomanianLocale {
public:
    // Sets the default locale for as long as the object lives; the destructor puts C back for the
    // other tests.
    RomanianLocale() { QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); }
    ~RomanianLocale() { QLocale::setDefault(QLocale::c()); }
};

class GridMenuTest : public ::testing::Test {
protected:
    // Column positions in the order of the specs in linkIn.
    enum { Articol, Cant, Data };

    // Seven rows in a fixed order, with an empty text, a null quantity, a null date and two "s"
    // rows that differ only in their date, so sorting order and stability can both be seen.
    void SetUp() override
    {
        table.addField(QStringLiteral("articol"), data::FieldType::String, 20);
        table.addField(QStringLiteral("cant"), data::FieldType::Float);
        table.addField(QStringLiteral("data"), data::FieldType::Date);
        table.open();
        // The statement's order; "s" twice shows that equal keys keep it.
        const std::vector<std::tuple<QString, QVariant, QVariant>> rows{
            {"ș1", 10.0, QDate(2021, 3, 1)}, {"b", 9.0, QVariant()},         {"ă", QVariant(), QDate(2020, 1, 1)},
            {"s", 2.0, QDate(2021, 1, 1)},   {"a", -1.0, QDate(2021, 2, 1)}, {"s", 2.0, QDate(2019, 1, 1)},
            {"", 100.0, QDate(2022, 1, 1)},
        };
        for (const auto &[articol, cant, day] : rows) {
            table.append();
            table.field(QStringLiteral("articol")).setValue(articol);
            table.field(QStringLiteral("cant")).setValue(cant);
            table.field(QStringLiteral("data")).setValue(day);
            table.post();
        }
        table.first();
        // The grid is made by linkIn, so the layout tests can make the same grid again.
        link = linkIn(window);
        view = link->view();
        new QAbstractItemModelTester(link->model(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     link->model());
        window.resize(400, 300);
        // The grid sits in the window without a layout, so it is sized on its own.
        view->resize(400, 300);
        window.show();
    }

    // The test's grid in a window named like the screen's, as each run makes it.
    std::unique_ptr<widgets::GridLink> linkIn(QWidget &screen)
    {
        // The layout tests count on each call giving the same window and grid names, so that a new
        // grid finds the layout an earlier one left.
        screen.setObjectName(QStringLiteral("wTest"));
        auto *grid = new QTableView(&screen);
        grid->setObjectName(QStringLiteral("Grid1"));
        return std::make_unique<widgets::GridLink>(grid, table,
                                                   std::vector<widgets::GridColumn>{
                                                       widgets::GridColumn::named(QStringLiteral("articol"), 120),
                                                       widgets::GridColumn::named(QStringLiteral("cant"), 60),
                                                       widgets::GridColumn::named(QStringLiteral("data"), 90),
                                                   });
    }
    // The column's cells from top to bottom, joined by ','.
    QString column(int c) const
    {
        // Reads through the view's model, so the cells come in the order shown, sorted or not.
        QStringList cells;
        for (int r = 0; r < view->model()->rowCount(); ++r)
            cells << view->model()->index(r, c).data().toString();
        return cells.join(u',');
    }
    QString current() { return table.field(QStringLiteral("articol")).asString(); }

    ErrorRecorder errors;
    data::MemTable table{QStringLiteral("dsArt")};
    QWidget window;
    QTableView *view = nullptr;
    // The link is destroyed before the window and its grid, and all of them before the table.
    std::unique_ptr<widgets::GridLink> link;
};

// Clicks on a header cycle through ascending, descending and the dataset's own order.
TEST_F(GridMenuTest, HeaderClicksSortAscendingDescendingThenBackAsTheStatementHadIt)
{
    const RomanianLocale ro;
    const QHeaderView *header = view->horizontalHeader();
    struct Case {
        int column;
        QString after1, after2;
    };
    // Empty cells first; texts by the locale's collation, stably; numbers and dates by value.
    const QString d20 = data::displayText(data::FieldType::Date, QDate(2020, 1, 1));
    const std::vector<Case> cases{
        {Articol, ",a,ă,b,s,s,ș1", "ș1,s,s,b,ă,a,"},
        {Cant, ",-1,2,2,9,10,100", "100,10,9,2,2,-1,"},
    };
    // The unsorted order, to compare with after the third click.
    const QString natural = column(Articol);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        link->headerClicked(c.column);
        EXPECT_EQ(column(c.column), c.after1);
        EXPECT_TRUE(header->isSortIndicatorShown());
        EXPECT_EQ(header->sortIndicatorSection(), c.column);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::AscendingOrder);
        link->headerClicked(c.column);
        EXPECT_EQ(column(c.column), c.after2);
        EXPECT_EQ(header->sortIndicatorOrder(), Qt::DescendingOrder);
        link->headerClicked(c.column);
        EXPECT_EQ(column(Articol), natural);
        EXPECT_FALSE(header->isSortIndicatorShown());
    }
    // Equal keys in the statement's order: the two "s" rows by their dates.
    link->headerClicked(Articol);
    EXPECT_EQ(view->model()->index(4, Data).data().toString(),
              data::displayText(data::FieldType::Date, QDate(2021, 1, 1)));
    // By date: the null date comes first, then 2019, so the 2020 row is at row 2.
    link->headerClicked(Data);
    EXPECT_EQ(view->model()->index(0, Data).data().toString(), "") << "an empty date first";
    EXPECT_EQ(view->model()->index(2, Data).data().toString(), d20);
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(GridMenuTest, SortingKeepsTheCurrentRowAndTheFilterAndTheViewMovesTheRightRow)
{
    const RomanianLocale ro;
    table.moveTo(1); // "b"
    // Sorting does not move the dataset, but "b" is now shown at view row 3 (",a,ă,b").
    link->headerClicked(Articol);
    EXPECT_EQ(current(), "b") << "the dataset keeps its row";
    EXPECT_EQ(view->currentIndex().row(), 3) << "shown where it sorted to";

    // Choosing a row of the sorted grid makes its dataset row current.
    view->selectRow(6);
    EXPECT_EQ(current(), QStringLiteral("ș1"));
    view->selectRow(1);
    EXPECT_EQ(current(), "a");

    // The order holds through a filter and a re-read.
    table.setFilter(QStringLiteral("articol = 's*'"));
    table.setFiltered(true);
    EXPECT_EQ(column(Articol), "s,s");
    table.setFiltered(false);
    EXPECT_EQ(column(Articol), ",a,ă,b,s,s,ș1");
    // viewRowOf maps the dataset row to the row the sorted grid shows it at.
    EXPECT_EQ(view->currentIndex().row(), link->model()->viewRowOf(table.currentRow()));
}

TEST_F(GridMenuTest, SeveralRowsAreSelectedWithCtrlAndShiftAndTheLastClickedIsCurrent)
{
    link->setMultiSelect(true);
    // SetUp does not wait for the window, and clicks need it painted.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const auto click = [&](int row, Qt::KeyboardModifiers keys = {}) {
        QTest::mouseClick(view->viewport(), Qt::LeftButton, keys,
                          view->visualRect(view->model()->index(row, Articol)).center());
    };
    click(1);
    click(3, Qt::ControlModifier);
    // Shift extends from the last click (3) to 5, keeping the Ctrl-clicked 1.
    click(5, Qt::ShiftModifier);
    EXPECT_EQ(link->menu()->selectedRows(), (std::vector<int>{1, 3, 4, 5}));
    EXPECT_EQ(table.currentRow(), 5);
    click(4, Qt::ControlModifier); // taken out again
    EXPECT_EQ(link->menu()->selectedRows(), (std::vector<int>{1, 3, 5}));
    // Ctrl-clicking a selected row takes it out of the selection, yet still makes it current.
    EXPECT_EQ(table.currentRow(), 4);
    // The dataset moving by itself selects its row alone.
    table.first();
    EXPECT_EQ(link->menu()->selectedRows(), std::vector<int>{0});
}

// The only difference from the fixture's grid is the false given for cant. With it, a header click
// sorts nothing and shows no indicator.
TEST_F(GridMenuTest, EditedGridsAreNotSorted)
{
    QTableView editedView;
    widgets::GridLink edited(&editedView, table,
                             {widgets::GridColumn::named(QStringLiteral("articol")),
                              widgets::GridColumn::named(QStringLiteral("cant"), 60, false)});
    const QString before = editedView.model()->index(0, 0).data().toString();
    edited.headerClicked(0);
    EXPECT_EQ(edited.model()->sortColumn(), -1);
    EXPECT_EQ(editedView.model()->index(0, 0).data().toString(), before);
    EXPECT_FALSE(editedView.horizontalHeader()->isSortIndicatorShown());
}

TEST_F(GridMenuTest, MenuCopiesTheSelectedRowsOrTheCurrentCellAsShown)
{
    QStringList texts;
    for (QAction *action : link->menu()->menu()->actions())
        if (!action->isSeparator())
            texts << action->text();
    EXPECT_EQ(texts,
              (QStringList{"Copiaza", "Exporta CSV...", "Exporta Excel...", "Exporta PDF...", "Latimi initiale"}));
    EXPECT_EQ(view->contextMenuPolicy(), Qt::CustomContextMenu);

    link->setMultiSelect(true);
    // Row 0 is already selected as the current row, so rows 0, 1 and 4 end up selected.
    view->selectionModel()->select(view->model()->index(4, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    view->selectionModel()->select(view->model()->index(1, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Ctrl+C on the grid is the menu's copy.
    QTest::keyClick(view, Qt::Key_C, Qt::ControlModifier);
    // Header line, then the selected rows in row order, tab-separated, each line ending in '\n';
    // null values are left empty.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("articol\tcant\tdata\nș1\t10\t%1\nb\t9\t\na\t-1\t%2\n")
                                                     .arg(data::displayText(data::FieldType::Date, QDate(2021, 3, 1)),
                                                          data::displayText(data::FieldType::Date, QDate(2021, 2, 1))));

    view->clearSelection();
    view->setCurrentIndex(view->model()->index(1, Cant));
    // setCurrentIndex selects its row again, so the selection is cleared once more.
    view->clearSelection();
    link->menu()->copy();
    // With no selection, copy takes the current cell alone, under its column header.
    EXPECT_EQ(QApplication::clipboard()->text(), "cant\n9\n");
}

TEST_F(GridMenuTest, ExportsWriteTheRowsAsShownWhereTheUserChose)
{
    QTemporaryDir dir;
    QStringList proposed;
    QString answer;
    // The chooser records the name it is offered and returns answer; an empty answer stands for a
    // cancelled dialog.
    const widgets::FileChooser old =
        widgets::setFileChooser({[&](QWidget *, const QString &, const QString &name, const QString &) {
                                     proposed << name;
                                     return answer;
                                 },
                                 {}});
    link->menu()->setHeading([] {
        widgets::ListHeading heading;
        heading.title = QStringLiteral("Articole: lista/noua");
        return heading;
    });

    // The exports follow the grid's sort: by cant ascending, the row with a null cant ("ă") comes
    // first after the header.
    link->headerClicked(Cant);
    answer = dir.filePath("fara-extensie");
    link->menu()->exportCsv();
    QFile csv(answer + ".csv");
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "the extension is added";
    const QStringList lines = QString::fromUtf8(csv.readAll()).split(QStringLiteral("\r\n"));
    EXPECT_EQ(lines.value(1), QStringLiteral("ă,,%1").arg(data::displayText(data::FieldType::Date, QDate(2020, 1, 1))))
        << "sorted as shown";
    // The offered name is built from the heading: "Articole: lista/noua" gives
    // "Articole__lista_noua_" and the rest of the name.
    EXPECT_TRUE(QFileInfo(proposed.value(0)).fileName().startsWith("Articole__lista_noua_"))
        << proposed.value(0).toStdString();
    EXPECT_TRUE(proposed.value(0).endsWith(".csv"));

    answer = dir.filePath("l.xlsx");
    link->menu()->exportXlsx();
    EXPECT_GT(QFileInfo(answer).size(), 0);
    answer = dir.filePath("l.pdf");
    link->menu()->exportPdf();
    EXPECT_GT(QFileInfo(answer).size(), 0);

    // Cancelled in the file dialog: nothing is written, nothing is said.
    answer.clear();
    link->menu()->exportPdf();
    // Three files, csv, xlsx and pdf: the cancelled export added none.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3);

    // A folder that is not there: the message, and the program carries on.
    answer = dir.filePath("nu/exista.csv");
    // Action 1 is "Exporta CSV..."; triggered on a missing folder, it reports one message and
    // returns.
    link->menu()->menu()->actions().at(1)->trigger();
    ASSERT_EQ(errors.messages.size(), 1);
    EXPECT_TRUE(errors.messages[0].startsWith("Fisierul ")) << errors.messages[0].toStdString();
    widgets::setFileChooser(old);
}

TEST_F(GridMenuTest, ScreenActionsComeAfterTheGridsOwnAndRunGuarded)
{
    // The menu is made when first asked for: a screen adds its actions
    // before, and may add more after.
    EXPECT_EQ(view->findChild<QMenu *>(), nullptr);
    int ran = 0;
    QAction *action = link->menu()->addScreenAction(QStringLiteral("Actiunea ecranului"), [&] {
        ++ran;
        // The throw is caught by the menu and becomes a recorded message.
        throw Error(QStringLiteral("nu merge"));
    });
    EXPECT_EQ(link->menu()->menu()->actions().last(), action);
    QAction *later = link->menu()->addScreenAction(QStringLiteral("Alta"), [] {});
    QStringList texts;
    for (QAction *a : link->menu()->menu()->actions())
        texts << (a->isSeparator() ? QStringLiteral("-") : a->text());
    // Screen actions come after a separator, following the grid's own actions, and in the order
    // they were added.
    EXPECT_EQ(texts, (QStringList{"Copiaza", "Exporta CSV...", "Exporta Excel...", "Exporta PDF...", "-",
                                  "Latimi initiale", "-", "Actiunea ecranului", "Alta"}));
    EXPECT_EQ(link->menu()->menu()->actions().last(), later);
    action->trigger();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(errors.messages, QStringList{"nu merge"});
}

class LayoutTest : public GridMenuTest {
protected:
    void SetUp() override
    {
        // The layout file is set before the base SetUp makes the grid, so that grid already uses
        // it; TearDown clears it again.
        widgets::setLayoutFile(dir.filePath("layout.ini"));
        GridMenuTest::SetUp();
    }
    void TearDown() override { widgets::setLayoutFile({}); }
    QTemporaryDir dir;
};

TEST_F(LayoutTest, ColumnWidthsAndOrderComeBackAndInitialWidthsForgetThem)
{
    QHeaderView *header = view->horizontalHeader();
    header->resizeSection(Cant, 150);
    // The date column is dragged to the first place.
    header->moveSection(header->visualIndex(Data), 0);
    window.hide();

    // The next run: a new window with the same grid.
    QWidget again;
    const auto second = linkIn(again);
    QTableView *grid = second->view();
    // A second grid with the same names gets back the width and order of the first.
    EXPECT_EQ(grid->columnWidth(Cant), 150);
    EXPECT_EQ(grid->horizontalHeader()->logicalIndex(0), Data);

    // initialWidths restores the spec widths and order, and drops what was saved.
    second->menu()->initialWidths();
    EXPECT_EQ(grid->columnWidth(Cant), 60);
    EXPECT_EQ(grid->horizontalHeader()->logicalIndex(0), Articol);
    QWidget third;
    const auto fresh = linkIn(third);
    QTableView *grid3 = fresh->view();
    // A third grid finds nothing saved and starts from the spec width of 60.
    EXPECT_EQ(grid3->columnWidth(Cant), 60) << "forgotten";
}

TEST_F(LayoutTest, WindowPlaceComesBackAndAGoneScreenGivesThePrimaryOne)
{
    QWidget first;
    // Window places are stored under the window's object name.
    first.setObjectName(QStringLiteral("wPlace"));
    first.setGeometry(30, 40, 321, 234);
    widgets::saveWindowLayout(&first);
    QWidget next;
    next.setObjectName(QStringLiteral("wPlace"));
    widgets::restoreWindowLayout(&next);
    EXPECT_EQ(next.geometry(), QRect(30, 40, 321, 234));

    // A place far outside every screen comes back inside the primary screen's available area, at
    // the same size.
    first.setGeometry(50000, 50000, 321, 234);
    widgets::saveWindowLayout(&first);
    widgets::restoreWindowLayout(&next);
    const QRect primary = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(primary.contains(next.geometry().center())) << next.geometry().x();
    EXPECT_EQ(next.size(), QSize(321, 234));
}

} // namespace
