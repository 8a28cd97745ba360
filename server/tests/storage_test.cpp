// The storage under the API, on whichever backend this run uses: parallel writers, schema
// versions, the database address, and (PostgreSQL) a restart of the database under a running
// server.
#include "server_fixture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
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
