// Dataset rules against a real server: what reaches the table and what the
// dataset shows after each operation.
#include "data/command.h"
#include "data/errors.h"
#include "data/pattern.h"
#include "data/query.h"
#include "support/testdb.h"

#include <QCoreApplication>
#include <QScopeGuard>
#include <barrier>
#include <functional>
#include <gtest/gtest.h>
#include <limits>
#include <thread>

using namespace brevant;
using namespace brevant::data;
using test::execSql;
using test::queryValue;

namespace {

// Database that every fixture helper and every connection in the fixture run against, through
// test::settingsFor and execSql/queryValue.
const QString kDb = QStringLiteral("zul_gen");

// Gives each test a freshly made table holding alfa 1, beta 2 and gama 3 with serial ids 1 to 3,
// and an updatable Query `ds` over it; many checks below rely on id 1 being alfa and on that
// starting order.
class DatasetTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps tables of test processes run at once against one server apart, e.g.
        // rules_4711 for pid 4711.
        table = QStringLiteral("rules_%1").arg(QCoreApplication::applicationPid());
        // Dropping first, with cascade, lets SetUp run again on a table already made, which the
        // looped tests do, and also clears a table left behind by an earlier run that stopped
        // midway.
        execSql(kDb, QStringLiteral("drop table if exists %1 cascade; create table %1 (id serial primary key, "
                                    "name varchar(20) not null, qty double precision, d date, ts timestamp, "
                                    "tstz timestamptz, flag boolean, note text, created timestamp default now());"
                                    "insert into %1 (name, qty) values ('alfa', 1), ('beta', 2), ('gama', 3);")
                         .arg(table));
        // The Query uses the fixture's connection `con`; `con` is declared before `ds`, so the
        // dataset is destroyed first even without TearDown.
        ds = std::make_unique<Query>(QStringLiteral("dsT"), con,
                                     QStringLiteral("select * from %1 order by id").arg(table));
        // Declared fields bind to result columns by name; tstz and created stay undeclared
        // although `select *` returns them.
        ds->addField("id", FieldType::Integer);
        // Size 20 matches varchar(20), and values longer than that are cut to it; the required
        // flag makes post refuse an empty name before any write is sent.
        ds->addField("name", FieldType::String, 20).setRequired();
        ds->addField("qty", FieldType::Float);
        ds->addField("d", FieldType::Date);
        ds->addField("ts", FieldType::DateTime);
        ds->addField("flag", FieldType::Boolean);
        ds->addField("note", FieldType::String);
        // Without this, edit, append and remove throw DatasetError, as ReadOnlyQueryRefusesChanges
        // checks.
        ds->setUpdatable(true);
        // After each write the row is read back, so the serial id and columns changed by other
        // sessions show in the list at once.
        ds->setRefreshAfterWrite(true);
    }
    void TearDown() override
    {
        // The dataset is released before its table is dropped; in looped tests this also makes the
        // next SetUp build a new Query instead of reusing one left in Insert or Edit state.
        ds.reset();
        execSql(kDb, QStringLiteral("drop table if exists %1 cascade").arg(table));
    }
    // Counts stored rows through the test helper, so checks see the table and not the dataset's
    // cached rows.
    int dbCount() { return queryValue(kDb, QStringLiteral("select count(*) from %1").arg(table)).toInt(); }
    // The text takes the table name as %1, e.g. "select qty from %1 where id = 1".
    QString dbValue(const QString &sql) { return queryValue(kDb, sql.arg(table)); }

    // Declared before `ds` so that it outlives the dataset that uses it.
    Connection con{QStringLiteral("conTest"), test::settingsFor(kDb)};
    QString table;
    std::unique_ptr<Query> ds;
};

// Each case starts from the open dataset over three stored rows.
struct RuleCase {
    // Case label, shown with each failing expectation.
    const char *name;
    // Runs on the already opened dataset; the fields below are checked after it returns.
    std::function<void(Query &)> act;
    // Rows in the table afterwards, counted on the server.
    int rowsInTable;
    // Rows the dataset lists afterwards, a pending new row included.
    int rowsShown;
    // Dataset state afterwards, e.g. Insert when the action ends with a new row still pending.
    DatasetState state;
};

// Each case rebuilds the fixture with SetUp and TearDown because every action changes the table or
// leaves the dataset mid-edit; gtest's own SetUp and TearDown still run once around the whole
// loop.
TEST_F(DatasetTest, PendingRowRules)
{
    const RuleCase cases[] = {
        {"changed new row is stored by moving",
         [](Query &q) {
             // append opens a pending row in Insert state; the value set on it makes it count as
             // changed, so moving away posts it.
             q.append();
             q.field("name").setValue("delta");
             q.first();
         },
         4, 4, DatasetState::Browse},
        {"unchanged new row is dropped by moving",
         [](Query &q) {
             q.append();
             // No value was set, so first drops the pending row and nothing is written: 3 stored,
             // 3 shown.
             q.first();
         },
         3, 3, DatasetState::Browse},
        {"changed new row is stored by re-running",
         [](Query &q) {
             q.insert();
             q.field("name").setValue("delta");
             // run posts the pending row before reading again, so the new read brings back 4 rows.
             q.run();
         },
         4, 4, DatasetState::Browse},
        {"changed new row is stored by inserting another",
         [](Query &q) {
             q.insert();
             q.field("name").setValue("delta");
             // The second insert first posts the changed row, giving 4 in the table, then opens
             // another pending row shown as the fifth, so the state stays Insert.
             q.insert();
         },
         4, 5, DatasetState::Insert},
        {"unchanged new row is dropped by appending another",
         [](Query &q) {
             q.append();
             // The first pending row is dropped unwritten; the second one stays pending: 3 stored
             // plus 1 shown, in Insert.
             q.append();
         },
         3, 4, DatasetState::Insert},
        {"closing drops a changed new row",
         [](Query &q) {
             q.append();
             q.field("name").setValue("delta");
             // close discards even a changed pending row; the reopened dataset reads only the 3
             // stored rows.
             q.close();
             q.open();
         },
         3, 3, DatasetState::Browse},
        {"edit stored by moving",
         [](Query &q) {
             q.edit();
             q.field("qty").setValue(9);
             // Moving posts the edit; the number of rows stays 3 both in the table and in the
             // list.
             q.next();
         },
         3, 3, DatasetState::Browse},
        {"delete on a pending new row only drops it",
         [](Query &q) {
             q.append();
             q.field("name").setValue("delta");
             // A pending row was never stored, so remove only cancels it and no delete reaches the
             // table.
             q.remove();
         },
         3, 3, DatasetState::Browse},
        {"delete removes the stored row",
         [](Query &q) {
             // Moves onto beta so that the delete hits a stored row other than the first.
             q.next();
             q.remove();
         },
         2, 2, DatasetState::Browse},
        {"delete of an edited row removes it",
         [](Query &q) {
             q.edit();
             q.field("qty").setValue(7);
             // remove in Edit state deletes the row instead of posting the qty change: 2 rows
             // left.
             q.remove();
         },
         2, 2, DatasetState::Browse},
        {"cancel restores an edited row",
         [](Query &q) {
             q.edit();
             q.field("name").setValue("zzz");
             // cancel drops the unposted name and leaves the dataset in Browse with the row as it
             // was read.
             q.cancel();
         },
         3, 3, DatasetState::Browse},
    };
    for (const RuleCase &c : cases) {
        SetUp();
        // Every case starts from the same opened list of 3 rows with alfa current.
        ds->open();
        c.act(*ds);
        EXPECT_EQ(dbCount(), c.rowsInTable) << c.name;
        EXPECT_EQ(ds->recordCount(), c.rowsShown) << c.name;
        EXPECT_EQ(ds->state(), c.state) << c.name;
        TearDown();
    }
}

