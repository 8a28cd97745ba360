#pragma once
// Copies of the database taken while the server keeps serving, and their way back.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace lumora::server {

// pg_dump is not installed: `command` is what the operator can run instead.
struct NoDumpTool : std::runtime_error
{
    NoDumpTool(const std::string &what, std::string cmd)
        : std::runtime_error(what)
        , command(std::move(cmd))
    {
    }
    std::string command;
};

struct BackupResult
{
    std::string path;
    uint64_t bytes = 0;
    int schema = 0;
};

// A consistent copy of `database` (an SQLite file or a PostgreSQL URI) at `dest`: written under
// a temporary name beside it, checked, synced and only then renamed, so `dest` is either the
// whole checked copy or untouched. SQLite: the online backup API; PostgreSQL: pg_dump's custom
// format (NoDumpTool when it is missing). Throws DbError when the copy fails or fails its check.
BackupResult backupDatabase(const std::string &database, const std::string &dest);

struct RestoreResult
{
    int fromSchema = 0, schema = 0;
    int64_t shops = 0, customers = 0, works = 0, payments = 0;
};

// Puts the backup `source` in place as the database `target`: refuses a target that already
// holds a database unless `force`, refuses a backup of a newer schema, and upgrades an older
// one. The target is either the whole restored database or left as it was.
RestoreResult restoreDatabase(const std::string &source, const std::string &target, bool force);

// The file name of an automatic backup taken at `epoch`, and whether a name is one.
std::string backupFileName(int64_t epoch, bool postgres);
bool isBackupFileName(const std::string &name);

} // namespace lumora::server
