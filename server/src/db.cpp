#include "db.h"

#include <libpq-fe.h>

#include <strings.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace lumora::server {

namespace {

// PostgreSQL type ids of the parameters and results this layer handles (pg_type.h).
constexpr Oid kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kFloat8Oid = 701;
// Every write transaction on PostgreSQL holds this transaction-scoped advisory lock: writers
// run one after another, as on SQLite, so the upkeep triggers never deadlock one another.
constexpr const char *kWriteLockSql = "SELECT pg_advisory_xact_lock(7652001)";

bool isWord(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_';
}

} // namespace

// A statement translated for PostgreSQL.
struct PgSql
{
    std::string text; // "$n" parameters
    std::vector<std::string> names; // ":name" of $1, $2, ... (empty for positional ones)
    int params = 0;
    bool write = false; // changes data: runs under the write lock
};

// "?", "?N" and ":name" become "$n" (a name used twice is one parameter); LIKE becomes ILIKE,
// as SQLite's LIKE ignores the case of ASCII letters. Quoted text is left alone.
static PgSql toPostgres(const char *sql)
{
    PgSql out;
    std::string &t = out.text;
    int positional = 0;
    bool quoted = false;
    for (const char *p = sql; *p; ++p) {
        char ch = *p;
        if (quoted) {
            t += ch;
            if (ch == '\'')
                quoted = false;
            continue;
        }
        if (ch == '\'') {
            quoted = true;
            t += ch;
        } else if (ch == '?') {
            int n = 0;
            const char *q = p + 1;
            while (*q >= '0' && *q <= '9')
                n = n * 10 + (*q++ - '0');
            if (q == p + 1)
                n = ++positional;
            else
                p = q - 1;
            out.params = std::max(out.params, n);
            t += "$" + std::to_string(n);
        } else if (ch == ':' && p[1] == ':') {
            t += "::";
            ++p;
        } else if (ch == ':' && isWord(p[1])) {
            const char *q = p + 1;
            while (isWord(*q))
                ++q;
            std::string name(p, q);
            size_t i = 0;
            while (i < out.names.size() && out.names[i] != name)
                ++i;
            if (i == out.names.size())
                out.names.push_back(name);
            t += "$" + std::to_string(i + 1);
            p = q - 1;
        } else if (ch == 'L' && std::strncmp(p, "LIKE", 4) == 0 && (p == sql || !isWord(p[-1])) && !isWord(p[4])) {
            t += "ILIKE";
            p += 3;
        } else {
            t += ch;
        }
    }
    out.params = std::max(out.params, static_cast<int>(out.names.size()));
    const char *s = sql;
    while (*s == ' ' || *s == '\n' || *s == '\t')
        ++s;
    out.write = strncasecmp(s, "SELECT", 6) != 0 && strncasecmp(s, "WITH", 4) != 0;
    return out;
}

struct PgConnection
{
    PGconn *conn = nullptr;
    std::unordered_map<std::string, PgSql> translated; // by the SQL as written
    std::unordered_map<std::string, std::string> prepared; // text and parameter types → statement name
    int changes = 0;

    ~PgConnection()
    {
        if (conn)
            PQfinish(conn);
    }
};

struct PgStatement
{
    const PgSql *sql;
    std::vector<std::string> values;
    std::vector<Oid> types;
    std::vector<int> formats;
    std::vector<char> nulls;
    PGresult *res = nullptr;
    int row = -1, rows = 0;

    ~PgStatement()
    {
        if (res)
            PQclear(res);
    }

    void slot(int i, Oid type, int format, std::string value, bool null)
    {
        if (i < 1 || i > sql->params)
            throw DbError("SQL parameter " + std::to_string(i) + " out of range");
        size_t at = static_cast<size_t>(i - 1);
        types[at] = type;
        formats[at] = format;
        values[at] = std::move(value);
        nulls[at] = null;
    }
};