// On an empty list edit turns into an insert, while remove has no row to act on and throws.
TEST_F(DatasetTest, EditOnEmptyListStartsANewRowAndDeleteOnEmptyFails)
{
    // Empties the table before open, so the dataset reads no rows.
    execSql(kDb, QStringLiteral("delete from %1").arg(table));
    ds->open();
    // The inner try/catch checks the message and rethrows, so EXPECT_THROW still sees the
    // DatasetError.
    EXPECT_THROW(
        {
            try {
                ds->remove();
            } catch (const DatasetError &e) {
                EXPECT_EQ(e.message(), "Cannot perform this operation on an empty dataset");
                throw;
            }
        },
        DatasetError);
    // The refused remove leaves the state unchanged.
    EXPECT_EQ(ds->state(), DatasetState::Browse);
    ds->edit();
    EXPECT_EQ(ds->state(), DatasetState::Insert);
    EXPECT_EQ(ds->recordCount(), 1);
    ds->field("name").setValue("nou");
    // The pending row made by edit is posted like any insert, so the table now holds 1 row.
    ds->post();
    EXPECT_EQ(dbCount(), 1);
}

TEST_F(DatasetTest, ReadBackShowsDatabaseValuesAndOnlyChangedColumnsAreWritten)
{
    ds->open();
    ds->append();
    // The field size 20 from the declaration cuts the value to its first 20 characters before
    // writing; both the read-back field and the stored column show the cut text.
    ds->field("name").setValue(QStringLiteral("Ștefan cel Mare și Sfânt")); // 24 characters, cut to 20
    ds->post();
    // The server assigns the serial id, and the read-back after write fills it in; new ids start
    // above the three stored ones.
    EXPECT_GT(ds->field("id").asInteger(), 3) << "the serial key is read back at once";
    EXPECT_EQ(ds->field("name").asString(), QStringLiteral("Ștefan cel Mare și S"));
    EXPECT_EQ(dbValue("select name from %1 order by id desc limit 1"), QStringLiteral("Ștefan cel Mare și S"));

    // Someone else changes the name meanwhile; our edit of qty must not write it back.
    ds->first();
    // Edit on alfa, id 1.
    ds->edit();
    ds->field("qty").setValue(12.5);
    // Another write to name lands between edit and post; the update sent on post touches only qty,
    // the one column changed here.
    execSql(kDb, QStringLiteral("update %1 set name = 'altcineva' where id = 1").arg(table));
    ds->post();
    // Stored name comes from the other write and qty from this post, so neither change undid the
    // other.
    EXPECT_EQ(dbValue("select name || ' ' || qty from %1 where id = 1"), "altcineva 12.5");
    // The read-back after write brings the other session's name into the list.
    EXPECT_EQ(ds->field("name").asString(), "altcineva") << "the written row is read back";
}

// The query declares no id, yet post and remove still find their row, since the key column is read
// along without being shown.
TEST_F(DatasetTest, KeyNotDeclaredIsCarriedHidden)
{
    // Same statement as the fixture, but only name and qty are declared.
    Query q(QStringLiteral("dsNoKey"), con, QStringLiteral("select * from %1 order by id").arg(table));
    q.addField("name", FieldType::String, 20);
    q.addField("qty", FieldType::Float);
    q.setUpdatable(true);
    q.open();
    // Moves to beta, the row whose qty is then edited and checked by name.
    q.next();
    q.edit();
    q.field("qty").setValue(20);
    q.post();
    EXPECT_EQ(dbValue("select qty from %1 where name = 'beta'"), "20");
    // Deletes beta, still current after its post.
    q.remove();
    EXPECT_EQ(dbCount(), 2);
    // The carried key is not counted among the visible fields.
    EXPECT_EQ(q.visibleFieldCount(), 2);
    // Read again (row by row, the table known by then): the key still comes along.
    q.run();
    ASSERT_EQ(q.recordCount(), 2);
    // last is gama after beta's removal.
    q.last();
    q.edit();
    q.field("qty").setValue(30);
    q.post();
    EXPECT_EQ(dbValue("select qty from %1 where name = 'gama'"), "30");
    EXPECT_EQ(q.visibleFieldCount(), 2);

    // Without the key in the result a row cannot be identified: say so, write nothing.
    Query noKey(QStringLiteral("dsNoKey"), con, QStringLiteral("select name, qty from %1").arg(table));
    // The statement selects no id column, so a post cannot say which row to update.
    noKey.addField("qty", FieldType::Float);
    noKey.setUpdatable(true);
    noKey.open();
    noKey.edit();
    noKey.field("qty").setValue(99);
    // post must throw; FAIL() marks it as not refused.
    try {
        noKey.post();
        FAIL();
    } catch (const DatasetError &e) {
        // The message names the missing key column, so the user learns why nothing was saved.
        EXPECT_TRUE(e.message().contains("coloana cheie 'id'")) << e.message().toStdString();
    }
    // Nothing was written: no stored row holds qty 99.
    EXPECT_EQ(dbValue("select count(*) from %1 where qty = 99"), "0");
}

// The post-error handler gets the server's own message and decides what post throws.
TEST_F(DatasetTest, PostErrorHandlerSeesTheDatabaseMessage)
{
    // With the client-side required check off, the insert reaches the server and fails on its
    // not-null constraint on name.
    ds->field("name").setRequired(false); // let the server refuse it
    ds->open();
    QString seen;
    // The handler records the message, cancels the pending row and throws a new Error, which is
    // what post ends up throwing.
    ds->onPostError = [&](Dataset &d, const Error &e) {
        seen = e.message();
        d.cancel();
        throw Error(e.message());
    };
    ds->append();
    ds->field("qty").setValue(1);
    // The Error thrown here comes from the handler.
    EXPECT_THROW(ds->post(), Error);
    EXPECT_TRUE(seen.contains("null value in column \"name\"")) << seen.toStdString();
    // The cancel in the handler removed the refused row, leaving the 3 stored rows.
    EXPECT_EQ(ds->recordCount(), 3) << "the refused row is gone from the list";
    EXPECT_EQ(ds->state(), DatasetState::Browse);
}

// A required field without a value stops the post before anything is sent.
TEST_F(DatasetTest, RequiredFieldIsCheckedBeforeWriting)
{
    ds->open();
    ds->append();
    ds->field("qty").setValue(1);
    try {
        ds->post();
        FAIL() << "post without a required value";
    } catch (const DatasetError &e) {
        // The message names the field that needs a value.
        EXPECT_EQ(e.message(), "Campul 'name' trebuie sa aiba o valoare");
    }
    // The row stays pending in Insert so the missing value can still be entered.
    EXPECT_EQ(ds->state(), DatasetState::Insert);
    // No insert reached the table.
    EXPECT_EQ(dbCount(), 3);

    // The post-error handler hears of it as of any other refusal.
    QString seen;
    // This handler only records and returns; post still throws, as checked below, so a handler
    // that returns does not stop the error.
    ds->onPostError = [&](Dataset &, const Error &e) { seen = e.message(); };
    // Same refusal, now also passed through onPostError.
    EXPECT_THROW(ds->post(), DatasetError);
    EXPECT_EQ(seen, "Campul 'name' trebuie sa aiba o valoare");
}

