// Creating and upgrading the schema, on either backend, to the newest of schemaMigrations().
#include "db.h"

namespace lumora::server {

int migrate(Connection &c)
{
    const auto &steps = schemaMigrations(c.backend());
    const int latest = static_cast<int>(steps.size());
    const bool pg = c.backend() == Backend::Postgres;
    if (!pg) {
        auto s = c.prepare("PRAGMA journal_mode = WAL");
        s.run();
    }
    // All the steps of an upgrade in one transaction: one that fails half-way leaves the
    // database as it was, at its old version. On PostgreSQL it holds the write lock, so servers
    // starting together migrate one after another.
    Tx tx(c);
    if (pg)
        c.exec("CREATE TABLE IF NOT EXISTS lumora_schema(version INTEGER NOT NULL)");
    int version = 0;
    {
        auto s = c.prepare(pg ? "SELECT version FROM lumora_schema" : "PRAGMA user_version");
        if (s.step())
            version = s.i32(0);
    }
    if (version > latest)
        throw DbError("database schema is newer than this server (version " + std::to_string(version) + ")");
    for (size_t v = static_cast<size_t>(version); v < steps.size(); ++v)
        c.exec(steps[v]);
    if (version < latest) {
        if (pg) {
            c.exec("DELETE FROM lumora_schema");
            c.prepare("INSERT INTO lumora_schema(version) VALUES (?)").args(latest).run();
        } else {
            c.exec(("PRAGMA user_version = " + std::to_string(latest)).c_str());
        }
    }
    tx.commit();
    // An upgrade may rewrite much of the file: out of the write-ahead log at once, as after
    // the demo data, or every read looks its pages up there until a later checkpoint.
    if (!pg && version < latest && version > 0)
        c.exec("PRAGMA wal_checkpoint(TRUNCATE)");
    return latest;
}

} // namespace lumora::server
