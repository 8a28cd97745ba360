#include "db.h"

#include "db_postgres.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace lumora::server {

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

void Stmt::markEndsRead()
{
    m_pg->endsRead = true;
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
        // A shop's data lives in memory: an index read costs little more than a table read, so
        // the planner walks the list indexes in their order instead of sorting a whole table.
        pgExec(*m_pg, "SET random_page_cost = 1.1");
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
        c.m_pg->readTx = !write;
        if (!write) {
            c.m_pg->beginPending = true;
            c.m_inTx = true;
            return;
        }
        c.exec("BEGIN");
        c.m_inTx = true;
        {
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
    if (m_c.m_pg && m_c.m_pg->beginPending) { // nothing ran, nothing was sent
        m_c.m_pg->beginPending = false;
        m_c.m_inTx = false;
        return;
    }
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
    if (m_c.m_pg && m_c.m_pg->beginPending) {
        m_c.m_pg->beginPending = false;
        return;
    }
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

} // namespace lumora::server