TEST_F(DatasetTest, ValuesRoundTripWithoutZoneShift)
{
    // A local wall-clock time with milliseconds; the checks below need the same digits stored and
    // read back, with no shift to or from UTC.
    const QDateTime local(QDate(2026, 3, 29), QTime(3, 30, 15, 125));
    ds->open();
    ds->append();
    ds->field("name").setValue("timp");
    ds->field("d").setValue(QDate(2026, 12, 31));
    ds->field("ts").setValue(local);
    ds->field("flag").setValue(false);
    ds->field("note").setValue(QStringLiteral("„ghilimele” și 'apostrof' \\ backslash"));
    // Writes date, timestamp, boolean false and a text holding quotes and a backslash in one
    // insert.
    ds->post();
    // The text form of the timestamp column shows the wall-clock digits with milliseconds kept.
    EXPECT_EQ(dbValue("select ts::text from %1 where name = 'timp'"), "2026-03-29 03:30:15.125");
    EXPECT_EQ(dbValue("select d::text from %1 where name = 'timp'"), "2026-12-31");
    // Close and reopen read everything again from the server instead of from the dataset's cached
    // row.
    ds->close();
    ds->open();
    // The row inserted last has the highest id, and the statement orders by id, so last finds it.
    ds->last();
    EXPECT_EQ(ds->field("ts").asDateTime(), local);
    EXPECT_EQ(ds->field("d").asDate(), QDate(2026, 12, 31));
    // false comes back as a value, not as null.
    EXPECT_FALSE(ds->field("flag").isNull());
    EXPECT_FALSE(ds->field("flag").asBoolean());
    EXPECT_EQ(ds->field("note").asString(), QStringLiteral("„ghilimele” și 'apostrof' \\ backslash"));

    // A zoned column reads in the client's zone: the same wall-clock time comes back.
    Command set(con, QStringLiteral("update %1 set tstz = :t where name = 'timp'").arg(table));
    // A Command binds the local time to the zoned column; reading it back through a query gives
    // the same wall-clock time.
    set.setParam("t", local);
    set.execute();
    Query z(QStringLiteral("dsZ"), con, QStringLiteral("select tstz from %1 where name = 'timp'").arg(table));
    z.open();
    EXPECT_EQ(z.field("tstz").asDateTime(), local);
}

// Parameter values go to the server as bound data and never become part of the statement text.
TEST_F(DatasetTest, ParametersAreBoundNeverSpliced)
{
    // Text shaped like a statement: spliced into the SQL it would close the literal and add a
    // drop; bound, it is only a name that matches no row.
    const QString hostile = QStringLiteral("x'); drop table %1; --").arg(table);
    Query q(QStringLiteral("dsP"), con,
            QStringLiteral("select * from %1 where name = :pName or name = :pName").arg(table));
    // One name used twice in the statement: both places take this value.
    q.setParam("pName", hostile);
    q.open();
    // No row is named that text, and the table still holds its 3 rows.
    EXPECT_TRUE(q.isEmpty());
    EXPECT_EQ(dbCount(), 3);

    // A date argument resolves an overloaded function as declared.
    execSql(kDb,
            "create or replace function pick_kind(d date) returns text language sql as $$ select 'date' $$;"
            "create or replace function pick_kind(d text, e text) returns text language sql as $$ select 'text' $$;");
    // The parameter holds a QDate, and the function called for it returns 'date'.
    Command c(con, QStringLiteral("select pick_kind(:pD)"));
    c.setParam("pD", QDate(2026, 1, 2));
    c.execute();
    EXPECT_EQ(c.result().toString(), "date");
}

// Declared fields bind to their columns by name, whatever the column order and whatever other
// columns there are.
TEST_F(DatasetTest, SelectStarBindsDeclaredFieldsByName)
{
    // Columns in another order and unknown ones: the declared fields still bind by name.
    Query q(QStringLiteral("dsO"), con,
            QStringLiteral("select created, note, qty, name, id from %1 order by id").arg(table));
    // Only two declared fields, while the result has five columns in another order.
    q.addField("name", FieldType::String, 20);
    q.addField("qty", FieldType::Float);
    q.open();
    EXPECT_EQ(q.field("name").asString(), "alfa");
    EXPECT_EQ(q.field("qty").asFloat(), 1.0);

    // A declared field absent from the result fails the open, naming the field.
    Query missing(QStringLiteral("dsM"), con, QStringLiteral("select name from %1").arg(table));
    missing.addField("nope", FieldType::String);
    try {
        missing.open();
        FAIL();
    } catch (const DatasetError &e) {
        EXPECT_TRUE(e.message().contains("Campul 'nope' nu exista"));
    }
    // The failed open leaves the dataset closed.
    EXPECT_FALSE(missing.isActive());
}

// A re-read the server refuses leaves the dataset open with the rows it had.
TEST_F(DatasetTest, FailedReReadKeepsTheRowsAlreadyRead)
{
    ds->open();
    // setSql closes the dataset, as its comment says, so it is opened again before the run.
    ds->setSql(QStringLiteral("select * from %1 order by id").arg(table)); // closes
    ds->open();
    // Renaming the table makes the statement fail on its next run.
    execSql(kDb, QStringLiteral("alter table %1 rename to %1_gone").arg(table));
    EXPECT_THROW(ds->run(), DatabaseError);
    // Still active with the 3 rows from the earlier read.
    EXPECT_TRUE(ds->isActive());
    EXPECT_EQ(ds->recordCount(), 3);
    // Renamed back so that TearDown's drop finds the table.
    execSql(kDb, QStringLiteral("alter table %1_gone rename to %1").arg(table));
}

TEST_F(DatasetTest, ReadOnlyListFailingMidwayShowsTheRowsReadBefore)
{
    // The server sends the rows before the one that fails: a list read as it
    // comes must not show them as if they were all, but the list as it was.
    // Its fields are made from the result, anew on each read.
    Query list(QStringLiteral("dsList"), con,
               QStringLiteral("select g as id, (array['alfa', 'beta', 'gama'])[g] as name, 1 / (g - :z) as q "
                              "from generate_series(1, 3) g"));
    // With z = 0 every row computes 1 / g, so the first read has all 3 rows.
    list.setParam(QStringLiteral("z"), 0);
    list.open();
    ASSERT_EQ(list.recordCount(), 3);
    // With z = 3 the row g = 3 computes 1 / 0 and the statement fails there.
    list.setParam(QStringLiteral("z"), 3);
    EXPECT_THROW(list.run(), DatabaseError);
    EXPECT_TRUE(list.isActive());
    ASSERT_EQ(list.recordCount(), 3);
    // Row index 2, column 1 is gama from the earlier, whole read.
    EXPECT_EQ(list.value(2, 1).toString(), "gama");
    // The session is free again, and the next read whole.
    list.setParam(QStringLiteral("z"), 7);
    // With z = 7 no divisor is zero, so the statement reads all three rows again.
    list.run();
    ASSERT_EQ(list.recordCount(), 3);
    EXPECT_EQ(list.value(2, 1).toString(), "gama");
}

