#pragma once
// The PostgreSQL side of the database layer (libpq): a connection, a statement with its bound
// values and result, and running them. Only db.cpp uses it.
#include "db.h"
#include "pg_sql.h"

#include <libpq-fe.h>

#include <string>
#include <unordered_map>
#include <vector>

namespace lumora::server {

// PostgreSQL type ids of the parameters and results this layer handles (pg_type.h).
inline constexpr Oid kBoolOid = 16, kByteaOid = 17, kInt8Oid = 20, kFloat8Oid = 701;
// Every write transaction on PostgreSQL holds this transaction-scoped advisory lock: writers
// run one after another, as on SQLite, so the upkeep triggers never deadlock one another.
inline constexpr const char *kWriteLockSql = "SELECT pg_advisory_xact_lock(7652001)";
inline constexpr const char *kReadBeginSql = "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY";

struct PgConnection
{
    PGconn *conn = nullptr;
    std::unordered_map<std::string, PgSql> translated; // by the SQL as written
    std::unordered_map<std::string, std::string> prepared; // text and parameter types → statement name
    int changes = 0;
    // A read transaction's BEGIN, not sent yet: it goes with the transaction's first statement
    // in one round trip (a read that runs no statement sends neither BEGIN nor COMMIT).
    bool beginPending = false;
    bool readTx = false; // the open Tx only reads
    // plan_cache_mode as last set: 1 one plan kept per statement, 0 planned for its values
    // (PgSql::planPerValue), -1 unknown (a rollback may have undone the setting).
    int genericPlans = -1;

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
    bool endsRead = false; // Stmt::endsRead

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

// Throws the failure of `res` (or of the connection): StorageFull for a full disk, DbError
// otherwise, with the primary message only.
[[noreturn]] void pgFail(PgConnection &pg, const PGresult *res, const char *what);
void pgExec(PgConnection &pg, const char *sql);
// Prepares (once per connection) and runs the statement; a change outside a transaction runs
// in one of its own under the write lock.
PGresult *pgExecute(PgConnection &pg, bool inTx, PgStatement &p);

} // namespace lumora::server