// ---- PostgreSQL execution -------------------------------------------------------------------------

[[noreturn]] static void pgFail(PgConnection &pg, const PGresult *res, const char *what)
{
    // The primary message only: the detail lines may quote stored values (customers' data).
    const char *primary = res ? PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    std::string msg = primary ? primary : res ? PQresultErrorMessage(res) : PQerrorMessage(pg.conn);
    while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
        msg.pop_back();
    const char *state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
    // disk_full, and a configured limit such as temp_file_limit.
    if (state && (std::strcmp(state, "53100") == 0 || std::strcmp(state, "53400") == 0))
        throw StorageFull(std::string("postgresql ") + what + " [" + state + "]: " + msg);
    throw DbError(std::string("postgresql ") + what + (state ? std::string(" [") + state + "]" : "") + ": " + msg);
}

static void pgExec(PgConnection &pg, const char *sql)
{
    PGresult *r = PQexec(pg.conn, sql);
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        try {
            pgFail(pg, r, "exec");
        } catch (...) {
            PQclear(r);
            throw;
        }
    }
    PQclear(r);
}

static PGresult *pgExecute(PgConnection &pg, bool inTx, PgStatement &p)
{
    const int n = p.sql->params;
    std::string key = p.sql->text;
    key += '\x01';
    for (int i = 0; i < n; ++i)
        key += std::to_string(p.types[static_cast<size_t>(i)]) + ",";
    auto it = pg.prepared.find(key);
    if (it == pg.prepared.end()) {
        std::string name = "s" + std::to_string(pg.prepared.size() + 1);
        PGresult *r = PQprepare(pg.conn, name.c_str(), p.sql->text.c_str(), n, p.types.data());
        bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
        if (!ok) {
            try {
                pgFail(pg, r, "prepare");
            } catch (...) {
                PQclear(r);
                throw;
            }
        }
        PQclear(r);
        it = pg.prepared.emplace(key, name).first;
    }
    std::vector<const char *> values(static_cast<size_t>(n));
    std::vector<int> lengths(static_cast<size_t>(n));
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
        values[i] = p.nulls[i] ? nullptr : p.values[i].data();
        lengths[i] = static_cast<int>(p.values[i].size());
    }
    // A change outside a transaction still takes the write lock, in a transaction of its own.
    bool own = p.sql->write && !inTx;
    if (own) {
        pgExec(pg, "BEGIN");
        pgExec(pg, kWriteLockSql);
    }
    PGresult *r = PQexecPrepared(pg.conn, it->second.c_str(), n, values.data(), lengths.data(), p.formats.data(), 0);
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        try {
            pgFail(pg, r, "step");
        } catch (...) {
            PQclear(r);
            if (own && PQstatus(pg.conn) == CONNECTION_OK) {
                PGresult *rb = PQexec(pg.conn, "ROLLBACK");
                PQclear(rb);
            }
            throw;
        }
    }
    const char *changed = PQcmdTuples(r);
    pg.changes = *changed ? std::atoi(changed) : 0;
    if (own) {
        try {
            pgExec(pg, "COMMIT");
        } catch (...) {
            PQclear(r);
            throw;
        }
    }
    return r;
}

// ---- statements -----------------------------------------------------------------------------------

Stmt::Stmt(Connection &c, sqlite3_stmt *s, bool owned)
    : m_c(&c)
    , m_s(s)
    , m_owned(owned)
{
}
Stmt::Stmt(Connection &c, std::unique_ptr<PgStatement> pg)
    : m_c(&c)
    , m_pg(std::move(pg))
{
}
Stmt::Stmt(Stmt &&o) noexcept
    : m_c(o.m_c)
    , m_s(o.m_s)
    , m_owned(o.m_owned)
    , m_pg(std::move(o.m_pg))
{
    o.m_s = nullptr;
}
Stmt::~Stmt()
{
    if (!m_s)
        return;
    if (m_owned) {
        sqlite3_finalize(m_s);
    } else {
        sqlite3_reset(m_s);
        sqlite3_clear_bindings(m_s);
    }
}