// A filter pass over 600000 rows must keep exactly the matching rows, in read order.
TEST_F(DatasetTest, LongListFilterKeepsEveryMatchInOrder)
{
    // Long enough for the pass to be split over several cores.
    Query list(QStringLiteral("dsLong"), con,
               QStringLiteral("select g as id, 'Art ' || md5(g::text) as name from generate_series(1, 600000) g"));
    // Row i of the read has id i + 1, since generate_series starts at 1.
    list.addField("id", FieldType::Integer);
    list.addField("name", FieldType::String, 40);
    list.open();
    // Names kept in row order, so index i stands for id i + 1 in the expected list below.
    std::vector<QString> names;
    for (int row = 0; row < list.recordCount(); ++row)
        names.push_back(list.value(row, 1).toString());
    // The case-insensitive flag set here matches the true passed to LikeFilter below.
    list.setFilterCaseInsensitive(true);
    list.setFiltered(true);
    // Typed on, so that the later patterns narrow the earlier ones.
    for (const char *pattern : {"%a*", "%ab*", "%abc*", "%AB*", "art 1*"}) {
        // Each pattern replaces the filter; the dataset's result is compared with a LikeFilter
        // applied directly to every saved name.
        list.setFilter(QStringLiteral("name = '%1'").arg(QLatin1String(pattern)));
        // The same pattern and case flag as the dataset filter, matched name by name to build the
        // expected ids.
        const LikeFilter filter(QLatin1String(pattern), true);
        std::vector<int> expected;
        for (size_t i = 0; i < names.size(); ++i) {
            if (filter.matches(names[i]))
                expected.push_back(int(i) + 1);
        }
        // Counts must match before ids are compared, so expected is never indexed past its end.
        ASSERT_EQ(size_t(list.recordCount()), expected.size()) << pattern;
        for (int row = 0; row < list.recordCount(); ++row)
            ASSERT_EQ(list.value(row, 0).toInt(), expected[size_t(row)]) << pattern << " row " << row;
    }
}

// The detail re-reads with the master's current id as its parameter, and a new detail row takes
// that id.
TEST_F(DatasetTest, MasterDetailFollowsTheCurrentRow)
{
    // Positions: two under id 1, one under id 2, none under id 3; the foreign key drops positions
    // with their master row.
    execSql(kDb, QStringLiteral("create table %1_poz (nr serial primary key, id int references %1 on delete cascade, "
                                "art text, cant double precision);"
                                "insert into %1_poz (id, art, cant) values (1, 'a1', 1), (1, 'a2', 2), (2, 'b1', 5);")
                     .arg(table));
    // :id is filled from the master's current row.
    Query poz(QStringLiteral("dsPoz"), con,
              QStringLiteral("select * from %1_poz where id = :id order by art").arg(table));
    poz.addField("id", FieldType::Integer);
    poz.addField("art", FieldType::String);
    poz.addField("cant", FieldType::Float);
    poz.setUpdatable(true);
    // Links poz to the fixture dataset on the id field, so poz follows ds's current row.
    poz.setMaster(*ds, "id", "id");
    int afterScroll = 0;
    // Counts after-scroll events on the detail, to see that a master re-read reaches it.
    poz.onAfterScroll = [&](Dataset &) { ++afterScroll; };

    ds->open();
    poz.open();
    // Master on alfa (id 1): positions a1 and a2.
    EXPECT_EQ(poz.recordCount(), 2);
    ds->next();
    // Master on beta (id 2): only b1.
    EXPECT_EQ(poz.recordCount(), 1);
    EXPECT_EQ(poz.field("art").asString(), "b1");
    ds->next();
    // Master on gama (id 3): no positions yet.
    EXPECT_EQ(poz.recordCount(), 0);

    // A new detail row takes the master's key, 3.
    poz.append(); // gets the master's key
    EXPECT_EQ(poz.field("id").asInteger(), 3);
    poz.field("art").setValue("c1");
    poz.post();
    EXPECT_EQ(dbValue("select count(*) from %1_poz where id = 3"), "1");

    // A new master row has no key yet: no positions; after its post the key arrives.
    ds->append();
    // A pending master row has no key yet, so the detail shows no positions.
    EXPECT_EQ(poz.recordCount(), 0);
    ds->field("name").setValue("nou");
    ds->post();
    // The serial key arrives with the read-back after the master's post.
    EXPECT_GT(ds->field("id").asInteger(), 3);
    poz.append();
    EXPECT_EQ(poz.field("id").asInteger(), ds->field("id").asInteger());
    // Cancel, so no position is stored for the new master.
    poz.cancel();

    // Re-reading the master re-reads the detail.
    const int before = afterScroll;
    // Re-reading the master moves it back to its first row, alfa, so the detail reads a1 and a2
    // again and fires after-scroll.
    ds->run();
    EXPECT_GT(afterScroll, before);
    EXPECT_EQ(poz.recordCount(), 2);
    // Dropping the main table in TearDown removes only the foreign key, so the detail table is
    // dropped here.
    execSql(kDb, QStringLiteral("drop table %1_poz").arg(table));
}

TEST_F(DatasetTest, FilterNarrowsTheRowsReadAndSurvivesReRead)
{
    // Adds Abac, ABUR, xab and o'brien (the doubled quote stands for one apostrophe), giving 7
    // rows.
    execSql(kDb, QStringLiteral("insert into %1 (name) values ('Abac'), ('ABUR'), ('xab'), ('o''brien')").arg(table));
    ds->open();
    ds->setFilterCaseInsensitive(true);
    ds->setFilter("name = 'ab*'");
    ds->setFiltered(true);
    // Case-insensitive 'ab*' keeps Abac and ABUR.
    EXPECT_EQ(ds->recordCount(), 2);
    ds->setFilter("name = '%ab*'");
    // '%ab*' keeps the three names holding ab: Abac, ABUR and xab.
    EXPECT_EQ(ds->recordCount(), 3);
    // Inside the filter literal the doubled quote stands for one apostrophe, so this matches
    // o'brien.
    ds->setFilter("name = 'o''b*'");
    EXPECT_EQ(ds->recordCount(), 1);
    // Another name beginning o'b is stored after the read.
    execSql(kDb, QStringLiteral("insert into %1 (name) values ('O''Bannon')").arg(table));
    ds->run();
    // The filter still applies to the new read: o'brien and O'Bannon.
    EXPECT_EQ(ds->recordCount(), 2) << "a filter in force stays in force over re-read rows";
    ds->setFiltered(false);
    // 3 + 4 + 1 = 8 rows once the filter is off.
    EXPECT_EQ(ds->recordCount(), 8);

    // Rows changed, added or removed since the last pass are matched as they are now.
    ds->setFilter("name = 'ab*'");
    ds->setFiltered(true);
    // Abac and ABUR again.
    ASSERT_EQ(ds->recordCount(), 2);
    ds->first();
    ds->edit();
    // Abac becomes zabac; setting the filter again makes a new pass over the rows as they are now.
    ds->field("name").setValue("zabac");
    ds->post();
    ds->setFilter("name = 'z*'");
    // Only zabac starts with z.
    EXPECT_EQ(ds->recordCount(), 1);
    ds->append();
    ds->field("name").setValue("Zet");
    ds->post();
    ds->setFilter("name = 'z*'");
    // Zet was added and posted, so z* now keeps zabac and Zet.
    EXPECT_EQ(ds->recordCount(), 2);
    ds->remove(); // zabac
    ds->setFilter("name = 'z*'");
    EXPECT_EQ(ds->recordCount(), 1);
    EXPECT_EQ(ds->field("name").asString(), "Zet");
    // Case-sensitive z* matches no row, since Zet starts with a capital.
    ds->setFilterCaseInsensitive(false);
    EXPECT_EQ(ds->recordCount(), 0);
    ds->setFilter("name = 'Z*'");
    // Capital Z* keeps Zet.
    EXPECT_EQ(ds->recordCount(), 1);
}

