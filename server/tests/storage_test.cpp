// The storage under the API, on whichever backend this run uses: parallel writers, schema
// versions, the database address, and (PostgreSQL) a restart of the database under a running
// server.
#include "server_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

namespace lumora::test {
namespace {

json item(double price)
{
    return json{{"name", "Paça"}, {"qty", 1}, {"price", price}};
}

std::string logOf(const ServerProcess &p)
{
    std::ifstream in(p.dir() + "/server.log");
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Eight clients at once: every work gets a receipt number of its own and every advance is kept;
// payments racing for the last lira of one work take exactly what was owed.
TEST_F(ServerTest, ParallelClientsShareNoReceiptAndLoseNoPayment)
{
    constexpr int kClients = 8, kEach = 4;
    Api api = owner();
    json shared = newWork(api, 50);
    const std::string sharedPath = "works/" + std::to_string(shared["id"].get<int64_t>()) + "/payments";
    std::vector<std::string> tokens;
    for (int i = 0; i < kClients; ++i)
        tokens.push_back(owner().token);
    std::vector<std::vector<std::string>> receipts(kClients);
    std::vector<int> paymentStatus(kClients);
    std::vector<std::thread> threads;
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            Api client(server.port());
            client.token = tokens[i];
            for (int k = 0; k < kEach; ++k) {
                Reply r = client.post("works",
                                      json{{"new_customer", {{"name", "Paralel " + std::to_string(i)}}},
                                           {"items", json::array({item(100)})},
                                           {"advance", 10},
                                           {"method", "nakit"}});
                if (r.status == 200)
                    receipts[i].push_back(r.data()["work"]["receipt_no"]);
            }
            paymentStatus[i] = client.post(sharedPath, json{{"amount", 10}, {"method", "kart"}}).status;
        });
    for (auto &t : threads)
        t.join();

    std::set<std::string> distinct;
    for (auto &r : receipts) {
        EXPECT_EQ(r.size(), static_cast<size_t>(kEach));
        distinct.insert(r.begin(), r.end());
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kClients * kEach));
    EXPECT_EQ(std::count(paymentStatus.begin(), paymentStatus.end(), 200), 5);
    EXPECT_EQ(std::count(paymentStatus.begin(), paymentStatus.end(), 422), kClients - 5);

    Reply w = api.get("works/" + std::to_string(shared["id"].get<int64_t>()));
    ASSERT_EQ(w.status, 200);
    EXPECT_EQ(w.data()["work"]["paid"], 50.0);
    EXPECT_EQ(w.data()["work"]["payments"].size(), 5u);
    // Each advance is a payment row and is counted in its work.
    EXPECT_EQ(server.count("SELECT COUNT(*) FROM payments p JOIN works w ON w.id = p.work_id "
                           "WHERE w.summary = 'Paça' AND p.amount = 1000 AND w.paid = 1000"),
              kClients * kEach);
}

// A NUL character cannot be stored on PostgreSQL: refused as invalid input on every backend,
// never answered with a failure of the server.
TEST_F(ServerTest, TextWithANulCharacterIsRefused)
{
    Api api = owner();
    const std::string nul("A\0B", 3);
    Reply customer = api.post("customers", json{{"name", nul}, {"consent_method", "yazili"}});
    EXPECT_EQ(customer.status, 422);
    EXPECT_EQ(customer.message(), "Ad soyad geçersiz.");
    Reply work = api.post("works",
                          json{{"new_customer", {{"name", "Boş Karakter"}}},
                               {"items", json::array({json{{"name", nul}, {"qty", 1}, {"price", 10}}})}});
    EXPECT_EQ(work.status, 422);
    for (const char *path : {"customers?q=A%00B", "works?q=%00", "customers/search?q=a%00b"})
        EXPECT_EQ(api.get(path).status, 400) << path;
    EXPECT_EQ(api.get("customers?q=A").status, 200);
}

