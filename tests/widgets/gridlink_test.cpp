/*
 * Tests how GridLink binds a QTableView to a data::MemTable through a DatasetTableModel. Columns
 * come from GridColumn specs (title, field name, width, read-only flag) or, when none are given,
 * from the dataset's own fields. Each test moves one side, the dataset (moveTo, insert, post,
 * setFiltered) or the view (clicks, keys, cell editors), and checks that the other side follows.
 * Every model is wrapped in a fatal QAbstractItemModelTester, so any inconsistent count or signal
 * aborts the run. The ErrorRecorder collects the messages the link reports when a dataset call
 * throws, so tests can count them.
 */
#include "uitest.h"

#include "data/errors.h"
#include "data/memtable.h"
#include "widgets/gridlink.h"

#include <QAbstractItemModelTester>
#include <QCalendarWidget>
#include <QDateEdit>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>
#include <iostream>

using namespace brevant;
using brevant::test::ErrorRecorder;

namespace {

// A memory table whose writes can be made to fail, as a database refusing a row would.
class Table : public data::MemTable {
public:
    using data::MemTable::MemTable;
    // While set, every insert or update write throws DatabaseError, so a post fails, and so does
    // any move that has to post first.
    bool refuse = false;

protected:
    // Both write hooks do nothing but run the check.
    void doInsert(QVariant *, const std::vector<bool> &) override { check(); }
    void doUpdate(QVariant *, const QVariant *, const std::vector<bool> &) override { check(); }

private:
    void check()
    {
        if (refuse)
            throw data::DatabaseError(QStringLiteral("Nu se poate salva"));
    }
};

// Whole rows the view has selected, sorted ascending so comparisons do not depend on the order of
// selection; empty when nothing is selected.
QList<int> selectedRows(const QTableView &view)
{
    QList<int> rows;
    for (const QModelIndex &index : view.selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Row of the view's current index; -1 when there is none, since an invalid QModelIndex reports row
// -1.
int viewRow(const QTableView &view) { return view.selectionModel()->currentIndex().row(); }

class GridLinkTest : public ::testing::Test {
protected:
    // Column positions in the order of the GridColumn specs given in SetUp; Lipsa names a field
    // the table does not have.
    enum { Articol, Cantitate, Pret, Lipsa };

    // Five rows are posted, row i holding "Art i", i + 0.5 and 10 * i; for example, row 2 holds
    // "Art 2", 2.5 and 20.
    void SetUp() override
    {
        table.addField(QStringLiteral("articol"), data::FieldType::String, 20);
        table.addField(QStringLiteral("cant"), data::FieldType::Float);
        table.addField(QStringLiteral("pret"), data::FieldType::Float);
        table.open();
        for (int i = 0; i < 5; ++i) {
            table.append();
            table.field(QStringLiteral("articol")).setValue(QStringLiteral("Art %1").arg(i));
            table.field(QStringLiteral("cant")).setValue(i + 0.5);
            table.field(QStringLiteral("pret")).setValue(10 * i);
            table.post();
        }
        // Made read-only only after the loop has filled it; this, not its spec, is what keeps the
        // Pret column from being edited.
        table.field(QStringLiteral("pret")).setReadOnly();
        // The dataset stands on row 0 before the link exists, so the link starts with row 0
        // current.
        table.first();

        link = new widgets::GridLink(&view, table,
                                     {{QStringLiteral("Articol"), QStringLiteral("articol"), 200, true},
                                      {QStringLiteral("Cantitate"), QStringLiteral("cant"), 70, false},
                                      {QStringLiteral("Pret"), QStringLiteral("pret"), 90, false},
                                      {QStringLiteral("Lipsa"), QStringLiteral("nu_exista"), 50, false}},
                                     &view);
        model = link->model();
        // Fails the run at once when the model breaks Qt's rules (counts, signals).
        new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
        view.resize(600, 300);
        view.show();
        // Clicks and visualRect need the rows laid out and painted.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    // DisplayRole text of a model cell.
    QString cell(int row, int column) const { return model->index(row, column).data().toString(); }
    // The dataset's own current record, whatever the view shows.
    QString current() { return table.field(QStringLiteral("articol")).asString(); }

    // Clicks the centre of the cell's visual rect; the cell must be in sight.
    void click(int row, int column = Articol)
    {
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualRect(model->index(row, column)).center());
    }

    // Members are destroyed in reverse order: the view goes before the table, and the recorder
    // outlives both.
    ErrorRecorder errors;
    Table table{QStringLiteral("dsArt")};
    QTableView view;
    widgets::GridLink *link = nullptr;
    widgets::DatasetTableModel *model = nullptr;
};

// One model row per record, one column per spec with its title, and view settings taken from the
// link.
TEST_F(GridLinkTest, ShowsTheColumnsAsSpecified)
{
    ASSERT_EQ(model->rowCount(), 5);
    ASSERT_EQ(model->columnCount(), 4);
    QStringList headers;
    for (int c = 0; c < 4; ++c)
        headers << model->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(headers, (QStringList{"Articol", "Cantitate", "Pret", "Lipsa"}));

    EXPECT_EQ(cell(2, Articol), "Art 2");
    EXPECT_EQ(cell(2, Cantitate), "2.5");
    // The edit role gives the field's raw double, while the display role gives its text.
    EXPECT_EQ(model->index(2, Cantitate).data(Qt::EditRole), QVariant(2.5));
    EXPECT_EQ(cell(2, Lipsa), ""); // a column without its field stays empty

    auto alignment = [&](int column) {
        return model->index(0, column).data(Qt::TextAlignmentRole).value<Qt::Alignment>();
    };
    // Float columns align right; the String column does not.
    EXPECT_TRUE(alignment(Cantitate) & Qt::AlignRight);
    EXPECT_TRUE(alignment(Pret) & Qt::AlignRight);
    EXPECT_FALSE(alignment(Articol) & Qt::AlignRight);

    // Editable only where both the column and the field allow it.
    auto editable = [&](int column) { return bool(model->flags(model->index(0, column)) & Qt::ItemIsEditable); };
    EXPECT_FALSE(editable(Articol));
    EXPECT_TRUE(editable(Cantitate));
    EXPECT_FALSE(editable(Pret));
    EXPECT_FALSE(editable(Lipsa));

    EXPECT_EQ(view.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(view.selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_TRUE(view.alternatingRowColors());
    EXPECT_TRUE(view.showGrid());
    EXPECT_FALSE(view.verticalHeader()->isVisible());
    EXPECT_EQ(view.verticalHeader()->sectionResizeMode(0), QHeaderView::Fixed);
    // Rows have a fixed height of the font height plus 8; for example, a 16-pixel font gives
    // 24-pixel rows.
    EXPECT_EQ(view.rowHeight(0), view.fontMetrics().height() + 8);
    EXPECT_TRUE(view.horizontalHeader()->isVisible());
    EXPECT_TRUE(view.horizontalHeader()->sectionsMovable());
    EXPECT_EQ(view.horizontalHeader()->sectionResizeMode(0), QHeaderView::Interactive);
    // Widths come straight from the specs: 200, 70, 90, 50.
    EXPECT_EQ((QList<int>{view.columnWidth(0), view.columnWidth(1), view.columnWidth(2), view.columnWidth(3)}),
              (QList<int>{200, 70, 90, 50}));
}

// Dataset to view: a move of the dataset moves the view's current index and its single selected
// row.
TEST_F(GridLinkTest, SelectionFollowsTheDatasetsCurrentRow)
{
    EXPECT_EQ(viewRow(view), 0);
    EXPECT_EQ(selectedRows(view), QList<int>{0});

    table.moveTo(3);
    EXPECT_EQ(viewRow(view), 3);
    EXPECT_EQ(selectedRows(view), QList<int>{3});

    // The column the user stands in is kept.
    view.setCurrentIndex(model->index(3, Cantitate));
    // last() moves to row 4; the current index keeps column Cantitate instead of falling back to
    // column 0.
    table.last();
    EXPECT_EQ(view.currentIndex(), model->index(4, Cantitate));
    EXPECT_EQ(selectedRows(view), QList<int>{4});

    // A closed table has no rows, so the view is left with no current index and no selection.
    table.close();
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_FALSE(view.currentIndex().isValid());
    EXPECT_TRUE(selectedRows(view).isEmpty());
}

// View to dataset: selectRow, a click and a key each make the dataset's current row follow, with
// no error reported.
TEST_F(GridLinkTest, SelectingARowMakesItCurrent)
{
    view.selectRow(2);
    EXPECT_EQ(table.currentRow(), 2);

    click(4);
    EXPECT_EQ(table.currentRow(), 4);
    EXPECT_EQ(selectedRows(view), QList<int>{4});

    QTest::keyClick(&view, Qt::Key_Up);
    EXPECT_EQ(table.currentRow(), 3);
    EXPECT_EQ(selectedRows(view), QList<int>{3});
    EXPECT_TRUE(errors.messages.isEmpty());
}

// Row 1 is in Edit with a pending change, and writes are refused. Leaving row 1 has to post first,
// the post throws, the link reports it and puts the selection back on row 1.
TEST_F(GridLinkTest, FailedMoveShowsTheErrorAndTheSelectionReturns)
{
    table.moveTo(1);
    table.edit();
    table.field(QStringLiteral("cant")).setValue(9);
    table.refuse = true;

    view.selectRow(3);
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(viewRow(view), 1);
    EXPECT_EQ(selectedRows(view), QList<int>{1});

    // A mouse press selects the clicked row after reporting it as current;
    // the selection must come back all the same.
    click(3);
    // Lets any work queued by the click run before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(viewRow(view), 1);
    EXPECT_EQ(selectedRows(view), QList<int>{1});

    QTest::keyClick(&view, Qt::Key_Down);
    EXPECT_EQ(table.currentRow(), 1);
    EXPECT_EQ(selectedRows(view), QList<int>{1});

    // One message per refused move: selectRow, the click and Key_Down.
    EXPECT_EQ(errors.messages, QStringList(3, QStringLiteral("Nu se poate salva")));
    // The pending change is neither posted nor cancelled.
    EXPECT_EQ(table.state(), data::DatasetState::Edit);

    table.refuse = false;
    click(3);
    // With writes allowed, the move posts row 1 and then lands on row 3.
    EXPECT_EQ(table.currentRow(), 3);
    EXPECT_EQ(selectedRows(view), QList<int>{3});
    // The value written by that post shows as "9".
    EXPECT_EQ(cell(1, Cantitate), "9");
}

// insert() at row 1 adds a blank pending row there, pushing "Art 2" to row 3. Clicking row 3
// leaves the blank row, which is dropped (the count goes back to 5), and "Art 2" returns to row 2.
// The dataset must end on "Art 2", not on "Art 3", which now sits at row 3.
TEST_F(GridLinkTest, DroppedPendingRowAboveTheChosenRowDoesNotShiftTheChoice)
{
    table.moveTo(1);
    table.insert(); // an unchanged new row at 1 pushes "Art 2" to row 3
    ASSERT_EQ(cell(3, Articol), "Art 2");
    click(3);
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(current(), "Art 2");
    EXPECT_EQ(selectedRows(view), QList<int>{table.currentRow()});
}

TEST_F(GridLinkTest, EditingACellEditsTheDataset)
{
    // setData moves the dataset to row 2, starts Edit and converts the text "7.25" to a float.
    EXPECT_TRUE(model->setData(model->index(2, Cantitate), QStringLiteral("7.25"), Qt::EditRole));
    EXPECT_EQ(table.currentRow(), 2);
    EXPECT_EQ(table.state(), data::DatasetState::Edit);
    EXPECT_EQ(table.field(QStringLiteral("cant")).asFloat(), 7.25);
    EXPECT_EQ(cell(2, Cantitate), "7.25");
    // Posts so that the next checks start from Browse.
    table.post();

    // Read-only column or field, and a value the field refuses.
    EXPECT_FALSE(model->setData(model->index(2, Articol), QStringLiteral("X"), Qt::EditRole));
    // Writes to a read-only column (Articol) or a read-only field (Pret) are turned down silently
    // and start no edit.
    EXPECT_FALSE(model->setData(model->index(2, Pret), 1, Qt::EditRole));
    EXPECT_EQ(table.state(), data::DatasetState::Browse);
    EXPECT_TRUE(errors.messages.isEmpty());
    // Text the Float field cannot take is turned down with one message; the cell keeps its value.
    EXPECT_FALSE(model->setData(model->index(2, Cantitate), QStringLiteral("multe"), Qt::EditRole));
    EXPECT_EQ(errors.messages.size(), 1);
    EXPECT_EQ(cell(2, Cantitate), "7.25");
}

TEST_F(GridLinkTest, CellEditorWritesTypedTextAndAnUntouchedOneWritesNothing)
{
    // Numbers are edited as the user writes them, decimal comma included.
    struct LocaleScope {
        // The destructor restores the C locale even when an ASSERT returns early, so later tests
        // see '.' decimals.
        LocaleScope() { QLocale::setDefault(QLocale(QLocale::Romanian, QLocale::Romania)); }
        ~LocaleScope() { QLocale::setDefault(QLocale::c()); }
    } romanian;

    const QModelIndex index = model->index(3, Cantitate);
    view.setCurrentIndex(index);
    view.edit(index);
    // indexWidget gives the editor open on the index, or null if none was opened.
    auto *editor = qobject_cast<QLineEdit *>(view.indexWidget(index));
    ASSERT_NE(editor, nullptr);
    // Under the Romanian locale, 3.5 shows as "3,5".
    EXPECT_EQ(editor->text(), "3,5");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits after the key
    // Still Browse: an editor closed with Enter and no change starts no edit.
    EXPECT_EQ(table.state(), data::DatasetState::Browse);

    view.edit(index);
    editor = qobject_cast<QLineEdit *>(view.indexWidget(index));
    ASSERT_NE(editor, nullptr);
    editor->setText(QStringLiteral("12,5"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits after the key
    EXPECT_EQ(table.currentRow(), 3);
    EXPECT_EQ(table.state(), data::DatasetState::Edit);
    // "12,5" is read with the locale's decimal comma as 12.5 and left unposted.
    EXPECT_EQ(table.field(QStringLiteral("cant")).asFloat(), 12.5);
}

// Rows the dataset adds or drops show at once, and the selection stays on the dataset's current
// row.
TEST_F(GridLinkTest, InsertedAndRemovedRowsShowAtOnce)
{
    table.moveTo(2);
    // The blank row goes in at row 2, pushing "Art 2" down to row 3, and becomes current.
    table.insert();
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(cell(2, Articol), "");
    EXPECT_EQ(cell(3, Articol), "Art 2");
    EXPECT_EQ(selectedRows(view), QList<int>{2});

    table.cancel();
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(cell(2, Articol), "Art 2");
    // Cancel decides where the dataset stands; the view only has to agree with it.
    EXPECT_EQ(selectedRows(view), QList<int>{table.currentRow()});

    table.append();
    table.field(QStringLiteral("articol")).setValue(QStringLiteral("Șurub ă"));
    EXPECT_EQ(cell(5, Articol), "Șurub ă"); // a pending row shows its values as they are set
    table.post();
    // After post, the appended record is row 5 and stays current.
    EXPECT_EQ(selectedRows(view), QList<int>{5});

    table.moveTo(0);
    // Removing row 0 leaves 5 rows of 6, with "Art 1" on top.
    table.remove();
    EXPECT_EQ(model->rowCount(), 5);
    EXPECT_EQ(cell(0, Articol), "Art 1");
    EXPECT_EQ(selectedRows(view), QList<int>{table.currentRow()});
}

TEST_F(GridLinkTest, SwitchedOffShowsNothingAndRebuildReadsAllAgain)
{
    // Switched off, the model is empty and ignores what the dataset does.
    link->setActive(false);
    EXPECT_EQ(model->rowCount(), 0);
    table.append();
    table.field(QStringLiteral("articol")).setValue(QStringLiteral("Nou"));
    table.post();
    table.moveTo(4);
    EXPECT_EQ(model->rowCount(), 0);

    // Switching back on reads everything again: 6 rows, with the dataset's row 4 selected.
    link->setActive(true);
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(cell(5, Articol), "Nou");
    EXPECT_EQ(selectedRows(view), QList<int>{4});

    // A width the user dragged survives a rebuild; the current row stays selected.
    view.setColumnWidth(0, 333);
    table.moveTo(3);
    link->rebuild();
    EXPECT_EQ(model->rowCount(), 6);
    EXPECT_EQ(viewRow(view), 3);
    EXPECT_EQ(selectedRows(view), QList<int>{3});
    EXPECT_EQ(view.columnWidth(0), 333);
}

// The search dialogs filter on each key and rebuild the grid: whether the
// rows shown narrow, widen, run out or come back, the grid shows the
// dataset's rows, its current row alone selected and in sight, the widths the
// user dragged, and no editor left open on a row since replaced.
TEST(GridLinkFilter, NarrowedOrWidenedRowsShowWithTheDatasetsCurrentRow)
{
    // 300 rows, each name padded to three digits: "Art 000" to "Art 299".
    data::MemTable table(QStringLiteral("dsArt"));
    table.addField(QStringLiteral("articol"), data::FieldType::String, 20);
    table.addField(QStringLiteral("cant"), data::FieldType::Float);
    table.open();
    for (int i = 0; i < 300; ++i) {
        table.append();
        // The padding makes a prefix such as "Art 2" match exactly rows 200 to 299, and "Art 25"
        // match rows 250 to 259.
        table.field(QStringLiteral("articol")).setValue(QStringLiteral("Art %1").arg(i, 3, 10, QLatin1Char('0')));
        table.field(QStringLiteral("cant")).setValue(i);
        table.post();
    }
    table.first();
    QTableView view;
    widgets::GridLink link(&view, table,
                           {{QStringLiteral("Articol"), QStringLiteral("articol"), 200, true},
                            {QStringLiteral("Cantitate"), QStringLiteral("cant"), 70, false}});
    widgets::DatasetTableModel *model = link.model();
    new QAbstractItemModelTester(model, QAbstractItemModelTester::FailureReportingMode::Fatal, model);
    view.resize(400, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Set once before the steps; each step checks that the rebuild kept it.
    view.setColumnWidth(0, 333);

    const struct {
        const char *typed; // "": no filter
        int rows;
        const char *first, *last;
        int userRow; // where the user then goes, an editor open there; -1: nowhere
    } steps[] = {
        {"", 300, "Art 000", "Art 299", 250}, // far down, out of the first page
        {"Art 2", 100, "Art 200", "Art 299", 60},
        {"Art 25", 10, "Art 250", "Art 259", 9},
        {"Art 2", 100, "Art 200", "Art 299", 95},
        {"Art 1", 100, "Art 100", "Art 199", 99}, // as many rows, other ones
        {"nimic", 0, "", "", -1},
        {"Art 0", 100, "Art 000", "Art 099", 50},
        {"", 300, "Art 000", "Art 299", -1},
    };
    // A QPointer goes null when its widget is deleted, so the check below holds whether the editor
    // was deleted or only hidden.
    QPointer<QWidget> editor;
    for (const auto &step : steps) {
        SCOPED_TRACE(step.typed);
        if (*step.typed) {
            // A trailing '*' makes the pattern match by prefix, as the counts in the steps show.
            table.setFilter(QStringLiteral("articol = '%1*'").arg(QLatin1String(step.typed)));
            table.setFiltered(true);
        } else {
            table.setFiltered(false);
        }
        link.rebuild();
        // Lets deferred view work, such as closing the editor and scrolling, finish before the
        // checks.
        QCoreApplication::processEvents();

        ASSERT_EQ(model->rowCount(), step.rows);
        ASSERT_EQ(table.recordCount(), step.rows);
        EXPECT_EQ(model->index(0, 0).data().toString(), QLatin1String(step.first));
        // With no rows, index(-1, 0) is invalid and its text is "", which matches the step's empty
        // last.
        EXPECT_EQ(model->index(step.rows - 1, 0).data().toString(), QLatin1String(step.last));
        EXPECT_TRUE(!editor || !editor->isVisible()); // it went with its row
        EXPECT_EQ(view.columnWidth(0), 333);
        // Each rebuild leaves the dataset on its first row, or on -1 when nothing matched, even
        // though the user had moved to userRow; the view must agree.
        const int expected = step.rows > 0 ? 0 : -1;
        EXPECT_EQ(table.currentRow(), expected);
        EXPECT_EQ(viewRow(view), expected);
        EXPECT_EQ(selectedRows(view), expected < 0 ? QList<int>{} : QList<int>{expected});
        if (expected >= 0) {
            // Coming from row 250, the view has to scroll back so that row 0 shows.
            EXPECT_TRUE(view.viewport()->rect().intersects(view.visualRect(model->index(expected, 0))))
                << "scrolled to " << view.verticalScrollBar()->value();
        }
        // The row header holds a section for every row shown, no more: the
        // last row is reached by scrolling, and found where it is drawn.
        EXPECT_EQ(view.verticalHeader()->count(), step.rows);
        // For example, 100 rows give 100 sections of the default size: no sections are left over
        // from a longer step.
        EXPECT_EQ(view.verticalHeader()->length(), step.rows * view.verticalHeader()->defaultSectionSize());
        if (step.rows > 0) {
            const QModelIndex last = model->index(step.rows - 1, 0);
            // Scrolls to the last row and checks that it is drawn wholly inside the viewport and
            // found again by rowAt; scrollToTop then restores the view for the next step.
            view.scrollTo(last);
            const QRect drawn = view.visualRect(last);
            EXPECT_TRUE(view.viewport()->rect().contains(drawn)) << drawn.y();
            EXPECT_EQ(view.rowAt(drawn.center().y()), step.rows - 1);
            view.scrollToTop();
        }

        // The step with no rows, and the last step, open no editor.
        if (step.userRow < 0)
            continue;
        view.selectRow(step.userRow);
        ASSERT_EQ(table.currentRow(), step.userRow);
        // Opens an editor on the cant column of the chosen row; the next rebuild must take it
        // away.
        view.edit(model->index(step.userRow, 1));
        editor = view.indexWidget(model->index(step.userRow, 1));
        ASSERT_TRUE(editor && editor->isVisible());
    }

    // Editing after all that writes to the row edited.
    table.setFilter(QStringLiteral("articol = 'Art 12*'"));
    table.setFiltered(true);
    link.rebuild();
    ASSERT_TRUE(model->setData(model->index(3, 1), QStringLiteral("7.5"), Qt::EditRole));
    EXPECT_EQ(table.field(QStringLiteral("articol")).asString(), "Art 123");
    EXPECT_EQ(table.field(QStringLiteral("cant")).asFloat(), 7.5);
    table.post();
    table.setFiltered(false);
    link.rebuild();
    EXPECT_EQ(model->index(123, 1).data().toString(), "7.5");
}

TEST(GridLinkColumns, WithoutSpecificationsShowsEveryFieldEvenOnesMadeOnOpen)
{
    QTemporaryDir dir;
    // QTemporaryDir removes the folder and the file when it goes out of scope.
    const QString path = dir.filePath(QStringLiteral("login.json"));
    {
        data::MemTable source(QStringLiteral("dsSursa"));
        source.addField(QStringLiteral("email_adr"), data::FieldType::String, 200);
        source.addField(QStringLiteral("nr"), data::FieldType::Integer);
        source.open();
        source.append();
        source.field(QStringLiteral("email_adr")).setValue(QStringLiteral("ana@exemplu.ro"));
        source.field(QStringLiteral("nr")).setValue(7);
        // The scope closes before the second table reads the file.
        source.saveToFile(path);
    }

    data::MemTable table(QStringLiteral("dsLogin")); // takes its fields from the file
    QTableView view;
    // With no specs, the link takes every field of the table as a column, and the table has no
    // fields yet.
    widgets::GridLink link(&view, table);
    EXPECT_EQ(link.model()->columnCount(), 0);

    // Loading creates the fields; the link picks them up with no call to rebuild.
    table.loadFromFile(path);
    ASSERT_EQ(link.model()->columnCount(), 2);
    EXPECT_EQ(link.model()->headerData(0, Qt::Horizontal, Qt::DisplayRole), "email_adr");
    EXPECT_EQ(link.model()->headerData(1, Qt::Horizontal, Qt::DisplayRole), "nr");
    EXPECT_EQ(link.model()->index(0, 0).data(), "ana@exemplu.ro");
    EXPECT_EQ(link.model()->index(0, 1).data(), "7");
    // Columns without a spec get the default GridColumn width.
    EXPECT_EQ(view.columnWidth(0), widgets::GridColumn{}.width);
    EXPECT_EQ(view.currentIndex().row(), 0);
}

// Date fields are edited with a QDateEdit; row 0 keeps a null date and row 1 has a date.
TEST(GridLinkDates, DateCellsGetADateEditor)
{
    data::MemTable table(QStringLiteral("dsCmd"));
    table.addField(QStringLiteral("data_livrare_cmd"), data::FieldType::Date);
    table.open();
    table.append();
    table.post();
    table.append();
    table.field(QStringLiteral("data_livrare_cmd")).setValue(QDate(2021, 10, 26));
    table.post();

    QTableView view;
    widgets::GridLink link(&view, table,
                           {{QStringLiteral("DataLivrareCmd"), QStringLiteral("data_livrare_cmd"), 95, false}});
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // An empty date opened and left alone stays empty.
    table.first();
    view.edit(link.model()->index(0, 0));
    auto *editor = qobject_cast<QDateEdit *>(view.indexWidget(link.model()->index(0, 0)));
    ASSERT_NE(editor, nullptr);
    // Escape on the editor of an empty date leaves the field null and starts no edit.
    QTest::keyClick(editor, Qt::Key_Escape);
    QCoreApplication::processEvents(); // the delegate closes the editor after the key
    EXPECT_EQ(table.state(), data::DatasetState::Browse);
    EXPECT_TRUE(table.field(QStringLiteral("data_livrare_cmd")).isNull());

    table.last();
    view.edit(link.model()->index(1, 0));
    editor = qobject_cast<QDateEdit *>(view.indexWidget(link.model()->index(1, 0)));
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->date(), QDate(2021, 10, 26));
    // The editor's format shows a four-digit year.
    EXPECT_TRUE(editor->displayFormat().contains(QLatin1String("yyyy")));
    editor->setDate(QDate(2021, 11, 2));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents(); // the delegate commits after the key
    EXPECT_EQ(table.state(), data::DatasetState::Edit);
    EXPECT_EQ(table.field(QStringLiteral("data_livrare_cmd")).asDate(), QDate(2021, 11, 2));
}

TEST(GridLinkDates, TheDayAnEmptyDatesEditorShowsIsStoredOnlyWhenTaken)
{
    // The editor of an empty date shows today; the user takes it with Enter
    // or by picking it in the calendar. Closing the editor otherwise (focus
    // gone, Tab) or with Escape writes nothing.
    enum class Close { Enter, PickThenLeave, Leave, Escape };
    // Each case: the start (empty or dated), the way the editor is closed, and whether a date must
    // be stored.
    const struct {
        const char *what;
        bool empty;
        Close close;
        bool stored;
    } cases[] = {
        {"empty, Enter", true, Close::Enter, true},
        {"empty, the shown day picked in the calendar", true, Close::PickThenLeave, true},
        {"empty, left", true, Close::Leave, false},
        {"empty, Escape", true, Close::Escape, false},
        {"dated, Enter without a change", false, Close::Enter, false},
        {"dated, the same day picked", false, Close::PickThenLeave, false},
    };
    // A fresh table, view and link per case, so no state carries over.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        data::MemTable table(QStringLiteral("dsCmd"));
        table.addField(QStringLiteral("data_livrare_cmd"), data::FieldType::Date);
        table.open();
        table.append();
        if (!c.empty)
            table.field(QStringLiteral("data_livrare_cmd")).setValue(QDate(2021, 10, 26));
        table.post();

        QTableView view;
        widgets::GridLink link(&view, table,
                               {{QStringLiteral("DataLivrareCmd"), QStringLiteral("data_livrare_cmd"), 95, false}});
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        const QModelIndex cell = link.model()->index(0, 0);
        view.edit(cell);
        auto *editor = qobject_cast<QDateEdit *>(view.indexWidget(cell));
        ASSERT_NE(editor, nullptr);
        const QDate shown = editor->date();
        if (c.empty) {
            // The editor of an empty date shows today; a dated one shows the stored day.
            EXPECT_EQ(shown, QDate::currentDate());
        }
        switch (c.close) {
        case Close::Enter: QTest::keyClick(editor, Qt::Key_Return); break;
        // Picking the shown day in the calendar counts as taking it; the case then leaves as Leave
        // does. For an empty date, this pick is what lets the commit store the day.
        case Close::PickThenLeave: emit editor->calendarWidget()->clicked(shown); [[fallthrough]];
        case Close::Leave: // what the view does when the focus leaves the editor
            emit view.itemDelegate()->commitData(editor);
            emit view.itemDelegate()->closeEditor(editor);
            break;
        case Close::Escape: QTest::keyClick(editor, Qt::Key_Escape); break;
        }
        QCoreApplication::processEvents();
        // Every way of closing must leave no editor on the cell.
        EXPECT_EQ(view.indexWidget(cell), nullptr) << "the editor is closed";
        const data::Field &date = table.field(QStringLiteral("data_livrare_cmd"));
        if (c.stored) {
            EXPECT_EQ(table.state(), data::DatasetState::Edit);
            EXPECT_EQ(date.asDate(), shown);
        } else {
            EXPECT_EQ(table.state(), data::DatasetState::Browse);
            // Nothing written: the state stays Browse, and the field is null exactly in the empty
            // cases.
            EXPECT_EQ(date.isNull(), c.empty);
        }
    }
}

// The link and its view may be destroyed in either order, and the survivor keeps working.
TEST(GridLinkLifetime, ViewMayGoFirstAndTheLinkMayGoFirst)
{
    data::MemTable table(QStringLiteral("dsArt"));
    table.addField(QStringLiteral("articol"), data::FieldType::String);
    table.open();
    table.append();
    table.post();

    // Owners keep links in their own members, destroyed in either order.
    auto view = std::make_unique<QTableView>();
    auto link = std::make_unique<widgets::GridLink>(view.get(), table);
    // The view goes first; the dataset changes, setLines and rebuild after it must not reach it.
    view.reset();
    table.append();
    table.post();
    link->setLines(widgets::GridLines::ColumnsOnly); // the view's cell delegate went with the view
    link->rebuild();
    link.reset();

    view = std::make_unique<QTableView>();
    link = std::make_unique<widgets::GridLink>(view.get(), table);
    // The link goes first; the view, shown afterwards and with the dataset moving, still has a
    // delegate to paint with.
    link.reset();
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    table.first();
    EXPECT_NE(view->itemDelegate(), nullptr);
}

// Times building and first painting over 100000 rows, then a rebuild and repaint; the times are
// printed and recorded but not asserted, only the row counts and the row sync are.
TEST(GridLinkLarge, HundredThousandRowsShowQuickly)
{
    constexpr int rows = 100000;
    data::MemTable table(QStringLiteral("dsMare"));
    table.addField(QStringLiteral("articol"), data::FieldType::String, 200);
    table.addField(QStringLiteral("cant"), data::FieldType::Float);
    table.addField(QStringLiteral("um"), data::FieldType::String, 5);
    table.open();
    for (int i = 0; i < rows; ++i) {
        table.append();
        table.field(QStringLiteral("articol")).setValue(QStringLiteral("Articol %1").arg(i));
        table.field(QStringLiteral("cant")).setValue(i * 0.25);
        table.field(QStringLiteral("um")).setValue(QStringLiteral("buc"));
        table.post();
    }
    table.first();

    QElapsedTimer timer;
    timer.start();
    QTableView view;
    widgets::GridLink link(&view, table,
                           {{QStringLiteral("Articol"), QStringLiteral("articol"), 500},
                            {QStringLiteral("Cantitate"), QStringLiteral("cant"), 80},
                            {QStringLiteral("UM"), QStringLiteral("um"), 50}});
    view.resize(800, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // grab renders the widget, which paints only the rows in sight.
    const QImage painted = view.grab().toImage(); // paints the visible rows
    const qint64 shown = timer.elapsed();
    std::cout << "[ timing ] model and view over " << rows << " rows built and painted in " << shown << " ms\n";
    // RecordProperty adds the value to the test's XML report.
    RecordProperty("build_and_paint_ms", int(shown));

    EXPECT_FALSE(painted.isNull());
    EXPECT_EQ(link.model()->rowCount(), rows);

    timer.restart();
    link.rebuild();
    view.grab();
    const qint64 rebuilt = timer.elapsed();
    std::cout << "[ timing ] rebuilt and painted again in " << rebuilt << " ms\n";
    RecordProperty("rebuild_and_paint_ms", int(rebuilt));
    EXPECT_EQ(link.model()->rowCount(), rows);
    table.last();
    EXPECT_EQ(view.currentIndex().row(), rows - 1);
    // Row i holds "Articol i", so selecting view row 50000 must bring the dataset to that record.
    view.selectRow(50000);
    EXPECT_EQ(table.currentRow(), 50000);
    EXPECT_EQ(table.field(QStringLiteral("articol")).asString(), "Articol 50000");
}

} // namespace
