#include "db_postgres.h"

#include <cstdlib>
#include <cstring>

namespace lumora::server {

[[noreturn]] void pgFail(PgConnection &pg, const PGresult *res, const char *what)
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

namespace {

// pgFail for a result of our own, cleared once the failure is taken from it.
[[noreturn]] void pgFailClearing(PgConnection &pg, PGresult *r, const char *what)
{
    try {
        pgFail(pg, r, what);
    } catch (...) {
        PQclear(r);
        throw;
    }
}

// The pending BEGIN and the first statement in one pipeline: one round trip instead of two.
// Returns the statement's result (a failed BEGIN shows as its failure).
PGresult *pgBeginAndExecute(PgConnection &pg, const char *name, int n, const char *const *values, const int *lengths,
                            const int *formats)
{
    if (!PQenterPipelineMode(pg.conn)
        || !PQsendQueryParams(pg.conn, kReadBeginSql, 0, nullptr, nullptr, nullptr, nullptr, 0)
        || !PQsendQueryPrepared(pg.conn, name, n, values, lengths, formats, 0) || !PQpipelineSync(pg.conn)) {
        PQexitPipelineMode(pg.conn);
        pgFail(pg, nullptr, "pipeline");
    }
    PGresult *begin = nullptr, *result = nullptr;
    // BEGIN's result, the statement's, each followed by a null, then the sync.
    for (;;) {
        PGresult *r = PQgetResult(pg.conn);
        if (!r) {
            if (PQstatus(pg.conn) != CONNECTION_OK)
                break;
            continue;
        }
        ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        if (!begin)
            begin = r;
        else if (!result)
            result = r;
        else
            PQclear(r);
    }
    PQexitPipelineMode(pg.conn);
    if (!begin || PQresultStatus(begin) != PGRES_COMMAND_OK) {
        if (result)
            PQclear(result);
        pgFailClearing(pg, begin, "begin");
    }
    PQclear(begin);
    if (!result)
        pgFail(pg, nullptr, "step");
    return result;
}

} // namespace

void pgExec(PgConnection &pg, const char *sql)
{
    if (pg.beginPending) {
        pg.beginPending = false;
        pgExec(pg, kReadBeginSql);
    }
    PGresult *r = PQexec(pg.conn, sql);
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK)
        pgFailClearing(pg, r, "exec");
    PQclear(r);
}

PGresult *pgExecute(PgConnection &pg, bool inTx, PgStatement &p)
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
        if (PQresultStatus(r) != PGRES_COMMAND_OK)
            pgFailClearing(pg, r, "prepare");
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
    PGresult *r = nullptr;
    if (pg.beginPending) {
        pg.beginPending = false;
        r = pgBeginAndExecute(pg, it->second.c_str(), n, values.data(), lengths.data(), p.formats.data());
    } else {
        r = PQexecPrepared(pg.conn, it->second.c_str(), n, values.data(), lengths.data(), p.formats.data(), 0);
    }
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

} // namespace lumora::server