static void check(Connection &c, int rc, const char *what)
{
    if (rc != SQLITE_OK)
        c.fail(what);
}

Stmt &Stmt::bind(int i, int64_t v)
{
    if (m_pg)
        m_pg->slot(i, kInt8Oid, 0, std::to_string(v), false);
    else
        check(*m_c, sqlite3_bind_int64(m_s, i, v), "bind");
    return *this;
}
Stmt &Stmt::bind(int i, double v)
{
    if (m_pg) {
        char buf[40];
        std::snprintf(buf, sizeof buf, "%.17g", v);
        m_pg->slot(i, kFloat8Oid, 0, buf, false);
    } else {
        check(*m_c, sqlite3_bind_double(m_s, i, v), "bind");
    }
    return *this;
}
Stmt &Stmt::bind(int i, const std::string &v)
{
    if (m_pg) {
        // PostgreSQL text cannot hold NUL; refused rather than cut short.
        if (v.find('\0') != std::string::npos)
            throw DbError("text with a NUL character");
        // Type left to the server, which takes it from the column or operator (citext, text).
        m_pg->slot(i, 0, 0, v, false);
    } else {
        check(*m_c, sqlite3_bind_text(m_s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT), "bind");
    }
    return *this;
}
Stmt &Stmt::bindBlob(int i, const std::string &v)
{
    if (m_pg)
        m_pg->slot(i, kByteaOid, 1, v, false);
    else
        check(*m_c, sqlite3_bind_blob(m_s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT), "bind");
    return *this;
}
Stmt &Stmt::bindNull(int i)
{
    if (m_pg)
        m_pg->slot(i, 0, 0, {}, true);
    else
        check(*m_c, sqlite3_bind_null(m_s, i), "bind");
    return *this;
}

bool Stmt::hasParam(const char *name) const
{
    if (!m_pg)
        return sqlite3_bind_parameter_index(m_s, name) != 0;
    for (auto &n : m_pg->sql->names)
        if (n == name)
            return true;
    return false;
}

int Stmt::index(const char *name)
{
    if (m_pg) {
        auto &names = m_pg->sql->names;
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return static_cast<int>(i + 1);
        throw DbError(std::string("unknown SQL parameter ") + name);
    }
    int i = sqlite3_bind_parameter_index(m_s, name);
    if (i == 0)
        throw DbError(std::string("unknown SQL parameter ") + name);
    return i;
}

bool Stmt::step()
{
    if (m_pg) {
        PgStatement &p = *m_pg;
        if (!p.res) {
            p.res = pgExecute(*m_c->m_pg, m_c->m_inTx, p);
            p.rows = PQntuples(p.res);
            p.row = 0;
        } else {
            ++p.row;
        }
        return p.row < p.rows;
    }
    int rc = sqlite3_step(m_s);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    m_c->fail("step");
}

int64_t Stmt::pgI64(int col) const
{
    const PGresult *r = m_pg->res;
    const char *v = PQgetvalue(r, m_pg->row, col);
    if (PQftype(r, col) == kBoolOid)
        return *v == 't' ? 1 : 0;
    return std::strtoll(v, nullptr, 10);
}

bool Stmt::pgIsNull(int col) const
{
    return PQgetisnull(m_pg->res, m_pg->row, col) != 0;
}

double Stmt::dbl(int col) const
{
    if (m_pg)
        return std::strtod(PQgetvalue(m_pg->res, m_pg->row, col), nullptr);
    return sqlite3_column_double(m_s, col);
}

static int hexValue(char ch)
{
    return ch >= '0' && ch <= '9' ? ch - '0' : ch >= 'a' && ch <= 'f' ? ch - 'a' + 10 : ch - 'A' + 10;
}

