/*
 * Takes checked copies of an SQLite or PostgreSQL database and puts them back. Both directions
 * pick a backend from the form of the database name, and each SQLite path and the PostgreSQL
 * backup work on a hidden partial file that is checked, synced and renamed into place as the last
 * step. SQLite is copied through its online backup API, while PostgreSQL work is done by pg_dump
 * and pg_restore as child processes whose output is captured for checks and error messages. A
 * PostgreSQL restore has no partial file and leans on pg_restore's single transaction instead.
 * Schema versions are compared with the number of known migrations before a copy is accepted, and
 * restores then run the migrations on what they loaded.
 */
#include "backup.h"

#include "db.h"

#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

// posix_spawn takes the environment explicitly; passing this one on lets the PostgreSQL tools see
// the same variables as the server.
extern char **environ;

namespace lumora::server {

namespace fs = std::filesystem;

namespace {

// ---- files ----------------------------------------------------------------------------------------

void syncPath(const std::string &path, bool directory)
{
    // O_DIRECTORY makes the open fail when the path is not a folder. O_CLOEXEC keeps the
    // descriptor out of tools started meanwhile by another thread.
    int fd = ::open(path.c_str(), (directory ? O_RDONLY | O_DIRECTORY : O_RDONLY) | O_CLOEXEC);
    if (fd < 0)
        throw DbError("cannot open " + path + " to sync it: " + std::strerror(errno));
    int rc = ::fsync(fd);
    // Saved before close(), which may overwrite errno.
    int err = errno;
    ::close(fd);
    if (rc != 0)
        throw DbError("cannot sync " + path + ": " + std::strerror(err));
}

// The path is made absolute first, so a bare "x.db" yields the working directory and not an empty
// parent.
std::string folderOf(const std::string &path)
{
    fs::path p = fs::absolute(path).parent_path();
    return p.empty() ? "." : p.string();
}

// A name beside `dest` that no reader takes for a finished copy.
std::string temporaryBeside(const std::string &dest)
{
    // "/srv/a.db" becomes "/srv/.a.db.partial". Staying in the same folder keeps the later rename
    // within one file system, where it replaces the file in one step. The name depends on the
    // destination alone, so the next run finds and removes what a killed run left behind.
    fs::path p = fs::absolute(dest);
    return (p.parent_path() / ("." + p.filename().string() + ".partial")).string();
}

// Errors, a missing file included, go into an error code that is dropped. The catch blocks rely on
// this: cleaning up must not replace the exception being passed on.
void removeQuietly(const std::string &path)
{
    std::error_code ec;
    fs::remove(path, ec);
}

// Synced, renamed over `dest`, and the rename synced too.
void putInPlace(const std::string &tmp, const std::string &dest)
{
    // The contents must reach the disk before the name does, or a crash could leave `dest`
    // pointing at an incomplete file.
    syncPath(tmp, false);
    std::error_code ec;
    fs::rename(tmp, dest, ec);
    if (ec)
        throw DbError("cannot rename " + tmp + " to " + dest + ": " + ec.message());
    // A rename changes the folder, not the file, so the folder needs its own sync. If this one
    // throws, `dest` already names the new file.
    syncPath(folderOf(dest), true);
}

// A short file gives fewer bytes and an unreadable one gives none, so the signature checks below
// simply fail to match instead of throwing.
std::string firstBytes(const std::string &path, size_t n)
{
    std::ifstream in(path, std::ios::binary);
    std::string out(n, '\0');
    in.read(out.data(), static_cast<std::streamsize>(n));
    out.resize(static_cast<size_t>(in.gcount()));
    return out;
}

bool isSqliteFile(const std::string &path)
{
    // The explicit length of 16 keeps the closing zero byte, which is part of the header; without
    // it the string would end at 15 and never equal the 16 bytes read.
    return firstBytes(path, 16) == std::string("SQLite format 3\0", 16);
}

bool isPgDump(const std::string &path)
{
    return firstBytes(path, 5) == "PGDMP";
}

// ---- SQLite -------------------------------------------------------------------------------------

struct Lite
{
    sqlite3 *db = nullptr;
    // Opens the connection or throws; an object that exists always holds an open handle, which its
    // destructor closes.
    Lite(const std::string &path, int flags)
    {
        if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
            // SQLite usually hands back a handle even when opening fails, and the message lives in
            // it. It has to be closed here, since the destructor does not run for a constructor
            // that throws.
            std::string msg = db ? sqlite3_errmsg(db) : "out of memory";
            sqlite3_close(db);
            db = nullptr;
            throw DbError("cannot open " + path + ": " + msg);
        }
        // A statement that meets a lock waits up to 10 seconds before it reports busy.
        sqlite3_busy_timeout(db, 10000);
    }
    ~Lite() { sqlite3_close(db); }
    Lite(const Lite &) = delete;

