// lumora-server: the shop's API over one SQLite file or a PostgreSQL database.
#include "api.h"
#include "backup.h"
#include "db.h"
#include "response_cache.h"
#include "seed.h"
#include "util.h"

#include <malloc.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <string>
#include <thread>
#include <vector>

using namespace lumora::server;
namespace fs = std::filesystem;

namespace {

// Printed to stdout for --help and to stderr after a usage error. The defaults quoted here are
// typed by hand, so a change to an initialiser in Options needs the same change in this text.
const char *const kUsage
    = "Usage: lumora-server [options]\n"
      "  --db PATH|URI         SQLite database file (default: $XDG_DATA_HOME/lumora-server/lumora.db),\n"
      "                        or a postgresql://user@host:port/dbname URI; the password comes from\n"
      "                        PGPASSWORD or PGPASSFILE (~/.pgpass), never from the command line\n"
      "  --listen HOST:PORT    listen address (default 127.0.0.1:8787; port 0 picks a free one)\n"
      "  --tls-cert FILE       certificate (PEM) for HTTPS; required off loopback\n"
      "  --tls-key FILE        private key (PEM) for HTTPS\n"
      "  --seed demo           fill an empty database with the demo shop\n"
      "  --seed-customers N    number of demo customers (default 150; works are about 3.3 per customer)\n"
      "  --demo-password TEXT  password of the demo accounts (default lumora-demo)\n"
      "  --create-shop NAME --owner LOGIN\n"
      "                        start an empty database with one shop and its owner; the\n"
      "                        password comes from the LUMORA_OWNER_PASSWORD variable\n"
      "  --updates DIR         serve DIR/<os>/latest.json and packages at /lumora/update/desktop/\n"
      "  --port-file FILE      write the bound port to FILE once listening\n"
      "  --clock-file FILE     read the current time (epoch seconds) from FILE; for tests\n"
      "  --threads N           threads that run requests, and database connections (default 16)\n"
      "  --queue N             requests waiting for a thread; more are answered 503 (default 1024)\n"
      "  --max-connections N   connections open at once; more wait to be taken (default 8192)\n"
      "  --response-cache-mb N memory for finished answers of repeated reads (default 64; 0: none)\n"
      "  --backup-dir DIR      take automatic backups into DIR (with --backup-every and --backup-keep)\n"
      "  --backup-every HOURS  hours between automatic backups (default 24; fractions allowed)\n"
      "  --backup-keep N       automatic backups kept, older ones are removed (default 14)\n"
      "  --header-timeout S    a request's line and headers must arrive whole within S seconds (default 60)\n"
      "  --body-timeout S      a request body must arrive whole within S seconds (default 60)\n"
      "  --max-db-mb N         SQLite: the database file grows to at most N MiB (default: no limit)\n"
      "  --quiet               no per-request log lines\n"
      "\n"
      "       lumora-server backup DEST [--db PATH|URI]\n"
      "  a checked copy of the database at DEST (a file, or a folder for a dated name) while\n"
      "  servers keep running; PostgreSQL through pg_dump (custom format)\n"
      "       lumora-server restore SRC --db PATH|URI [--force]\n"
      "  puts a backup in place as the database; an existing one is replaced only with --force\n"
      "  (stop its server first); an older schema is upgraded\n";

// What the command line asks for when the server runs; backup and restore do not use it. The
// initialisers are the defaults, and parse() checks the ranges once all arguments are read.
struct Options
{
    // An empty string stands for an option not given. Only db is filled in afterwards, by parse(),
    // when it is still empty.
    std::string db, listen = "127.0.0.1:8787", cert, key, seed, demoPassword = "lumora-demo", updates, portFile,
                    clockFile, shopName, owner;
    int seedCustomers = 150;
    int threads = 16;
    int maxConnections = 8192;
    int queue = 1024;
    int responseCacheMb = 64;
    bool quiet = false;
    std::string backupDir;
    // A double, so that fractions of an hour work: 0.5 becomes 1 800 000 ms when the schedule is
    // created.
    double backupEveryHours = 24;
    int backupKeep = 14;
    // In MiB; 0 means no limit. main() turns it into bytes.
    int64_t maxDbMb = 0;
    int bodyTimeout = 60;
    int headerTimeout = 60;
};

// Ends the process with status 2, the same status main() returns when it refuses to start over its
// options. It does not return, so callers can go on as if the checked condition held.
[[noreturn]] void usageError(const std::string &msg)
{
    std::fprintf(stderr, "lumora-server: %s\n%s", msg.c_str(), kUsage);
    std::exit(2);
}

// A variable that is set but empty counts as unset. With no XDG_DATA_HOME and HOME=/home/a the
// result is /home/a/.local/share/lumora-server/lumora.db; with neither it is a path under the
// current folder.
std::string defaultDbPath()
{
    std::string base;
    if (const char *x = std::getenv("XDG_DATA_HOME"); x && *x)
        base = x;
    else if (const char *h = std::getenv("HOME"); h && *h)
        base = std::string(h) + "/.local/share";
    else
        base = ".";
    return base + "/lumora-server/lumora.db";
}

// Reads all arguments first and checks them afterwards, so the order of options does not matter
// and a repeated option keeps its last value. Any bad input ends the process through usageError().
Options parse(int argc, char **argv)
{
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the next argument as the value of the current option. It moves the loop's own i,
        // captured by reference, so the loop does not read the value again as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                usageError(a + " needs a value");
            return argv[++i];
        };
        // Acts at once: arguments before it have been read but not range-checked, and later ones
        // are not looked at.
        if (a == "--help" || a == "-h") {
            std::fputs(kUsage, stdout);
            std::exit(0);
        } else if (a == "--db")
            o.db = value();
        else if (a == "--listen")
            o.listen = value();
        else if (a == "--tls-cert")
            o.cert = value();
        else if (a == "--tls-key")
            o.key = value();
        else if (a == "--seed")
            o.seed = value();
        else if (a == "--seed-customers")
            o.seedCustomers = std::atoi(value().c_str());
        else if (a == "--demo-password")
            o.demoPassword = value();
        else if (a == "--updates")
            o.updates = value();
        else if (a == "--port-file")
            o.portFile = value();
        else if (a == "--clock-file")
            o.clockFile = value();
        else if (a == "--create-shop")
            o.shopName = value();
        else if (a == "--owner")
            o.owner = value();
        else if (a == "--threads")
            o.threads = std::atoi(value().c_str());
        else if (a == "--max-connections")
            o.maxConnections = std::atoi(value().c_str());
        else if (a == "--response-cache-mb")
            o.responseCacheMb = std::atoi(value().c_str());
        else if (a == "--quiet")
            o.quiet = true;
        else if (a == "--header-timeout")
            o.headerTimeout = std::atoi(value().c_str());
        else if (a == "--queue")
            o.queue = std::atoi(value().c_str());
        else if (a == "--body-timeout")
            o.bodyTimeout = std::atoi(value().c_str());
        else if (a == "--max-db-mb")
            o.maxDbMb = std::atoll(value().c_str());
        else if (a == "--backup-dir")
            o.backupDir = value();
        else if (a == "--backup-every")
            o.backupEveryHours = std::atof(value().c_str());
        else if (a == "--backup-keep")
            o.backupKeep = std::atoi(value().c_str());
        else
            usageError("unknown option " + a);
    }
    if (!o.seed.empty() && o.seed != "demo")
        usageError("--seed accepts only: demo");
    // atoi gives 0 for text that does not start with a number, so the lower bound of 1 also
    // refuses "abc".
    if (o.seedCustomers < 1 || o.seedCustomers > 1000000)
        usageError("--seed-customers out of range");
    if (o.threads < 1 || o.threads > 256)
        usageError("--threads out of range");
    if (o.maxConnections < 1 || o.maxConnections > 60000)
        usageError("--max-connections out of range");
    if (o.queue < 0 || o.queue > 100000)
        usageError("--queue out of range");
    if (o.headerTimeout < 1 || o.headerTimeout > 3600)
        usageError("--header-timeout out of range");
    if (o.responseCacheMb < 0 || o.responseCacheMb > 65536)
        usageError("--response-cache-mb out of range");
    // Written as a negated "in range" so that NaN, which atof accepts and which fails both
    // comparisons, is refused too. The smallest period, 0.0002 hours, is 720 ms; the longest is
    // 366 days.
    if (!(o.backupEveryHours >= 0.0002 && o.backupEveryHours <= 24 * 366))
        usageError("--backup-every out of range");
    if (o.bodyTimeout < 1 || o.bodyTimeout > 3600)
        usageError("--body-timeout out of range");
    // The bound of 2^30 MiB keeps the later shift to bytes within int64_t: 2^30 << 20 is 2^50.
    if (o.maxDbMb < 0 || o.maxDbMb > (int64_t{1} << 30))
        usageError("--max-db-mb out of range");
    if (o.backupKeep < 1 || o.backupKeep > 100000)
        usageError("--backup-keep out of range");
    // True when exactly one of the two is given. main() relies on this pairing: it looks at the
    // certificate alone to decide whether TLS is on.
    if (o.cert.empty() != o.key.empty())
        usageError("--tls-cert and --tls-key go together");
    if (o.demoPassword.size() < 8)
        usageError("--demo-password must have at least 8 characters");
    if (o.shopName.empty() != o.owner.empty())
        usageError("--create-shop and --owner go together");
    if (!o.shopName.empty() && !o.seed.empty())
        usageError("--create-shop and --seed exclude each other");
    if (o.db.empty())
        o.db = defaultDbPath();
    // A target that displayedTarget() would show differently is refused, as is one with a
    // password= parameter. The command line can be read in the process list, so the password has
    // to come another way.
    if (isPostgresTarget(o.db) && (displayedTarget(o.db) != o.db || o.db.find("password=") != std::string::npos))
        usageError("--db: give the password through PGPASSWORD or PGPASSFILE, not in the URI");
    return o;
}

