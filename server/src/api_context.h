#pragma once
// What every handler of the API shares: the request context and its signed-in user, failures,
// readers of request bodies, the search over customers and works, and the handlers themselves
// (one source file per resource).
#include "db.h"
#include "http_server.h"
#include "response_cache.h"
#include "util.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::server {
class JsonOut;
} // namespace lumora::server

namespace lumora::server::api {

using json = nlohmann::ordered_json;

inline constexpr bool kSmsSimulated = true; // no SMS provider is wired in yet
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

// ---- request context and user -------------------------------------------------------------------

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
    std::string cacheKey; // set by cacheable(): the answer is stored under it
    std::shared_ptr<const CachedAnswer> cached; // set by cacheable(): the stored answer to send
    std::string
        rawAnswer; // when set, the whole answer (envelope and data) as JSON text, in place of the handler's result

    // For an answer that depends only on the shop's data, the money right and `key`: true when
    // a stored answer is to be sent, and the handler returns at once. Call after every check
    // of rights and parameters.
    bool cacheable(const std::string &key);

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

json notice(std::string text, const char *tone = "ok");
json optIso(const std::optional<int64_t> &t);
json optText(const std::string &s);

// Deletes row `id` of the caller's business; `sql` takes (id, business id). 404 with `missing`
// when there was no such row.
void deleteOwnRow(const Ctx &ctx, const char *sql, int64_t id, const char *missing);

// ---- reading request bodies ---------------------------------------------------------------------

// No request of this API nests deeper than a few levels.
inline constexpr int kMaxBodyDepth = 64;
// False when arrays and objects in `text` nest deeper than maxDepth (strings are skipped).
bool nestedWithin(std::string_view text, int maxDepth);
// The body as a JSON object; an empty body is an empty object. 400 when it is none or nests
// deeper than kMaxBodyDepth.
json parseBody(const std::string &body);
// Text member: strings as they are, numbers in their decimal form; absent or null is empty.
std::string textOf(const json &b, const char *key, const char *label);
std::string limited(std::string s, size_t max, const char *label);
std::optional<double> numberOf(const json &b, const char *key, const char *message);
std::optional<int64_t> integerOf(const json &b, const char *key, const char *message);
bool flagOf(const json &b, const char *key);
bool validEmail(const std::string &e);
std::string checkedPhone(const std::string &raw, bool required);

// ---- search -------------------------------------------------------------------------------------

struct Search
{
    std::string q; // trimmed query, empty for none
    std::string nameLike; // %folded%
    std::string textLike; // %as typed%
    // %digits% for phones, empty when the query holds too few digits. One pattern is enough:
    // without its leading 0 or 90, the query's digits are a part of themselves.
    std::string phoneLike;
    // Trigram index queries (FTS5 MATCH) that find a superset of what the LIKE patterns match:
    // customers by name or phone (fc), also by e-mail (fe), works by receipt (fr). Empty when
    // a pattern is shorter than a trigram, and the LIKE conditions alone must search.
    std::string fc, fe, fr;
    bool trigram() const { return !fc.empty(); }
};

Search makeSearch(const std::string &raw);
// Whether the FTS5 statements apply: SQLite only; on PostgreSQL, trigram (pg_trgm) indexes
// serve the LIKE conditions themselves.
inline bool useTrigramIndex(const Connection &c, const Search &s)
{
    return s.trigram() && c.backend() == Backend::Sqlite;
}
// Binds those of :q, :qk, :qr, :ph, :fc, :fe and :fr that the statement has.
void bindSearch(Stmt &st, const Search &s);

// Matching customers are found once, then works by customer; far cheaper
// than testing every work's customer row. Needs :b, the business.
inline constexpr char kWorkSearchCond[]
    = "(:q = '' OR w.receipt_no LIKE :qr ESCAPE '\\' OR w.customer_id IN (SELECT c2.id FROM customers c2 "
      "WHERE c2.business_id = :b AND (c2.name_key LIKE :qk ESCAPE '\\' OR (:ph <> '' AND "
      "c2.phone_key LIKE :ph ESCAPE '\\'))))";

// A customer (c) whose name or phone matches.
inline constexpr char kCustomerNamePhoneCond[]
    = "(c.name_key LIKE :qk ESCAPE '\\' OR (:ph <> '' AND c.phone_key LIKE :ph ESCAPE '\\'))";

inline constexpr char kCustomerSearchCond[]
    = "(:q = '' OR c.name_key LIKE :qk ESCAPE '\\' OR c.email LIKE :qr ESCAPE '\\' OR (:ph <> '' AND "
      "c.phone_key LIKE :ph ESCAPE '\\'))";

// ---- what one resource offers another -----------------------------------------------------------

// api_auth.cpp: checks the bearer token and fills ctx.user and ctx.tokenId (401 otherwise).
void authenticate(Ctx &ctx);
// Wrong passwords of one account, by sign-in or by a password change, count together: 5 within
// 15 minutes lock it for 15 minutes. Counted before the password is checked (429 with
// lockedMessage while locked); a right password takes the count back.
std::string passwordGuessKey(int64_t userId);
void countPasswordGuess(const Ctx &ctx, const std::string &key, const char *lockedMessage);
void forgetPasswordGuesses(const std::string &key);

// api_settings.cpp
struct Shop
{
    std::string name, phone, address, hours, smsTemplate;
    int deliveryDays = 3;
    bool consentRequired = false;
};
Shop loadShop(int64_t businessId);

// api_works.cpp: a row of kWorkListColumns, from "works w JOIN customers c".
inline constexpr char kWorkListColumns[] = "w.id, w.receipt_no, w.customer_id, c.name, c.phone, w.summary, w.status, "
                                           "w.created_at, w.due_date, w.total, w.paid";
void writeWorkListItem(JsonOut &out, Stmt &s, bool money);

// api_dashboard_sms.cpp: records one SMS in the log.
void logSms(int64_t businessId, std::optional<int64_t> customerId, const std::string &name, const std::string &phone,
            const char *type, const std::string &message, int64_t now);

// ---- handlers -----------------------------------------------------------------------------------

// api_auth.cpp
json login(Ctx &ctx);
json me(Ctx &ctx);
json logout(Ctx &ctx);
// api_works.cpp
json listWorks(Ctx &ctx);
json workDefaults(Ctx &ctx);
json getWork(Ctx &ctx);
json createWork(Ctx &ctx);
json setStatus(Ctx &ctx);
json addPayment(Ctx &ctx);
json deletePayment(Ctx &ctx);
json deleteWork(Ctx &ctx);
// api_customers.cpp
json listCustomers(Ctx &ctx);
json searchCustomers(Ctx &ctx);
json getCustomer(Ctx &ctx);
json createCustomer(Ctx &ctx);
json updateCustomer(Ctx &ctx);
json deleteCustomer(Ctx &ctx);
json sendVerification(Ctx &ctx);
// api_dashboard_sms.cpp
json dashboard(Ctx &ctx);
json smsOverview(Ctx &ctx);
json smsBulk(Ctx &ctx);
// api_users.cpp
json listUsers(Ctx &ctx);
json createUser(Ctx &ctx);
json updateUser(Ctx &ctx);
json deleteUser(Ctx &ctx);
// api_settings.cpp
json getSettings(Ctx &ctx);
json putSettings(Ctx &ctx);
json getAccount(Ctx &ctx);
json changePassword(Ctx &ctx);
// api_updates.cpp: a file below the update folder `dir` (manifests and packages, served as
// they are), or a bare 404.
HttpAnswer updateFile(const std::string &dir, const std::string &relative);

} // namespace lumora::server::api
