// The API's routes: which handler answers which method and path, and the envelope around it.
#include "api.h"

#include "api_handlers.h"
#include "response_cache.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>
#include <stdexcept>
#include <vector>

namespace lumora::server {

using api::Ctx;
using api::json;
using api::Reply;

namespace {

constexpr char kJsonType[] = "application/json; charset=utf-8";
// Smaller answers are not worth a compression.
constexpr size_t kGzipFrom = 1024;

// Sends `text`, which lives as long as `owner`, without copying it into the answer first.
void sendShared(HttpAnswer &res, std::shared_ptr<const CachedAnswer> owner, const std::string &text)
{
    res.contentType = kJsonType;
    // The text must belong to the object held by owner, which keeps it alive until the answer has
    // been sent.
    res.shared = text;
    res.owner = std::move(owner);
}

// A successful answer, gzipped when large and the client takes gzip; a stored answer is
// compressed once.
void sendAnswer(const HttpRequest &req, HttpAnswer &res, std::shared_ptr<const CachedAnswer> a)
{
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_header("ETag", a->etag);
    // The client already holds this version: it gets the headers set so far and no body.
    if (etagMatches(req.get_header_value("If-None-Match"), a->etag)) {
        res.status = 304;
        return;
    }
    // A body of 1023 bytes goes out plain, one of 1024 may be gzipped. Vary is set even when this
    // client gets it plain, because the choice depends on its Accept-Encoding.
    if (a->body.size() >= kGzipFrom) {
        res.set_header("Vary", "Accept-Encoding");
        if (acceptsGzip(req.get_header_value("Accept-Encoding"))) {
            res.set_header("Content-Encoding", "gzip");
            // Taken before the call, because a may be moved from before another argument that uses
            // it is evaluated. The move hands over only the pointer; the text stays where it is.
            const std::string &gz = a->gzipped();
            sendShared(res, std::move(a), gz);
            return;
        }
    }
    const std::string &body = a->body;
    sendShared(res, std::move(a), body);
}

// Keeps error lines from requests running at the same time from mixing.
std::mutex g_logMutex;
// Written by apiRouter and read by route without a lock, so apiRouter must finish before requests
// are served.
std::string g_updatesDir;

// Bits, so that a route can ask for both: kAuthBody is 3. A route without kAuth runs its handler
// with no signed-in user.
enum Flags { kPublic = 0, kAuth = 1, kBody = 2, kAuthBody = kAuth | kBody };

struct Route
{
    const char *method;
    const char *pattern; // below /lumora/v1/
    int flags;
    Reply (*handler)(Ctx &);
};

// The first entry whose method and whole path match wins. "works/defaults" cannot fall into the
// entry for one work, as that takes digits only. Groups in a pattern reach the handler through the
// request's matches: works/12/payments/7 gives "12" and "7".
const Route kRoutes[] = {
    {"POST", "auth/login", kBody, api::login},
    {"GET", "auth/me", kAuth, api::me},
    {"POST", "auth/logout", kAuth, api::logout},

    {"GET", "works", kAuth, api::listWorks},
    {"GET", "works/defaults", kAuth, api::workDefaults},
    {"GET", R"(works/(\d+))", kAuth, api::getWork},
    {"POST", "works", kAuthBody, api::createWork},
    {"POST", R"(works/(\d+)/status)", kAuthBody, api::setStatus},
    {"POST", R"(works/(\d+)/payments)", kAuthBody, api::addPayment},
    {"DELETE", R"(works/(\d+)/payments/(\d+))", kAuth, api::deletePayment},
    {"DELETE", R"(works/(\d+))", kAuth, api::deleteWork},
    // Extensions of this server (README: "Extensions beyond the vendor's API").
    {"GET", "works/waiting", kAuth, api::waitingWorks},
    {"POST", R"(works/(\d+)/remind)", kAuth, api::remindWork},
    {"GET", "reports/day", kAuth, api::dayReport},

    {"GET", "customers", kAuth, api::listCustomers},
    {"GET", "customers/search", kAuth, api::searchCustomers},
    {"GET", R"(customers/(\d+))", kAuth, api::getCustomer},
    {"POST", "customers", kAuthBody, api::createCustomer},
    {"PUT", R"(customers/(\d+))", kAuthBody, api::updateCustomer},
    {"DELETE", R"(customers/(\d+))", kAuth, api::deleteCustomer},
    {"POST", "customers/verification", kAuthBody, api::sendVerification},

    {"GET", "dashboard", kAuth, api::dashboard},
    {"GET", "sms", kAuth, api::smsOverview},
    {"POST", "sms/bulk", kAuthBody, api::smsBulk},

    {"GET", "users", kAuth, api::listUsers},
    {"POST", "users", kAuthBody, api::createUser},
    {"PUT", R"(users/(\d+))", kAuthBody, api::updateUser},
    {"DELETE", R"(users/(\d+))", kAuth, api::deleteUser},

    {"GET", "settings", kAuth, api::getSettings},
    {"PUT", "settings", kAuthBody, api::putSettings},
    {"GET", "account", kAuth, api::getAccount},
    {"POST", "account/password", kAuthBody, api::changePassword},
};

// The path as the client sent it, without the query (it may hold customer names).
std::string loggedPath(const HttpRequest &req)
{
    // Without a '?' find returns npos, and substr then keeps the whole target.
    std::string_view raw = req.target;
    return loggedField(raw.substr(0, raw.find('?')));
}

// Runs one matched route from sign-in to finished answer. Exceptions derived from std::exception
// become answers here; the specific types are caught first, since the first fitting catch wins.
HttpAnswer answer(HttpRequest &req, const Route &r)
{
    try {
        DbLease lease; // one pooled connection for the whole request
        Ctx ctx(req);
        ctx.now = nowSeconds();
        // Fills ctx.user and ctx.writeGen, or throws a 401 before the body is parsed or the
        // handler runs.
        if (r.flags & kAuth)
            api::authenticate(ctx);
        ctx.body = (r.flags & kBody) ? api::parseBody(req.body) : json::object();
        Reply reply = r.handler(ctx);
        HttpAnswer res;
        // A reply that already carries a stored answer skips serialising and storing, and reuses
        // its ETag and compressed form.
        if (reply.storedAnswer()) {
            sendAnswer(req, res, reply.storedAnswer());
            return res;
        }
        std::string body = std::move(reply).take();
        // With a cache key the fresh body becomes a shared answer, kept under the business and the
        // write generation that authenticate read before the handler ran. Without one it goes out
        // below with neither ETag nor gzip.
        if (!ctx.cacheKey.empty()) {
            auto answer = makeAnswer(std::move(body));
            storeAnswer(ctx.user.businessId, ctx.writeGen, ctx.cacheKey, answer);
            sendAnswer(req, res, answer);
            return res;
        }
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        res.contentType = kJsonType;
        res.body = std::move(body);
        return res;
    } catch (const api::ApiError &e) {
        // An expected refusal, such as a wrong password: its status and message go to the client
        // and nothing is logged.
        return failureAnswer(e.status, e.message);
    } catch (const StorageFull &e) {
        {
            std::lock_guard lock(g_logMutex);
            std::fprintf(stderr, "error %s %s: storage full: %s\n", loggedField(req.method).c_str(),
                         loggedPath(req).c_str(), e.what());
        }
        return failureAnswer(507,
                             "Sunucunun diski dolu olduğu için değişiklik kaydedilemedi; kayıtlı bilgileriniz "
                             "korunuyor. Lütfen sunucu yöneticinize bildirin.");
    } catch (const std::exception &e) {
        {
            // The exception's text goes to stderr only; the client gets a general message. The
            // inner block releases the lock before the answer is built.
            std::lock_guard lock(g_logMutex);
            std::fprintf(stderr, "error %s %s: %s\n", loggedField(req.method).c_str(), loggedPath(req).c_str(),
                         e.what());
        }
        return failureAnswer(500, "Sunucuda beklenmeyen bir hata oluştu. Lütfen daha sonra tekrar deneyin.");
    }
}

// Compiled once, on the first call. Entry i belongs to kRoutes[i], so the order of the two must
// stay the same.
const std::vector<std::regex> &routePatterns()
{
    static const std::vector<std::regex> patterns = [] {
        std::vector<std::regex> out;
        for (const Route &r : kRoutes)
            out.emplace_back(std::string("/lumora/v1/") + r.pattern);
        return out;
    }();
    return patterns;
}

// Decides without running an API handler: the plan holds either a finished answer in now or, for a
// matched route, a function in work that produces it.
HttpPlan route(HttpRequest &req)
{
    static const char *const kKnown[] = {"GET", "HEAD", "POST", "PUT", "DELETE", "PATCH", "OPTIONS"};
    HttpPlan plan;
    if (std::find(std::begin(kKnown), std::end(kKnown), req.method) == std::end(kKnown)) {
        plan.now = failureAnswer(400, "İstek okunamadı.");
        return plan;
    }
    // HEAD is looked up among the GET routes, while req.method itself stays unchanged.
    const std::string method = req.method == "HEAD" ? "GET" : req.method;
    static const std::string kUpdates = "/lumora/update/desktop/";
    // Update files lie outside /lumora/v1/ and are answered before the route table, without
    // sign-in. "/lumora/update/desktop/a.bin" asks for "a.bin". With no folder configured the path
    // ends in the 404 below.
    if (!g_updatesDir.empty() && method == "GET" && req.path.rfind(kUpdates, 0) == 0) {
        plan.now = api::updateFile(g_updatesDir, req.path.substr(kUpdates.size()));
        return plan;
    }
    const auto &patterns = routePatterns();
    for (size_t i = 0; i < std::size(kRoutes); ++i) {
        const Route &r = kRoutes[i];
        // The method is compared first, which spares the regex for other methods. A match also
        // fills req.matches for the handler.
        if (method != r.method || !std::regex_match(req.path, req.matches, patterns[i]))
            continue;
        if (method != "GET" && (r.flags & kBody) && !req.has_header("Content-Length")
            && !req.has_header("Transfer-Encoding")) {
            // Otherwise the body would run until the client closes the connection.
            plan.now = failureAnswer(411, "İstek uzunluğu belirtilmeli.");
            return plan;
        }
        // Capturing r by reference holds because it names an element of the static kRoutes, which
        // outlives the plan.
        plan.work = [&r](HttpRequest &req) { return answer(req, r); };
        return plan;
    }
    // A known path with a method it has no entry for also ends here, as 404.
    plan.now = failureAnswer(404, "İstenen adres bulunamadı.");
    return plan;
}

} // namespace

std::string defaultSmsTemplate()
{
    return "Sayın {ad}, {fis} numaralı işiniz hazırdır. Dilediğiniz zaman teslim alabilirsiniz. {firma}";
}

// The same key list that authUserJson reports for an owner, as the text of a JSON array.
std::string permissionsJsonAll()
{
    json p = json::array();
    for (auto *k : api::kPermissionKeys)
        p.push_back(k);
    return p.dump();
}

HttpRouter apiRouter(const ApiOptions &options)
{
    // A wrong folder stops the start instead of failing each download later; an empty one skips
    // the check.
    if (!options.updatesDir.empty() && !std::filesystem::is_directory(options.updatesDir))
        throw std::runtime_error("updates folder not found: " + options.updatesDir);
    g_updatesDir = options.updatesDir;
    // Compiles the patterns now, so a malformed one throws at start-up and the first request does
    // not wait for it.
    routePatterns();
    return route;
}

} // namespace lumora::server
