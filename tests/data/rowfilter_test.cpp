#include "data/memtable.h"
#include "data/pattern.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace brevant::data;

namespace {

// Values with the pattern's own characters, letter cases and letters beyond ASCII.
const char *const kNames[] = {
    "abc",  "ABCD",    "ab",        "abd",     "xab",   "a_c",      "abc_d",  "ab%x", "ab%",
    "abx%", "ab\\%x",  "ab\\c",     "ab\\\\c", "ab\\",  "ab*c",     "abXc",   "*x",   "\\*x",
    "Ţuţu", "ţUŢu",    "Ştefan",    "uſor",    "k 5",   "\u212A 5", "",       "a",    "zab",
    "%ab",  "o'brien", "O'BRIEN x", "a\\_c",   "a\\bc", "aXc",      "abcabc", "cab",
};

// What a pass over every row finds: the names of the rows that match.
QStringList expected(const QString &pattern, bool caseInsensitive)
{
    const LikeFilter f(pattern, caseInsensitive);
    QStringList out;
    for (const char *name : kNames) {
        if (f.matches(QString::fromUtf8(name)))
            out << QString::fromUtf8(name);
    }
    return out;
}

QStringList shown(const MemTable &t, int field)
{
    QStringList out;
    for (int row = 0; row < t.recordCount(); ++row)
        out << t.value(row, field).toString();
    return out;
}

class RowFilterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (MemTable *t : {&typed, &fresh}) {
            t->addField(QStringLiteral("articol"), FieldType::String, 200);
            t->addField(QStringLiteral("cod"), FieldType::Integer);
            t->open();
            int cod = 1;
            for (const char *name : kNames) {
                t->append();
                t->setValue(0, QString::fromUtf8(name));
                t->setValue(1, cod);
                t->post();
                cod = cod * 7 % 1000 + 3; // codes sharing leading digits
            }
        }
    }

    // `typed` follows each pattern as a user types it, so each filter works
    // on the one before; `fresh` is filtered from scratch every time.
    void filterBoth(const QString &column, const QString &pattern)
    {
        QString quoted = pattern;
        quoted.replace(u'\'', QStringLiteral("''"));
        const QString expression = column + QStringLiteral(" = '") + quoted + QStringLiteral("'");
        typed.setFilter(expression);
        typed.setFiltered(true);
        fresh.setFiltered(false);
        fresh.setFilter(expression);
        fresh.setFiltered(true);
    }

    MemTable typed{QStringLiteral("typed")};
    MemTable fresh{QStringLiteral("fresh")};
};

TEST_F(RowFilterTest, TypingOnGivesWhatAFullPassGives)
{
    // Each text is typed one character at a time, a run wildcard after it
    // (as the article dialog does), then taken back one character at a time.
    const char *texts[] = {"abc_d", "ab%x", "ab\\%x", "ab\\\\c", "ab\\c", "ab\\", "ab*c", "\\*x", "%ab", "a_c",
                           "a\\_c", "ABCD", "ţuţu",   "uso",     "k 5",   "o'b",  "_b",   "%",    "%%c", "*b*c"};
    for (const bool caseInsensitive : {true, false}) {
        typed.setFilterCaseInsensitive(caseInsensitive);
        fresh.setFilterCaseInsensitive(caseInsensitive);
        for (const char *text : texts) {
            const QString t = QString::fromUtf8(text);
            std::vector<QString> steps;
            for (qsizetype n = 1; n <= t.size(); ++n)
                steps.push_back(t.left(n) + u'*');
            for (qsizetype n = t.size() - 1; n >= 1; --n)
                steps.push_back(t.left(n) + u'*');
            steps.push_back(t); // the whole text without the run: narrower still
            for (const QString &pattern : steps) {
                filterBoth(QStringLiteral("articol"), pattern);
                const QStringList want = expected(pattern, caseInsensitive);
                EXPECT_EQ(shown(typed, 0), want)
                    << "typed on: '" << pattern.toStdString() << "' ci=" << caseInsensitive;
                EXPECT_EQ(shown(fresh, 0), want)
                    << "full pass: '" << pattern.toStdString() << "' ci=" << caseInsensitive;
            }
        }
    }
}

