#pragma once
// Thin SQLite layer: one connection per thread, cached prepared statements,
// bound parameters only.
#include <sqlite3.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace lumora::server {

struct DbError : std::runtime_error
{
    using std::runtime_error::runtime_error;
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

class Stmt
{
public:
    Stmt(Connection &c, sqlite3_stmt *s, bool owned);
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

    bool hasParam(const char *name) const { return sqlite3_bind_parameter_index(m_s, name) != 0; }

    template <class... A> Stmt &args(const A &...a)
    {
        int i = 0;
        (bind(++i, a), ...);
        return *this;
    }

    bool step(); // true while a row is available
    void run()
    {
        while (step()) { }
    }

    int64_t i64(int col) const { return sqlite3_column_int64(m_s, col); }
    int i32(int col) const { return sqlite3_column_int(m_s, col); }
    double dbl(int col) const { return sqlite3_column_double(m_s, col); }
    std::string text(int col) const;
    bool isNull(int col) const { return sqlite3_column_type(m_s, col) == SQLITE_NULL; }
    std::optional<int64_t> optI64(int col) const
    {
        return isNull(col) ? std::nullopt : std::optional<int64_t>(i64(col));
    }

private:
    int index(const char *name);
    Connection *m_c;
    sqlite3_stmt *m_s;
    bool m_owned;
};

class Connection
{
public:
    explicit Connection(const std::string &path);
    ~Connection();
    Connection(const Connection &) = delete;

    Stmt prepare(const char *sql); // cached by SQL text
    void exec(const char *sql);
    int64_t lastId() const { return sqlite3_last_insert_rowid(m_db); }
    int changes() const { return sqlite3_changes(m_db); }
    sqlite3 *raw() { return m_db; }
    [[noreturn]] void fail(const char *what);

private:
    sqlite3 *m_db = nullptr;
    std::unordered_map<std::string, sqlite3_stmt *> m_cache;
};

// RAII transaction; writes take the lock up front (IMMEDIATE) so that two
// writers never deadlock on a read-to-write upgrade.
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

// Per-thread connection to the server's database.
void setDatabasePath(std::string path);
Connection &db();
// Creates or upgrades the schema; returns the schema version.
int migrate(Connection &c);

} // namespace lumora::server