// Held by logf() for the whole write, so that lines logged from different threads do not run into
// each other.
std::mutex g_logMutex;

// The arguments go on to a C variadic function: pass strings as c_str() and cast integers to the
// exact type the format names, since the compiler cannot check a format that is not a literal
// here.
template <class... A> void logf(const char *fmt, A... a)
{
    std::lock_guard lock(g_logMutex);
    std::fprintf(stderr, fmt, a...);
    std::fflush(stderr);
}

// Takes a backup every `every`, keeps the newest `keep` of them, and retries a failed one
// sooner. The first comes once the newest one found in the folder is `every` old.
class BackupSchedule
{
public:
    // The thread starts in the constructor body, when the mutex, the condition variable and the
    // settings that run() uses have all been initialised.
    BackupSchedule(std::string database, std::string dir, std::chrono::milliseconds every, int keep)
        : m_database(std::move(database))
        , m_dir(std::move(dir))
        , m_every(every)
        , m_keep(keep)
    {
        m_thread = std::thread([this] { run(); });
    }
    // Waits for the thread to end. run() looks at the flag only between backups, so a backup
    // already under way is finished first and the destructor can take that long.
    ~BackupSchedule()
    {
        {
            // Set under the mutex so that the change cannot fall between run()'s check of the flag
            // and its going to sleep, where the notification would be lost.
            std::lock_guard lock(m_mutex);
            m_stopping = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    // The backups in the folder, oldest first. Files whose names are not backup names are left
    // out, so prune() does not touch them. A folder that cannot be opened, such as one not created
    // yet, gives an empty list.
    std::vector<fs::path> existing()
    {
        std::vector<fs::path> out;
        std::error_code ec;
        for (auto &e : fs::directory_iterator(m_dir, ec))
            if (isBackupFileName(e.path().filename().string()))
                out.push_back(e.path());
        std::sort(out.begin(), out.end()); // the names sort by time
        return out;
    }

    // Removes from the old end of the sorted list. With 16 files and m_keep 14, indexes 0 and 1
    // go. The sum in the condition, rather than size minus m_keep, avoids unsigned wrap-around
    // when there are fewer files than m_keep.
    void prune()
    {
        auto all = existing();
        for (size_t i = 0; i + static_cast<size_t>(m_keep) < all.size(); ++i) {
            std::error_code ec;
            // A file that cannot be removed is logged and passed over; it stays in the list, so
            // the next successful backup tries it again.
            fs::remove(all[i], ec);
            if (ec)
                logf("backup: cannot remove %s: %s\n", all[i].c_str(), ec.message().c_str());
        }
    }

    // Makes one backup and returns whether it worked; a standard exception is logged and becomes
    // false, since one leaving the thread would end the process. prune() runs only after a
    // success, so failing backups do not use up the older good ones.
    bool takeOne()
    {
        auto started = std::chrono::steady_clock::now();
        try {
            fs::create_directories(m_dir);
            bool pg = isPostgresTarget(m_database);
            auto now = static_cast<int64_t>(std::time(nullptr));
            std::string name = backupFileName(now, pg);
            // A taken name is avoided by moving the time on a second at a time until a free one
            // comes up, which also keeps the new file after the old one in name order.
            while (fs::exists(fs::path(m_dir) / name)) // two within one second
                name = backupFileName(++now, pg);
            BackupResult r = backupDatabase(m_database, (fs::path(m_dir) / name).string());
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
            logf("backup written: %s (%llu bytes, schema %d, %.0f ms)\n", r.path.c_str(),
                 static_cast<unsigned long long>(r.bytes), r.schema, ms);
            prune();
            return true;
        } catch (const std::exception &e) {
            logf("backup failed: %s\n", e.what());
            return false;
        }
    }

    // The thread's loop: work out when the first backup is due, then sleep, back up and set the
    // next time until the destructor asks it to stop.
    void run()
    {
        using namespace std::chrono;
        // Due at once unless a recent backup is found below, so an empty folder gets its first
        // backup at start.
        auto next = steady_clock::now();
        {
            auto all = existing();
            std::error_code ec;
            if (!all.empty()) {
                // The newest file is chosen by name, but its age comes from its modification time.
                // With a period of 24 h and a newest file 20 h old, the first backup comes in 4 h.
                // If the time cannot be read, the backup is due now.
                auto age = fs::file_time_type::clock::now() - fs::last_write_time(all.back(), ec);
                if (!ec && age < m_every)
                    next += duration_cast<steady_clock::duration>(m_every - age);
            }
        }
        // A failed backup is tried again after a tenth of the period, at most 15 minutes later.
        const auto retry = std::min<steady_clock::duration>(m_every / 10 + milliseconds(500), minutes(15));
        // The retry delay above comes to 6 min 0.5 s for a period of 1 h, 15 min for 24 h (a tenth
        // would be 2.4 h), and 572 ms for the shortest period of 720 ms.
        std::unique_lock lock(m_mutex);
        for (;;) {
            // True only when stopping; reaching the time gives false and leads on to the backup. A
            // stop requested during a backup is seen here before another one starts.
            if (m_wake.wait_until(lock, next, [this] { return m_stopping; }))
                return;
            // Released while the backup runs, so that the destructor can set the flag without
            // waiting for the lock.
            lock.unlock();
            bool ok = takeOne();
            lock.lock();
            // Counted from the end of the backup, not its start, so the time a backup takes is
            // added to the period and backups cannot pile up.
            next = steady_clock::now() + (ok ? duration_cast<steady_clock::duration>(m_every) : retry);
            if (!ok)
                logf("backup: next attempt in %.0f s\n", duration<double>(retry).count());
        }
    }

    const std::string m_database, m_dir;
    const std::chrono::milliseconds m_every;
    const int m_keep;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::thread m_thread;
};

// `lumora-server backup DEST [--db X]` and `lumora-server restore SRC --db X [--force]`.
int runCommand(int argc, char **argv)
{
    // main() has already checked that argv[1] exists and is either backup or restore.
    std::string command = argv[1], path, database;
    bool force = false;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        // A --db with nothing after it falls through to the usage error, because the path branch
        // does not take words that start with a dash.
        if (a == "--db" && i + 1 < argc)
            database = argv[++i];
        else if (a == "--force" && command == "restore")
            force = true;
        else if (path.empty() && !a.empty() && a[0] != '-')
            path = a;
        else
            usageError(command + ": unexpected " + a);
    }
    if (path.empty())
        usageError(command == "backup" ? "backup wants DEST" : "restore wants SRC");
    // Only backup may fall back to the default database; restore writes to its target, so that has
    // to be named.
    if (command == "restore" && database.empty())
        usageError("restore wants --db: the database to create");
    if (database.empty())
        database = defaultDbPath();
    // The same rule as in parse(), repeated because these commands do not go through it.
    if (isPostgresTarget(database)
        && (displayedTarget(database) != database || database.find("password=") != std::string::npos))
        usageError("--db: give the password through PGPASSWORD or PGPASSFILE, not in the URI");
    // Exit status: 0 for success, 1 for a failure, 3 when the dump tool is missing and the command
    // to run by hand is printed. Usage errors have already ended with 2.
    try {
        if (command == "backup") {
            std::string dest = path;
            // An existing folder gets a dated file name inside it; any other path is used as
            // given.
            if (fs::is_directory(dest))
                dest = (fs::path(dest) / backupFileName(std::time(nullptr), isPostgresTarget(database))).string();
            auto started = std::chrono::steady_clock::now();
            BackupResult r = backupDatabase(database, dest);
            double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
            std::printf("backup written: %s (%llu bytes, schema %d, %.1f s)\n", r.path.c_str(),
                        static_cast<unsigned long long>(r.bytes), r.schema, s);
            return 0;
        }
        RestoreResult r = restoreDatabase(path, database, force);
        // The temporary string behind c_str() lives until the end of the whole printf call, so the
        // pointer stays valid.
        std::printf("restored %s into %s (schema %d%s)\n", path.c_str(), displayedTarget(database).c_str(), r.schema,
                    r.fromSchema < r.schema ? (", upgraded from " + std::to_string(r.fromSchema)).c_str() : "");
        std::printf("shops: %lld\ncustomers: %lld\nworks: %lld\npayments: %lld\n", static_cast<long long>(r.shops),
                    static_cast<long long>(r.customers), static_cast<long long>(r.works),
                    static_cast<long long>(r.payments));
        return 0;
    } catch (const NoDumpTool &e) {
        std::fprintf(stderr, "lumora-server: %s; run instead:\n  %s\n", e.what(), e.command.c_str());
        return 3;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumora-server: %s failed: %s\n", command.c_str(), e.what());
        return 1;
    }
}

// Compares text and resolves nothing. Brackets must be gone already: "::1" matches, "[::1]" does
// not.
bool isLoopback(const std::string &host)
{
    return host == "localhost" || host == "::1" || host.rfind("127.", 0) == 0;
}

} // namespace

