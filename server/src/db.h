#pragma once
// Thin database layer over SQLite or PostgreSQL: a small pool of connections, cached prepared
// statements, bound parameters only. Statements, connections and transactions in db.cpp (the
// PostgreSQL side in db_postgres.cpp), the pool in db_pool.cpp, migrations in db_migrate.cpp.
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace lumora::server {

struct DbError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

// The disk (or the size the database may have) is full: nothing was written.
struct StorageFull : DbError
{
    using DbError::DbError;
};

// Joins pieces of SQL at compile time, so a statement built from a shared column list is
// still one constant: sqlJoin("SELECT ", kColumns, " FROM t").data().
template <size_t... N> constexpr std::array<char, (N + ...) - sizeof...(N) + 1> sqlJoin(const char (&...parts)[N])
{
    std::array<char, (N + ...) - sizeof...(N) + 1> out{};
    size_t at = 0;
    auto append = [&](const char *p, size_t n) {
        for (size_t i = 0; i + 1 < n; ++i)
            out[at++] = p[i];
    };
    (append(parts, N), ...);
    return out;
}

class Connection;
struct PgStatement;

enum class Backend { Sqlite, Postgres };

// One statement with its bound parameters. SQL is written once, in SQLite's dialect with "?",
// "?N" or ":name" parameters; on PostgreSQL it is translated when prepared (pg_sql.h).
class Stmt
{
public:
    Stmt(Connection &c, sqlite3_stmt *s, bool owned);
    Stmt(Connection &c, std::unique_ptr<PgStatement> pg);
    Stmt(Stmt &&o) noexcept;
    Stmt(const Stmt &) = delete;
    ~Stmt();

    Stmt &bind(int i, int64_t v);
    Stmt &bind(int i, int v) { return bind(i, static_cast<int64_t>(v)); }
    Stmt &bind(int i, double v);
    Stmt &bind(int i, const std::string &v);
    Stmt &bind(int i, const char *v) { return bind(i, std::string(v)); }
    Stmt &bindBlob(int i, const std::string &v);
    Stmt &bindNull(int i);
    template <class T> Stmt &bind(int i, const std::optional<T> &v) { return v ? bind(i, *v) : bindNull(i); }
    // Named parameters (":name").
    template <class T> Stmt &bind(const char *name, const T &v) { return bind(index(name), v); }

    bool hasParam(const char *name) const;

    template <class... A> Stmt &args(const A &...a)
    {
        int i = 0;
        (bind(++i, a), ...);
        return *this;
    }

    // The last statement of a read transaction (Tx(c, false)): on PostgreSQL its COMMIT goes in
    // the statement's own round trip. The Tx is still committed as usual; a statement run after
    // this one reads in a transaction of its own.
    Stmt &endsRead()
    {
        if (m_pg)
            markEndsRead();
        return *this;
    }

    bool step(); // true while a row is available
    void run()
    {
        while (step()) { }
    }

    int64_t i64(int col) const { return m_pg ? pgI64(col) : sqlite3_column_int64(m_s, col); }
    int i32(int col) const { return m_pg ? static_cast<int>(pgI64(col)) : sqlite3_column_int(m_s, col); }
    double dbl(int col) const;
    std::string text(int col) const;
    bool isNull(int col) const { return m_pg ? pgIsNull(col) : sqlite3_column_type(m_s, col) == SQLITE_NULL; }
    std::optional<int64_t> optI64(int col) const
    {
        return isNull(col) ? std::nullopt : std::optional<int64_t>(i64(col));
    }

private:
    int index(const char *name);
    void markEndsRead();
    int64_t pgI64(int col) const;
    bool pgIsNull(int col) const;
    Connection *m_c;
    sqlite3_stmt *m_s = nullptr;
    bool m_owned = false;
    std::unique_ptr<PgStatement> m_pg;
};

struct PgConnection;

// A connection to either backend: a file path opens SQLite, a "postgresql://" or
// "postgres://" URI opens PostgreSQL (libpq takes the password from PGPASSWORD or PGPASSFILE).
class Connection
{
public:
    explicit Connection(const std::string &target);
    ~Connection();
    Connection(const Connection &) = delete;

    Backend backend() const { return m_pg ? Backend::Postgres : Backend::Sqlite; }
    Stmt prepare(const char *sql); // cached by SQL text
    void exec(const char *sql);
    int64_t lastId();
    int changes() const;
    [[noreturn]] void fail(const char *what);
    // False once the server is gone; the pool then opens a new connection.
    bool usable();
    bool inTx() const { return m_inTx; }

private:
    friend class Stmt;
    friend class Tx;
    sqlite3 *m_db = nullptr;
    std::unique_ptr<PgConnection> m_pg;
    std::unordered_map<std::string, sqlite3_stmt *> m_cache;
    bool m_inTx = false;
};

// RAII transaction. Writes take the write lock up front (SQLite: IMMEDIATE; PostgreSQL: a
// transaction-scoped advisory lock) so that two writers never deadlock and read what the
// previous writer committed; reads see one snapshot.
class Tx
{
public:
    explicit Tx(Connection &c, bool write = true);
    ~Tx();
    void commit();

private:
    Connection &m_c;
    bool m_done = false;
};

bool isPostgresTarget(const std::string &target);
// SQLite: the database file grows to at most `bytes` on every connection opened later (0: no limit).
void setSqliteSizeLimit(int64_t bytes);
// A target fit to be shown: a URI's password is blanked out.
std::string displayedTarget(const std::string &target);

// The connections of the server: at most `poolSize` at once, each lent to one request at a time.
void setDatabase(std::string target, int poolSize);
// Lends a connection to this thread for its lifetime; db() returns it. Nested leases share it.
class DbLease
{
public:
    DbLease();
    ~DbLease();
    DbLease(const DbLease &) = delete;
    DbLease &operator=(const DbLease &) = delete;

private:
    Connection *m_c = nullptr;
};
// The connection leased to this thread; without a lease, one of the thread's own.
Connection &db();
// Creates or upgrades the schema; returns the schema version. Refuses a newer schema.
int migrate(Connection &c);
// The schema versions of a backend, oldest first (db_schema.cpp).
const std::vector<const char *> &schemaMigrations(Backend b);
// SQL to run, inside the transaction, before and after writing a whole shop at once (the demo
// data); nullptr when the backend needs none.
const char *bulkWriteStart(Backend b);
const char *bulkWriteEnd(Backend b);

} // namespace lumora::server
