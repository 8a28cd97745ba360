// The SQL translation for PostgreSQL, statement by statement: what goes in, what comes out.
#include "pg_sql.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using lumora::server::PgSql;
using lumora::server::toPostgres;

namespace {

// One case: a statement, the PostgreSQL text it must turn into, and what the translation must
// report about it. The rows below are filled by position, so a new field belongs at the end with a
// default, as planPerValue has.
struct Row
{
    // Becomes part of the test's name, so it must be unique and hold only letters, digits and
    // underscores; gtest refuses others.
    const char *name;
    const char *sql;
    const char *expected;
    // Named parameters with their colon, in order of first use and without repeats: :b, :q, :b
    // gives {":b", ":q"}. Empty for ? and ?N.
    std::vector<std::string> names;
    // The highest parameter number, not the count of placeholders: a lone ?12 gives 12.
    int params;
    // False for statements that start with SELECT or WITH, in either case and after any leading
    // blanks; the other rows, even a bare LIKE, expect true.
    bool write;
    // Expected true only where a LIKE or like outside quotes meets an ORDER BY; either one alone
    // leaves it false.
    bool planPerValue = false;
};

const Row kRows[] = {
    {"Positional", "SELECT a FROM t WHERE b = ? AND c = ?", "SELECT a FROM t WHERE b = $1 AND c = $2", {}, 2, false},
    {"Numbered", "UPDATE t SET a = ?2 WHERE id = ?1", "UPDATE t SET a = $2 WHERE id = $1", {}, 2, true},
    {"NumberedAboveTen", "SELECT ?12", "SELECT $12", {}, 12, false},
    {"NamedTwiceIsOneParameter",
     "SELECT 1 FROM t WHERE a = :b OR (c = :q AND d = :b)",
     "SELECT 1 FROM t WHERE a = $1 OR (c = $2 AND d = $1)",
     {":b", ":q"},
     2,
     false},
    {"CastKept",
     "SELECT CAST(? AS BIGINT[]), x::text FROM t",
     "SELECT CAST($1 AS BIGINT[]), x::text FROM t",
     {},
     1,
     false},
    {"QuotedTextLeftAlone",
     "SELECT 'a ? :b LIKE' FROM t WHERE c = ?",
     "SELECT 'a ? :b LIKE' FROM t WHERE c = $1",
     {},
     1,
     false},
    {"LikeBecomesIlike",
     "SELECT 1 FROM t WHERE n LIKE :qk ESCAPE '\\'",
     "SELECT 1 FROM t WHERE n ILIKE $1 ESCAPE '\\'",
     {":qk"},
     1,
     false},
    {"LikeInsideAWordKept",
     "SELECT unlike, LIKELY, x_LIKE FROM t",
     "SELECT unlike, LIKELY, x_LIKE FROM t",
     {},
     0,
     false},
    {"LikeAtTheStart", "LIKE", "ILIKE", {}, 0, true},
    {"LowerCaseLikeStaysCaseExact",
     "SELECT 1 FROM t WHERE k like :qk ESCAPE '\\' OR e LIKE :qk",
     "SELECT 1 FROM t WHERE k like $1 ESCAPE '\\' OR e ILIKE $1",
     {":qk"},
     1,
     false},
    {"OrderedPatternPlannedPerValue",
     "SELECT a FROM t WHERE k like :qk ORDER BY a LIMIT 20",
     "SELECT a FROM t WHERE k like $1 ORDER BY a LIMIT 20",
     {":qk"},
     1,
     false,
     true},
    {"OrderedUpperCaseLikePlannedPerValue",
     "SELECT a FROM t WHERE e LIKE ? ORDER BY a",
     "SELECT a FROM t WHERE e ILIKE $1 ORDER BY a",
     {},
     1,
     false,
     true},
    {"OrderWithoutPatternKeepsOnePlan", "SELECT a FROM t ORDER BY a", "SELECT a FROM t ORDER BY a", {}, 0, false},
    {"QuotedPatternIsNoPattern",
     "SELECT a FROM t WHERE b = 'x like y' ORDER BY a",
     "SELECT a FROM t WHERE b = 'x like y' ORDER BY a",
     {},
     0,
     false},
    {"InsertWrites",
     "  INSERT INTO t(a) VALUES (?) RETURNING id",
     "  INSERT INTO t(a) VALUES ($1) RETURNING id",
     {},
     1,
     true},
    {"DeleteWrites", "DELETE FROM t WHERE id = ?", "DELETE FROM t WHERE id = $1", {}, 1, true},
    {"WithReads",
     "\n\tWITH f(id) AS (SELECT 1) SELECT id FROM f",
     "\n\tWITH f(id) AS (SELECT 1) SELECT id FROM f",
     {},
     0,
     false},
    {"LowerCaseSelectReads", "select 1", "select 1", {}, 0, false},
    {"DoubledQuoteInText", "SELECT 'it''s ?', ?", "SELECT 'it''s ?', $1", {}, 1, false},
};

class PgSqlTranslation : public testing::TestWithParam<Row>
{
};

TEST_P(PgSqlTranslation, TranslatesAsExpected)
{
    const Row &row = GetParam();
    PgSql out = toPostgres(row.sql);
    // EXPECT rather than ASSERT, so one run shows every field that differs for a statement.
    EXPECT_EQ(out.text, row.expected);
    EXPECT_EQ(out.names, row.names);
    EXPECT_EQ(out.params, row.params);
    EXPECT_EQ(out.write, row.write);
    EXPECT_EQ(out.planPerValue, row.planPerValue);
}

// Each row becomes a test of its own, named after the row, so a failure points at its statement.
INSTANTIATE_TEST_SUITE_P(Statements, PgSqlTranslation, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row> &info) { return std::string(info.param.name); });

} // namespace
