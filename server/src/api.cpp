// The API's routes: which handler answers which method and path, and the envelope around it.
#include "api.h"

#include "api_context.h"
#include "response_cache.h"

#include <httplib.h>

#include <atomic>
#include <cctype>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>

namespace lumora::server {

using api::Ctx;
using api::json;

namespace {

constexpr char kJsonType[] = "application/json; charset=utf-8";
// Smaller answers are not worth a compression.
constexpr size_t kGzipFrom = 1024;

void send(httplib::Response &res, int status, const json &body)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), kJsonType);
}

// Sends `text`, which lives as long as `owner`, without copying it into the response first.
void sendShared(httplib::Response &res, std::shared_ptr<const CachedAnswer> owner, const std::string &text)
{
    res.set_content_provider(text.size(), kJsonType,
                             [owner = std::move(owner), &text](size_t offset, size_t length, httplib::DataSink &sink) {
                                 return sink.write(text.data() + offset, length);
                             });
}

// A successful answer, gzipped when large and the client takes gzip. (cpp-httplib would only
// compress a bare "application/json", and would compress a stored answer again each time.)
void sendAnswer(const httplib::Request &req, httplib::Response &res, std::shared_ptr<const CachedAnswer> a)
{
    res.status = 200;
    res.set_header("Cache-Control", "no-store");
    res.set_header("ETag", a->etag);
    if (etagMatches(req.get_header_value("If-None-Match"), a->etag)) {
        res.status = 304;
        return;
    }
    if (a->body.size() >= kGzipFrom) {
        res.set_header("Vary", "Accept-Encoding");
        if (acceptsGzip(req.get_header_value("Accept-Encoding"))) {
            res.set_header("Content-Encoding", "gzip");
            const std::string &gz = a->gzipped();
            sendShared(res, std::move(a), gz);
            return;
        }
    }
    const std::string &body = a->body;
    sendShared(res, std::move(a), body);
}

void sendFail(httplib::Response &res, int status, const std::string &message)
{
    send(res, status, json{{"success", false}, {"message", message}});
}

// When the request being answered on this thread began: set once it is read and routed, or,
// for one the library could not read, when the server began waiting for it on its connection.
thread_local std::chrono::steady_clock::time_point t_requestStart, t_waitStart;
thread_local bool t_routed = false;
std::atomic<uint64_t> g_answered{0};
std::atomic<std::chrono::steady_clock::rep> g_lastAnswerAt{0};
std::mutex g_logMutex;

void logLine(const std::string &method, const std::string &path, int status, double ms)
{
    std::lock_guard lock(g_logMutex);
    std::fprintf(stderr, "%s %s %d %.1fms\n", method.c_str(), path.c_str(), status, ms);
    std::fflush(stderr);
}

constexpr size_t kMaxBody = 1 << 20;
std::chrono::steady_clock::duration g_bodyTimeout = std::chrono::seconds(60);

enum Flags { kPublic = 0, kAuth = 1, kBody = 2, kAuthBody = kAuth | kBody };

struct Route
{
    const char *method;
    const char *pattern; // below /lumora/v1/
    int flags;
    json (*handler)(Ctx &);
};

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

