#pragma once

// The schema versions of each backend, oldest first, behind schemaMigrations() (db.h).

#include <vector>

namespace lumora::server {

const std::vector<const char *> &sqliteSchema();
const std::vector<const char *> &postgresSchema();
// What brackets a bulk write on PostgreSQL (see bulkWriteStart in db.h).
const char *postgresBulkWriteStart();
const char *postgresBulkWriteEnd();

} // namespace lumora::server