std::string Stmt::text(int col) const
{
    if (m_pg) {
        const PGresult *r = m_pg->res;
        const char *v = PQgetvalue(r, m_pg->row, col);
        size_t n = static_cast<size_t>(PQgetlength(r, m_pg->row, col));
        if (PQftype(r, col) == kByteaOid && n >= 2 && v[0] == '\\' && v[1] == 'x') {
            std::string out;
            for (size_t i = 2; i + 1 < n; i += 2)
                out += static_cast<char>(hexValue(v[i]) * 16 + hexValue(v[i + 1]));
            return out;
        }
        return std::string(v, n);
    }
    auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_s, col));
    if (!p)
        return {};
    return std::string(p, static_cast<size_t>(sqlite3_column_bytes(m_s, col)));
}

// ---- connections ----------------------------------------------------------------------------------

bool isPostgresTarget(const std::string &target)
{
    return target.rfind("postgresql://", 0) == 0 || target.rfind("postgres://", 0) == 0;
}

std::string displayedTarget(const std::string &target)
{
    if (!isPostgresTarget(target))
        return target;
    // scheme://user:password@host...: the password never reaches a log.
    size_t start = target.find("://") + 3;
    size_t at = target.find('@', start);
    size_t slash = target.find('/', start);
    if (at == std::string::npos || (slash != std::string::npos && slash < at))
        return target;
    size_t colon = target.find(':', start);
    if (colon == std::string::npos || colon > at)
        return target;
    return target.substr(0, colon) + ":***" + target.substr(at);
}

namespace {
std::atomic<int64_t> g_sqliteSizeLimit{0};
}

Connection::Connection(const std::string &target)
{
    if (isPostgresTarget(target)) {
        m_pg = std::make_unique<PgConnection>();
        m_pg->conn = PQconnectdb(target.c_str());
        if (PQstatus(m_pg->conn) != CONNECTION_OK) {
            std::string msg = PQerrorMessage(m_pg->conn);
            while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' '))
                msg.pop_back();
            throw DbError("cannot connect to " + displayedTarget(target) + ": " + msg);
        }
        pgExec(*m_pg, "SET client_min_messages = warning");
        return;
    }
    int rc = sqlite3_open_v2(target.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
        sqlite3_close(m_db);
        m_db = nullptr;
        throw DbError("cannot open database: " + msg);
    }
    sqlite3_busy_timeout(m_db, 10000);
    // Plans stay as prepared: otherwise every statement with a bound LIKE pattern is compiled
    // again whenever the pattern is bound, i.e. on every search. (No searched column has a
    // collation that would let a pattern's prefix use an index anyway.)
    sqlite3_db_config(m_db, SQLITE_DBCONFIG_ENABLE_QPSG, 1, nullptr);
    exec("PRAGMA foreign_keys = ON");
    exec("PRAGMA synchronous = NORMAL");
    // Map the file instead of copying pages through read(): list answers touch most of it.
    exec("PRAGMA mmap_size = 268435456");
    exec("PRAGMA cache_size = -8000");
    if (int64_t limit = g_sqliteSizeLimit.load()) {
        int64_t pageSize = 4096;
        {
            auto s = prepare("PRAGMA page_size");
            if (s.step())
                pageSize = s.i64(0);
        }
        exec(("PRAGMA max_page_count = " + std::to_string(std::max<int64_t>(1, limit / pageSize))).c_str());
    }
}

void setSqliteSizeLimit(int64_t bytes)
{
    g_sqliteSizeLimit = bytes;
}

Connection::~Connection()
{
    for (auto &[k, s] : m_cache)
        sqlite3_finalize(s);
    if (m_db)
        sqlite3_close(m_db);
}

void Connection::fail(const char *what)
{
    if ((sqlite3_extended_errcode(m_db) & 0xff) == SQLITE_FULL)
        throw StorageFull(std::string("sqlite ") + what + ": " + sqlite3_errmsg(m_db));
    throw DbError(std::string("sqlite ") + what + ": " + sqlite3_errmsg(m_db));
}

