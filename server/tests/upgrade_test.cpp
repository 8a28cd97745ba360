// Databases written by the released servers of earlier schemas (fixtures/, SQL text): the
// current server upgrades each and answers every list from them; an upgrade that fails
// half-way leaves the database as it was.
#include "server_fixture.h"

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <set>
#include <sstream>

namespace lumora::test {
namespace {

// The schema this server writes.
constexpr int kLatestSchema = 6;

// The version is what the script itself must leave in the database before a server touches it. The
// first test asserts it ahead of the upgrade, so a row with a wrong number fails there and not in
// some later check.
struct Fixture
{
    const char *file;
    int version;
};

// The earlier schemas each backend was released with (PostgreSQL came with schema 3).
std::vector<Fixture> fixtures()
{
    if (testingPostgres())
        return {{"schema3.postgres.sql", 3}};
    // Oldest first: the failure test takes front(), so on SQLite it starts at schema 1 and has the
    // longest run of steps to undo.
    return {{"schema1.sqlite.sql", 1}, {"schema2.sqlite.sql", 2}, {"schema3.sqlite.sql", 3}};
}

// A file that cannot be opened raises no error here: the stream copies nothing and the result is
// an empty string, which the size check in FixtureDatabase then reports.
std::string readFixture(const char *file)
{
    std::ifstream in(std::string(LUMORA_FIXTURES_DIR) + "/" + file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads the log as it stands at the time of the call, so it also works after a server that exited
// during start. With no log file the text is empty.
std::string logOf(const ServerProcess &p)
{
    std::ifstream in(p.dir() + "/server.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A database loaded from a fixture, for one ServerProcess to adopt.
class FixtureDatabase
{
public:
    // GoogleTest's ASSERT macros cannot be used in a constructor, so the outcome is kept in
    // `loaded` and the test has to assert it before going on.
    FixtureDatabase(ServerProcess &server, const Fixture &f, const std::string &extraSql = {})
    {
        std::string sql = readFixture(f.file);
        EXPECT_GT(sql.size(), 1000u) << f.file;
        if (testingPostgres()) {
            // The process id keeps two test runs on one cluster apart, as in upgrade_3_4711.
            // Within one process both tests build the same name for schema 3, so the destructor's
            // drop has to free it before the next use.
            m_name = "upgrade_" + std::to_string(f.version) + "_" + std::to_string(getpid());
            target = makeClusterDatabase(m_name);
        } else {
            // The file's path lies inside the server's own folder, which has to be known before
            // the path can be built; hence one adopt for the folder and a second with the real
            // target.
            server.adopt(""); // only for its folder
            target = server.dir() + "/fixture.db";
        }
        server.adopt(target);
        // The extra SQL runs after the fixture because it may refer to the fixture's tables. When
        // there is none, a loaded fixture alone counts as success.
        loaded = runSqlScript(target, sql) && (extraSql.empty() || runSqlScript(target, extraSql));
    }
    // Both tests declare the database after the server, so it is destroyed first; the
    // server.stop() that ends each test body comes before the drop.
    ~FixtureDatabase()
    {
        if (!m_name.empty())
            dropClusterDatabase(m_name);
    }
    std::string target;
    // Stays false until the fixture and any extra SQL have both run without error.
    bool loaded = false;

private:
    // Empty on SQLite, which tells the destructor that there is no cluster database to drop.
    std::string m_name;
};

int schemaVersion(const ServerProcess &p)
{
    return static_cast<int>(p.count(testingPostgres() ? "SELECT version FROM lumora_schema"
                                                      : "SELECT user_version FROM pragma_user_version"));
}

// The definitions of every table, index and trigger: what an upgrade changes.
std::string schemaText(const ServerProcess &p)
{
    std::string out;
    // On PostgreSQL a row is just name and kind, such as "works:r"; on SQLite it carries the whole
    // CREATE statement. SQLite's automatic indexes have NULL there, and without COALESCE the
    // joined text would be NULL too. The fixed order lets two snapshots be compared as plain
    // strings.
    auto rows = p.column(testingPostgres()
                             ? "SELECT c.relname || ':' || c.relkind::text FROM pg_class c JOIN pg_namespace n ON "
                               "n.oid = c.relnamespace WHERE n.nspname = 'public' ORDER BY 1"
                             : "SELECT type || ':' || name || ':' || COALESCE(sql, '') FROM sqlite_master ORDER BY 1");
    for (auto &r : rows)
        out += r + "\n";
    return out;
}

TEST(Upgrade, EveryEarlierSchemaOpensAndAnswersItsLists)
{
    for (const Fixture &f : fixtures()) {
        SCOPED_TRACE(f.file);
        // A new server for each fixture gives every round its own log and database. A failing
        // ASSERT leaves the whole test, so the fixtures after it are then not tried.
        ServerProcess server;
        FixtureDatabase db(server, f);
        ASSERT_TRUE(db.loaded);
        // Checked before the start, so that finding kLatestSchema afterwards shows that the server
        // did the upgrade.
        ASSERT_EQ(schemaVersion(server), f.version);
        int code = 0;
        ASSERT_TRUE(server.start({}, &code, false)) << "exit " << code << "\n" << logOf(server);
        EXPECT_NE(logOf(server).find("(schema " + std::to_string(kLatestSchema) + ")"), std::string::npos)
            << logOf(server);
        EXPECT_EQ(schemaVersion(server), kLatestSchema);

        Api api(server.port());
        api.login("demo");
        ASSERT_FALSE(api.token.empty());

        // Works: every page, the filter counts, and a search by receipt through the new index.
        Reply first = api.get("works");
        ASSERT_EQ(first.status, 200);
        const int64_t works = server.count("SELECT COUNT(*) FROM works");
        // The comparisons below would also hold for an empty table; this makes sure there are rows
        // to compare.
        ASSERT_GT(works, 5);
        EXPECT_EQ(first.data()["total"], works);
        const json &counts = first.data()["counts"];
        EXPECT_EQ(counts["all"], works);
        for (int s = 0; s < 3; ++s)
            EXPECT_EQ(counts[std::to_string(s)],
                      server.count("SELECT COUNT(*) FROM works WHERE status = " + std::to_string(s)));
        EXPECT_EQ(counts["eksik"], server.count("SELECT COUNT(*) FROM works WHERE status <> 3 AND paid < total"));
        std::set<std::string> listed;
        int64_t size = first.data()["page_size"];
        // Goes on while a page's first row still exists: with 120 works and a size of 50, pages 1
        // to 3 begin at rows 0, 50 and 100, and page 4 would begin at 150.
        for (int64_t page = 1; (page - 1) * size < works; ++page) {
            Reply r = api.get("works?page=" + std::to_string(page));
            ASSERT_EQ(r.status, 200);
            for (auto &w : r.data()["items"]) {
                listed.insert(std::to_string(w["id"].get<int64_t>()));
                Reply one = api.get("works/" + std::to_string(w["id"].get<int64_t>()));
                EXPECT_EQ(one.status, 200);
            }
        }
        auto ids = server.column("SELECT id FROM works");
        // Compared as sets of text, since column() yields strings. A work missing from the pages
        // or an id unknown to the table shows up as a difference.
        EXPECT_EQ(listed, std::set<std::string>(ids.begin(), ids.end()));
        std::string receipt = server.column("SELECT receipt_no FROM works ORDER BY id LIMIT 1").at(0);
        Reply found = api.get("works?q=" + receipt);
        ASSERT_EQ(found.status, 200);
        ASSERT_GE(found.data()["items"].size(), 1u);
        EXPECT_EQ(found.data()["items"][0]["receipt_no"], receipt);

        // Customers: the figures the upgrade computed equal the rows they sum up.
        Reply customers = api.get("customers");
        ASSERT_EQ(customers.status, 200);
        EXPECT_EQ(static_cast<int64_t>(customers.data()["items"].size()),
                  server.count("SELECT COUNT(*) FROM customers"));
        for (auto &c : customers.data()["items"]) {
            std::string id = std::to_string(c["id"].get<int64_t>());
            // Five figures joined by '|', so one comparison covers them all. A single work with
            // status 0, total 30000 and paid 10050 gives "1|1|19950|1|10050". An overpaid work
            // adds 0 and does not lower the debt of the others. A customer without works gives
            // "0|0|0|0|0", because COALESCE replaces the NULL that SUM returns for no rows.
            std::string expected = server.column(
                "SELECT COUNT(CASE WHEN status <> 3 THEN 1 END) || '|' || COUNT(CASE WHEN status IN (0, 1) THEN 1 END) "
                "|| '|' || COALESCE(SUM(CASE WHEN status <> 3 AND total > paid THEN total - paid ELSE 0 END), 0) || "
                "'|' || COUNT(*) || '|' || COALESCE(SUM(paid), 0) FROM works WHERE customer_id = "
                + id)[0];
            // The database holds money as whole hundredths, the answers as decimals. Rounding is
            // needed: 1.15 * 100 is slightly below 115 in a double, and a plain cast would give
            // 114.
            auto kurus = [](const json &lira) { return std::to_string(std::llround(lira.get<double>() * 100)); };
            std::string got = std::to_string(c["work_count"].get<int64_t>()) + "|"
                + std::to_string(c["open_works"].get<int64_t>()) + "|" + kurus(c["balance"]) + "|"
                + std::to_string(c["all_work_count"].get<int64_t>()) + "|" + kurus(c["paid_total"]);
            EXPECT_EQ(got, expected) << c.dump();
            EXPECT_EQ(api.get("customers/" + id).status, 200);
        }
        for (const char *path : {"dashboard", "users", "settings", "sms", "customers/search?q=a", "account",
                                 "works/waiting", "reports/day"})
            EXPECT_EQ(api.get(path).status, 200) << path;
        // The start page's figures that the upgrade filled in equal the rows.
        Reply dash = api.get("dashboard");
        ASSERT_EQ(dash.status, 200);
        const char *owedSql = "FROM works WHERE status <> 3 AND paid < total";
        EXPECT_EQ(dash.data()["counts"]["in_progress"], server.count("SELECT COUNT(*) FROM works WHERE status = 0"));
        EXPECT_EQ(dash.data()["money"]["receivable_count"], server.count(std::string("SELECT COUNT(*) ") + owedSql));
        EXPECT_EQ(std::llround(dash.data()["money"]["receivable_total"].get<double>() * 100),
                  server.count(std::string("SELECT COALESCE(SUM(total - paid), 0) ") + owedSql));
        // These summary tables are compared before the write below, so the check concerns what the
        // upgrade filled in and not how later writes keep it current.
        EXPECT_EQ(server.count("SELECT COALESCE(SUM(total), 0) FROM payment_days"),
                  server.count("SELECT COALESCE(SUM(amount), 0) FROM payments"));
        EXPECT_EQ(server.count("SELECT COALESCE(SUM(n), 0) FROM work_due"),
                  server.count("SELECT COUNT(*) FROM works WHERE status = 0 AND due_date IS NOT NULL"));
        // And it takes writes.
        Reply created = api.post("works",
                                 json{{"new_customer", {{"name", "Yükseltme Sonrası"}}},
                                      {"items", json::array({json{{"name", "Paça"}, {"qty", 1}, {"price", 50}}})}});
        EXPECT_EQ(created.status, 200) << created.message();
        EXPECT_EQ(api.get("works").data()["total"], works + 1);
        server.stop();
    }
}

// The last step of the upgrade fails (an index of its name is in the way): every step before it
// is undone with it, and the server refuses to start on a half-upgraded database.
TEST(Upgrade, AFailedUpgradeLeavesTheDatabaseAsItWas)
{
    const Fixture f = fixtures().front();
    ServerProcess server;
    FixtureDatabase db(server, f, "CREATE INDEX customers_list ON customers(id);");
    ASSERT_TRUE(db.loaded);
    // Taken after the obstructing index was added, so the index is part of the state that must
    // come back unchanged.
    const std::string before = schemaText(server);
    const int64_t works = server.count("SELECT COUNT(*) FROM works");
    int code = 0;
    EXPECT_FALSE(server.start({}, &code, false));
    EXPECT_EQ(code, 1);
    // The name in the log ties the refusal to this index; exit code 1 alone could have another
    // cause.
    EXPECT_NE(logOf(server).find("customers_list"), std::string::npos) << logOf(server);
    EXPECT_EQ(schemaVersion(server), f.version);
    EXPECT_EQ(schemaText(server), before);
    EXPECT_EQ(server.count("SELECT COUNT(*) FROM works"), works);

    // Once the obstacle is gone, the same database upgrades.
    server.column("DROP INDEX customers_list");
    // Starting again on the same target shows that the state left by the failure is still a valid
    // point to upgrade from.
    ASSERT_TRUE(server.start({}, &code, false)) << logOf(server);
    EXPECT_EQ(schemaVersion(server), kLatestSchema);
    server.stop();
}

} // namespace
} // namespace lumora::test