// Prepares the process and database, binds the port, starts the helper threads, then serves until
// SIGINT or SIGTERM. Status 2 means refused options, 1 a failure at start, 0 a normal stop.
int main(int argc, char **argv)
{
#ifdef __GLIBC__
    // Every answer allocates and frees the same few megabytes on its worker thread. glibc would
    // hand large blocks back to the system at once and fault them in again on the next request,
    // which cost more than building a search answer; keep them instead.
    mallopt(M_MMAP_THRESHOLD, 16 << 20);
    // What stays on the heap because of these two settings is handed back by the trimmer thread
    // below when the server is idle.
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
#endif
    // Has to come before parse(), which would refuse these words as unknown options.
    if (argc >= 2 && (std::strcmp(argv[1], "backup") == 0 || std::strcmp(argv[1], "restore") == 0))
        return runCommand(argc, argv);
    Options opt = parse(argc, argv);
    {
        // Each connection is a descriptor: the usual soft limit of 1024 is below --max-connections.
        rlimit files{};
        // A failure to raise the limit is not an error: the limit is read again further down and
        // the number of connections is fitted to it.
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, 65536);
            setrlimit(RLIMIT_NOFILE, &files);
        }
    }

    // Host and port; "[::1]:8787" for IPv6.
    std::string host;
    int port = -1;
    {
        // The last colon is the separator, since an IPv6 host holds colons itself: "[::1]:8787"
        // gives "[::1]" and 8787, and then the brackets are dropped.
        auto colon = opt.listen.rfind(':');
        if (colon == std::string::npos)
            usageError("--listen wants HOST:PORT");
        host = opt.listen.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
            host = host.substr(1, host.size() - 2);
        char *end = nullptr;
        long p = std::strtol(opt.listen.c_str() + colon + 1, &end, 10);
        // *end is non-zero when anything follows the number, so "8787x" is refused.
        if (host.empty() || *end || p < 0 || p > 65535)
            usageError("--listen wants HOST:PORT");
        port = static_cast<int>(p);
    }
    bool tls = !opt.cert.empty();
    if (!tls && !isLoopback(host)) {
        std::fprintf(stderr,
                     "lumora-server: refusing plain HTTP on %s; give --tls-cert and --tls-key, "
                     "or listen on a loopback address\n",
                     host.c_str());
        return 2;
    }

    // Comes before the database step, which may create accounts with passwords.
    if (!cryptoInit()) {
        std::fprintf(stderr, "lumora-server: libsodium failed to initialise\n");
        return 1;
    }
    // Set before the database is opened and filled. The backup schedule does not follow this
    // clock; it reads the system time itself.
    if (!opt.clockFile.empty())
        setClockFile(opt.clockFile);

    try {
        if (!isPostgresTarget(opt.db)) {
            fs::path dbPath(opt.db);
            // A bare file name has no parent folder to create.
            if (dbPath.has_parent_path())
                fs::create_directories(dbPath.parent_path());
        }
        // MiB to bytes; 0 stays 0, no limit.
        setSqliteSizeLimit(opt.maxDbMb << 20);
        // The same number as the server's workers further down, so each worker can have a
        // connection of its own.
        setDatabase(opt.db, opt.threads);
        DbLease lease; // given back before the server starts taking requests
        // Must come before the shop or demo data is written, which needs the current schema.
        int version = migrate(db());
        std::fprintf(stderr, "database %s (schema %d)\n", displayedTarget(opt.db).c_str(), version);
        if (!opt.shopName.empty()) {
            // Taken from the environment so it never shows in the process list.
            const char *pw = std::getenv("LUMORA_OWNER_PASSWORD");
            if (!pw || std::strlen(pw) < 8) {
                std::fprintf(stderr, "lumora-server: set LUMORA_OWNER_PASSWORD (at least 8 characters)\n");
                return 2;
            }
            // False leaves the existing shop as it is and the server still starts, so the option
            // can stay in place across restarts.
            if (createShop(db(), opt.shopName, opt.owner, pw))
                std::fprintf(stderr, "shop created; the owner signs in as %s\n", opt.owner.c_str());
            else
                std::fprintf(stderr, "database already holds a shop; nothing created\n");
        }
        if (opt.seed == "demo") {
            if (seedDemo(db(), opt.demoPassword, opt.seedCustomers)) {
                // The whole shop went through the write-ahead log in one transaction: move it into
                // the database file now, or every read looks it up in the log until a later write.
                if (db().backend() == Backend::Sqlite)
                    db().exec("PRAGMA wal_checkpoint(TRUNCATE)");
                // PostgreSQL: every page is new; marked all-visible, the covering indexes answer
                // from the first request on, without a visit to the table per row. The first pass
                // leaves pages whose rows it only now marks committed (measured: every page of the
                // works at 50 000 customers); the second marks those.
                else {
                    db().exec("VACUUM (ANALYZE)");
                    db().exec("VACUUM");
                }
                std::fprintf(stderr, "demo shop created with %d customers\n", opt.seedCustomers);
            } else
                std::fprintf(stderr, "database already holds a shop; demo data not added\n");
            std::fprintf(stderr,
                         "demo logins: demo (owner), ayse (staff), mehmet (staff without payments); password: %s\n",
                         opt.demoPassword.c_str());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumora-server: %s\n", e.what());
        return 1;
    }

    // Signals are taken by one waiting thread; block them everywhere else.
    sigset_t sigs;
    sigemptyset(&sigs);
    sigaddset(&sigs, SIGINT);
    sigaddset(&sigs, SIGTERM);
    // A new thread inherits the mask of the thread that starts it, so this has to come before the
    // server, trimmer, backup and waiter threads are created. sigwait() also needs the signals
    // blocked.
    pthread_sigmask(SIG_BLOCK, &sigs, nullptr);
    // Writing to a connection the client has closed then fails with an error instead of ending the
    // process.
    std::signal(SIGPIPE, SIG_IGN);

    HttpServerOptions http;
    http.host = host;
    http.port = port;
    http.certFile = opt.cert;
    http.keyFile = opt.key;
    http.workers = static_cast<size_t>(opt.threads);
    http.maxQueued = static_cast<size_t>(opt.queue);
    http.headerTimeout = std::chrono::seconds(opt.headerTimeout);
    http.bodyTimeout = std::chrono::seconds(opt.bodyTimeout);
    http.logRequests = !opt.quiet;
    {
        // Each connection is a descriptor; some are kept for the database and files.
        rlimit files{};
        size_t fit = opt.maxConnections;
        // Keeps 64 descriptors and two per thread aside: a limit of 1024 with 16 threads leaves
        // 1024 - 64 - 32 = 928 connections. The comparison comes before the subtraction because
        // the type is unsigned and would wrap; a limit too small for the reserve gives 16.
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY)
            fit = files.rlim_cur > 64 + 2 * static_cast<rlim_t>(opt.threads)
                ? static_cast<size_t>(files.rlim_cur) - 64 - 2 * static_cast<size_t>(opt.threads)
                : 16;
        http.maxConnections = std::min(static_cast<size_t>(opt.maxConnections), fit);
    }
    std::unique_ptr<HttpServer> server;
    int bound = -1;
    try {
        setResponseCacheLimit(static_cast<size_t>(opt.responseCacheMb) << 20);
        server = std::make_unique<HttpServer>(http, apiRouter(ApiOptions{opt.updates}));
        // The port really bound, which differs from the requested one when that was 0. The port
        // file and the log line use this value.
        bound = server->listen();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "lumora-server: cannot listen on %s: %s\n", opt.listen.c_str(), e.what());
        return 1;
    }
    if (!opt.portFile.empty()) {
        // Written whole and renamed, so a watcher never reads half a number.
        std::string tmp = opt.portFile + ".tmp";
        {
            // The unnamed stream is destroyed at the end of the statement, so the text is flushed
            // and the file closed before the rename.
            std::ofstream(tmp) << bound << "\n";
        }
        // The temporary file lies beside the target, so this is a rename within one file system
        // and replaces an older port file in one step.
        fs::rename(tmp, opt.portFile);
    }
    // Puts back the brackets that an IPv6 host needs in a URL.
    std::string shown = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    std::fprintf(stderr, "listening on %s://%s:%d/lumora/v1/\n", tls ? "https" : "http", shown.c_str(), bound);

    // Memory a burst freed (large requests, many connections) goes back to the system once the
    // server has been idle for a second; kept while busy, where it is reused at once.
    std::mutex trimMutex;
    std::condition_variable trimWake;
    bool trimStop = false;
    std::thread trimmer([&] {
        // Starts from the present count, so nothing is trimmed before the first request has been
        // answered.
        uint64_t trimmedAt = requestsAnswered();
        std::unique_lock lock(trimMutex);
        // Wakes once a second; the wait returns true only when the server is stopping.
        while (!trimWake.wait_for(lock, std::chrono::seconds(1), [&] { return trimStop; })) {
            uint64_t seen = requestsAnswered();
            // Skips when nothing was answered since the last trim, or when the latest answer is
            // less than a second old. One burst of requests thus leads to one trim, not one per
            // second of idleness.
            if (seen == trimmedAt || std::chrono::steady_clock::now() - lastAnswerAt() < std::chrono::seconds(1))
                continue;
#ifdef __GLIBC__
            malloc_trim(0);
#endif
            // Takes the count read before the trim, so answers given while it ran still count as
            // new and lead to another.
            trimmedAt = seen;
        }
    });

    // Created only after the port is bound, so a server that cannot listen starts no backup.
    std::unique_ptr<BackupSchedule> backups;
    if (!opt.backupDir.empty())
        backups = std::make_unique<BackupSchedule>(
            opt.db, opt.backupDir, std::chrono::milliseconds(static_cast<int64_t>(opt.backupEveryHours * 3600 * 1000)),
            opt.backupKeep);

    // Sleeps until one of the blocked signals arrives, then calls stop() so that run() returns on
    // the main thread.
    std::thread waiter([&] {
        int sig = 0;
        sigwait(&sigs, &sig);
        std::fprintf(stderr, "signal %d: shutting down\n", sig);
        server->stop();
    });
    server->run();
    // The waiter uses the server through its pointer, so it has to finish before the server is
    // destroyed. The backup schedule goes next, and may first have to finish a running backup.
    waiter.join();
    server.reset();
    backups.reset();
    {
        // Set under the lock so that the trimmer cannot miss the wake-up; it is joined before the
        // locals it refers to go away.
        std::lock_guard lock(trimMutex);
        trimStop = true;
    }
    trimWake.notify_all();
    trimmer.join();
    std::fprintf(stderr, "stopped\n");
    return 0;
}