TEST_F(RowFilterTest, TypingOnAfterTheRowsChangedSeesTheChange)
{
    typed.setFilterCaseInsensitive(true);
    filterBoth(QStringLiteral("articol"), QStringLiteral("a*"));
    // The current row, "a" (it matches), renamed so that it matches "ab*" too;
    // another one renamed out of the list.
    typed.moveTo(int(shown(typed, 0).indexOf(QStringLiteral("a"))));
    typed.edit();
    typed.setValue(0, QStringLiteral("ab renamed"));
    typed.post();
    typed.first();
    typed.edit();
    typed.setValue(0, QStringLiteral("zzz"));
    typed.post();
    typed.setFilter(QStringLiteral("articol = 'ab*'"));
    EXPECT_TRUE(shown(typed, 0).contains(QStringLiteral("ab renamed")));
    EXPECT_FALSE(shown(typed, 0).contains(QStringLiteral("zzz")));
    // Off and on again: the previous matches are not taken for the rows shown.
    typed.setFilter(QStringLiteral("articol = 'abc*'"));
    typed.setFiltered(false);
    typed.setFilter(QStringLiteral("articol = 'ab*'"));
    typed.setFilter(QStringLiteral("articol = 'abd*'"));
    typed.setFiltered(true);
    EXPECT_EQ(shown(typed, 0), QStringList{QStringLiteral("abd")});
}

TEST_F(RowFilterTest, NumbersAreMatchedByTheirText)
{
    for (const char *pattern : {"1*", "10*", "105*", "%0*", "%03*", "_*", "__*"}) {
        filterBoth(QStringLiteral("cod"), QString::fromUtf8(pattern));
        const LikeFilter f(QString::fromUtf8(pattern));
        QStringList want;
        fresh.setFiltered(false);
        for (int row = 0; row < fresh.recordCount(); ++row) {
            const QString text = fresh.value(row, 1).toString();
            if (f.matches(text))
                want << text;
        }
        fresh.setFiltered(true);
        EXPECT_EQ(shown(typed, 1), want) << pattern;
        EXPECT_EQ(shown(fresh, 1), want) << pattern;
    }
}

// Every row's value in `field`, the filter off, and those `pattern` matches;
// the filter is on again afterwards.
QStringList matching(MemTable &t, int field, const QString &pattern, bool caseInsensitive)
{
    t.setFiltered(false);
    const LikeFilter f(pattern, caseInsensitive);
    QStringList out;
    for (const QString &v : shown(t, field)) {
        if (f.matches(v))
            out << v;
    }
    t.setFiltered(true);
    return out;
}

TEST_F(RowFilterTest, TextsSetAsideFollowEveryChangeToTheRows)
{
    // Patterns that look into the texts, which the filter then keeps aside.
    typed.setFilterCaseInsensitive(true);
    typed.setFiltered(true);
    const QString pattern = QStringLiteral("%ab%");
    const auto refilter = [&] { typed.setFilter(QStringLiteral("articol = '%ab%'")); };
    // The rows a plain pass finds first: it turns the filter off and on
    // again, and the rows shown are read only with the filter on.
    const auto expectPlainPass = [&](const QString &p) {
        const QStringList want = matching(typed, 0, p, true);
        EXPECT_EQ(shown(typed, 0), want) << p.toStdString();
    };
    refilter();
    expectPlainPass(pattern);
    ASSERT_FALSE(HasFailure());
    const auto rename = [&](const QString &from, const QString &to) {
        typed.setFiltered(false);
        typed.moveTo(int(shown(typed, 0).indexOf(from)));
        typed.edit();
        typed.setValue(0, to);
        typed.post();
        typed.setFiltered(true);
    };
    rename(QStringLiteral("cab"), QStringLiteral("cxb"));         // out
    rename(QStringLiteral("zab"), QStringLiteral("ZZAB edited")); // still in, new text
    rename(QStringLiteral("Ţuţu"), QStringLiteral("Ţab"));        // in, beyond one byte
    refilter();
    expectPlainPass(pattern);
    EXPECT_TRUE(shown(typed, 0).contains(QStringLiteral("ZZAB edited")));
    // Narrowing after an edit made while the filter is on.
    typed.moveTo(0);
    typed.edit();
    typed.setValue(0, QStringLiteral("abc new"));
    typed.post();
    typed.setFilter(QStringLiteral("articol = '%abc%'"));
    expectPlainPass(QStringLiteral("%abc%"));
    // A row deleted and one added.
    typed.setFiltered(false);
    typed.first();
    typed.remove();
    typed.append();
    typed.setValue(0, QStringLiteral("yyABCzz"));
    typed.post();
    typed.setFiltered(true);
    expectPlainPass(QStringLiteral("%abc%"));
    // Rows read anew, as many as before, other texts.
    const QString file = QDir(QDir::tempPath()).filePath(QStringLiteral("brevant-rowfilter-%1.json").arg(getpid()));
    fresh.setFiltered(false);
    fresh.saveToFile(file);
    typed.loadFromFile(file);
    QFile::remove(file);
    typed.setFilter(QStringLiteral("articol = '%abc%'"));
    expectPlainPass(QStringLiteral("%abc%"));
    EXPECT_FALSE(shown(typed, 0).contains(QStringLiteral("yyABCzz")));
}

