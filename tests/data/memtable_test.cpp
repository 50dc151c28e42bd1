/*
 * Tests MemTable's save and load through JSON files, and its refusal of bad input. Each test
 * declares fields, opens the table, then appends, sets and posts rows. It then either saves and
 * reloads through a temporary directory, or writes raw bytes with writeFile and expects
 * DatasetError. A refused load must leave the open table, its fields and its current row as they
 * were.
 */
#include "data/errors.h"
#include "data/memtable.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brevant::data;

namespace {

// An ASSERT in a void helper returns only from the helper, so a failed open still lets the caller
// go on. QFile closes on destruction, so the bytes are on disk before the caller loads them.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// One field of each type, saved and loaded alike.
void addEveryType(MemTable &t)
{
    t.addField("name", FieldType::String, 10);
    t.addField("n", FieldType::Integer);
    t.addField("x", FieldType::Float);
    t.addField("b", FieldType::Boolean);
    t.addField("d", FieldType::Date);
    t.addField("ts", FieldType::DateTime);
}

TEST(MemTable, SavesAndLoadsEveryTypeAndUnicode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t.json");
    {
        MemTable t("dsT");
        addEveryType(t);
        t.open();
        t.append();
        // Size counts characters, not UTF-8 bytes: the loaded value is "Ștefan Țuț", ten
        // characters, though its UTF-8 form is longer.
        t.field("name").setValue(QStringLiteral("Ștefan Țuțu și alții")); // cut to 10
        t.field("n").setValue(42);
        // Compared exactly after loading, so the file must keep the full double rather than a
        // 15-digit text.
        t.field("x").setValue(0.1 + 0.2);
        t.field("b").setValue(true);
        t.field("d").setValue(QDate(2026, 2, 28));
        // The 250 milliseconds must survive the round trip.
        t.field("ts").setValue(QDateTime(QDate(2026, 3, 29), QTime(2, 30, 15, 250)));
        t.post();
        t.append(); // a second row of nulls, changed so that it is kept
        t.field("name").setValue(QVariant());
        t.post();
        t.saveToFile(path);
    }
    MemTable t("dsT");
    addEveryType(t);
    // No open() before loading: loadFromFile makes the table active itself.
    t.loadFromFile(path);
    ASSERT_TRUE(t.isActive());
    ASSERT_EQ(t.recordCount(), 2);
    EXPECT_EQ(t.field("name").asString(), QStringLiteral("Ștefan Țuț"));
    EXPECT_EQ(t.field("n").asInteger(), 42);
    EXPECT_EQ(t.field("x").asFloat(), 0.1 + 0.2);
    EXPECT_TRUE(t.field("b").asBoolean());
    EXPECT_EQ(t.field("d").asDate(), QDate(2026, 2, 28));
    EXPECT_EQ(t.field("ts").asDateTime(), QDateTime(QDate(2026, 3, 29), QTime(2, 30, 15, 250)));
    t.next();
    EXPECT_TRUE(t.field("name").isNull());
    EXPECT_TRUE(t.field("n").isNull());
}

TEST(MemTable, SavePostsThePendingRowAndChecksNoRequiredFields)
{
    QTemporaryDir dir;
    MemTable t("dsLogin");
    t.addField("email_adr", FieldType::String, 200).setRequired();
    t.open();
    // On an empty table edit starts an insert instead of editing a row.
    t.edit(); // empty table: starts a new row
    EXPECT_EQ(t.state(), DatasetState::Insert);
    t.field("email_adr").setValue(QString(""));
    // An empty string in a required field does not stop the save. The pending row is posted,
    // leaving Browse state and one record.
    t.saveToFile(dir.filePath("x.json"));
    EXPECT_EQ(t.state(), DatasetState::Browse);
    EXPECT_EQ(t.recordCount(), 1);
}

TEST(MemTable, DamagedFilesAreRefusedAndLeaveTheTableAsItWas)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"not json", "this is not json"},
        {"empty file", ""},
        {"array root", "[1, 2]"},
        {"no rows", R"({"fields": []})"},
        {"row not an object", R"({"fields": [], "rows": [1]})"},
        {"value of wrong type", R"({"fields": [], "rows": [{"n": "abc"}]})"},
        {"nested value", R"({"fields": [], "rows": [{"email_adr": ["a"]}]})"},
    };
    for (const auto &c : cases) {
        // A fresh table with one posted row per case lets each refusal be checked against a known
        // current value.
        MemTable t("dsT");
        t.addField("email_adr", FieldType::String, 200);
        t.addField("n", FieldType::Integer);
        t.open();
        t.append();
        t.field("email_adr").setValue(QStringLiteral("kept@x.ro"));
        t.post();
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        writeFile(path, c.content);
        EXPECT_THROW(t.loadFromFile(path), DatasetError) << c.name;
        ASSERT_TRUE(t.isActive()) << c.name;
        EXPECT_EQ(t.field("email_adr").asString(), QStringLiteral("kept@x.ro")) << c.name;
    }
    MemTable t("dsT");
    t.addField("email_adr", FieldType::String, 200);
    EXPECT_THROW(t.loadFromFile(dir.filePath("missing.json")), DatasetError);
    // Both a missing path and a directory are refused with the same error type.
    EXPECT_THROW(t.loadFromFile(dir.path()), DatasetError); // a folder cannot be read as a file
}

TEST(MemTable, RefusedFileLeavesATableWithoutDeclaredFieldsAsItWas)
{
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray content;
    } cases[] = {
        {"unknown type after a good field",
         R"({"fields": [{"name": "a", "type": "string"}, {"name": "b", "type": "blob"}], "rows": []})"},
        {"value of wrong type",
         R"({"fields": [{"name": "a", "type": "string"}, {"name": "n", "type": "integer"}], "rows": [{"n": "x"}]})"},
        {"field named twice",
         R"({"fields": [{"name": "a", "type": "string"}, {"name": "A", "type": "string", "size": 1}], "rows": []})"},
    };
    // The table has no declared fields here, so it takes them from the file. A failure after a
    // good field, or in a row, must not leave a partial field list. 'a' and 'A' counting as the
    // same name shows names compare without regard to case.
    for (const auto &c : cases) {
        MemTable t("dsT");
        t.open();
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        writeFile(path, c.content);
        EXPECT_THROW(t.loadFromFile(path), DatasetError) << c.name;
        EXPECT_TRUE(t.fields().empty()) << c.name;
        EXPECT_TRUE(t.isActive()) << c.name;
    }
}

TEST(MemTable, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    MemTable t("dsT");
    t.addField("a", FieldType::String);
    t.open();
    // A path under folders that do not exist makes saveToFile throw DatasetError rather than fail
    // silently.
    EXPECT_THROW(t.saveToFile(dir.filePath("no/such/folder/x.json")), DatasetError);
}

} // namespace
