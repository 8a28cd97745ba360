#include "server_fixture.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <signal.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

extern char **environ;

namespace lumora::test {

namespace fs = std::filesystem;

namespace {

// The test cluster's URI of its "postgres" database, from the state file pg_cluster.sh wrote.
std::string clusterUri()
{
    const char *state = std::getenv("LUMORA_TEST_PG");
    if (!state || !*state)
        return {};
    std::ifstream in(state);
    std::string uri;
    std::getline(in, uri);
    if (uri.empty()) {
        // Never fall back to SQLite quietly: the run would pass without testing PostgreSQL.
        std::fprintf(stderr, "LUMORA_TEST_PG=%s names no running test cluster\n", state);
        std::exit(1);
    }
    return uri;
}

std::string withDatabase(const std::string &uri, const std::string &name)
{
    return uri.substr(0, uri.rfind('/') + 1) + name;
}

struct PgLink
{
    explicit PgLink(const std::string &uri)
        : conn(PQconnectdb(uri.c_str()))
    {
        if (PQstatus(conn) != CONNECTION_OK)
            ADD_FAILURE() << "cannot connect to the test cluster: " << PQerrorMessage(conn);
    }
    ~PgLink() { PQfinish(conn); }
    // The first column of every row.
    std::vector<std::string> run(const std::string &sql, const std::vector<std::string> &params = {})
    {
        std::vector<const char *> values;
        for (auto &p : params)
            values.push_back(p.c_str());
        PGresult *r = PQexecParams(conn, sql.c_str(), static_cast<int>(values.size()), nullptr, values.data(), nullptr,
                                   nullptr, 0);
        std::vector<std::string> out;
        if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
            ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
        else
            for (int i = 0; i < PQntuples(r); ++i)
                out.emplace_back(PQnfields(r) ? PQgetvalue(r, i, 0) : "");
        PQclear(r);
        return out;
    }
    PGconn *conn;
};

} // namespace

bool testingPostgres()
{
    return !clusterUri().empty();
}

std::string makeClusterDatabase(const std::string &name)
{
    std::string cluster = clusterUri();
    PgLink link(cluster);
    link.run("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)");
    link.run("CREATE DATABASE \"" + name + "\"");
    return withDatabase(cluster, name);
}

void dropClusterDatabase(const std::string &name)
{
    PgLink(clusterUri()).run("DROP DATABASE IF EXISTS \"" + name + "\" WITH (FORCE)");
}

bool runSqlScript(const std::string &database, const std::string &sql)
{
    if (database.rfind("postgres", 0) == 0) {
        PgLink link(database);
        PGresult *r = PQexec(link.conn, sql.c_str());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
        if (!ok)
            ADD_FAILURE() << PQresultErrorMessage(r);
        PQclear(r);
        return ok;
    }
    sqlite3 *db = nullptr;
    bool ok = sqlite3_open(database.c_str(), &db) == SQLITE_OK;
    char *err = nullptr;
    if (ok && sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
        ADD_FAILURE() << (err ? err : "sqlite3_exec failed");
        ok = false;
    }
    sqlite3_free(err);
    sqlite3_close(db);
    return ok;
}

ServerProcess::~ServerProcess()
{
    stop();
    if (!m_pgName.empty())
        PgLink(clusterUri()).run("DROP DATABASE IF EXISTS \"" + m_pgName + "\" WITH (FORCE)");
    if (!m_dir.empty()) {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
}

void ServerProcess::adopt(const std::string &database)
{
    if (m_dir.empty()) {
        char tmpl[] = "/tmp/lumora-server-test-XXXXXX";
        if (!mkdtemp(tmpl))
            return;
        m_dir = tmpl;
    }
    m_database = database;
}

std::vector<std::string> ServerProcess::column(const std::string &sql, const std::vector<std::string> &params) const
{
    if (m_database.rfind("postgres", 0) == 0) {
        std::string text = sql;
        for (auto &ch : text)
            if (ch == '?')
                ch = '$';
        return PgLink(m_database).run(text, params);
    }
    std::vector<std::string> out;
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(m_database.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << "cannot open " << m_database;
        sqlite3_close(db);
        return out;
    }
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) {
        ADD_FAILURE() << sql << ": " << sqlite3_errmsg(db);
    } else {
        for (size_t i = 0; i < params.size(); ++i)
            sqlite3_bind_text(st, static_cast<int>(i + 1), params[i].data(), static_cast<int>(params[i].size()),
                              SQLITE_TRANSIENT);
        while (sqlite3_step(st) == SQLITE_ROW) {
            auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            out.emplace_back(t ? t : "");
        }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
}

int64_t ServerProcess::count(const std::string &sql) const
{
    auto rows = column(sql);
    return rows.size() == 1 ? std::stoll(rows[0]) : -1;
}

std::string ServerProcess::everything() const
{
    std::string out;
    if (m_database.rfind("postgres", 0) == 0) {
        PgLink link(m_database);
        for (auto &table : link.run("SELECT tablename FROM pg_tables WHERE schemaname = 'public'"))
            for (auto &row : link.run("SELECT x::text FROM \"" + table + "\" x"))
                out += row + "\n";
        return out;
    }
    for (const char *suffix : {"", "-wal"}) {
        std::ifstream in(m_database + suffix, std::ios::binary);
        out.append((std::istreambuf_iterator<char>(in)), {});
    }
    return out;
}

void ServerProcess::setClock(int64_t epoch)
{
    m_clock = epoch;
    std::string tmp = m_dir + "/clock.tmp";
    {
        std::ofstream(tmp) << epoch << "\n";
    }
    fs::rename(tmp, m_dir + "/clock");
}

bool ServerProcess::start(const std::vector<std::string> &extra, int *exitCode, bool demo)
{
    if (m_dir.empty()) {
        char tmpl[] = "/tmp/lumora-server-test-XXXXXX";
        if (!mkdtemp(tmpl))
            return false;
        m_dir = tmpl;
        m_database = m_dir + "/shop.db";
        if (std::string cluster = clusterUri(); !cluster.empty()) {
            std::string name
                = "shop_" + fs::path(m_dir).filename().string().substr(std::string("lumora-server-test-").size());
            PgLink(cluster).run("CREATE DATABASE \"" + name + "\"");
            m_pgName = name;
            m_database = withDatabase(cluster, name);
        }
    }
    setClock(m_clock);
    std::error_code gone;
    fs::remove(m_dir + "/port", gone); // from an earlier start
    std::vector<std::string> args = {
        LUMORA_SERVER_BINARY, "--db",           m_database,  "--listen", "127.0.0.1:0", "--port-file", m_dir + "/port",
        "--clock-file",       m_dir + "/clock", "--threads", "8"};
    if (demo)
        args.insert(args.end(), {"--seed", "demo", "--seed-customers", "12", "--demo-password", kPassword});
    args.insert(args.end(), extra.begin(), extra.end());
    std::vector<char *> argv;
    for (auto &a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    // Fixed zone so month and day boundaries are the same on every machine.
    std::vector<std::string> env = {"TZ=" + m_zone};
    for (char **e = environ; *e; ++e)
        if (std::string(*e).rfind("TZ=", 0) != 0)
            env.emplace_back(*e);
    std::vector<char *> envp;
    for (auto &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    std::string log = m_dir + "/server.log";
    posix_spawn_file_actions_addopen(&fa, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0)
        return false;
    m_pid = pid;

    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
        std::ifstream in(m_dir + "/port");
        if (in >> m_port && m_port > 0)
            return true;
        int status = 0;
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            if (exitCode)
                *exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void ServerProcess::stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 500; ++i) {
        if (waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(m_pid, SIGKILL);
    waitpid(m_pid, &status, 0);
    m_pid = -1;
}

Api::Api(int port)
    : m_client("127.0.0.1", port)
{
    m_client.set_connection_timeout(5);
    m_client.set_read_timeout(20);
}

Reply Api::wrap(const httplib::Result &r)
{
    Reply out;
    if (!r) {
        ADD_FAILURE() << "no answer from the server";
        return out;
    }
    out.status = r->status;
    out.body = json::parse(r->body, nullptr, false);
    EXPECT_TRUE(out.body.is_object()) << "not a JSON object: " << r->body;
    if (out.body.is_object()) {
        EXPECT_TRUE(out.body.contains("success"));
        if (out.status == 200) {
            EXPECT_EQ(out.body["success"], true) << r->body;
            EXPECT_TRUE(out.body["data"].is_object()) << r->body;
        } else {
            EXPECT_EQ(out.body["success"], false) << r->body;
            EXPECT_TRUE(out.body["message"].is_string() && !out.body["message"].get<std::string>().empty()) << r->body;
        }
    }
    return out;
}

static httplib::Headers headersFor(const std::string &token)
{
    httplib::Headers h{{"Accept", "application/json"}};
    if (!token.empty())
        h.emplace("Authorization", "Bearer " + token);
    return h;
}

Reply Api::get(const std::string &path)
{
    return wrap(m_client.Get(("/lumora/v1/" + path).c_str(), headersFor(token)));
}
Reply Api::post(const std::string &path, const json &body)
{
    return raw("POST", path, body.dump());
}
Reply Api::put(const std::string &path, const json &body)
{
    return raw("PUT", path, body.dump());
}
Reply Api::del(const std::string &path)
{
    return wrap(m_client.Delete(("/lumora/v1/" + path).c_str(), headersFor(token)));
}

Reply Api::raw(const std::string &method, const std::string &path, const std::string &body)
{
    std::string full = "/lumora/v1/" + path;
    const char *type = "application/json; charset=utf-8";
    if (method == "POST")
        return wrap(m_client.Post(full.c_str(), headersFor(token), body, type));
    if (method == "PUT")
        return wrap(m_client.Put(full.c_str(), headersFor(token), body, type));
    if (method == "DELETE")
        return wrap(m_client.Delete(full.c_str(), headersFor(token), body, type));
    return wrap(m_client.Get(full.c_str(), headersFor(token)));
}

void Api::login(const std::string &user, const std::string &password)
{
    Reply r = post("auth/login", json{{"login", user}, {"password", password}});
    ASSERT_EQ(r.status, 200) << r.message();
    token = r.data().at("token").get<std::string>();
}

void ServerTest::SetUp()
{
    int code = 0;
    ASSERT_TRUE(server.start({}, &code)) << "server did not start (exit " << code << ")";
}

json ServerTest::newWork(Api &api, double price, double advance, const std::string &phone)
{
    json body{{"new_customer", {{"name", "Deneme Müşteri"}, {"phone", phone}}},
              {"items", json::array({json{{"name", "Pantolon paça kısaltma"}, {"qty", 1}, {"price", price}}})}};
    if (advance > 0)
        body["advance"] = advance, body["method"] = "nakit";
    Reply r = api.post("works", body);
    EXPECT_EQ(r.status, 200) << r.message();
    return r.status == 200 ? r.data()["work"] : json::object();
}

} // namespace lumora::test
