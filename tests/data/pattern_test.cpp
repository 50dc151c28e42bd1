#include "data/pattern.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>

using brevant::data::LikeFilter;
using brevant::data::parseFilterExpression;

namespace {

struct Case {
    const char *pattern;
    const char *value;
    bool caseInsensitive;
    bool matches;
};

TEST(LikeFilter, MatchesWholeValues)
{
    const Case cases[] = {
        {"ab*", "abc", false, true},
        {"ab*", "ab", false, true},
        {"ab*", "xab", false, false},
        {"ab*", "ABc", false, false},
        {"ab*", "ABc", true, true},
        {"ab*", "aBc", true, true},
        {"%ab*", "xxabyy", true, true},
        {"%ab*", "xxa", true, false},
        {"*b", "ab", false, true},
        {"*b", "abc", false, false},
        {"a_c", "abc", false, true},
        {"a_c", "ac", false, false},
        {"a_c", "abbc", false, false},
        {"abc", "abc", false, true},
        {"abc", "abcd", false, false},
        {"", "", false, true},
        {"", "a", false, false},
        {"*", "", false, true},
        {"*", "anything", false, true},
        {"a*b*c", "aXbYc", false, true},
        {"a*b*c", "aXcYb", false, false},
        {"a*a", "a", false, false}, // head and tail may not overlap
        {"a*a", "aa", false, true},
        {"%b%b*", "abab", false, true},
        {"\\*x", "*x", false, true}, // escaped wildcard
        {"\\*x", "ax", false, false},
        {"\\%*", "%off", false, true},
        {"\\_", "_", false, true},
        {"\\_", "a", false, false},
        {"a\\\\b", "a\\b", false, true}, // escaped backslash
        {"a\\b*", "a\\bc", false, true}, // before another character a backslash is itself
        {"a\\b*", "abc", false, false},
        {"x\\ay*", "x\\ayz", false, true},
        {"%\\n", "a\\n", true, true},
        {"a\\", "a\\", false, true}, // a backslash at the end is itself
        {"o'b*", "o'brien", true, true},
        {"ș*", "Ștefan", true, true}, // case folding beyond ASCII
        {"ș*", "Ștefan", false, false},
        {"_tefan", "Ștefan", false, true},
        {"%ȚU*", "Ștefan Țuțu", true, true}, // a run found by a letter beyond ASCII
        {"%ȚU*", "Ștefan Tutu", true, false},
        {"%_b*", "xab", false, true}, // a run that starts with '_'
        {"%_b*", "b", false, false},
        {"%1A*",
         "x\x11"
         "a 1a",
         true, true},                    // bit tricks must not confuse \x11 with '1'
        {"%so*", "uſor", true, true},    // long s folds to an ASCII letter
        {"%k*", "5 \u212A", true, true}, // so does the Kelvin sign
        {"%k*", "5 \u212A", false, false},
        // Long values: runs found eight characters a step, in the tail, after false candidates.
        {"%ab*", "xxxxxxxxxxxxxxxxxxxxxxAB", true, true},
        {"%ab*", "xxxxxxxxxxxxxxxxxxxxxxxA", true, false},
        {"%ab*", "aXaXaXaXaXaXaXaXaXaXab", true, true},
        {"%ab*", "aXaXaXaXaXaXaXaXaXaXa\u0101b", true, false},
        {"%b*c", "Ştefan şi Ţuţu bună ziua c", true, true},
        {"%ab*", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxAb", true, true},
        {"%Ab*", "xxxxxxxxxxAB xxxxxxxxxxAb xxxxxxxxxxxxxxxx", false, true}, // case kept in a long value
        {"%ab*", "xxxxxxxxxxxxxxxxxxxxxxAB", false, false},
        {"%1A*",
         "x\x11"
         "a",
         true, false},
        {"%Ab*", "xxAB", false, false},
        // Beyond ASCII within one byte, and a sign below 256 that folds beyond it.
        {"%É*", "café", true, true},
        {"%É*", "café", false, false},
        {"%é_*", "CAFÉS", true, true},
        {"%μ*", "5 µm", true, true}, // the micro sign folds to the Greek mu
        {"%µ*", "5 µm", false, true},
        {"%ţ*", "Cafe", true, false}, // a run no one-byte text holds
        {"_ţ*", "aŢ", true, true},
    };
    for (const Case &c : cases) {
        const LikeFilter f(QString::fromUtf8(c.pattern), c.caseInsensitive);
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(f.matches(value), c.matches)
            << "pattern '" << c.pattern << "' value '" << c.value << "' ci=" << c.caseInsensitive;
        // The same value folded beforehand, and one byte a character where it fits.
        std::u16string folded;
        std::string narrow;
        for (const QChar ch : value)
            folded += c.caseInsensitive ? LikeFilter::foldCharacter(ch.unicode()) : ch.unicode();
        EXPECT_EQ(f.matchesFolded(folded), c.matches) << "folded: '" << c.pattern << "' '" << c.value << "'";
        if (std::all_of(folded.begin(), folded.end(), [](char16_t ch) { return ch < 256; })) {
            narrow.assign(folded.begin(), folded.end());
            EXPECT_EQ(f.matchesFolded(narrow), c.matches) << "narrow: '" << c.pattern << "' '" << c.value << "'";
        }
    }
}

TEST(LikeFilter, FindsEveryFoldedRunInValuesStillToBeFolded)
{
    // Long and short values, the letters' neighbours in the code table, and a
    // character beyond ASCII at every place of an eight-character step.
    std::vector<QString> values = {QString(), QStringLiteral("@AZ[`az{"), QStringLiteral("@AZ[`az{@AZ[`az{xyZ"),
                                   QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789 abcdefghijklmnopqrstuvwxyz"),
                                   QStringLiteral("\u0000\u007F\u0080\u00C0SS")};
    for (int at = 0; at < 17; ++at) {
        QString v = QStringLiteral("ABCDEFGHIJKLMNOPQ");
        v[at] = at % 2 ? QChar(0x0162) : QChar(0x212A); // Ţ, Kelvin sign
        values.push_back(v);
    }
    // Every run of one to three characters, folded, is found at its place:
    // the eight-character steps compare one or two characters at once.
    const auto folded = [](QStringView text) {
        QString out;
        for (const QChar c : text)
            out += c.toCaseFolded();
        return out;
    };
    for (const QString &v : values) {
        EXPECT_TRUE(LikeFilter(folded(v), true).matches(v)) << v.toStdString();
        for (qsizetype n = 1; n <= 3; ++n) {
            for (qsizetype at = 0; at + n <= v.size(); ++at) {
                const QString run = folded(QStringView(v).mid(at, n));
                EXPECT_TRUE(LikeFilter(u'%' + run + u'%', true).matches(v)) << v.toStdString() << " at " << at;
                EXPECT_TRUE(LikeFilter(u'%' + run + u'%', true).matches(v.toUpper())) << v.toStdString();
            }
        }
        EXPECT_FALSE(LikeFilter(QStringLiteral("%#%"), true).matches(v)) << v.toStdString();
    }
}

TEST(FilterExpression, ParsesColumnAndQuotedPattern)
{
    QString column, pattern;
    ASSERT_TRUE(parseFilterExpression(QStringLiteral("articol = 'ab*'"), &column, &pattern));
    EXPECT_EQ(column, "articol");
    EXPECT_EQ(pattern, "ab*");

    ASSERT_TRUE(parseFilterExpression(QStringLiteral("articol = 'o''b*'"), &column, &pattern));
    EXPECT_EQ(pattern, "o'b*");

    for (const char *bad : {"articol", "= 'x'", "articol = x", "articol = 'a'b'", "articol = '"})
        EXPECT_FALSE(parseFilterExpression(QString::fromUtf8(bad), &column, &pattern)) << bad;
}

} // namespace