Stmt Connection::prepare(const char *sql)
{
    if (m_pg) {
        auto t = m_pg->translated.find(sql);
        if (t == m_pg->translated.end())
            t = m_pg->translated.emplace(sql, toPostgres(sql)).first;
        auto p = std::make_unique<PgStatement>();
        p->sql = &t->second;
        size_t n = static_cast<size_t>(t->second.params);
        p->values.resize(n);
        p->types.assign(n, 0);
        p->formats.assign(n, 0);
        p->nulls.assign(n, 1);
        return Stmt(*this, std::move(p));
    }
    auto it = m_cache.find(sql);
    if (it != m_cache.end() && !sqlite3_stmt_busy(it->second))
        return Stmt(*this, it->second, false);
    sqlite3_stmt *s = nullptr;
    bool cacheIt = it == m_cache.end();
    if (sqlite3_prepare_v3(m_db, sql, -1, cacheIt ? SQLITE_PREPARE_PERSISTENT : 0, &s, nullptr) != SQLITE_OK)
        fail("prepare");
    if (cacheIt) {
        m_cache.emplace(sql, s);
        return Stmt(*this, s, false);
    }
    return Stmt(*this, s, true); // the cached one is in use further up the stack
}

void Connection::exec(const char *sql)
{
    if (m_pg) {
        pgExec(*m_pg, sql);
        return;
    }
    char *err = nullptr;
    if (int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err); rc != SQLITE_OK) {
        std::string msg = err ? err : "?";
        sqlite3_free(err);
        if ((rc & 0xff) == SQLITE_FULL)
            throw StorageFull("sqlite exec: " + msg);
        throw DbError("sqlite exec: " + msg);
    }
}

int64_t Connection::lastId()
{
    if (!m_pg)
        return sqlite3_last_insert_rowid(m_db);
    // The identity sequence last drawn from by this session (no trigger inserts into one).
    auto s = prepare("SELECT lastval()");
    s.step();
    return s.i64(0);
}

int Connection::changes() const
{
    return m_pg ? m_pg->changes : sqlite3_changes(m_db);
}

bool Connection::usable()
{
    if (!m_pg)
        return true;
    // Reads what the server sent meanwhile: a restart shows up as a closed connection.
    if (PQstatus(m_pg->conn) == CONNECTION_OK)
        PQconsumeInput(m_pg->conn);
    return PQstatus(m_pg->conn) == CONNECTION_OK && PQtransactionStatus(m_pg->conn) == PQTRANS_IDLE;
}

