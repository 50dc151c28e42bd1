/*
 * Tests widgets::FieldLink, which ties a QLineEdit to one field of a data::MemTable. The box shows
 * the current row's value and follows changes to the dataset. Typed text is held until focus
 * leaves the box, Enter is pressed or commit is called, and is only then written to the field.
 * Refused values go to the error sink. The FieldLinkTest fixture builds a two-field table and a
 * window with two boxes. fill opens the table with two rows, and showAndFocus makes the window
 * active with focus in the first box, which the typing tests need.
 */
#include "uitest.h"

#include "data/errors.h"
#include "data/memtable.h"
#include "widgets/fieldlink.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace brevant;
using brevant::test::ErrorRecorder;

namespace {

// Types text key by key as a keyboard would, letters outside ASCII included.
void type(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        // Key code 0 with the character as text makes the box insert it. The events go straight to
        // the widget, so they work without an active window.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(widget, &press);
        QCoreApplication::sendEvent(widget, &release);
    }
}

class FieldLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.addField(QStringLiteral("email_adr"), data::FieldType::String, 20);
        table.addField(QStringLiteral("nr"), data::FieldType::Float);
        // The layout and both boxes are children of window and are destroyed with it.
        auto *layout = new QVBoxLayout(&window);
        edit = new QLineEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
    }

    void fill()
    {
        table.open();
        for (const char *email : {"ana@exemplu.ro", "ion@exemplu.ro"}) {
            table.append();
            table.field(QStringLiteral("email_adr")).setValue(QString::fromUtf8(email));
            table.post();
        }
        table.first();
    }

    // Shows the window with the focus in the box, as a user about to type sees it.
    void showAndFocus()
    {
        window.show();
        window.activateWindow();
        // setFocus only takes effect in an active window. A failed ASSERT here returns only from
        // this helper.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        edit->setFocus();
        ASSERT_TRUE(edit->hasFocus());
    }

    QString value() { return table.field(QStringLiteral("email_adr")).asString(); }

    ErrorRecorder errors;
    data::MemTable table{QStringLiteral("dsLogin")};
    QWidget window;
    QLineEdit *edit = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(FieldLinkTest, ShowsTheCurrentRowAndFollowsTheDataset)
{
    fill();
    // A link made over an open table shows the current row at once.
    widgets::FieldLink link(edit, table, QStringLiteral("email_adr"));
    widgets::FieldLink number(other, table, QStringLiteral("nr"));
    EXPECT_EQ(edit->text(), "ana@exemplu.ro");

    table.next();
    EXPECT_EQ(edit->text(), "ion@exemplu.ro");

    table.edit();
    table.field(QStringLiteral("nr")).setValue(2.5);
    EXPECT_EQ(other->text(), "2.5");
    // Cancel drops the new value, and the row had no nr, so the box empties.
    table.cancel();
    EXPECT_EQ(other->text(), "");

    // Closing the dataset leaves nothing to show.
    table.close();
    EXPECT_EQ(edit->text(), "");
}