// The filter finds its field by name in each new read, wherever it stands in the result.
TEST_F(DatasetTest, FilterFindsItsFieldByNameOnEachRead)
{
    // Fields made from the result: each new statement makes them anew.
    Query list(QStringLiteral("dsAuto"), con, QStringLiteral("select id, qty, name from %1 order by id").arg(table));
    // No fields declared: they are made from the result.
    list.open();
    list.setFilter("name = 'g*'");
    list.setFiltered(true);
    ASSERT_EQ(list.recordCount(), 1);

    // The field elsewhere in the result: still the one filtered.
    list.setSql(QStringLiteral("select name, id from %1 order by id").arg(table));
    // setSql closes the dataset; open makes the fields anew, with name now first.
    list.open();
    ASSERT_EQ(list.recordCount(), 1);
    // Column 0 is now name, and the filter still keeps gama.
    EXPECT_EQ(list.value(0, 0).toString(), "gama");

    // Gone from the result: the open fails, naming it.
    list.setSql(QStringLiteral("select id from %1 order by id").arg(table));
    try {
        // With the filter on, the open needs a name field that this result lacks.
        list.open();
        FAIL() << "opened with a filter on a field it does not have";
    } catch (const DatasetError &e) {
        EXPECT_TRUE(e.message().contains("'name'")) << e.message().toStdString();
    }
    // The failed open leaves the dataset closed.
    EXPECT_FALSE(list.isActive());
    list.setFiltered(false);
    list.open();
    EXPECT_EQ(list.recordCount(), 3);
    // Turning the filter on is refused, and both the flag and the rows stay as they were.
    EXPECT_THROW(list.setFiltered(true), DatasetError);
    EXPECT_FALSE(list.isFiltered());
    EXPECT_EQ(list.recordCount(), 3);

    // Gone between two reads of the same statement: no row is shown until
    // the filter is dropped.
    Query all(QStringLiteral("dsAll"), con, QStringLiteral("select * from %1 order by id").arg(table));
    all.open();
    all.setFilter("name = 'b*'");
    all.setFiltered(true);
    ASSERT_EQ(all.recordCount(), 1);
    // The column is dropped between two reads of the same statement.
    execSql(kDb, QStringLiteral("alter table %1 drop column name").arg(table));
    EXPECT_THROW(all.run(), DatasetError);
    EXPECT_TRUE(all.isActive());
    // No rows are shown and there is no current row, -1.
    EXPECT_EQ(all.recordCount(), 0);
    EXPECT_EQ(all.currentRow(), -1);
    all.setFiltered(false);
    // With the filter off, the 3 rows show again.
    EXPECT_EQ(all.recordCount(), 3);
}

// Column names holding %1 are used as written, never treated as placeholders.
TEST_F(DatasetTest, ColumnNamesHoldingPlaceholdersAreWrittenAsNamed)
{
    // Names joined, not formatted in: "%1" inside them is text like any other.
    const QString pct = table + QStringLiteral("_pct");
    // The table name is joined with + so that the %1 in the column names is left as it stands.
    execSql(kDb, QStringLiteral("drop table if exists ") + pct + QStringLiteral("; create table ") + pct
                     + QStringLiteral(" (\"k%1\" int primary key, \"a%1\" text);insert into ") + pct
                     + QStringLiteral(" values (1, 'x'), (2, 'y')"));
    {
        // Ordered by the first column, k%1, so the first row has key 1.
        Query q(QStringLiteral("dsPct"), con, QStringLiteral("select * from ") + pct + QStringLiteral(" order by 1"));
        q.setUpdatable(true);
        q.open();
        q.edit();
        // The field named literally a%1, found by that exact name.
        q.field("a%1").setValue("z");
        q.post(); // update ... where the key
        q.last();
        q.remove(); // delete ... where the key
        q.append();
        // New row with key 3.
        q.field("k%1").setValue(3);
        q.field("a%1").setValue("w");
        q.post();
    }
    // Key 1 edited to z, key 2 deleted, key 3 added with w: "1=z,3=w".
    EXPECT_EQ(
        queryValue(kDb, QStringLiteral("select string_agg(\"k%1\" || '=' || \"a%1\", ',' order by 1) from ") + pct),
        "1=z,3=w");
    execSql(kDb, QStringLiteral("drop table ") + pct);
}

// Ending a Transaction without commit rolls the insert back; commit stores it.
TEST_F(DatasetTest, TransactionCommitsOrRollsBack)
{
    // Also on a connection that closes its session after every statement.
    Connection strict(QStringLiteral("conStrict"), test::settingsFor(kDb));
    // With idle keep 0 the connection closes its session after each statement, yet the
    // transaction's insert and its end must run in one session.
    strict.setIdleKeep(std::chrono::milliseconds(0));
    // Rows expected stored: 3, then 4 after the first connection's commit and 5 after the
    // second's.
    int stored = 3;
    for (Connection *c : {&con, &strict}) {
        SCOPED_TRACE(c->name().toStdString());
        {
            // Goes out of scope without commit, so its insert must not be stored.
            Transaction t(*c);
            c->exec(QStringLiteral("insert into %1 (name) values ('t1')").arg(table).toStdString());
        } // no commit
        EXPECT_EQ(dbCount(), stored);
        {
            Transaction t(*c);
            c->exec(QStringLiteral("insert into %1 (name) values ('t2')").arg(table).toStdString());
            // Commit inside the scope stores t2.
            t.commit();
        }
        EXPECT_EQ(dbCount(), ++stored);
    }
}

// After a failed statement the transaction can only be rolled back, and commit must report that as
// an error.
TEST_F(DatasetTest, CommitOfAFailedTransactionIsAnError)
{
    {
        Transaction t(con);
        con.exec(QStringLiteral("insert into %1 (name) values ('t1')").arg(table).toStdString());
        // The failed select leaves the server's transaction aborted; later statements in it fail
        // until it ends.
        EXPECT_THROW(con.exec("select * from no_such_table"), DatabaseError);
        // The caller went on: the server answers COMMIT with ROLLBACK.
        try {
            // Commit of an aborted transaction must throw, not pass as stored.
            t.commit();
            FAIL() << "commit of a transaction the server rolled back";
        } catch (const DatabaseError &e) {
            EXPECT_TRUE(e.message().startsWith("Tranzactia a fost anulata")) << e.message().toStdString();
        }
    }
    // t1 was rolled back with the rest.
    EXPECT_EQ(dbCount(), 3);
    // The connection serves plain statements again after the transaction; text(0, 0) is the first
    // cell as bytes.
    EXPECT_EQ(QByteArray(con.exec("select count(*) from " + table.toStdString()).text(0, 0)), "3");
}