Tx::Tx(Connection &c, bool write)
    : m_c(c)
{
    if (c.m_pg) {
        c.exec(write ? "BEGIN" : "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
        c.m_inTx = true;
        if (write) {
            try {
                c.exec(kWriteLockSql);
            } catch (...) {
                c.m_inTx = false;
                try {
                    c.exec("ROLLBACK");
                } catch (...) {
                }
                throw;
            }
        }
        return;
    }
    c.exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
    c.m_inTx = true;
}
Tx::~Tx()
{
    if (!m_done) {
        m_c.m_inTx = false;
        try {
            m_c.exec("ROLLBACK");
        } catch (...) {
        }
    }
}
void Tx::commit()
{
    m_c.m_inTx = false;
    m_done = true;
    try {
        m_c.exec("COMMIT");
    } catch (...) {
        // A commit refused (a full disk) must not leave the pooled connection in its transaction.
        try {
            m_c.exec("ROLLBACK");
        } catch (...) {
        }
        throw;
    }
}

// ---- the pool -------------------------------------------------------------------------------------

namespace {

class Pool
{
public:
    void configure(std::string target, int size)
    {
        std::lock_guard lock(m_mutex);
        m_target = std::move(target);
        m_size = size;
        m_idle.clear();
    }

    std::unique_ptr<Connection> acquire()
    {
        std::unique_lock lock(m_mutex);
        m_free.wait(lock, [this] { return m_out < m_size; });
        ++m_out;
        while (!m_idle.empty()) {
            auto c = std::move(m_idle.back());
            m_idle.pop_back();
            lock.unlock();
            if (c->usable())
                return c;
            c.reset(); // gone with a restart of the server: opened anew below
            lock.lock();
        }
        std::string target = m_target;
        lock.unlock();
        try {
            return std::make_unique<Connection>(target);
        } catch (...) {
            giveBack(nullptr);
            throw;
        }
    }

    void giveBack(std::unique_ptr<Connection> c)
    {
        bool keep = c && c->usable();
        std::lock_guard lock(m_mutex);
        --m_out;
        if (keep)
            m_idle.push_back(std::move(c));
        m_free.notify_one();
    }

    std::string target()
    {
        std::lock_guard lock(m_mutex);
        return m_target;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_free;
    std::vector<std::unique_ptr<Connection>> m_idle;
    std::string m_target;
    int m_size = 1;
    int m_out = 0;
};

// Never destroyed: threads may still give connections back while the program ends.
Pool &pool()
{
    static Pool *p = new Pool;
    return *p;
}

thread_local Connection *t_leased = nullptr;

} // namespace

void setDatabase(std::string target, int poolSize)
{
    pool().configure(std::move(target), poolSize < 1 ? 1 : poolSize);
}

DbLease::DbLease()
{
    if (t_leased)
        return; // an outer lease of this thread already holds one
    m_c = pool().acquire().release();
    t_leased = m_c;
}

DbLease::~DbLease()
{
    if (!m_c)
        return;
    t_leased = nullptr;
    pool().giveBack(std::unique_ptr<Connection>(m_c));
}

Connection &db()
{
    if (t_leased)
        return *t_leased;
    thread_local std::unique_ptr<Connection> own;
    if (!own || !own->usable())
        own = std::make_unique<Connection>(pool().target());
    return *own;
}

// ---- schema -----------------------------------------------------------------------------------------

int migrate(Connection &c)
{
    const auto &steps = schemaMigrations(c.backend());
    const int latest = static_cast<int>(steps.size());
    auto tooNew = [](int version) {
        return DbError("database schema is newer than this server (version " + std::to_string(version) + ")");
    };
    // All the steps of an upgrade in one transaction: one that fails half-way leaves the
    // database as it was, at its old version.
    if (c.backend() == Backend::Postgres) {
        Tx tx(c); // holds the write lock: servers starting together migrate one after another
        c.exec("CREATE TABLE IF NOT EXISTS lumora_schema(version INTEGER NOT NULL)");
        int version = 0;
        {
            auto s = c.prepare("SELECT version FROM lumora_schema");
            if (s.step())
                version = s.i32(0);
        }
        if (version > latest)
            throw tooNew(version);
        for (size_t v = static_cast<size_t>(version); v < steps.size(); ++v)
            c.exec(steps[v]);
        if (version < latest) {
            c.exec("DELETE FROM lumora_schema");
            c.prepare("INSERT INTO lumora_schema(version) VALUES (?)").args(latest).run();
        }
        tx.commit();
        return latest;
    }
    {
        auto s = c.prepare("PRAGMA journal_mode = WAL");
        s.run();
    }
    Tx tx(c);
    int version = 0;
    {
        auto s = c.prepare("PRAGMA user_version");
        if (s.step())
            version = s.i32(0);
    }
    if (version > latest)
        throw tooNew(version);
    for (size_t v = static_cast<size_t>(version); v < steps.size(); ++v)
        c.exec(steps[v]);
    if (version < latest)
        c.exec(("PRAGMA user_version = " + std::to_string(latest)).c_str());
    tx.commit();
    return latest;
}

} // namespace lumora::server