    std::string one(const char *sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK)
            throw DbError(std::string(sql) + ": " + sqlite3_errmsg(db));
        std::string out;
        int rc = sqlite3_step(st);
        if (rc == SQLITE_ROW) {
            auto *t = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
            out = t ? t : "";
        } else if (rc != SQLITE_DONE) {
            // Copied before the statement is finalized, as the text belongs to the connection and
            // later calls may change it.
            std::string msg = sqlite3_errmsg(db);
            sqlite3_finalize(st);
            throw DbError(std::string(sql) + ": " + msg);
        }
        sqlite3_finalize(st);
        return out;
    }
};

// Copies every page of `from` into `to` in one read transaction of `from`: a snapshot, while
// writers go on beside it (WAL).
void copyPages(sqlite3 *from, sqlite3 *to)
{
    // A failed start returns null and leaves its error on the destination connection, hence
    // errmsg(to).
    sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
    if (!b)
        throw DbError(std::string("cannot start the copy: ") + sqlite3_errmsg(to));
    int rc = SQLITE_OK;
    // A step of -1 asks for all remaining pages at once, so success is SQLITE_DONE on a single
    // call. Only busy and locked are worth another try: up to 100 times with 100 ms between, about
    // 10 seconds of pauses on top of the waits inside SQLite. Any other code leaves the loop at
    // once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        rc = sqlite3_backup_step(b, -1);
        if (rc != SQLITE_BUSY && rc != SQLITE_LOCKED)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // Called on success and failure alike, because it frees the backup object and ends its hold on
    // both databases. The verdict below uses the code from the last step.
    sqlite3_backup_finish(b);
    if (rc != SQLITE_DONE)
        throw DbError(std::string("copy failed: ") + sqlite3_errstr(rc));
}

// The copy on its own: integrity checked, schema version read; one file, no write-ahead log.
int checkSqliteCopy(const std::string &path, int latest)
{
    Lite copy(path, SQLITE_OPEN_READWRITE);
    // The pages of a WAL database carry that mode into the copy. Switching it off makes the copy a
    // single file, so that renaming that one file moves the whole database.
    copy.one("PRAGMA journal_mode = DELETE");
    std::string integrity = copy.one("PRAGMA integrity_check");
    if (integrity != "ok")
        throw DbError("the copy fails its integrity check: " + integrity);
    // Text that is no number turns into 0 and is refused by the range check below. Versions run
    // from 1 to the count of migrations.
    int version = std::atoi(copy.one("PRAGMA user_version").c_str());
    if (version < 1 || version > latest)
        throw DbError("the copy has no schema this server knows (version " + std::to_string(version) + ")");
    // The count is dropped; the statement is there to throw when the table is missing.
    copy.one("SELECT COUNT(*) FROM businesses");
    return version;
}

// Copies into the partial file, checks that file by itself and only then moves it to `dest`. Any
// exception on the way removes the partial file and is passed on.
BackupResult backupSqlite(const std::string &database, const std::string &dest)
{
    if (!fs::exists(database))
        throw DbError("no database at " + database);
    const int latest = static_cast<int>(schemaMigrations(Backend::Sqlite).size());
    std::string tmp = temporaryBeside(dest);
    removeQuietly(tmp);
    try {
        {
            // Both connections close at the end of this block, before the copy is opened again for
            // its check. Without the create flag, a source that vanished meanwhile is an error and
            // not a new empty database.
            Lite from(database, SQLITE_OPEN_READWRITE); // read only; a WAL database needs its -shm
            Lite to(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copyPages(from.db, to.db);
        }
        BackupResult r;
        r.schema = checkSqliteCopy(tmp, latest);
        removeQuietly(tmp + "-journal");
        putInPlace(tmp, dest);
        r.path = dest;
        r.bytes = fs::file_size(dest);
        return r;
    } catch (...) {
        // After a finished rename the partial name no longer exists, so this cannot touch `dest`.
        removeQuietly(tmp);
        removeQuietly(tmp + "-journal");
        throw;
    }
}

// ---- PostgreSQL ---------------------------------------------------------------------------------

std::string findTool(const char *name)
{
    // Returns the first executable match along PATH, or an empty string. An unset or empty PATH
    // falls back to three usual folders.
    const char *path = std::getenv("PATH");
    std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t at = 0;
    // The <= lets an empty last entry count. With "/a:" the first round takes "/a" and sets `at`
    // to 3, which equals the size; the second finds nothing between the colons and uses ".", the
    // usual meaning of an empty entry.
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string candidate = (end > at ? dirs.substr(at, end - at) : ".") + "/" + name;
        if (::access(candidate.c_str(), X_OK) == 0)
            return candidate;
        at = end + 1;
    }
    return {};
}