// After the session holding a transaction is lost, every later statement in it fails, including
// commit.
TEST_F(DatasetTest, StatementsAfterTheSessionWasLostInATransactionFail)
{
    {
        Transaction t(con);
        con.exec(QStringLiteral("insert into %1 (name) values ('t1')").arg(table).toStdString());
        // Backend pid of the session that holds the open transaction.
        const QByteArray pid(con.exec("select pg_backend_pid()").text(0, 0));
        // Ends that backend from another session; the second argument is a wait in milliseconds
        // for it to exit.
        execSql(kDb, QStringLiteral("select pg_terminate_backend(%1, 60000)").arg(QString::fromLatin1(pid)));
        // Both inserts must fail, whether sent on the lost session or on a fresh one.
        for (const char *name : {"t2", "t3"}) {
            SCOPED_TRACE(name);
            // Neither on the lost session nor on a new one, where it would be stored by itself.
            EXPECT_THROW(con.exec(QStringLiteral("insert into %1 (name) values ('%2')").arg(table, name).toStdString()),
                         DatabaseError);
        }
        // Commit fails as well, since the transaction's session is gone.
        EXPECT_THROW(t.commit(), DatabaseError);
    }
    // Neither t1 nor any later insert was stored.
    EXPECT_EQ(dbCount(), 3);
    // After the transaction the connection serves again.
    EXPECT_EQ(QByteArray(con.exec("select count(*) from " + table.toStdString()).text(0, 0)), "3");
}

// Text holding a NUL character is refused before anything is sent, both by a Command and by a
// dataset post.
TEST_F(DatasetTest, TextHoldingNulIsRefusedBeforeSending)
{
    // ab, then a U+0000 character, then cd.
    const QString withNul = QStringLiteral("ab") + QChar(0) + QStringLiteral("cd");
    Command c(con, QStringLiteral("insert into %1 (name) values (:pName)").arg(table));
    c.setParam("pName", withNul);
    try {
        c.execute();
        FAIL() << "a text with NUL was sent";
    } catch (const DatabaseError &e) {
        // The message names NUL, so the user sees which value was refused.
        EXPECT_TRUE(e.message().contains("NUL")) << e.message().toStdString();
    }
    ds->open();
    ds->append();
    ds->field("name").setValue(QStringLiteral("x"));
    // The same text in a dataset field: post must refuse it too.
    ds->field("note").setValue(withNul);
    EXPECT_THROW(ds->post(), DatabaseError);
    EXPECT_EQ(dbCount(), 3);
    // Neither the dataset's row x nor a text cut at the NUL as ab was stored.
    EXPECT_EQ(dbValue("select count(*) from %1 where name in ('ab', 'x')"), "0");
}

// A throwing after-delete handler still leaves the list with a valid current row.
TEST_F(DatasetTest, FailingAfterDeleteHandlerLeavesACurrentRow)
{
    ds->open();
    // Moves to beta, row index 1.
    ds->moveTo(1);
    // Throws after the delete has already reached the table.
    ds->onAfterDelete = [](Dataset &) { throw DatasetError(QStringLiteral("re-read failed")); };
    EXPECT_THROW(ds->remove(), DatasetError);
    EXPECT_EQ(dbCount(), 2);
    ASSERT_EQ(ds->recordCount(), 2);
    // After beta is removed, gama moves up to index 1 and is current.
    EXPECT_EQ(ds->currentRow(), 1) << "the row after the deleted one";
    EXPECT_EQ(ds->field("name").asString(), "gama");

    // The next delete takes that row, not one outside the list.
    ds->onAfterDelete = nullptr;
    // Deletes gama, so only alfa is left in the table.
    ds->remove();
    EXPECT_EQ(dbValue(QStringLiteral("select string_agg(name, ',') from %1")), "alfa");
}

// A query left non-updatable refuses edit, append and remove, and writes nothing.
TEST_F(DatasetTest, ReadOnlyQueryRefusesChanges)
{
    Query q(QStringLiteral("dsRO"), con, QStringLiteral("select * from %1").arg(table));
    q.open();
    EXPECT_THROW(q.edit(), DatasetError);
    EXPECT_THROW(q.append(), DatasetError);
    EXPECT_THROW(q.remove(), DatasetError);
    EXPECT_EQ(dbCount(), 3);
}

// What a misuse of a list tells the user, in the program's language; the
// empty-list text is the one the screens document.
TEST_F(DatasetTest, MisusesAreToldInRomanian)
{
    // A table without a primary key, for the case where a new row cannot be written.
    execSql(kDb, QStringLiteral("create table %1_nokey (name text)").arg(table));
    // Drops the extra table however the test leaves.
    const auto dropNoKey = qScopeGuard([&] { execSql(kDb, QStringLiteral("drop table %1_nokey").arg(table)); });
    // Never opened, so moving on it is refused.
    Query closed(QStringLiteral("dsC"), con, QStringLiteral("select * from %1").arg(table));
    Query readOnly(QStringLiteral("dsRO"), con, QStringLiteral("select * from %1").arg(table));
    // Built without a statement, so open has nothing to run.
    Query noSql(QStringLiteral("dsN"), con);
    Query noKey(QStringLiteral("dsK"), con, QStringLiteral("select * from %1_nokey").arg(table));
    noKey.setUpdatable(true);
    // Marks id read-only so that setting it during edit is refused.
    ds->field("id").setReadOnly();
    ds->open();
    readOnly.open();
    noKey.open();
    // Each action with the exact message it must raise; messages about a dataset's state begin
    // with its name. The order matters: the edit in the id case leaves ds in Edit, so the qty case
    // fails on the value itself and not on the state.
    const std::pair<std::function<void()>, QString> cases[] = {
        {[&] { closed.next(); }, "dsC: Operatia nu se poate face pe un set de date inchis"},
        {[&] { readOnly.edit(); }, "dsRO: Setul de date este doar de citit si nu se poate modifica"},
        {[&] { ds->field("name").setValue("x"); }, "dsT: Setul de date nu este in modificare sau adaugare"},
        {[&] { ds->field("nope"); }, "dsT: Campul 'nope' nu exista"},
        {[&] { ds->addField("extra", FieldType::String); },
         "Campul 'extra' nu se poate adauga setului de date dsT, care este deschis"},
        {[&] { ds->setFilter("name ~ 'a'"); }, "Expresie de filtrare gresita: name ~ 'a'"},
        {[&] {
             // Edit succeeds; the setValue on read-only id is what throws.
             ds->edit();
             ds->field("id").setValue(7);
         },
         "Campul 'id' nu se poate modifica"},
        {[&] { ds->field("qty").setValue("multe"); }, "'multe' nu este o valoare valida pentru campul 'qty'"},
        {[&] { ds->setParam("pNope", 1); }, "Parametrul 'pNope' nu exista"},
        {[&] { noSql.open(); }, "dsN: Nu exista nicio instructiune SQL de rulat"},
        {[&] {
             // The insert is refused on post because the table has no primary key.
             noKey.append();
             noKey.field("name").setValue("x");
             noKey.post();
         },
         QStringLiteral("Tabelul %1_nokey nu are cheie primara; randurile lui nu se pot scrie").arg(table)},
        {[&] {
             // Cancels the row left pending by the previous case, removes every row, then removes
             // once more on the empty list.
             noKey.cancel();
             while (!noKey.isEmpty())
                 noKey.remove();
             noKey.remove();
         },
         "Cannot perform this operation on an empty dataset"},
    };
    // Each case runs and must throw a DatasetError with its message.
    for (const auto &[act, message] : cases) {
        try {
            act();
            // ADD_FAILURE keeps the loop going, so one case that is not refused does not hide the
            // rest.
            ADD_FAILURE() << "not refused: " << message.toStdString();
        } catch (const DatasetError &e) {
            EXPECT_EQ(e.message(), message);
        }
    }
}