// Control characters, spaces and backslashes escaped, so that no request can write a line of its
// own into the log or split a field in two.
std::string loggedField(std::string_view raw)
{
    if (raw.empty())
        return "-";
    std::string out;
    out.reserve(raw.size());
    for (unsigned char ch : raw) {
        if (ch <= 0x20 || ch == 0x7f || ch == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

// The path as the client sent it, without the query (it may hold customer names).
std::string loggedPath(const httplib::Request &req)
{
    std::string_view raw = req.target.empty() ? std::string_view(req.path) : std::string_view(req.target);
    return loggedField(raw.substr(0, raw.find('?')));
}

void answer(const httplib::Request &req, httplib::Response &res, const Route &r, const std::string &body)
{
    try {
        DbLease lease; // one pooled connection for the whole request
        Ctx ctx(req);
        ctx.now = nowSeconds();
        if (r.flags & kAuth)
            api::authenticate(ctx);
        ctx.body = (r.flags & kBody) ? api::parseBody(body) : json::object();
        json data = r.handler(ctx);
        if (ctx.cached) {
            sendAnswer(req, res, ctx.cached);
            return;
        }
        std::string body = ctx.rawAnswer.empty() ? json{{"success", true}, {"data", std::move(data)}}.dump()
                                                 : std::move(ctx.rawAnswer);
        if (!ctx.cacheKey.empty()) {
            auto answer = makeAnswer(std::move(body));
            storeAnswer(ctx.user.businessId, ctx.writeGen, ctx.cacheKey, answer);
            sendAnswer(req, res, answer);
            return;
        }
        res.status = 200;
        res.set_header("Cache-Control", "no-store");
        res.set_content(std::move(body), kJsonType);
    } catch (const api::ApiError &e) {
        sendFail(res, e.status, e.message);
    } catch (const StorageFull &e) {
        {
            std::lock_guard lock(g_logMutex);
            std::fprintf(stderr, "error %s %s: storage full: %s\n", loggedField(req.method).c_str(),
                         loggedPath(req).c_str(), e.what());
        }
        sendFail(res, 507,
                 "Sunucunun diski dolu olduğu için değişiklik kaydedilemedi; kayıtlı bilgileriniz korunuyor. "
                 "Lütfen sunucu yöneticinize bildirin.");
    } catch (const std::exception &e) {
        {
            std::lock_guard lock(g_logMutex);
            std::fprintf(stderr, "error %s %s: %s\n", loggedField(req.method).c_str(), loggedPath(req).c_str(),
                         e.what());
        }
        sendFail(res, 500, "Sunucuda beklenmeyen bir hata oluştu. Lütfen daha sonra tekrar deneyin.");
    }
}

// Reads a request body of at most kMaxBody bytes, whatever its transfer encoding. Answers and
// returns false, before reading any of it, when the body is larger or when a request that
// needs one gives neither a length nor chunked encoding.
bool readBody(const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader, bool wantsBody,
              std::string &body)
{
    std::string coding = req.get_header_value("Transfer-Encoding");
    for (auto &ch : coding)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    bool chunked = coding.find("chunked") != std::string::npos;
    if (!chunked && !req.has_header("Content-Length")) {
        if (!wantsBody)
            return true; // none sent, none needed
        // Otherwise the body would run until the client closes the connection.
        sendFail(res, 411, "İstek uzunluğu belirtilmeli.");
        return false;
    }
    if (!chunked) {
        const std::string text = req.get_header_value("Content-Length");
        uint64_t length = 0;
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
        if (ec != std::errc() || end != text.data() + text.size()) {
            sendFail(res, 400, "İstek okunamadı.");
            return false;
        }
        if (length > kMaxBody) {
            sendFail(res, 413, "İstek çok büyük.");
            return false;
        }
    }
    bool tooLarge = false, tooSlow = false;
    // The read timeout starts again with every byte; the body as a whole has a deadline too, so
    // that a client sending a byte now and then cannot hold its thread for good.
    const auto deadline = t_requestStart + g_bodyTimeout;
    bool ok = reader([&](const char *data, size_t n) {
        if (body.size() + n > kMaxBody) {
            tooLarge = true;
            return false;
        }
        if (std::chrono::steady_clock::now() > deadline) {
            tooSlow = true;
            return false;
        }
        body.append(data, n);
        return true;
    });
    if (tooSlow) {
        res.set_header("Connection", "close");
        sendFail(res, 408, "İstek zamanında tamamlanmadı. Lütfen tekrar deneyin.");
        return false;
    }
    if (tooLarge)
        sendFail(res, 413, "İstek çok büyük.");
    else if (!ok)
        sendFail(res, 400, "İstek okunamadı.");
    return ok && !tooLarge;
}

void install(httplib::Server &svr, const Route &r)
{
    std::string full = std::string("/lumora/v1/") + r.pattern;
    std::string m = r.method;
    if (m == "GET") {
        svr.Get(full, [&r](const httplib::Request &req, httplib::Response &res) { answer(req, res, r, {}); });
        return;
    }
    // Changes read their body themselves, so that its size is checked before it is read.
    auto handler = [&r](const httplib::Request &req, httplib::Response &res, const httplib::ContentReader &reader) {
        std::string body;
        if (readBody(req, res, reader, r.flags & kBody, body))
            answer(req, res, r, body);
    };
    if (m == "POST")
        svr.Post(full, handler);
    else if (m == "PUT")
        svr.Put(full, handler);
    else if (m == "DELETE")
        svr.Delete(full, handler);
}

// Any other change is not found, and answered without waiting for its body.
void installNotFound(httplib::Server &svr)
{
    auto notFound
        = [](const httplib::Request &, httplib::Response &res, const httplib::ContentReader &) { res.status = 404; };
    svr.Post(".*", notFound);
    svr.Put(".*", notFound);
    svr.Patch(".*", notFound);
    svr.Delete(".*", notFound);
}

} // namespace

uint64_t requestsAnswered()
{
    return g_answered.load();
}

std::chrono::steady_clock::time_point lastAnswerAt()
{
    return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(g_lastAnswerAt.load()));
}

void connectionOpened()
{
    t_waitStart = std::chrono::steady_clock::now();
    t_routed = false;
}

std::string defaultSmsTemplate()
{
    return "Sayın {ad}, {fis} numaralı işiniz hazırdır. Dilediğiniz zaman teslim alabilirsiniz. {firma}";
}

std::string permissionsJsonAll()
{
    json p = json::array();
    for (auto *k : api::kPermissionKeys)
        p.push_back(k);
    return p.dump();
}

void installRoutes(httplib::Server &svr, const ApiOptions &options)
{
    g_bodyTimeout = std::chrono::seconds(options.bodyTimeoutSeconds);
    for (const Route &r : kRoutes)
        install(svr, r);
    installNotFound(svr);
    if (!options.updatesDir.empty())
        api::installUpdateFiles(svr, options.updatesDir);

    svr.set_pre_routing_handler([](const httplib::Request &, httplib::Response &) {
        t_requestStart = std::chrono::steady_clock::now();
        t_routed = true;
        return httplib::Server::HandlerResponse::Unhandled;
    });
    // Every failure a client can get carries the envelope, also the library's own answers to
    // requests it could not read (400, 414), which come with no path at all.
    svr.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty() || req.path.rfind("/lumora/update/", 0) == 0)
            return; // our own envelope is already there, or a plain file was asked for
        if (res.status == 404)
            sendFail(res, 404, "İstenen adres bulunamadı.");
        else if (res.status == 413)
            sendFail(res, 413, "İstek çok büyük.");
        else if (res.status == 414)
            sendFail(res, 414, "İstek adresi çok uzun.");
        else if (res.status == 400)
            sendFail(res, 400, "İstek okunamadı.");
        else if (res.status >= 400)
            sendFail(res, res.status, "İşlem tamamlanamadı.");
    });
    svr.set_logger([log = options.logRequests](const httplib::Request &req, const httplib::Response &res) {
        auto now = std::chrono::steady_clock::now();
        auto start = t_routed ? t_requestStart : t_waitStart;
        t_routed = false;
        t_waitStart = now; // the next request on this connection is waited for from here
        g_lastAnswerAt = now.time_since_epoch().count();
        ++g_answered;
        if (!log)
            return;
        double ms = std::chrono::duration<double, std::milli>(now - start).count();
        // Path only: queries may hold customer names, bodies hold passwords.
        logLine(loggedField(req.method), loggedPath(req), res.status, ms);
    });
}

} // namespace lumora::server