// Long enough to be split over two threads or more where there are cores.
constexpr int kSplitRows = 120000;

TEST(RowFilterLong, ALongListIsMatchedAsEachTextIs)
{
    // Texts in one byte a character, beyond it, some folding from beyond it
    // into it or out of it, and one long enough to need room of its own.
    const QString kinds[] = {QStringLiteral("Surub ABS zincat"), QStringLiteral("Ţeavă PPR ţuţu"),
                             QStringLiteral("café CRÈME"),       QStringLiteral("uſor K 5"),
                             QStringLiteral("5 µm SS"),          QString()};
    MemTable t(QStringLiteral("dsLong"));
    t.addField(QStringLiteral("articol"), FieldType::String, 0);
    t.open();
    for (int i = 0; i < kSplitRows; ++i) {
        t.append();
        QString text = kinds[i % 6] + QString::number(i);
        if (i == kSplitRows / 2)
            text = QString(1500000, u'x') + QStringLiteral("Ţab"); // more than a block of two bytes a character
        t.setValue(0, text);
        t.post();
    }
    for (const bool caseInsensitive : {true, false}) {
        t.setFilterCaseInsensitive(caseInsensitive);
        for (const char *pattern : {"%ab%", "%ţ%", "%É%", "%k 5%", "%so%", "%μ%", "%µm%", "%7_1%", "%x%"}) {
            const QString p = QString::fromUtf8(pattern);
            t.setFilter(QStringLiteral("articol = '%1'").arg(p));
            t.setFiltered(true);
            EXPECT_EQ(shown(t, 0), matching(t, 0, p, caseInsensitive)) << pattern << " ci=" << caseInsensitive;
        }
        t.setFiltered(false);
    }
}

// Filters a long list once the address space is limited so that no
// thread's stack can be had any more (the pass's own lists still can).
// 0 when the pass kept the right rows.
int filterWithoutThreads()
{
    MemTable t(QStringLiteral("dsLong"));
    t.addField(QStringLiteral("articol"), FieldType::String, 20);
    t.open();
    int expected = 0;
    for (int i = 0; i < kSplitRows; ++i) {
        t.append();
        const QString name = QStringLiteral("art %1").arg(i);
        t.setValue(0, name);
        t.post();
        expected += name.contains(u'7') ? 1 : 0;
    }
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 2;
    const rlim_t inUse = statm.readAll().split(' ').front().toULongLong() * rlim_t(sysconf(_SC_PAGESIZE));
    const rlimit limit{inUse + (1 << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        return 3;
    t.setFilter(QStringLiteral("articol = '%7*'"));
    t.setFiltered(true);
    return t.recordCount() == expected ? 0 : 1;
}

TEST(RowFilterThreads, APassWhoseThreadsCannotStartRunsOnTheCallersThread)
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizers' own memory cannot live under a limit";
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
    GTEST_SKIP() << "the sanitizers' own memory cannot live under a limit";
#endif
#endif
    // In a process of its own, started afresh: no thread of an earlier pass.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(filterWithoutThreads()), testing::ExitedWithCode(0), "");
}

} // namespace