// Another session writes row 1 ("alfa", quantity 1) while this list shows
// it; then this list writes it. A write that would undo the other's change
// unseen is refused, and the list shows the row as it is stored now.
TEST_F(DatasetTest, WriteOverARowChangedOrDeletedMeanwhileIsRefusedAndShowsTheStoredRow)
{
    // Builds an action that edits qty to the given value and posts it.
    const auto saveQty = [](double qty) {
        return [qty](Query &q) {
            q.edit();
            q.field("qty").setValue(qty);
            q.post();
        };
    };
    // Deletes the current row, alfa.
    const auto remove = [](Query &q) { q.remove(); };
    // Expected endings of the StaleRowError message; the loop checks the start and the table name
    // separately.
    const QString changed = QStringLiteral("a fost modificat intre timp de alt utilizator. Modificarea nu a fost "
                                           "salvata, ca sa nu o piarda pe a lui; lista arata acum randul asa cum "
                                           "este in baza de date.");
    const QString notDeleted = QStringLiteral("a fost modificat intre timp de alt utilizator si nu a fost sters. "
                                              "Lista arata acum randul asa cum este in baza de date.");
    const QString goneOnSave = QStringLiteral("nu mai exista: a fost sters intre timp de alt utilizator. "
                                              "Modificarea nu a fost salvata, iar randul a fost scos din lista.");
    const QString goneOnDelete = QStringLiteral("nu mai exista: a fost sters intre timp de alt utilizator. "
                                                "Randul a fost scos din lista.");
    // One conflict case, run on a fresh fixture.
    struct Case {
        const char *name;
        const char *before; // run before the list reads (%1 the table)
        const char *other;  // the other session's write after it read
        std::function<void(Query &)> act;
        QString message; // end of the message; empty when the write goes through
        int rowsShown;
        const char *stored; // row 1 afterwards as "name qty"; empty when gone
        const char *shown;  // the current row afterwards
    };
    // Row 1 is read as alfa 1; the other session then writes it before this list acts.
    const Case cases[] = {
        {"quantity saved over another quantity", "", "update %1 set qty = 5 where id = 1", saveQty(2), changed, 3,
         "alfa 5", "alfa 5"},
        {"quantity saved beside another's name",
         "",
         "update %1 set name = 'altul' where id = 1",
         saveQty(2),
         {},
         3,
         "altul 2",
         "altul 2"},
        {"quantity saved after the same quantity was stored",
         "",
         "update %1 set qty = 1 where id = 1",
         saveQty(2),
         {},
         3,
         "alfa 2",
         "alfa 2"},
        {"delete of a row whose quantity changed", "", "update %1 set qty = 5 where id = 1", remove, notDeleted, 3,
         "alfa 5", "alfa 5"},
        {"save of a deleted row", "", "delete from %1 where id = 1", saveQty(2), goneOnSave, 2, "", "beta 2"},
        {"delete of a deleted row", "", "delete from %1 where id = 1", remove, goneOnDelete, 2, "", "beta 2"},
        // Values a field holds less exactly than the column must not pass for changes.
        {"save over microseconds and a binary fraction",
         "update %1 set qty = 0.1, ts = '2024-05-06 07:08:09.123456', d = '2024-02-29', flag = true, note = 'n' "
         "where id = 1",
         "",
         [](Query &q) {
             // Every field is set to the value it already shows, so the post writes columns whose
             // stored values a field holds only approximately; this save must go through.
             q.edit();
             for (const char *f : {"qty", "ts", "d", "flag", "note"})
                 q.field(f).setValue(q.field(f).value());
             q.field("name").setValue(QStringLiteral("alfa2"));
             q.post();
         },
         {},
         3,
         "alfa2 0.1",
         "alfa2 0.1"},
        {"delete of a row with microseconds and a binary fraction",
         "update %1 set qty = 0.1, ts = '2024-05-06 07:08:09.123456', d = '2024-02-29', flag = false where id = 1",
         "",
         remove,
         {},
         2,
         "",
         "beta 2"},
    };
    // Each case gets a fresh table and dataset through SetUp and TearDown.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // An empty text means no statement for that step.
        if (*c.before)
            execSql(kDb, QString::fromUtf8(c.before).arg(table));
        ds->open();
        if (*c.other)
            execSql(kDb, QString::fromUtf8(c.other).arg(table));
        int staleSeen = 0;
        // Counts calls of the stale-row handler and checks that the dataset is back in Browse by
        // then.
        ds->onStaleRow = [&](Dataset &d) {
            ++staleSeen;
            EXPECT_EQ(d.state(), DatasetState::Browse) << "told once the row is settled";
        };
        try {
            // Runs the write; a refusal must throw StaleRowError.
            c.act(*ds);
            // Reached only if the write went through, which is right only for cases without an
            // expected message.
            EXPECT_TRUE(c.message.isEmpty()) << "not refused";
        } catch (const StaleRowError &e) {
            EXPECT_TRUE(e.message().startsWith("Randul ")) << e.message().toStdString();
            EXPECT_TRUE(e.message().endsWith(c.message)) << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(table));
        }
        // One handler call for each refusal, none for a write that went through.
        EXPECT_EQ(staleSeen, c.message.isEmpty() ? 0 : 1);
        // When row 1 is gone the query yields no value, compared as empty text.
        EXPECT_EQ(dbValue("select name || ' ' || qty from %1 where id = 1"), c.stored);
        EXPECT_EQ(ds->state(), DatasetState::Browse);
        EXPECT_EQ(ds->recordCount(), c.rowsShown);
        // The shown qty as text, e.g. 5 or 0.1.
        EXPECT_EQ(ds->field("name").asString() + ' ' + ds->field("qty").value().toString(), c.shown);
        // What the list shows now is what a next save starts from.
        ds->edit();
        ds->field("note").setValue(QStringLiteral("apoi"));
        ds->post();
        EXPECT_EQ(dbValue("select count(*) from %1 where note = 'apoi'"), "1");
        TearDown();
    }
}

