// The API's routes: which handler answers which method and path, and the envelope around it.
#include "api.h"

#include "api_context.h"

#include <httplib.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace lumora::server {

using api::Ctx;
using api::json;

namespace {

void send(httplib::Response &res, int status, const json &body)
{
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendFail(httplib::Response &res, int status, const std::string &message)
{
    send(res, status, json{{"success", false}, {"message", message}});
}

thread_local std::chrono::steady_clock::time_point t_requestStart;
std::mutex g_logMutex;

void logLine(const char *fmt, const std::string &a, const std::string &b, int status, double ms)
{
    std::lock_guard lock(g_logMutex);
    std::fprintf(stderr, fmt, a.c_str(), b.c_str(), status, ms);
    std::fflush(stderr);
}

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

void install(httplib::Server &svr, const Route &r)
{
    auto handler = [fn = r.handler, flags = r.flags](const httplib::Request &req, httplib::Response &res) {
        try {
            Ctx ctx(req);
            ctx.now = nowSeconds();
            if (flags & kAuth)
                api::authenticate(ctx);
            ctx.body = (flags & kBody) ? api::parseBody(req.body) : json::object();
            json data = fn(ctx);
            send(res, 200, json{{"success", true}, {"data", std::move(data)}});
        } catch (const api::ApiError &e) {
            sendFail(res, e.status, e.message);
        } catch (const std::exception &e) {
            std::lock_guard lock(g_logMutex);
            std::fprintf(stderr, "error %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
            sendFail(res, 500, "Sunucuda beklenmeyen bir hata oluştu. Lütfen daha sonra tekrar deneyin.");
        }
    };
    std::string full = std::string("/lumora/v1/") + r.pattern;
    std::string m = r.method;
    if (m == "GET")
        svr.Get(full, handler);
    else if (m == "POST")
        svr.Post(full, handler);
    else if (m == "PUT")
        svr.Put(full, handler);
    else if (m == "DELETE")
        svr.Delete(full, handler);
}

} // namespace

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
    for (const Route &r : kRoutes)
        install(svr, r);
    if (!options.updatesDir.empty())
        api::installUpdateFiles(svr, options.updatesDir);

    svr.set_pre_routing_handler([](const httplib::Request &, httplib::Response &) {
        t_requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    svr.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty())
            return; // our own envelope is already there
        if (req.path.rfind("/lumora/v1/", 0) == 0 || req.path == "/lumora/v1") {
            if (res.status == 404)
                sendFail(res, 404, "İstenen adres bulunamadı.");
            else if (res.status == 413)
                sendFail(res, 413, "İstek çok büyük.");
            else if (res.status == 400)
                sendFail(res, 400, "İstek okunamadı.");
            else if (res.status >= 400)
                sendFail(res, res.status, "İşlem tamamlanamadı.");
        }
    });
    if (options.logRequests)
        svr.set_logger([](const httplib::Request &req, const httplib::Response &res) {
            double ms
                = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart).count();
            // Path only: queries may hold customer names, bodies hold passwords.
            logLine("%s %s %d %.1fms\n", req.method, req.path, res.status, ms);
        });
}

} // namespace lumora::server
