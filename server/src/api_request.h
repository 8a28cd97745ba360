#pragma once
// One request as its handler sees it: the HTTP request, the signed-in user and their rights,
// and the failures a handler throws.
#include "api_reply.h"
#include "db.h"
#include "http_request.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::server::api {

inline constexpr std::array<const char *, 6> kPermissionKeys
    = {"isler", "musteriler", "odeme", "sms", "silme", "ayarlar"};

// ---- failures -----------------------------------------------------------------------------------

// Thrown by handlers; answered with the envelope, the status and the message.
struct ApiError
{
    int status;
    std::string message;
};

[[noreturn]] inline void fail(int status, std::string message)
{
    throw ApiError{status, std::move(message)};
}

inline constexpr const char *kNoPermission = "Bu işlem için yetkiniz yok.";
inline constexpr const char *kExpired = "Oturum süresi doldu. Lütfen yeniden giriş yapın.";

// ---- user ---------------------------------------------------------------------------------------

struct User
{
    int64_t id = 0;
    int64_t businessId = 0;
    std::string businessName;
    std::string name, username, email, role;
    std::vector<std::string> permissions;
    bool active = true;
    std::optional<int64_t> lastLoginAt;

    bool owner() const { return role == "owner"; }
    bool can(std::string_view key) const;
};

// Columns that loadUserRow reads, from "users u JOIN businesses b".
inline constexpr char kUserColumns[] = "u.id, u.business_id, u.name, COALESCE(u.username, ''), COALESCE(u.email, ''), "
                                       "u.role, u.permissions, u.active, u.last_login_at, b.name";
inline constexpr int kUserColumnCount = 10;
User loadUserRow(Stmt &s, int from);

// ---- request context ----------------------------------------------------------------------------

struct Ctx
{
    explicit Ctx(const HttpRequest &r)
        : req(r)
    {
    }
    const HttpRequest &req;
    int64_t now = 0;
    User user;
    int64_t tokenId = 0;
    json body;
    uint64_t writeGen = 0; // the shop's write counter, read with the session before any data
    std::string cacheKey; // set by storedReply(): the handler's answer is kept under it

    // For an answer that depends only on the shop's data, the money right and `key`: the
    // answer kept from before, if any, for the handler to return at once; otherwise the
    // handler's answer is kept. Call after every check of rights and parameters.
    std::optional<Reply> storedReply(const std::string &key);

    // The i-th number captured from the path; 404 when it does not fit.
    int64_t pathId(size_t i) const;
    std::string param(const char *name) const;
    std::string header(const char *name) const;
    void need(std::string_view key) const;
};

// A password hash or check (Argon2id, ~64 MiB each) may run only while holding one of a few
// slots; a caller that finds none free within a second is answered 429.
class PasswordSlot
{
public:
    PasswordSlot();
    ~PasswordSlot();
    PasswordSlot(const PasswordSlot &) = delete;
    PasswordSlot &operator=(const PasswordSlot &) = delete;
};
// hashPassword while holding a PasswordSlot.
std::string boundedHash(const std::string &password);

// Deletes row `id` of the caller's business; `sql` takes (id, business id). 404 with `missing`
// when there was no such row.
void deleteOwnRow(const Ctx &ctx, const char *sql, int64_t id, const char *missing);

} // namespace lumora::server::api