// Two sessions save the same row at the same moment, each from the row as
// both read it: one save is stored, the other refused, none lost unseen.
TEST_F(DatasetTest, SimultaneousSavesOfOneRowStoreOneAndRefuseTheOther)
{
    // Repeats the meeting of two saves, so that both orders of arrival occur.
    constexpr int kRounds = 100;
    // Three meeting points per round: row reset, both read, both saved.
    std::barrier sync(2);
    // Per round: -1 not yet set, 0 the other's save stored, 1 refused while showing this thread's
    // value, 2 refused showing something else.
    std::vector<int> otherRefused(kRounds, -1);
    std::thread other([&] {
        // The other thread uses its own connection and session, made in that thread.
        Connection otherCon(QStringLiteral("conOther"), test::settingsFor(kDb));
        Query q(QStringLiteral("dsOther"), otherCon, QStringLiteral("select id, qty from %1 where id = 1").arg(table));
        q.setUpdatable(true);
        for (int round = 0; round < kRounds; ++round) {
            sync.arrive_and_wait(); // the row is reset
            // Reads row 1 after the main thread has reset it to 1.
            q.run();
            sync.arrive_and_wait(); // both read it
            q.edit();
            q.field("qty").setValue(1000 + round);
            try {
                q.post();
                otherRefused[size_t(round)] = 0;
            } catch (const StaleRowError &) {
                // After a refusal the list shows the stored row; code 1 means it holds this
                // round's 10 + round from the main thread.
                otherRefused[size_t(round)] = q.field("qty").asFloat() == 10 + round ? 1 : 2;
            }
            sync.arrive_and_wait(); // both saved
        }
    });
    int refusedHere = 0;
    for (int round = 0; round < kRounds; ++round) {
        // Resets qty to 1 before either side reads.
        con.exec(QStringLiteral("update %1 set qty = 1 where id = 1").arg(table).toStdString());
        sync.arrive_and_wait();
        ds->run();
        sync.arrive_and_wait();
        ds->edit();
        ds->field("qty").setValue(10 + round);
        bool refused = false;
        try {
            ds->post();
        } catch (const StaleRowError &) {
            refused = true;
            ++refusedHere;
            // When refused here, the list shows the other's stored 1000 + round.
            EXPECT_EQ(ds->field("qty").asFloat(), 1000 + round) << "shows the other's save";
        }
        sync.arrive_and_wait();
        const QByteArray stored(
            con.exec(QStringLiteral("select qty from %1 where id = 1").arg(table).toStdString()).text(0, 0));
        // The stored value is the winner's, e.g. round 42 stores 1042 if this side was refused,
        // else 52.
        EXPECT_EQ(stored, QByteArray::number(refused ? 1000 + round : 10 + round)) << "round " << round;
        // Exactly one side is refused in each round.
        EXPECT_EQ(otherRefused[size_t(round)], refused ? 0 : 1) << "round " << round;
    }
    // Waits for the other thread's last round before the fixture ends.
    other.join();
    // Both sides won now and then: the two saves did meet.
    RecordProperty("refusedHere", refusedHere);
}

// Texts as the server writes them, read by a query into fields of each type.
TEST(ServerValues, ReadAsTheFieldsTypeWithWhatCannotBeHeldAsNoValue)
{
    // Typed null QDate: expected where the server's value has no QDate form, such as BC dates and
    // infinities.
    const QVariant noDate(QMetaType::fromType<QDate>());
    const QVariant noDateTime(QMetaType::fromType<QDateTime>());
    // Numeric values beyond the double range and the infinities read as infinite doubles.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        // Expression put into the select list.
        const char *expression;
        // Field type declared for the column; it decides how the server's text is read.
        FieldType type;
        // Expected value; a typed null where the value cannot be held.
        QVariant expected;
    } cases[] = {
        {"'Ștefan'::text", FieldType::String, QStringLiteral("Ștefan")},
        {"''::text", FieldType::String, QString()},
        {"42::int4", FieldType::Integer, 42LL},
        {"(-9223372036854775807 - 1)::int8", FieldType::Integer, std::numeric_limits<qlonglong>::min()},
        {"9223372036854775807::int8", FieldType::Integer, std::numeric_limits<qlonglong>::max()},
        {"32.5::numeric", FieldType::Float, 32.5},
        {"-0.000001::float8", FieldType::Float, -1e-06},
        {"1.7976931348623157e308::float8", FieldType::Float, 1.7976931348623157e308},
        {"'1e400'::numeric", FieldType::Float, inf},
        {"'-1.5e400'::numeric", FieldType::Float, -inf},
        {"'1e-400'::numeric", FieldType::Float, 0.0},
        {"'Infinity'::numeric", FieldType::Float, inf},
        {"'-Infinity'::float8", FieldType::Float, -inf},
        {"true", FieldType::Boolean, true},
        {"false", FieldType::Boolean, false},
        {"date '2026-03-15'", FieldType::Date, QDate(2026, 3, 15)},
        {"date '0001-01-01'", FieldType::Date, QDate(1, 1, 1)},
        {"date '5874897-12-31'", FieldType::Date, QDate(5874897, 12, 31)},
        {"date '0044-03-15 BC'", FieldType::Date, noDate},
        {"date 'infinity'", FieldType::Date, noDate},
        {"date '-infinity'", FieldType::Date, noDate},
        {"timestamp '2026-03-15 10:20:30.125'", FieldType::Date, QDate(2026, 3, 15)},
        {"timestamp '2026-03-15 10:20:30.125456'", FieldType::DateTime,
         QDateTime(QDate(2026, 3, 15), QTime(10, 20, 30, 125))},
        {"timestamp '2026-12-31 23:59:59.999999'", FieldType::DateTime,
         QDateTime(QDate(2026, 12, 31), QTime(23, 59, 59, 999))},
        {"timestamptz '2026-03-15 10:20:30+00'", FieldType::DateTime,
         QDateTime(QDate(2026, 3, 15), QTime(10, 20, 30), Qt::UTC).toLocalTime()},
        {"timestamp '294276-12-31 23:59:59'", FieldType::DateTime, QDateTime(QDate(294276, 12, 31), QTime(23, 59, 59))},
        {"date '2026-03-15'", FieldType::DateTime, QDateTime(QDate(2026, 3, 15), QTime(0, 0))},
        {"timestamp '0044-03-15 10:00:00 BC'", FieldType::DateTime, noDateTime},
        {"timestamptz '0044-03-15 10:00:00+00 BC'", FieldType::DateTime, noDateTime},
        {"timestamp 'infinity'", FieldType::DateTime, noDateTime},
        {"timestamptz '-infinity'", FieldType::DateTime, noDateTime},
    };
    // Its own connection; only expressions are read, no table.
    Connection con(QStringLiteral("conTest"), test::settingsFor("zul1"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        // A one-column statement, e.g. select 42::int4 as v.
        Query q(QStringLiteral("dsV"), con, QStringLiteral("select %1 as v").arg(QString::fromUtf8(c.expression)));
        // Declares the single column with this case's type before opening.
        q.addField("v", c.type);
        q.open();
        const QVariant v = q.field("v").value();
        // The meta type must match even for nulls, so a value that cannot be held reads as a typed
        // null, not an invalid QVariant.
        EXPECT_EQ(v.metaType(), c.expected.metaType());
        // Null-ness must agree before values are compared.
        EXPECT_EQ(v.isNull(), c.expected.isNull());
        if (!c.expected.isNull()) {
            // Values compared only when one is expected; the read value is printed on mismatch.
            EXPECT_EQ(v, c.expected) << v.toString().toStdString();
        }
    }
}

} // namespace