TEST_F(FieldLinkTest, TypedTextIsWrittenWhenFocusLeavesTheBox)
{
    fill();
    widgets::FieldLink link(edit, table, QStringLiteral("email_adr"));
    showAndFocus();

    // Selecting everything first makes the typing replace the old address.
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("maria@exemplu.ro"));
    EXPECT_EQ(table.state(), data::DatasetState::Edit); // typing puts the row in edit
    EXPECT_EQ(value(), "ana@exemplu.ro");               // the field waits for the end of editing
    EXPECT_TRUE(link.isDirty());

    other->setFocus();
    EXPECT_EQ(value(), "maria@exemplu.ro");
    EXPECT_FALSE(link.isDirty());
    EXPECT_EQ(table.state(), data::DatasetState::Edit); // storing the row is the screen's business

    // Enter ends editing too.
    edit->setFocus();
    QTest::keyClicks(edit, QStringLiteral(".md"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(value(), "maria@exemplu.ro.md");
    EXPECT_TRUE(errors.messages.isEmpty());
}

TEST_F(FieldLinkTest, TypingIntoAnEmptyTableAppendsARow)
{
    // Opened with no rows, so the first key press has to append a row to have somewhere to write.
    table.open();
    widgets::FieldLink link(edit, table, QStringLiteral("email_adr"));
    showAndFocus();

    type(edit, QStringLiteral("ștefan@exemplu.ro"));
    EXPECT_EQ(table.recordCount(), 1);
    EXPECT_EQ(table.state(), data::DatasetState::Insert);
    EXPECT_EQ(edit->text(), "ștefan@exemplu.ro"); // the new row's notifications leave the typing alone

    // commit writes the text into the new row, and post stores the row.
    link.commit();
    table.post();
    EXPECT_EQ(value(), "ștefan@exemplu.ro");
}

TEST_F(FieldLinkTest, TypedTextSurvivesDatasetChangesUntilWritten)
{
    fill();
    widgets::FieldLink link(edit, table, QStringLiteral("email_adr"));
    showAndFocus();

    QTest::keyClicks(edit, QStringLiteral("x"));
    // A change to another field notifies the link. Its unwritten text is kept because the link is
    // dirty.
    table.field(QStringLiteral("nr")).setValue(3);
    EXPECT_EQ(edit->text(), "ana@exemplu.rox");

    link.commit();
    EXPECT_EQ(value(), "ana@exemplu.rox");
    // Written: the box follows the dataset again.
    table.field(QStringLiteral("email_adr")).setValue(QStringLiteral("alt@exemplu.ro"));
    EXPECT_EQ(edit->text(), "alt@exemplu.ro");
}

TEST_F(FieldLinkTest, TextLongerThanTheFieldIsShownCut)
{
    fill();
    widgets::FieldLink link(edit, table, QStringLiteral("email_adr"));
    showAndFocus();
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("o.adresa.foarte.lunga@exemplu.ro"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(value(), "o.adresa.foarte.lung");
    EXPECT_EQ(edit->text(), "o.adresa.foarte.lung");
}

TEST_F(FieldLinkTest, RefusedValueIsReportedAndTheTextStays)
{
    fill();
    // nr is a Float field, so the text "doi" can't be converted and is refused.
    widgets::FieldLink link(other, table, QStringLiteral("nr"));
    other->setFocus();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    QTest::keyClicks(other, QStringLiteral("doi"));
    QTest::keyClick(other, Qt::Key_Return);
    EXPECT_EQ(errors.messages.size(), 1);
    EXPECT_EQ(other->text(), "doi");
    EXPECT_TRUE(link.isDirty());
    // commit itself throws the refusal instead of sending it to the sink.
    EXPECT_THROW(link.commit(), Error); // unguarded for the caller's guard
}

TEST_F(FieldLinkTest, ReadOnlyFieldGivesAReadOnlyBox)
{
    fill();
    // A read-only field makes its box read-only.
    table.field(QStringLiteral("nr")).setReadOnly();
    widgets::FieldLink number(edit, table, QStringLiteral("nr"));
    EXPECT_TRUE(edit->isReadOnly());

    // A box its owner made read-only stays so whatever the field.
    other->setReadOnly(true);
    // Linking to a writable field doesn't clear the read-only flag its owner set.
    widgets::FieldLink email(other, table, QStringLiteral("email_adr"));
    EXPECT_TRUE(other->isReadOnly());
}

TEST_F(FieldLinkTest, OverAClosedDatasetTypingChangesNothing)
{
    // The table is never opened, so typed text has no row to go to.
    widgets::FieldLink link(edit, table, QStringLiteral("email_adr"));
    showAndFocus();
    QTest::keyClicks(edit, QStringLiteral("ana"));
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_NO_THROW(link.commit());
    EXPECT_FALSE(table.isActive());
    EXPECT_TRUE(errors.messages.isEmpty());

    // Opened later, the box shows the table's value, not the stray text.
    fill();
    EXPECT_EQ(edit->text(), "ana@exemplu.ro");
}

// A dataset that cannot be modified, as a read-only query.
class ReadOnlyTable : public data::MemTable {
public:
    using data::MemTable::MemTable;

protected:
    // Refusing modification is enough to make typing fail.
    bool canModify() const override { return false; }
};

TEST(FieldLinkReadOnlyDataset, TypingReportsTheErrorAndShowsTheValueAgain)
{
    ErrorRecorder errors;
    ReadOnlyTable table(QStringLiteral("dsB2BclientiUser"));
    table.addField(QStringLiteral("first_name"), data::FieldType::String);
    table.open();
    QLineEdit edit;
    widgets::FieldLink link(&edit, table, QStringLiteral("first_name"));
    // Typing "a" tries to append a row, which the dataset refuses. The error is shown, the box
    // goes back to "" and no row is added.
    QTest::keyClicks(&edit, QStringLiteral("a"));
    EXPECT_EQ(errors.messages.size(), 1);
    EXPECT_EQ(edit.text(), "");
    EXPECT_FALSE(link.isDirty());
    EXPECT_EQ(table.recordCount(), 0);
}

} // namespace
