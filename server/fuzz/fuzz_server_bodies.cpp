// libFuzzer entry: any bytes as the body of every request that has one, read by the real
// handlers against a demo shop in memory. Only an answer or an ApiError may come out.
//
// The first byte picks the request, the second the signed-in user; the rest is the body.
#include "api_handlers.h"
#include "db.h"
#include "seed.h"
#include "util.h"

#include "http_request.h"

#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>

using namespace lumora::server;
using namespace lumora::server::api;

namespace {

struct Endpoint
{
    const char *path; // with ids as a request would carry them
    const char *pattern;
    Reply (*handler)(Ctx &);
};

const Endpoint kEndpoints[] = {
    {"auth/login", "auth/login", login},
    {"works", "works", createWork},
    {"works/1/status", R"(works/(\d+)/status)", setStatus},
    {"works/2/payments", R"(works/(\d+)/payments)", addPayment},
    {"customers", "customers", createCustomer},
    {"customers/3", R"(customers/(\d+))", updateCustomer},
    {"customers/verification", "customers/verification", sendVerification},
    {"sms/bulk", "sms/bulk", smsBulk},
    {"users", "users", createUser},
    {"users/3", R"(users/(\d+))", updateUser},
    {"settings", "settings", putSettings},
    {"account/password", "account/password", changePassword},
};
constexpr size_t kEndpointCount = sizeof kEndpoints / sizeof kEndpoints[0];

struct Fixture
{
    std::vector<HttpRequest> requests;
    std::vector<User> users;
};

User userNamed(const char *login)
{
    static constexpr auto sql = sqlJoin("SELECT ", kUserColumns,
                                        " FROM users u JOIN businesses b ON b.id = u.business_id WHERE u.username = ?");
    auto s = db().prepare(sql.data());
    s.bind(1, std::string(login));
    if (!s.step())
        std::abort();
    return loadUserRow(s, 0);
}

const Fixture &fixture()
{
    static const Fixture f = [] {
        cryptoInit();
        useCheapPasswordHashes();
        setDatabase(":memory:", 1);
        migrate(db());
        seedDemo(db(), "fuzz-parola-1", 5);
        Fixture s;
        s.requests.resize(kEndpointCount);
        for (size_t i = 0; i < kEndpointCount; ++i) {
            auto &r = s.requests[i];
            r.method = "POST";
            r.path = kEndpoints[i].path;
            std::regex_match(r.path, r.matches, std::regex(kEndpoints[i].pattern));
        }
        for (const char *login : {"demo", "ayse", "mehmet"})
            s.users.push_back(userNamed(login));
        return s;
    }();
    return f;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Fixture &s = fixture();
    if (size < 2)
        return 0;
    const size_t which = data[0] % kEndpointCount;
    Ctx ctx(s.requests[which]);
    ctx.now = 1774958400;
    ctx.user = s.users[data[1] % s.users.size()];
    try {
        ctx.body = parseBody(std::string(reinterpret_cast<const char *>(data) + 2, size - 2));
        kEndpoints[which].handler(ctx);
    } catch (const ApiError &) {
    }
    return 0;
}