// Quotes for a POSIX shell: it's becomes 'it'\''s'. Used for the commands shown to the operator;
// runTool passes its arguments without a shell and needs no quoting.
std::string quoted(const std::string &s)
{
    std::string out = "'";
    for (char ch : s)
        out += ch == '\'' ? std::string("'\\''") : std::string(1, ch);
    return out + "'";
}

// Runs a program without a shell; its output (both streams) lands in `output`.
int runTool(const std::vector<std::string> &args, std::string &output)
{
    int pipeFds[2];
    // Close-on-exec leaves the child only the duplicates made below as its outputs, so no stray
    // copy of the write end keeps the pipe open.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        throw DbError(std::string("pipe: ") + std::strerror(errno));
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&fa, pipeFds[1], 2);
    // A tool that reads standard input meets end of file instead of waiting for someone to type.
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    std::vector<char *> argv;
    // The pointers refer to the strings in `args`, which outlive the call. args[0] must be a path,
    // as from findTool, since posix_spawn does not search PATH.
    for (auto &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int rc = posix_spawn(&pid, args[0].c_str(), &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    ::close(pipeFds[1]);
    // posix_spawn returns its error number and does not report through errno.
    if (rc != 0) {
        ::close(pipeFds[0]);
        throw DbError("cannot run " + args[0] + ": " + std::strerror(rc));
    }
    char buf[4096];
    // Reads until end of file, which comes only when every write end is closed; that is why the
    // parent closed its own above.
    for (;;) {
        ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // Past 4 MiB the output is read but thrown away. Stopping the reads instead would fill the
        // pipe and block the child forever.
        if (output.size() < (4u << 20))
            output.append(buf, static_cast<size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // Collects the child so that it does not stay a zombie; a signal to this process only restarts
    // the wait.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    // Shell convention: a normal exit gives its own code, a death by signal 9 gives 137. Callers
    // treat anything but 0 as failure.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Keeps at most the last 600 bytes for an error message, since command-line tools tend to end with
// the reason they stopped.
std::string lastLines(std::string text)
{
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    if (text.size() > 600)
        text = "…" + text.substr(text.size() - 600);
    return text;
}

// 0 means no schema. to_regclass gives NULL for an unknown table where naming it directly would be
// an error, so the second query runs only once the table is known to exist.
int pgSchemaVersion(Connection &c)
{
    {
        auto s = c.prepare("SELECT to_regclass('lumora_schema') IS NOT NULL");
        if (!s.step() || s.text(0) != "t")
            return 0;
    }
    auto s = c.prepare("SELECT COALESCE(MAX(version), 0) FROM lumora_schema");
    return s.step() ? s.i32(0) : 0;
}

// The tool is looked up before anything else, so a missing pg_dump is reported, with the command
// to run by hand, without a connection being made.
BackupResult backupPostgres(const std::string &database, const std::string &dest)
{
    std::string dump = findTool("pg_dump");
    if (dump.empty())
        throw NoDumpTool("pg_dump not found (Debian: postgresql-client)",
                         "pg_dump --format=custom --file=" + quoted(dest) + " " + quoted(database));
    int version = 0;
    {
        Connection c(database);
        // Read through a plain statement: lumora_schema may be missing in a database never started.
        auto s = c.prepare("SELECT version FROM lumora_schema");
        // An empty table leaves the version at 0, which the range check below refuses.
        if (s.step())
            version = s.i32(0);
    }
    const int latest = static_cast<int>(schemaMigrations(Backend::Postgres).size());
    if (version < 1 || version > latest)
        throw DbError("the database has no schema this server knows (version " + std::to_string(version) + ")");
    std::string tmp = temporaryBeside(dest);
    removeQuietly(tmp);
    try {
        std::string out;
        // The database name travels as one argument, whatever characters it holds. pg_dump writes
        // to the partial name, and its messages go into `out`.
        if (runTool({dump, "--format=custom", "--file=" + tmp, "--dbname=" + database}, out) != 0)
            throw DbError("pg_dump failed: " + lastLines(out));
        // The archive must read back whole and hold the tables' data.
        std::string list;
        // pg_restore is optional here. With it the archive's contents are listed and searched;
        // without it only the signature at the start of the file is checked.
        std::string restore = findTool("pg_restore");
        if (!restore.empty()) {
            if (runTool({restore, "--list", tmp}, list) != 0)
                throw DbError("the dump does not read back: " + lastLines(list));
            // The space after the name stops a longer name from passing for a shorter one: "works
            // " is not found in "works_old ".
            for (const char *table : {"lumora_schema", "businesses", "customers", "works", "payments"})
                if (list.find(std::string("TABLE DATA public ") + table + " ") == std::string::npos)
                    throw DbError(std::string("the dump lacks the table ") + table);
        } else if (!isPgDump(tmp)) {
            throw DbError("pg_dump wrote no custom-format archive");
        }
        putInPlace(tmp, dest);
        BackupResult r;
        r.path = dest;
        r.bytes = fs::file_size(dest);
        r.schema = version;
        return r;
    } catch (...) {
        removeQuietly(tmp);
        throw;
    }
}

// ---- restore ------------------------------------------------------------------------------------

void countRestored(Connection &c, RestoreResult &r)
{
    auto count = [&c](const char *sql) {
        auto s = c.prepare(sql);
        return s.step() ? s.i64(0) : 0;
    };
    r.shops = count("SELECT COUNT(*) FROM businesses");
    r.customers = count("SELECT COUNT(*) FROM customers");
    r.works = count("SELECT COUNT(*) FROM works");
    r.payments = count("SELECT COUNT(*) FROM payments");
}

RestoreResult restoreSqlite(const std::string &source, const std::string &target, bool force)
{
    // The signature is checked before the target is looked at, and a PostgreSQL dump gets a hint
    // about where it belongs.
    if (!isSqliteFile(source))
        throw DbError(source + " is no SQLite backup"
                      + (isPgDump(source) ? " (a PostgreSQL dump goes to a postgresql:// target)" : ""));
    // An empty file counts as free. If the size cannot be read, file_size returns the largest
    // value, so such a target is refused unless `force` is set.
    std::error_code ec;
    if (fs::exists(target, ec) && fs::file_size(target, ec) > 0 && !force)
        throw DbError(target + " already holds a database; add --force to replace it (stop its server first)");
    // A bare file name has an empty parent, which is no folder to create.
    if (!fs::path(target).parent_path().empty())
        fs::create_directories(fs::path(target).parent_path());
    const int latest = static_cast<int>(schemaMigrations(Backend::Sqlite).size());
    RestoreResult r;
    std::string tmp = temporaryBeside(target);
    removeQuietly(tmp);
    try {
        {
            Lite from(source, SQLITE_OPEN_READONLY);
            // Read from the backup before any page is copied, so an unsuitable one is refused
            // early. With 12 known migrations, version 13 is too new and 0 means no database of
            // this server.
            r.fromSchema = std::atoi(from.one("PRAGMA user_version").c_str());
            if (r.fromSchema > latest)
                throw DbError("the backup is of a newer server (schema " + std::to_string(r.fromSchema)
                              + "; this one knows " + std::to_string(latest) + ")");
            if (r.fromSchema < 1)
                throw DbError(source + " holds no lumora database");
            Lite to(tmp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
            copyPages(from.db, to.db);
        }
        {
            Connection c(tmp);
            // The upgrade runs on the partial file, so a failing migration leaves the target as it
            // was. The integrity check follows it and thereby covers what the migrations wrote.
            r.schema = migrate(c);
            auto s = c.prepare("PRAGMA integrity_check");
            if (!s.step() || s.text(0) != "ok")
                throw DbError("the restored database fails its integrity check");
            countRestored(c, r);
        } // closing the last connection folds the write-ahead log into the file
        removeQuietly(tmp + "-wal");
        removeQuietly(tmp + "-shm");
        // The old database's log must not be read as the new one's.
        removeQuietly(target + "-wal");
        removeQuietly(target + "-shm");
        putInPlace(tmp, target);
        return r;
    } catch (...) {
        // The empty suffix stands for the partial file itself.
        for (const char *suffix : {"", "-wal", "-shm", "-journal"})
            removeQuietly(tmp + suffix);
        throw;
    }
}

// The schema version held by a custom-format dump, read from its lumora_schema data.
int dumpSchemaVersion(const std::string &restoreTool, const std::string &source)
{
    std::string out;
    // "--file=-" sends the SQL script to standard output, where runTool picks it up; no database
    // is needed to read the version.
    if (runTool({restoreTool, "--data-only", "--table=lumora_schema", "--file=-", source}, out) != 0)
        throw DbError("pg_restore cannot read " + source + ": " + lastLines(out));
    auto at = out.find("COPY public.lumora_schema");
    if (at == std::string::npos)
        throw DbError(source + " holds no lumora database");
    at = out.find('\n', at);
    // The first data row follows the COPY line, and atoi stops at the first character that is no
    // digit: a row "7" gives 7. An empty table has "\." there, which gives 0 and is refused by the
    // caller.
    return at == std::string::npos ? 0 : std::atoi(out.c_str() + at + 1);
}

RestoreResult restorePostgres(const std::string &source, const std::string &target, bool force)
{
    if (!isPgDump(source))
        throw DbError(source + " is no pg_dump archive (custom format)");
    std::string restore = findTool("pg_restore");
    if (restore.empty())
        throw NoDumpTool("pg_restore not found (Debian: postgresql-client)",
                         "pg_restore --no-owner --single-transaction --exit-on-error --dbname=" + quoted(target) + " "
                             + quoted(source));
    const int latest = static_cast<int>(schemaMigrations(Backend::Postgres).size());
    RestoreResult r;
    // The archive is read and its version judged before the target is contacted.
    r.fromSchema = dumpSchemaVersion(restore, source);
    if (r.fromSchema > latest)
        throw DbError("the backup is of a newer server (schema " + std::to_string(r.fromSchema) + "; this one knows "
                      + std::to_string(latest) + ")");
    if (r.fromSchema < 1)
        throw DbError(source + " holds no lumora database");
    {
        Connection c(target);
        // A target whose version table is missing or empty counts as free. This connection ends
        // with the block, before pg_restore opens its own.
        if (pgSchemaVersion(c) > 0 && !force)
            throw DbError(displayedTarget(target)
                          + " already holds a database; add --force to replace it (stop its servers first)");
    }
    // One transaction and a stop at the first error mean a failed load is rolled back whole.
    // Without owners, the objects belong to the role that connects, so the roles of the old server
    // need not exist.
    std::vector<std::string> args
        = {restore, "--no-owner", "--single-transaction", "--exit-on-error", "--dbname=" + target};
    // --clean drops the old objects first; --if-exists keeps a missing one from being an error,
    // which would end the whole transaction.
    if (force)
        args.insert(args.end(), {"--clean", "--if-exists"});
    args.push_back(source);
    std::string out;
    if (runTool(args, out) != 0)
        throw DbError("pg_restore failed, the database is as it was: " + lastLines(out));
    Connection c(target);
    // pg_restore has committed by now, so the migrations start from the dump's version. The counts
    // are taken after them.
    r.schema = migrate(c);
    countRestored(c, r);
    return r;
}

} // namespace

// The form of `database` alone picks the backend.
BackupResult backupDatabase(const std::string &database, const std::string &dest)
{
    return isPostgresTarget(database) ? backupPostgres(database, dest) : backupSqlite(database, dest);
}

// The target, not the backup, picks the backend; each restore function then checks that the file
// is of its own kind.
RestoreResult restoreDatabase(const std::string &source, const std::string &target, bool force)
{
    if (!fs::exists(source))
        throw DbError("no backup at " + source);
    return isPostgresTarget(target) ? restorePostgres(source, target, force) : restoreSqlite(source, target, force);
}

// The time is in UTC, so names sort by age and do not jump with daylight saving. Epoch 0 for
// SQLite gives "lumora-19700101-000000.db".
std::string backupFileName(int64_t epoch, bool postgres)
{
    time_t t = static_cast<time_t>(epoch);
    tm utc{};
    gmtime_r(&t, &utc);
    char buf[64];
    std::snprintf(buf, sizeof buf, "lumora-%04d%02d%02d-%02d%02d%02d.%s", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, postgres ? "dump" : "db");
    return buf;
}

// Positions 7 to 14 are the date, 15 the dash, 16 to 21 the time and 22 onward the extension. The
// shortest valid name has 22 + 3 = 25 characters, and testing that first makes the fixed indexes
// below valid. Digits are checked, not whether they form a real date.
bool isBackupFileName(const std::string &name)
{
    // lumora-YYYYMMDD-HHMMSS.db or .dump
    if (name.size() < 25 || name.rfind("lumora-", 0) != 0 || name[15] != '-')
        return false;
    for (size_t i = 7; i < 22; ++i)
        if (i != 15 && (name[i] < '0' || name[i] > '9'))
            return false;
    std::string ext = name.substr(22);
    return ext == ".db" || ext == ".dump";
}

} // namespace lumora::server