// A full disk: SQLite held to a small size, PostgreSQL refusing with its disk_full error. Writes
// get a clear message and keep nothing half-done; reads and the server go on.
TEST_F(ServerTest, AFullDiskRefusesWritesCleanlyAndReadsGoOn)
{
    const char *kFull = "Sunucunun diski dolu olduğu için değişiklik kaydedilemedi; kayıtlı bilgileriniz korunuyor. "
                        "Lütfen sunucu yöneticinize bildirin.";
    if (testingPostgres()) {
        server.column("CREATE FUNCTION disk_is_full() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                      "RAISE EXCEPTION 'could not extend file' USING ERRCODE = 'disk_full'; END $$");
        server.column(
            "CREATE TRIGGER disk_is_full AFTER INSERT ON payments FOR EACH ROW EXECUTE FUNCTION disk_is_full()");
    } else {
        server.stop();
        ASSERT_TRUE(server.start({"--max-db-mb", "1"}));
    }
    Api api = owner();
    const json before = api.get("works").body;
    const int64_t works = server.count("SELECT COUNT(*) FROM works");
    const int64_t payments = server.count("SELECT COUNT(*) FROM payments");
    json item{{"name", std::string(140, 'x')}, {"qty", 1}, {"price", 10}, {"note", std::string(290, 'y')}};
    json body{{"new_customer", {{"name", "Dolu Disk"}}},
              {"items", json::array()},
              {"note", std::string(990, 'n')},
              {"advance", 5},
              {"method", "nakit"}};
    for (int i = 0; i < 100; ++i)
        body["items"].push_back(item);
    int accepted = 0;
    Reply refused;
    for (int i = 0; i < 400 && refused.status == 0; ++i) {
        Reply r = api.post("works", body);
        if (r.status == 200)
            ++accepted;
        else
            refused = r;
    }
    EXPECT_EQ(refused.status, 507) << refused.body.dump();
    EXPECT_EQ(refused.message(), kFull);
    // Nothing of the refused work was kept: every work has its advance, every count its rows.
    EXPECT_EQ(server.count("SELECT COUNT(*) FROM works"), works + accepted);
    EXPECT_EQ(server.count("SELECT COUNT(*) FROM payments"), payments + accepted);
    EXPECT_EQ(server.count("SELECT COUNT(*) FROM works w WHERE w.paid <> "
                           "(SELECT COALESCE(SUM(amount), 0) FROM payments x WHERE x.work_id = w.id)"),
              0);
    // Reads go on, also for a session that is new to them, and answer what is there.
    for (int i = 0; i < 3; ++i) {
        Reply list = api.get("works");
        ASSERT_EQ(list.status, 200);
        EXPECT_EQ(list.data()["total"], works + accepted);
    }
    if (accepted == 0)
        EXPECT_EQ(api.get("works").body, before);
    for (const char *path : {"customers", "dashboard", "auth/me", "settings"})
        EXPECT_EQ(api.get(path).status, 200) << path;
    EXPECT_EQ(api.post("works", body).status, 507);
    server.stop();
    if (!testingPostgres())
        EXPECT_EQ(server.column("PRAGMA integrity_check"), std::vector<std::string>{"ok"});
    // Room again: the same server takes writes.
    if (testingPostgres())
        server.column("DROP TRIGGER disk_is_full ON payments");
    ASSERT_TRUE(server.start());
    Api again = owner();
    EXPECT_EQ(again.post("works", body).status, 200);
}

// Two servers on one database, as behind a load balancer: what one writes the other answers at
// once, also where it had the answer kept in memory, and a session ended through one is refused
// by the other.
TEST_F(ServerTest, TwoServersOnOneDatabaseShareWritesAndSessions)
{
    ServerProcess second;
    second.adopt(server.database());
    ASSERT_TRUE(second.start({}, nullptr, false));
    Api one = owner();
    Api two(second.port());
    two.login("demo");

    Reply list = two.get("works");
    ASSERT_EQ(list.status, 200);
    const int64_t total = list.data()["total"];
    json w = newWork(one, 75);
    EXPECT_EQ(two.get("works").data()["total"], total + 1);
    const std::string customer = "customers/" + std::to_string(w["customer_id"].get<int64_t>());
    ASSERT_EQ(two.get(customer).status, 200);
    Reply renamed = one.put(customer, json{{"name", "Yeni Adıyla"}, {"consent_method", "yazili"}});
    ASSERT_EQ(renamed.status, 200) << renamed.message();
    EXPECT_EQ(two.get(customer).data()["customer"]["name"], "Yeni Adıyla");
    EXPECT_EQ(two.get("customers?q=Yeni").data()["items"].size(), 1u);

    // Signed out through one: refused by both.
    Api third(server.port());
    third.login("ayse");
    Api thirdOnTwo(second.port());
    thirdOnTwo.token = third.token;
    ASSERT_EQ(thirdOnTwo.get("auth/me").status, 200);
    ASSERT_EQ(third.post("auth/logout").status, 200);
    EXPECT_EQ(thirdOnTwo.get("auth/me").status, 401);
    // A password changed through one ends the user's other sessions on both.
    Api other(server.port());
    other.login("demo");
    Api otherOnTwo(second.port());
    otherOnTwo.token = other.token;
    ASSERT_EQ(otherOnTwo.get("works").status, 200);
    Reply changed = two.post("account/password",
                             json{{"current", kPassword}, {"new", "yeni-parola-7"}, {"repeat", "yeni-parola-7"}});
    ASSERT_EQ(changed.status, 200) << changed.message();
    EXPECT_EQ(otherOnTwo.get("works").status, 401);
    EXPECT_EQ(other.get("works").status, 401);
    EXPECT_EQ(two.get("works").status, 200);
    second.stop();
}

// kill -9 in the middle of 200 clients writing at once: whatever was answered 200 is there after
// a restart, receipt numbers stay unique, and every work's paid equals its payments.
TEST_F(ServerTest, KilledDuringConcurrentWritesLosesNothingAcknowledged)
{
    constexpr int kClients = 200, kTokens = 20;
    std::vector<std::string> tokens;
    for (int i = 0; i < kTokens; ++i)
        tokens.push_back(owner().token);
    std::atomic<bool> stop{false};
    std::mutex m;
    std::vector<std::pair<int64_t, std::string>> acknowledged; // work id, receipt
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&, i] {
            httplib::Client c("127.0.0.1", server.port());
            c.set_connection_timeout(5);
            c.set_read_timeout(10);
            httplib::Headers h{{"Authorization", "Bearer " + tokens[i % kTokens]}};
            const std::string body = json{
                {"new_customer", {{"name", "Kesinti " + std::to_string(i)}}},
                {"items", json::array({json{{"name", "Paça"}, {"qty", 1}, {"price", 90}}})},
                {"advance", 30},
                {"method", "nakit"}}.dump();
            while (!stop) {
                auto r = c.Post("/lumora/v1/works", h, body, "application/json");
                if (!r)
                    return; // the server is gone
                if (r->status != 200)
                    continue;
                json w = json::parse(r->body, nullptr, false);
                if (!w.is_object())
                    continue;
                std::lock_guard lock(m);
                acknowledged.emplace_back(w["data"]["work"]["id"].get<int64_t>(),
                                          w["data"]["work"]["receipt_no"].get<std::string>());
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ASSERT_EQ(kill(server.pid(), SIGKILL), 0);
    stop = true;
    for (auto &t : clients)
        t.join();
    server.stop(); // reaps it
    ASSERT_TRUE(server.start());
    std::lock_guard lock(m);
    EXPECT_GT(acknowledged.size(), 20u);
    auto ids = server.column("SELECT id || ' ' || receipt_no || ' ' || paid FROM works");
    std::set<std::string> stored(ids.begin(), ids.end());
    size_t missing = 0;
    for (auto &[id, receipt] : acknowledged)
        missing += stored.count(std::to_string(id) + " " + receipt + " 3000") == 0;
    EXPECT_EQ(missing, 0u) << "of " << acknowledged.size();
    EXPECT_EQ(server.count("SELECT COUNT(*) FROM (SELECT receipt_no FROM works GROUP BY business_id, receipt_no "
                           "HAVING COUNT(*) > 1) d"),
              0);
    EXPECT_EQ(server.count("SELECT COUNT(*) FROM works w WHERE w.paid <> "
                           "(SELECT COALESCE(SUM(amount), 0) FROM payments x WHERE x.work_id = w.id)"),
              0);
    Api api = owner();
    EXPECT_EQ(api.get("works").data()["total"], server.count("SELECT COUNT(*) FROM works"));
}

// A database written by a newer server is refused at start, with the reason in the log.
TEST_F(ServerTest, RefusesADatabaseWithANewerSchema)
{
    server.stop();
    server.column(testingPostgres() ? "UPDATE lumora_schema SET version = 99" : "PRAGMA user_version = 99");
    int code = 0;
    EXPECT_FALSE(server.start({}, &code));
    EXPECT_EQ(code, 1);
    EXPECT_NE(logOf(server).find("database schema is newer than this server (version 99)"), std::string::npos);
}

// Passwords come from PGPASSWORD or PGPASSFILE, never from the command line, where every user
// of the machine could read them.
TEST(ServerStart, RefusesAPasswordInTheDatabaseAddress)
{
    for (const char *db : {"postgresql://lumora:gizli-parola-1@127.0.0.1:1/lumora",
                           "postgres://127.0.0.1:1/lumora?password=gizli-parola-1"}) {
        SCOPED_TRACE(db);
        ServerProcess p;
        int code = 0;
        EXPECT_FALSE(p.start({"--db", db}, &code, false));
        EXPECT_EQ(code, 2);
        std::string log = logOf(p);
        EXPECT_NE(log.find("PGPASSWORD"), std::string::npos) << log;
        EXPECT_EQ(log.find("gizli-parola-1"), std::string::npos) << log;
    }
}

// A database that cannot be reached: the server answers with the envelope and status 500 while
// it is away, and serves again as soon as it is back, without a restart of its own.
TEST(PostgresRestart, ServerKeepsAnsweringAndRecovers)
{
    if (!testingPostgres())
        GTEST_SKIP() << "PostgreSQL only";
    // A cluster of this test's own: the shared one serves the tests running beside it.
    struct Cluster
    {
        std::string state = std::string(std::getenv("LUMORA_TEST_PG")) + ".restart-" + std::to_string(getpid());
        bool run(const char *cmd)
        {
            return std::system((std::string(LUMORA_PG_CLUSTER_SCRIPT) + " " + cmd + " " + state).c_str()) == 0;
        }
        ~Cluster() { run("stop"); }
    } cluster;
    ASSERT_TRUE(cluster.run("start"));
    setenv("LUMORA_TEST_PG", cluster.state.c_str(), 1);

    ServerProcess server;
    ASSERT_TRUE(server.start());
    Api api(server.port());
    api.login("demo");
    ASSERT_EQ(api.get("works").status, 200);

    ASSERT_TRUE(cluster.run("halt"));
    for (const char *path : {"works?page=2", "customers", "dashboard"}) {
        Reply r = api.get(path);
        EXPECT_EQ(r.status, 500) << path;
        EXPECT_EQ(r.message(), "Sunucuda beklenmeyen bir hata oluştu. Lütfen daha sonra tekrar deneyin.");
    }
    EXPECT_EQ(api.get("no-such-route").status, 404);

    ASSERT_TRUE(cluster.run("resume"));
    for (const char *path : {"works?page=3", "customers", "dashboard", "auth/me"})
        EXPECT_EQ(api.get(path).status, 200) << path;
    Reply created
        = api.post("works", json{{"new_customer", {{"name", "Yeniden Bağlanan"}}}, {"items", json::array({item(75)})}});
    EXPECT_EQ(created.status, 200) << created.message();
    server.stop();
}

} // namespace
} // namespace lumora::test
