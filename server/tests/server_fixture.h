#pragma once
// Starts lumora-server on a free loopback port with a temporary database and
// talks to it over HTTP. The database is an SQLite file, or, when LUMORA_TEST_PG names the state
// file of a running test cluster (pg_cluster.sh), a fresh PostgreSQL database of that cluster.
#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace lumora::test {

using json = nlohmann::ordered_json;

constexpr const char *kPassword = "demo-parola-1";
constexpr const char *kExpired = "Oturum süresi doldu. Lütfen yeniden giriş yapın.";

struct Reply
{
    int status = 0;
    json body;
    const json &data() const { return body.at("data"); }
    std::string message() const { return body.value("message", std::string()); }
};

// Whether this run's databases are PostgreSQL ones.
bool testingPostgres();
// A new, empty database of the test cluster and its URI; dropped again by dropClusterDatabase.
std::string makeClusterDatabase(const std::string &name);
void dropClusterDatabase(const std::string &name);
// Runs SQL text of many statements on a database (file or URI); false, with a failure, on error.
bool runSqlScript(const std::string &database, const std::string &sql);

class ServerProcess
{
public:
    // Epoch seconds the server starts its clock at: 2026-03-31 12:00:00 UTC.
    static constexpr int64_t kStart = 1774958400;

    ServerProcess() = default;
    ~ServerProcess();
    // Returns the exit status instead when the server quits during start-up.
    // Without the demo shop the database starts empty (extra may create a shop).
    // Started again after stop(), the server finds the same database.
    bool start(const std::vector<std::string> &extra = {}, int *exitCode = nullptr, bool demo = true);
    void stop();
    // Serves `database` (a file or a URI) instead of one made for this server; call before start().
    void adopt(const std::string &database);
    void setClock(int64_t epoch);
    // The server's time zone (TZ), UTC unless set before start().
    void setZone(std::string tz) { m_zone = std::move(tz); }
    int64_t clock() const { return m_clock; }
    int port() const { return m_port; }
    int pid() const { return m_pid; }
    const std::string &dir() const { return m_dir; }
    // What --db is given: the file's path or the database's URI.
    const std::string &database() const { return m_database; }

    // The first column of a statement run on the server's database, as text (NULL as "").
    // Parameters are "?1", "?2", ... and bound as text.
    std::vector<std::string> column(const std::string &sql, const std::vector<std::string> &params = {}) const;
    int64_t count(const std::string &sql) const;
    // Everything the database keeps, as bytes or text: what a copy of it would give away.
    std::string everything() const;

private:
    std::string m_dir;
    std::string m_database;
    std::string m_pgName; // the PostgreSQL database made for this server, dropped at the end
    int m_pid = -1;
    int m_port = 0;
    int64_t m_clock = kStart;
    std::string m_zone = "UTC";
};

class Api
{
public:
    explicit Api(int port);
    Reply get(const std::string &path);
    Reply post(const std::string &path, const json &body = json::object());
    Reply put(const std::string &path, const json &body);
    Reply del(const std::string &path);
    Reply raw(const std::string &method, const std::string &path, const std::string &body);
    // Signs in; fails the test when the login is refused.
    void login(const std::string &user, const std::string &password = kPassword);
    std::string token;

private:
    Reply wrap(const httplib::Result &r);
    httplib::Client m_client;
};

// A demo shop with three accounts: demo (owner), ayse (works, customers,
// payments, SMS), mehmet (works, customers).
class ServerTest : public ::testing::Test
{
protected:
    void SetUp() override;
    Api owner()
    {
        Api a(server.port());
        a.login("demo");
        return a;
    }
    Api as(const std::string &user)
    {
        Api a(server.port());
        a.login(user);
        return a;
    }
    // Creates a work for a new customer and returns its "work" object.
    json newWork(Api &api, double price = 100, double advance = 0, const std::string &phone = "");

    ServerProcess server;
};

} // namespace lumora::test
