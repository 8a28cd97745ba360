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

// What must run before the statement (the pending BEGIN, a change of plan mode), the statement
// itself and what follows it (the COMMIT of a read it ends) in one pipeline: one round trip
// instead of several. Returns the statement's result (a failed prelude shows as its failure).
PGresult *pgPipelineExecute(PgConnection &pg, const std::vector<const char *> &preludes, const char *name, int n,
                            const char *const *values, const int *lengths, const int *formats, const char *postlude)
{
    bool sent = PQenterPipelineMode(pg.conn);
    for (const char *sql : preludes)
        sent = sent && PQsendQueryParams(pg.conn, sql, 0, nullptr, nullptr, nullptr, nullptr, 0);
    sent = sent && PQsendQueryPrepared(pg.conn, name, n, values, lengths, formats, 0);
    if (postlude)
        sent = sent && PQsendQueryParams(pg.conn, postlude, 0, nullptr, nullptr, nullptr, nullptr, 0);
    if (!sent || !PQpipelineSync(pg.conn)) {
        PQexitPipelineMode(pg.conn);
        pgFail(pg, nullptr, "pipeline");
    }
    std::vector<PGresult *> results;
    // Each command's result followed by a null, then the sync.
    for (;;) {
        PGresult *r = PQgetResult(pg.conn);
        if (!r) {
            if (PQstatus(pg.conn) != CONNECTION_OK)
                break;
            continue;
        }
        if (PQresultStatus(r) == PGRES_PIPELINE_SYNC) {
            PQclear(r);
            break;
        }
        results.push_back(r);
    }
    PQexitPipelineMode(pg.conn);
    auto clearFrom = [&](size_t from) {
        for (size_t i = from; i < results.size(); ++i)
            PQclear(results[i]);
    };
    for (size_t i = 0; i < preludes.size(); ++i) {
        if (i >= results.size() || PQresultStatus(results[i]) != PGRES_COMMAND_OK) {
            PGresult *failed = i < results.size() ? results[i] : nullptr;
            clearFrom(i + 1);
            if (failed)
                pgFailClearing(pg, failed, "begin");
            pgFail(pg, nullptr, "begin");
        }
        PQclear(results[i]);
    }
    if (results.size() <= preludes.size())
        pgFail(pg, nullptr, "step");
    PGresult *result = results[preludes.size()];
    if (postlude) {
        size_t at = preludes.size() + 1;
        ExecStatusType st = PQresultStatus(result);
        // A failed statement's own failure counts, not the skipped COMMIT's.
        if ((st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK)
            && (at >= results.size() || PQresultStatus(results[at]) != PGRES_COMMAND_OK)) {
            PGresult *failed = at < results.size() ? results[at] : nullptr;
            PQclear(result);
            clearFrom(at + 1);
            if (failed)
                pgFailClearing(pg, failed, "commit");
            pgFail(pg, nullptr, "commit");
        }
    }
    clearFrom(preludes.size() + 1);
    return result;
}

} // namespace

void pgExec(PgConnection &pg, const char *sql)
{
    // A rollback undoes a plan mode set in its transaction.
    if (std::strncmp(sql, "ROLLBACK", 8) == 0)
        pg.genericPlans = -1;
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
    std::vector<const char *> preludes;
    if (pg.beginPending) {
        pg.beginPending = false;
        preludes.push_back(kReadBeginSql);
    }
    // Planning a statement again on every run costs more than running most of them.
    int generic = p.sql->planPerValue ? 0 : 1;
    if (pg.genericPlans != generic) {
        preludes.push_back(generic ? "SET plan_cache_mode = force_generic_plan" : "SET plan_cache_mode = auto");
        pg.genericPlans = generic;
    }
    // The last statement of a read carries its COMMIT.
    bool commitAfter = p.endsRead && inTx && pg.readTx && !p.sql->write;
    if (!preludes.empty() || commitAfter) {
        try {
            r = pgPipelineExecute(pg, preludes, it->second.c_str(), n, values.data(), lengths.data(), p.formats.data(),
                                  commitAfter ? "COMMIT" : nullptr);
        } catch (...) {
            pg.genericPlans = -1;
            throw;
        }
    } else {
        r = PQexecPrepared(pg.conn, it->second.c_str(), n, values.data(), lengths.data(), p.formats.data(), 0);
    }
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
        pg.genericPlans = -1;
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
    // Committed: a statement after it in the same Tx starts a read of its own, and the Tx's
    // commit has nothing left to send.
    if (commitAfter)
        pg.beginPending = true;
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
