/*
 * Tests translateNamedParameters, which rewrites the colon-prefixed names in an SQL statement as
 * numbered `$n` placeholders and returns the rewritten text with the names in the order they were
 * numbered. Each row of kCases holds a statement, the text it should become and the names
 * expected. The parameterized test runs once per row. The rows cover where a colon is not a
 * parameter: casts, string and escape literals, quoted identifiers, comments, nested block
 * comments, dollar quotes and array slices. They also show that a repeated name, even in another
 * letter case, reuses its first number.
 */
#include "data/sqlparams.h"

#include <gtest/gtest.h>

using brevant::data::translateNamedParameters;

namespace {

// `params[i]` is the name that became `$(i+1)`, and `name` becomes the generated test name.
struct Case {
    const char *name;
    const char *sql;
    const char *expected;
    QStringList params;
};

class TranslateTest : public testing::TestWithParam<Case> {};

TEST_P(TranslateTest, TranslatesToPositionalParameters)
{
    const Case &c = GetParam();
    const auto t = translateNamedParameters(QString::fromUtf8(c.sql));
    EXPECT_EQ(t.text, c.expected);
    EXPECT_EQ(t.names, c.params);
}

const Case kCases[] = {
    {"plain",
     "select * from b2b_c where partener = :pPartener order by id_tranz desc ;",
     "select * from b2b_c where partener = $1 order by id_tranz desc ;",
     {"pPartener"}},
    {"several",
     "where u.email_adr = :pEmailAdr and u.p = :pPass ;",
     "where u.email_adr = $1 and u.p = $2 ;",
     {"pEmailAdr", "pPass"}},
    {"repeated name is one parameter", "select :a, :b, :a", "select $1, $2, $1", {"a", "b"}},
    {"names compare without case", "select :pX, :px", "select $1, $1", {"pX"}},
    {"cast is not a parameter", "select x::numeric(23, 5), :p::date", "select x::numeric(23, 5), $1::date", {"p"}},
    {"string literal", "select ':notp', 'it''s :no' , :yes", "select ':notp', 'it''s :no' , $1", {"yes"}},
    {"escape string", "select E'a\\':no', :yes", "select E'a\\':no', $1", {"yes"}},
    {"quoted identifier", "select \":col\" from t where a = :p", "select \":col\" from t where a = $1", {"p"}},
    {"line comment", "select 1 -- :no\n, :yes", "select 1 -- :no\n, $1", {"yes"}},
    {"block comment nests", "select /* a /* :no */ :no */ :yes", "select /* a /* :no */ :no */ $1", {"yes"}},
    {"dollar quote", "select $$ :no $$, $f$ :no $$ $f$, :yes", "select $$ :no $$, $f$ :no $$ $f$, $1", {"yes"}},
    {"positional left alone", "select $1, :p", "select $1, $1", {"p"}},
    {"array slice with number", "select a[1:2] from t", "select a[1:2] from t", {}},
    {"unicode around", "select 'Ștefan', :pNume", "select 'Ștefan', $1", {"pNume"}},
    {"function call",
     "SELECT o_cl_doc_verif_list(:p_data_doc, :p_tip_doc, :p_nr_doc)",
     "SELECT o_cl_doc_verif_list($1, $2, $3)",
     {"p_data_doc", "p_tip_doc", "p_nr_doc"}},
    {"unterminated string copied", "select 'abc :p", "select 'abc :p", {}},
};

// The generator turns each row's name into a test name. Every character that is not a letter or
// digit becomes '_', so "cast is not a parameter" gives "cast_is_not_a_parameter". The cast to
// unsigned char keeps isalnum defined for bytes above 127.
INSTANTIATE_TEST_SUITE_P(Statements, TranslateTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<Case> &info) {
                             std::string n = info.param.name;
                             for (char &ch : n)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return n;
                         });

} // namespace
