// Backups taken while the server serves, restored and compared answer by answer; restores that
// must refuse; automatic backups that keep a few and survive a failure.
#include "server_fixture.h"

#include <sqlite3.h>
#include <unistd.h>

#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace lumora::test {
namespace {

namespace fs = std::filesystem;

// Result of one finished command. The code stays -1 when the command could not be launched or was
// ended by a signal, so it cannot be mistaken for a real exit code.
struct CommandRun
{
    int code = -1;
    std::string out;
};

// Wraps a word in single quotes for the shell, where nothing inside is expanded. A quote in the
// text closes the string, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string quoted(const std::string &s)
{
    std::string out = "'";
    for (char ch : s)
        out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

// lumora-server with `args`, both output streams gathered.
CommandRun runServer(const std::vector<std::string> &args)
{
    std::string cmd = quoted(LUMORA_SERVER_BINARY);
    for (auto &a : args)
        cmd += " " + quoted(a);
    // popen reads only standard output, so errors are merged into it; the tests look for refusal
    // messages in the same text.
    cmd += " 2>&1";
    CommandRun r;
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return r;
    char buf[4096];
    size_t n = 0;
    // Reads until the command closes its output. Calling pclose earlier would close the pipe while
    // the command may still be writing.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        r.out.append(buf, n);
    int status = pclose(p);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Reads the log as it stands at this moment, also while the server is running. A missing file
// gives an empty string.
std::string logOf(const ServerProcess &p)
{
    std::ifstream in(p.dir() + "/server.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A second database beside the server's: a file in its folder, or a database of the same cluster.
class SpareDatabase
{
public:
    SpareDatabase(ServerProcess &owner, const std::string &name)
        : m_owner(owner)
    {
        if (testingPostgres()) {
            std::string db = owner.database();
            // The process id keeps test runs going on at the same time from using each other's
            // database; one left by an earlier run is dropped before creating.
            m_name = "spare_" + name + "_" + std::to_string(getpid());
            owner.column("DROP DATABASE IF EXISTS \"" + m_name + "\" WITH (FORCE)");
            owner.column("CREATE DATABASE \"" + m_name + "\"");
            // Keeps the connection string up to its last slash and swaps the database name:
            // .../shop becomes .../spare_yuk_123.
            target = db.substr(0, db.rfind('/') + 1) + m_name;
        } else {
            // Only the path is chosen here; no file is created, so a restore finds the place
            // empty.
            target = owner.dir() + "/" + name + ".db";
        }
    }
    ~SpareDatabase()
    {
        // The name is set only for PostgreSQL, so nothing is dropped for SQLite. FORCE ends
        // connections still open, which would otherwise block the drop.
        if (!m_name.empty())
            m_owner.column("DROP DATABASE IF EXISTS \"" + m_name + "\" WITH (FORCE)");
    }
    std::string target;

private:
    // Used again in the destructor, so the owner has to outlive this object.
    ServerProcess &m_owner;
    std::string m_name;
};

// Every list and every record the owner can read, as the server writes them.
std::string everyAnswer(Api &api)
{
    std::string out;
    // Writes the path before each answer, so a difference between two results can be traced to its
    // request. A bad status is recorded as a failure without stopping the walk.
    auto take = [&](const std::string &path) {
        Reply r = api.get(path);
        EXPECT_EQ(r.status, 200) << path;
        out += path + "\n" + r.body.dump() + "\n";
        return r;
    };
    Reply first = take("works");
    int64_t total = first.data()["total"], size = first.data()["page_size"];
    std::vector<int64_t> works;
    // With 45 works and 20 to a page, the offsets 0, 20 and 40 are below the total, so pages 1 to
    // 3 are read. Page 1 reuses the first answer, so it is not written twice.
    for (int64_t page = 1; (page - 1) * size < total; ++page) {
        Reply r = page == 1 ? first : take("works?page=" + std::to_string(page));
        for (auto &w : r.data()["items"])
            works.push_back(w["id"]);
    }
    for (int64_t id : works)
        take("works/" + std::to_string(id));
    Reply customers = take("customers");
    for (auto &c : customers.data()["items"])
        take("customers/" + std::to_string(c["id"].get<int64_t>()));
    for (const char *path : {"dashboard", "users", "settings", "sms", "works?status=eksik", "customers/search?q=a"})
        take(path);
    return out;
}

// Adds two counts that are both zero in a sound database: works whose paid sum differs from their
// payments, and receipt numbers used twice within one business. COALESCE matters for works without
// payments: SUM would give NULL there, the comparison would never be true, and a wrong paid sum
// would go unnoticed.
int64_t consistencyFaults(const ServerProcess &p)
{
    return p.count("SELECT COUNT(*) FROM works w WHERE w.paid <> "
                   "(SELECT COALESCE(SUM(amount), 0) FROM payments x WHERE x.work_id = w.id)")
        + p.count("SELECT COUNT(*) FROM (SELECT receipt_no FROM works GROUP BY business_id, receipt_no "
                  "HAVING COUNT(*) > 1) d");
}

TEST_F(ServerTest, BackupUnderLoadRestoresAnswerByAnswer)
{
    // The sign-ins are done here, one after another, so each writer starts with a session of its
    // own.
    std::vector<std::string> tokens;
    for (int i = 0; i < 4; ++i)
        tokens.push_back(owner().token);
    std::atomic<bool> writing{true};
    std::atomic<int> acknowledged{0};
    std::vector<std::thread> writers;
    // `i` is captured by value because the loop goes on changing it; the rest is captured by
    // reference, so the threads must end before these locals do.
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&, i] {
            Api api(server.port());
            api.token = tokens[i];
            while (writing) {
                Reply r = api.post("works",
                                   json{{"new_customer", {{"name", "Yedek " + std::to_string(i)}}},
                                        {"items", json::array({json{{"name", "Paça"}, {"qty", 1}, {"price", 80}}})},
                                        {"advance", 20},
                                        {"method", "nakit"}});
                if (r.status == 200)
                    ++acknowledged;
            }
        });
    // Gives the writers time to get going, so the backup really overlaps with writes.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    // Works are only added in this test, so counts taken before and after the backup bound what
    // any single moment in between can hold.
    const int64_t worksBefore = server.count("SELECT COUNT(*) FROM works");
    const std::string dest = server.dir() + "/yedek-" + (testingPostgres() ? "1.dump" : "1.db");
    CommandRun backup = runServer({"backup", dest, "--db", server.database()});
    const int64_t worksAfter = server.count("SELECT COUNT(*) FROM works");
    writing = false;
    // Joined before the first ASSERT below: an assertion that returns early would destroy running
    // threads, which ends the whole test program.
    for (auto &t : writers)
        t.join();
    ASSERT_EQ(backup.code, 0) << backup.out;
    EXPECT_NE(backup.out.find("backup written: " + dest), std::string::npos) << backup.out;
    // Without at least one accepted write, the backup would not have been taken under load at all.
    EXPECT_GT(acknowledged.load(), 0);
    // A finished backup must leave no partly written file behind in the folder.
    for (auto &e : fs::directory_iterator(server.dir()))
        EXPECT_EQ(e.path().filename().string().find(".partial"), std::string::npos) << e.path();

    // The copy taken under load: one moment of the shop, consistent in itself.
    {
        SpareDatabase spare(server, "yuk");
        CommandRun restore = runServer({"restore", dest, "--db", spare.target});
        ASSERT_EQ(restore.code, 0) << restore.out;
        ServerProcess copy;
        copy.adopt(spare.target);
        ASSERT_TRUE(copy.start({}, nullptr, false)) << logOf(copy);
        int64_t works = copy.count("SELECT COUNT(*) FROM works");
        EXPECT_GE(works, worksBefore);
        EXPECT_LE(works, worksAfter);
        // The newline belongs to the search, so a count of 12 does not match a line that says 120;
        // the later checks do the same.
        EXPECT_NE(restore.out.find("works: " + std::to_string(works) + "\n"), std::string::npos) << restore.out;
        EXPECT_EQ(consistencyFaults(copy), 0);
        copy.stop();
    }

    // Once writes have stopped, a copy answers every read exactly as the original does.
    const std::string quiet = server.dir() + "/yedek-2" + (testingPostgres() ? ".dump" : ".db");
    ASSERT_EQ(runServer({"backup", quiet, "--db", server.database()}).code, 0);
    SpareDatabase spare(server, "sessiz");
    CommandRun restore = runServer({"restore", quiet, "--db", spare.target});
    ASSERT_EQ(restore.code, 0) << restore.out;
    EXPECT_NE(restore.out.find("shops: 1\n"), std::string::npos) << restore.out;
    EXPECT_NE(restore.out.find("customers: " + std::to_string(server.count("SELECT COUNT(*) FROM customers")) + "\n"),
              std::string::npos)
        << restore.out;
    EXPECT_NE(restore.out.find("payments: " + std::to_string(server.count("SELECT COUNT(*) FROM payments")) + "\n"),
              std::string::npos)
        << restore.out;
    ServerProcess copy;
    copy.adopt(spare.target);
    ASSERT_TRUE(copy.start({}, nullptr, false)) << logOf(copy);
    Api original = owner();
    Api restored(copy.port());
    restored.login("demo");
    std::string a = everyAnswer(original), b = everyAnswer(restored);
    // Two nearly empty results would also be equal, so the text has to be large enough to mean
    // something.
    EXPECT_GT(a.size(), 10000u);
    EXPECT_EQ(a, b);
    copy.stop();
}

TEST_F(ServerTest, RestoreRefusesToOverwriteAndRefusesANewerSchema)
{
    Api api = owner();
    newWork(api, 120);
    const std::string dest = server.dir() + "/yedek" + (testingPostgres() ? ".dump" : ".db");
    ASSERT_EQ(runServer({"backup", dest, "--db", server.database()}).code, 0);
    SpareDatabase spare(server, "hedef");
    ASSERT_EQ(runServer({"restore", dest, "--db", spare.target}).code, 0);

    // Into a database that holds one: refused unless told, and that database is left alone.
    api.post("customers", json{{"name", "Sonradan Gelen"}, {"consent_method", "yazili"}});
    // The added customer makes this backup differ from what the spare database holds. Writing to
    // the same path again must succeed.
    ASSERT_EQ(runServer({"backup", dest, "--db", server.database()}).code, 0);
    CommandRun again = runServer({"restore", dest, "--db", spare.target});
    EXPECT_EQ(again.code, 1);
    EXPECT_NE(again.out.find("add --force"), std::string::npos) << again.out;
    CommandRun forced = runServer({"restore", dest, "--db", spare.target, "--force"});
    ASSERT_EQ(forced.code, 0) << forced.out;
    // The count includes the customer added after the first restore, so it matches only if the
    // forced restore used the newer backup.
    EXPECT_NE(forced.out.find("customers: " + std::to_string(server.count("SELECT COUNT(*) FROM customers")) + "\n"),
              std::string::npos)
        << forced.out;

    // A backup of a newer server.
    server.stop();
    // Works with the server stopped, since it goes to the database itself. The schema version sits
    // in a table for PostgreSQL and in the file header for SQLite.
    server.column(testingPostgres() ? "UPDATE lumora_schema SET version = 99" : "PRAGMA user_version = 99");
    CommandRun newer;
    if (testingPostgres()) {
        // Our own backup refuses such a database, so the dump is made as an operator would.
        CommandRun refused = runServer({"backup", server.dir() + "/neu.dump", "--db", server.database()});
        EXPECT_EQ(refused.code, 1) << refused.out;
        ASSERT_EQ(std::system(("pg_dump --format=custom --file=" + quoted(server.dir() + "/neu.dump") + " "
                               + quoted(server.database()))
                                  .c_str()),
                  0);
        SpareDatabase empty(server, "bos");
        newer = runServer({"restore", server.dir() + "/neu.dump", "--db", empty.target});
    } else {
        // For SQLite the stopped server's database file can itself serve as the backup. A refused
        // restore must not leave a target file behind.
        newer = runServer({"restore", server.database(), "--db", server.dir() + "/bos.db"});
        EXPECT_FALSE(fs::exists(server.dir() + "/bos.db"));
    }
    EXPECT_EQ(newer.code, 1);
    EXPECT_NE(newer.out.find("newer server (schema 99"), std::string::npos) << newer.out;
}

TEST_F(ServerTest, AutomaticBackupsKeepTheNewestAndRetryAFailure)
{
    server.stop();
    // The folder cannot be made at first (a file is in its way): logged, and tried again.
    const std::string dir = server.dir() + "/yedekler";
    std::ofstream(dir) << "engel";
    // The tiny interval lets several backups happen within the waits below, and keeping two means
    // that older ones have to be deleted.
    ASSERT_TRUE(server.start({"--backup-dir", dir, "--backup-every", "0.0005", "--backup-keep", "2"}));
    // Polls the log 150 times with pauses of 100 ms, about 15 seconds in all. Each pass counts
    // from the start of the log, so `count` is the total since it began and not the number of new
    // lines.
    auto waitFor = [&](const std::string &text, int count) {
        for (int i = 0; i < 150; ++i) {
            std::string log = logOf(server);
            size_t n = 0;
            for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
                ++n;
            if (n >= static_cast<size_t>(count))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    };
    // The failure has to be seen before the obstacle is removed; otherwise the first backup might
    // succeed and no retry would be tested.
    ASSERT_TRUE(waitFor("backup failed: ", 1)) << logOf(server);
    fs::remove(dir);
    // Three written with two kept proves that at least one was cleared away.
    ASSERT_TRUE(waitFor("backup written: ", 3)) << logOf(server);
    Api api = owner();
    EXPECT_EQ(api.get("works").status, 200);
    // Stopped before the folder is listed, so no backup is added or deleted while it is read.
    server.stop();

    std::vector<std::string> names;
    for (auto &e : fs::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // A directory listing comes in no fixed order. The last name after sorting is taken as the
    // newest, so backup names have to sort in the order they were made.
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << logOf(server);
    for (auto &name : names) {
        // Searching backwards from position 0 can match only at the start, which makes this a test
        // for the prefix.
        EXPECT_EQ(name.rfind("lumora-", 0), 0u) << name;
        EXPECT_EQ(name.substr(name.rfind('.')), testingPostgres() ? ".dump" : ".db") << name;
    }
    // The newest one restores.
    SpareDatabase spare(server, "otomatik");
    CommandRun restore = runServer({"restore", dir + "/" + names.back(), "--db", spare.target});
    EXPECT_EQ(restore.code, 0) << restore.out;
    EXPECT_NE(restore.out.find("shops: 1\n"), std::string::npos) << restore.out;
}

} // namespace
} // namespace lumora::test
