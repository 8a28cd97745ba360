#include "api.h"

#include "db.h"
#include "util.h"

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <mutex>

namespace lumora::server {

using json = nlohmann::ordered_json;

namespace {

constexpr int64_t kTokenLifetime = 30 * 24 * 3600;
constexpr int64_t kThrottleWindow = 15 * 60;
constexpr int kThrottleFailures = 5;
constexpr int64_t kCodeLifetime = 10 * 60;
constexpr int kCodeTries = 5;
constexpr int kCodesPerHour = 5;
constexpr int kPageSize = 50;
constexpr int64_t kMaxKurus = 100'000'000'00;  // 100 million lira: anything above is a typo
constexpr bool kSmsSimulated = true;           // no SMS provider is wired in yet

const std::array<const char *, 6> kPermissionKeys = {"isler", "musteriler", "odeme", "sms", "silme", "ayarlar"};

struct ApiError {
    int status;
    std::string message;
};

[[noreturn]] void fail(int status, std::string message) { throw ApiError{status, std::move(message)}; }

const char *const kNoPermission = "Bu işlem için yetkiniz yok.";
const char *const kExpired = "Oturum süresi doldu. Lütfen yeniden giriş yapın.";

struct User {
    int64_t id = 0;
    int64_t businessId = 0;
    std::string businessName;
    std::string name, username, email, role;
    std::vector<std::string> permissions;
    bool active = true;
    std::optional<int64_t> lastLoginAt;

    bool owner() const { return role == "owner"; }
    bool can(std::string_view key) const {
        if (owner()) return true;
        for (auto &p : permissions)
            if (p == key) return true;
        return false;
    }
};

struct Ctx {
    explicit Ctx(const httplib::Request &r) : req(r) {}
    const httplib::Request &req;
    int64_t now = 0;
    User user;
    int64_t tokenId = 0;
    json body;

    int64_t pathId(size_t i) const {
        const std::string &s = req.matches[i];
        int64_t v = 0;
        auto r = std::from_chars(s.data(), s.data() + s.size(), v);
        if (r.ec != std::errc() || r.ptr != s.data() + s.size()) fail(404, "Kayıt bulunamadı.");
        return v;
    }
    void need(std::string_view key) const {
        if (!user.can(key)) fail(403, kNoPermission);
    }
};

json notice(std::string text, const char *tone = "ok") { return json{{"text", std::move(text)}, {"tone", tone}}; }

json optIso(const std::optional<int64_t> &t) { return t ? json(isoDateTime(*t)) : json(nullptr); }
json optText(const std::string &s) { return s.empty() ? json(nullptr) : json(s); }

// Deletes row `id` of the caller's business; `sql` takes (id, business id). 404 with `missing`
// when there was no such row.
void deleteOwnRow(const Ctx &ctx, const char *sql, int64_t id, const char *missing) {
    auto &c = db();
    c.prepare(sql).args(id, ctx.user.businessId).run();
    if (c.changes() == 0) fail(404, missing);
}

std::vector<std::string> parsePermissions(const std::string &text) {
    std::vector<std::string> out;
    auto j = json::parse(text, nullptr, false);
    if (j.is_array())
        for (auto &e : j)
            if (e.is_string()) out.push_back(e.get<std::string>());
    return out;
}

// ---- reading request bodies -------------------------------------------------

json parseBody(const httplib::Request &req) {
    if (req.body.empty()) return json::object();
    auto j = json::parse(req.body, nullptr, false);
    if (j.is_discarded() || !j.is_object()) fail(400, "İstek okunamadı: geçerli bir JSON nesnesi bekleniyordu.");
    return j;
}

// Text member: strings as they are, numbers in their decimal form; absent or null is empty.
std::string textOf(const json &b, const char *key, const char *label) {
    auto it = b.find(key);
    if (it == b.end() || it->is_null()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    fail(422, std::string(label) + " geçersiz.");
}

std::string limited(std::string s, size_t max, const char *label) {
    if (utf8Length(s) > max)
        fail(422, std::string(label) + " en fazla " + std::to_string(max) + " karakter olabilir.");
    return s;
}

std::optional<double> numberOf(const json &b, const char *key, const char *message) {
    auto it = b.find(key);
    if (it == b.end() || it->is_null()) return std::nullopt;
    if (!it->is_number()) fail(422, message);
    double v = it->get<double>();
    if (!std::isfinite(v)) fail(422, message);
    return v;
}

std::optional<int64_t> integerOf(const json &b, const char *key, const char *message) {
    auto v = numberOf(b, key, message);
    if (!v) return std::nullopt;
    if (std::floor(*v) != *v || std::fabs(*v) > 1e12) fail(422, message);
    return static_cast<int64_t>(*v);
}

bool flagOf(const json &b, const char *key) {
    auto it = b.find(key);
    if (it == b.end()) return false;
    if (it->is_boolean()) return it->get<bool>();
    if (it->is_number()) return it->get<double>() != 0;
    if (it->is_string()) return it->get<std::string>() == "1" || it->get<std::string>() == "true";
    return false;
}

bool validEmail(const std::string &e) {
    auto at = e.find('@');
    if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos) return false;
    auto dot = e.find('.', at + 2);
    if (dot == std::string::npos || dot + 1 >= e.size()) return false;
    for (char c : e)
        if (c == ' ' || c == '\t') return false;
    return true;
}

std::string checkedPhone(const std::string &raw, bool required) {
    std::string t = trim(raw);
    if (t.empty()) {
        if (required) fail(422, "Telefon numarası gerekli.");
        return {};
    }
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == ' ' || c == '(' || c == ')' || c == '-'))
            fail(422, "Telefon numarası yalnızca rakam, + ve boşluk içerebilir.");
    auto n = digitsOnly(t).size();
    if (n < 7 || n > 15) fail(422, "Geçerli bir telefon numarası girin.");
    return phoneDisplay(t);
}

// ---- search -------------------------------------------------------------------

struct Search {
    std::string q;        // trimmed query, empty for none
    std::string nameLike; // %folded%
    std::string textLike; // %as typed%
    std::string d1, d2, d3;  // phone patterns; d1 empty when the query holds too few digits
};

Search makeSearch(const std::string &raw) {
    Search s;
    s.q = trim(raw);
    if (s.q.empty()) return s;
    s.nameLike = "%" + likeEscape(searchKey(s.q)) + "%";
    s.textLike = "%" + likeEscape(s.q) + "%";
    // Phone matching only for queries made of digits and phone punctuation.
    bool phoneish = true;
    for (char c : s.q)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ' ' || c == '+' || c == '(' || c == ')' || c == '-'))
            phoneish = false;
    std::string d = digitsOnly(s.q);
    if (phoneish && d.size() >= 3) {
        std::string noZero = d[0] == '0' ? d.substr(1) : d;
        std::string noCountry = d.rfind("90", 0) == 0 ? d.substr(2) : d;
        if (noCountry.empty()) noCountry = d;
        s.d1 = "%" + d + "%";
        s.d2 = "%" + noZero + "%";
        s.d3 = "%" + noCountry + "%";
    }
    return s;
}

void bindSearch(Stmt &st, const Search &s) {
    st.bind(":q", s.q).bind(":qk", s.nameLike).bind(":qr", s.textLike);
    st.bind(":d1", s.d1).bind(":d2", s.d2.empty() ? s.d1 : s.d2).bind(":d3", s.d3.empty() ? s.d1 : s.d3);
}

// Matching customers are found once, then works by customer; far cheaper
// than testing every work's customer row.
#define SEARCH_COND                                                                                        \
    "(:q = '' OR w.receipt_no LIKE :qr ESCAPE '\\' OR w.customer_id IN (SELECT c2.id FROM customers c2 "     \
    "WHERE c2.business_id = :b AND (c2.name_key LIKE :qk ESCAPE '\\' OR (:d1 <> '' AND "                     \
    "(c2.phone_key LIKE :d1 ESCAPE '\\' OR c2.phone_key LIKE :d2 ESCAPE '\\' OR c2.phone_key LIKE :d3 ESCAPE '\\')))))"

#define CUSTOMER_SEARCH_COND                                                                               \
    "(:q = '' OR c.name_key LIKE :qk ESCAPE '\\' OR c.email LIKE :qr ESCAPE '\\' OR (:d1 <> '' AND "        \
    "(c.phone_key LIKE :d1 ESCAPE '\\' OR c.phone_key LIKE :d2 ESCAPE '\\' OR c.phone_key LIKE :d3 ESCAPE '\\')))"

// ---- authentication ---------------------------------------------------------

User loadUserRow(Stmt &s, int from) {
    User u;
    u.id = s.i64(from);
    u.businessId = s.i64(from + 1);
    u.name = s.text(from + 2);
    u.username = s.text(from + 3);
    u.email = s.text(from + 4);
    u.role = s.text(from + 5);
    u.permissions = parsePermissions(s.text(from + 6));
    u.active = s.i64(from + 7) != 0;
    u.lastLoginAt = s.optI64(from + 8);
    u.businessName = s.text(from + 9);
    return u;
}

#define USER_COLUMNS                                                                                       \
    "u.id, u.business_id, u.name, COALESCE(u.username, ''), COALESCE(u.email, ''), u.role, u.permissions, " \
    "u.active, u.last_login_at, b.name"

void authenticate(Ctx &ctx) {
    std::string header = ctx.req.get_header_value("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0) fail(401, kExpired);
    std::string token = trim(std::string_view(header).substr(prefix.size()));
    if (token.empty() || token.size() > 200) fail(401, kExpired);
    auto &c = db();
    int64_t lastUsed = 0;
    {
        auto s = c.prepare("SELECT " USER_COLUMNS ", t.id, t.last_used_at FROM tokens t "
                           "JOIN users u ON u.id = t.user_id JOIN businesses b ON b.id = u.business_id "
                           "WHERE t.token_hash = ? AND t.revoked_at IS NULL AND t.expires_at > ?");
        s.bindBlob(1, sha256(token)).bind(2, ctx.now);
        if (!s.step()) fail(401, kExpired);
        ctx.user = loadUserRow(s, 0);
        ctx.tokenId = s.i64(10);
        lastUsed = s.i64(11);
    }
    if (!ctx.user.active) fail(401, kExpired);
    // "Last use" is informational: a minute's precision keeps reads from writing.
    if (ctx.now - lastUsed >= 60) c.prepare("UPDATE tokens SET last_used_at = ? WHERE id = ?").args(ctx.now, ctx.tokenId).run();
}

json authUserJson(const User &u) {
    json perms = json::array();
    if (u.owner())
        for (auto *k : kPermissionKeys) perms.push_back(k);
    else
        for (auto &p : u.permissions) perms.push_back(p);
    // The client takes "email" as a text or nothing at all (null would not read), so leave it out when unset.
    json j{{"id", u.id}, {"name", u.name}};
    if (!u.username.empty()) j["username"] = u.username;
    if (!u.email.empty()) j["email"] = u.email;
    j["role"] = u.role;
    j["permissions"] = perms;
    j["business"] = json{{"id", u.businessId}, {"name", u.businessName}};
    return j;
}

std::string loginKey(const std::string &login) {
    std::string k = trim(login);
    for (auto &ch : k)
        if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch + 32);
    return k;
}

const std::string &dummyHash() {
    // Unknown logins still pay for one hash check, so timing does not reveal them.
    static const std::string h = hashPassword("lumora-no-such-user");
    return h;
}

json login(Ctx &ctx) {
    std::string loginText = textOf(ctx.body, "login", "Kullanıcı adı");
    std::string password = textOf(ctx.body, "password", "Parola");
    if (trim(loginText).empty() || password.empty()) fail(422, "Kullanıcı adı (veya e-posta) ve parola gerekli.");
    if (loginText.size() > 200 || password.size() > 1024) fail(401, "Kullanıcı adı veya parola hatalı.");
    std::string key = loginKey(loginText);
    auto &c = db();
    {
        auto s = c.prepare("SELECT locked_until FROM login_throttle WHERE login_key = ?");
        s.bind(1, key);
        if (s.step() && s.i64(0) > ctx.now)
            fail(429, "Çok fazla hatalı giriş denemesi. Lütfen 15 dakika sonra tekrar deneyin.");
    }
    std::optional<User> found;
    std::string hash;
    {
        auto s = c.prepare("SELECT " USER_COLUMNS ", u.password_hash FROM users u JOIN businesses b ON b.id = u.business_id "
                           "WHERE u.username = ?1 OR u.email = ?1 LIMIT 1");
        s.bind(1, trim(loginText));
        if (s.step()) {
            found = loadUserRow(s, 0);
            hash = s.text(10);
        }
    }
    bool ok = found ? verifyPassword(hash, password) : (verifyPassword(dummyHash(), password), false);
    if (!ok) {
        Tx tx(c);
        c.prepare("INSERT INTO login_throttle(login_key, failures, window_start, locked_until) VALUES (?1, 1, ?2, 0) "
                  "ON CONFLICT(login_key) DO UPDATE SET "
                  "failures = CASE WHEN window_start <= ?2 - ?3 THEN 1 ELSE failures + 1 END, "
                  "window_start = CASE WHEN window_start <= ?2 - ?3 THEN ?2 ELSE window_start END")
            .args(key, ctx.now, kThrottleWindow)
            .run();
        c.prepare("UPDATE login_throttle SET locked_until = ?2 + ?3 WHERE login_key = ?1 AND failures >= ?4")
            .args(key, ctx.now, kThrottleWindow, kThrottleFailures)
            .run();
        tx.commit();
        fail(401, "Kullanıcı adı veya parola hatalı.");
    }
    if (!found->active) fail(403, "Hesabınız pasif durumda. İşletme sahibinizle görüşün.");
    std::string token = randomToken();
    int64_t expires = ctx.now + kTokenLifetime;
    {
        Tx tx(c);
        c.prepare("DELETE FROM login_throttle WHERE login_key = ?").args(key).run();
        c.prepare("INSERT INTO tokens(user_id, token_hash, created_at, expires_at, last_used_at) VALUES (?, ?, ?, ?, ?)")
            .bind(1, found->id).bindBlob(2, sha256(token)).bind(3, ctx.now).bind(4, expires).bind(5, ctx.now)
            .run();
        c.prepare("UPDATE users SET last_login_at = ? WHERE id = ?").args(ctx.now, found->id).run();
        // Expired sessions are of no use to anyone; tidy them on the way.
        c.prepare("DELETE FROM tokens WHERE user_id = ? AND expires_at <= ?").args(found->id, ctx.now).run();
        tx.commit();
    }
    found->lastLoginAt = ctx.now;
    return json{{"token", token}, {"expires_at", isoDateTime(expires)}, {"user", authUserJson(*found)}};
}

// ---- shop settings -------------------------------------------------------------

struct Shop {
    std::string name, phone, address, hours, smsTemplate;
    int deliveryDays = 3;
    bool consentRequired = false;
};

Shop loadShop(int64_t businessId) {
    auto s = db().prepare("SELECT name, phone, address, hours, sms_template, delivery_days, consent_required "
                          "FROM businesses WHERE id = ?");
    s.bind(1, businessId);
    if (!s.step()) fail(404, "İşletme bulunamadı.");
    return Shop{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.i32(5), s.i64(6) != 0};
}

json settingsJson(const Shop &s) {
    return json{{"firma_adi", s.name},
                {"telefon", s.phone},
                {"adres", s.address},
                {"calisma_saatleri", s.hours},
                {"sms_hazir_sablon", s.smsTemplate},
                {"varsayilan_teslim_gun", s.deliveryDays},
                {"sms_onay_zorunlu", s.consentRequired ? "1" : "0"}};
}

void replaceAll(std::string &s, std::string_view from, const std::string &to) {
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

void logSms(int64_t businessId, std::optional<int64_t> customerId, const std::string &name, const std::string &phone,
            const char *type, const std::string &message, int64_t now) {
    db().prepare("INSERT INTO sms_log(business_id, customer_id, customer_name, phone, type, message, status, created_at) "
                 "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .args(businessId, customerId, name, phone, std::string(type), message,
              std::string(kSmsSimulated ? "simulasyon" : "gonderildi"), now)
        .run();
}

// ---- works -------------------------------------------------------------------------

#define WORK_LIST_COLUMNS                                                                                    \
    "w.id, w.receipt_no, w.customer_id, c.name, c.phone, w.summary, w.status, w.created_at, w.due_date, "   \
    "w.total, w.paid"

json workListItem(Stmt &s, bool money) {
    json j{{"id", s.i64(0)},
           {"receipt_no", s.text(1)},
           {"customer_id", s.i64(2)},
           {"customer_name", s.text(3)},
           {"customer_phone", s.text(4)},
           {"summary", s.text(5)},
           {"status", s.i32(6)},
           {"created_at", isoDateTime(s.i64(7))},
           {"due_date", s.isNull(8) ? json(nullptr) : json(s.text(8))}};
    if (money) {
        j["total"] = toLira(s.i64(9));
        j["paid"] = toLira(s.i64(10));
    }
    return j;
}

json workDetail(const Ctx &ctx, int64_t id) {
    auto &c = db();
    bool money = ctx.user.can("odeme");
    json w;
    {
        auto s = c.prepare("SELECT w.id, w.receipt_no, w.customer_id, c.name, c.phone, w.status, w.total, w.created_at, "
                           "w.paid, w.note, w.due_date, w.ready_at, w.delivered_at "
                           "FROM works w JOIN customers c ON c.id = w.customer_id WHERE w.id = ? AND w.business_id = ?");
        s.args(id, ctx.user.businessId);
        if (!s.step()) fail(404, "İş bulunamadı.");
        w = json{{"id", s.i64(0)},
                 {"receipt_no", s.text(1)},
                 {"customer_id", s.i64(2)},
                 {"customer_name", s.text(3)},
                 {"customer_phone", s.text(4)},
                 {"status", s.i32(5)},
                 {"total", toLira(s.i64(6))},
                 {"created_at", isoDateTime(s.i64(7))},
                 {"items", json::array()},
                 {"shop", nullptr}};
        if (money) {
            w["paid"] = toLira(s.i64(8));
            w["payments"] = json::array();
        }
        w["note"] = optText(s.text(9));
        w["due_date"] = s.isNull(10) ? json(nullptr) : json(s.text(10));
        w["ready_at"] = optIso(s.optI64(11));
        w["delivered_at"] = optIso(s.optI64(12));
    }
    {
        auto s = c.prepare("SELECT id, name, qty, price, note FROM work_items WHERE work_id = ? ORDER BY position, id");
        s.bind(1, id);
        while (s.step())
            w["items"].push_back(json{{"id", s.i64(0)},
                                      {"name", s.text(1)},
                                      {"qty", s.i64(2)},
                                      {"price", toLira(s.i64(3))},
                                      {"note", optText(s.text(4))}});
    }
    Shop shop = loadShop(ctx.user.businessId);
    w["shop"] = json{{"name", shop.name}, {"address", optText(shop.address)}, {"phone", optText(shop.phone)},
                     {"hours", optText(shop.hours)}};
    if (money) {
        auto s = c.prepare("SELECT id, amount, method, created_at FROM payments WHERE work_id = ? ORDER BY created_at, id");
        s.bind(1, id);
        while (s.step())
            w["payments"].push_back(json{{"id", s.i64(0)},
                                         {"amount", toLira(s.i64(1))},
                                         {"method", s.text(2)},
                                         {"created_at", isoDateTime(s.i64(3))}});
    }
    return w;
}

json workUpdate(const Ctx &ctx, int64_t id, json note) { return json{{"work", workDetail(ctx, id)}, {"notice", std::move(note)}}; }

json listWorks(Ctx &ctx) {
    ctx.need("isler");
    int status = -1;
    bool unpaid = false;
    std::string st = ctx.req.get_param_value("status");
    if (st == "0" || st == "1" || st == "2" || st == "3") status = st[0] - '0';
    else if (st == "eksik") unpaid = true;
    else if (!st.empty() && st != "all") fail(422, "Geçersiz durum filtresi.");
    int page = 1;
    std::string ps = ctx.req.get_param_value("page");
    if (!ps.empty()) {
        auto r = std::from_chars(ps.data(), ps.data() + ps.size(), page);
        if (r.ec != std::errc() || page < 1 || page > 100000) page = 1;
    }
    Search search = makeSearch(ctx.req.get_param_value("q"));
    bool money = ctx.user.can("odeme");
    auto &c = db();
    Tx tx(c, false);  // one snapshot for the page and its counts
    json items = json::array();
    {
        auto s = c.prepare("SELECT " WORK_LIST_COLUMNS " FROM works w JOIN customers c ON c.id = w.customer_id "
                           "WHERE w.business_id = :b AND (:status < 0 OR w.status = :status) "
                           "AND (:unpaid = 0 OR (w.status <> 3 AND w.paid < w.total)) AND " SEARCH_COND
                           " ORDER BY w.created_at DESC, w.id DESC LIMIT :limit OFFSET :off");
        s.bind(":b", ctx.user.businessId).bind(":status", status).bind(":unpaid", unpaid ? 1 : 0);
        bindSearch(s, search);
        s.bind(":limit", kPageSize).bind(":off", static_cast<int64_t>(page - 1) * kPageSize);
        while (s.step()) items.push_back(workListItem(s, money));
    }
    json counts;
    int64_t total = 0;
    {
#define COUNT_COLUMNS                                                                                        \
    "SELECT COUNT(*), COALESCE(SUM(w.status = 0), 0), COALESCE(SUM(w.status = 1), 0), "                      \
    "COALESCE(SUM(w.status = 2), 0), COALESCE(SUM(w.status = 3), 0), "                                       \
    "COALESCE(SUM(w.status <> 3 AND w.paid < w.total), 0) "
        // Without a search the customers need not be joined at all.
        auto s = search.q.empty()
                     ? c.prepare(COUNT_COLUMNS "FROM works w WHERE w.business_id = :b")
                     : c.prepare(COUNT_COLUMNS "FROM works w WHERE w.business_id = :b AND " SEARCH_COND);
        s.bind(":b", ctx.user.businessId);
        if (!search.q.empty()) bindSearch(s, search);
        s.step();
        counts = json{{"all", s.i64(0)}, {"0", s.i64(1)}, {"1", s.i64(2)}, {"2", s.i64(3)}, {"eksik", s.i64(5)}};
        total = unpaid ? s.i64(5) : status >= 0 ? s.i64(1 + status) : s.i64(0);
    }
    tx.commit();
    return json{{"items", items}, {"total", total}, {"page", page}, {"page_size", kPageSize}, {"counts", counts}};
}

json getWork(Ctx &ctx) {
    ctx.need("isler");
    return json{{"work", workDetail(ctx, ctx.pathId(1))}};
}

json workDefaults(Ctx &ctx) {
    ctx.need("isler");
    Shop shop = loadShop(ctx.user.businessId);
    return json{{"due_date", isoDate(addDays(localDate(ctx.now), shop.deliveryDays))},
                {"delivery_days", shop.deliveryDays}};
}

const char *checkMethod(const std::string &m) {
    if (m == "nakit" || m == "kart" || m == "havale") return nullptr;
    return "Ödeme yöntemi nakit, kart ya da havale olmalı.";
}

std::string methodOf(const json &b) {
    std::string m = textOf(b, "method", "Ödeme yöntemi");
    if (m.empty()) return "nakit";
    if (checkMethod(m)) fail(422, checkMethod(m));
    return m;
}

json createWork(Ctx &ctx) {
    ctx.need("isler");
    const json &b = ctx.body;
    struct Item { std::string name; int64_t qty; int64_t price; std::string note; };
    std::vector<Item> items;
    auto it = b.find("items");
    if (it != b.end() && !it->is_null() && !it->is_array()) fail(422, "Kalemler bir liste olmalı.");
    if (it == b.end() || it->is_null() || it->empty()) fail(422, "En az bir işlem kalemi girin.");
    if (it->size() > 100) fail(422, "Bir işte en fazla 100 kalem olabilir.");
    int64_t total = 0;
    for (auto &e : *it) {
        if (!e.is_object()) fail(422, "Kalem bilgisi okunamadı.");
        Item item;
        item.name = limited(trim(textOf(e, "name", "Kalem adı")), 150, "Kalem adı");
        if (item.name.empty()) fail(422, "Her kalemin bir adı olmalı.");
        auto qty = integerOf(e, "qty", "Adet tam sayı olmalı.");
        item.qty = qty.value_or(1);
        if (item.qty < 1 || item.qty > 10000) fail(422, "Adet en az 1 olmalı.");
        auto price = numberOf(e, "price", "Fiyat bir sayı olmalı.");
        double p = price.value_or(0);
        if (p < 0) fail(422, "Fiyat sıfırdan küçük olamaz.");
        item.price = toKurus(p);
        if (item.price > kMaxKurus) fail(422, "Fiyat çok büyük.");
        item.note = limited(trim(textOf(e, "note", "Kalem notu")), 300, "Kalem notu");
        total += item.qty * item.price;
        items.push_back(std::move(item));
    }
    if (total > kMaxKurus) fail(422, "Toplam tutar çok büyük.");
    std::string note = limited(trim(textOf(b, "note", "Not")), 1000, "Not");
    Shop shop = loadShop(ctx.user.businessId);
    std::string due;
    {
        std::string d = trim(textOf(b, "due_date", "Teslim tarihi"));
        if (d.empty()) due = isoDate(addDays(localDate(ctx.now), shop.deliveryDays));
        else if (auto pd = parseDate(d)) due = isoDate(*pd);
        else fail(422, "Teslim tarihi geçersiz.");
    }
    int64_t advance = toKurus(numberOf(b, "advance", "Peşin alınan tutar bir sayı olmalı.").value_or(0));
    if (advance < 0) fail(422, "Peşin alınan tutar sıfırdan küçük olamaz.");
    if (advance > total) fail(422, "Peşin alınan tutar toplamı (" + liraText(total) + ") aşamaz.");
    std::string method = advance > 0 ? methodOf(b) : "nakit";

    std::optional<int64_t> customerId;
    std::string newName, newPhone;
    auto cid = b.find("customer_id");
    if (cid != b.end() && !cid->is_null()) {
        if (!cid->is_number_integer()) fail(422, "Müşteri seçimi geçersiz.");
        customerId = cid->get<int64_t>();
    } else {
        auto nc = b.find("new_customer");
        if (nc == b.end() || !nc->is_object()) fail(422, "Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
        newName = limited(trim(textOf(*nc, "name", "Müşteri adı")), 150, "Müşteri adı");
        if (newName.empty()) fail(422, "Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
        newPhone = checkedPhone(textOf(*nc, "phone", "Telefon"), false);
    }

    std::string summary;
    for (auto &i : items) {
        if (!summary.empty()) summary += ", ";
        summary += i.name;
        if (i.qty > 1) summary += " ×" + std::to_string(i.qty);
    }

    auto &c = db();
    Tx tx(c);
    if (customerId) {
        auto s = c.prepare("SELECT 1 FROM customers WHERE id = ? AND business_id = ?");
        s.args(*customerId, ctx.user.businessId);
        if (!s.step()) fail(404, "Müşteri bulunamadı.");
    } else {
        // A new customer whose phone is already on file is that customer.
        std::string key = phoneKey(newPhone);
        if (!key.empty()) {
            auto s = c.prepare("SELECT id FROM customers WHERE business_id = ? AND phone_key = ? ORDER BY id LIMIT 1");
            s.args(ctx.user.businessId, key);
            if (s.step()) customerId = s.i64(0);
        }
        if (!customerId) {
            c.prepare("INSERT INTO customers(business_id, name, name_key, phone, phone_key, created_at) VALUES (?, ?, ?, ?, ?, ?)")
                .args(ctx.user.businessId, newName, searchKey(newName), newPhone, key, ctx.now)
                .run();
            customerId = c.lastId();
        }
    }
    LocalDate today = localDate(ctx.now);
    char period[8];
    std::snprintf(period, sizeof period, "%02d%02d", today.year % 100, today.month);
    int64_t seq = 0;
    {
        auto s = c.prepare("INSERT INTO receipt_counters(business_id, period, last) VALUES (?, ?, 1) "
                           "ON CONFLICT(business_id, period) DO UPDATE SET last = last + 1 RETURNING last");
        s.args(ctx.user.businessId, std::string(period));
        s.step();
        seq = s.i64(0);
    }
    char receipt[32];
    std::snprintf(receipt, sizeof receipt, "%s-%04lld", period, static_cast<long long>(seq));
    c.prepare("INSERT INTO works(business_id, customer_id, receipt_no, status, summary, note, total, paid, due_date, "
              "created_at, created_by) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)")
        .args(ctx.user.businessId, *customerId, std::string(receipt), summary, note, total, advance, due, ctx.now, ctx.user.id)
        .run();
    int64_t workId = c.lastId();
    int pos = 0;
    for (auto &i : items)
        c.prepare("INSERT INTO work_items(work_id, position, name, qty, price, note) VALUES (?, ?, ?, ?, ?, ?)")
            .args(workId, pos++, i.name, i.qty, i.price, i.note)
            .run();
    if (advance > 0)
        c.prepare("INSERT INTO payments(business_id, work_id, amount, method, created_at, created_by) VALUES (?, ?, ?, ?, ?, ?)")
            .args(ctx.user.businessId, workId, advance, method, ctx.now, ctx.user.id)
            .run();
    tx.commit();
    return workUpdate(ctx, workId, notice(std::string("İş kaydedildi. Fiş no: ") + receipt));
}

struct WorkState {
    int status;
    int64_t total, paid, customerId;
    std::string receipt;
    std::optional<int64_t> readyAt;
};

WorkState loadWorkState(const Ctx &ctx, int64_t id) {
    auto s = db().prepare("SELECT status, total, paid, customer_id, receipt_no, ready_at FROM works WHERE id = ? AND business_id = ?");
    s.args(id, ctx.user.businessId);
    if (!s.step()) fail(404, "İş bulunamadı.");
    return WorkState{s.i32(0), s.i64(1), s.i64(2), s.i64(3), s.text(4), s.optI64(5)};
}

// Allowed moves: 0→1, 1→1 (SMS again), 1→2, 1/2/3→0, 0/1→3.
const char *refusal(int from, int to, bool sms) {
    if (from == to) {
        if (from == 1 && sms) return nullptr;
        return "İş zaten bu durumda.";
    }
    switch (to) {
    case 0: return nullptr;
    case 1: return from == 0 ? nullptr
                             : from == 2 ? "Teslim edilmiş bir iş yalnızca işleme geri alınabilir."
                                         : "İptal edilen iş önce işleme geri alınmalı.";
    case 2: return from == 1 ? nullptr
                             : from == 0 ? "İş teslim edilmeden önce hazır olarak işaretlenmeli."
                                         : "İptal edilen iş önce işleme geri alınmalı.";
    case 3: return (from == 0 || from == 1) ? nullptr : "Teslim edilmiş bir iş iptal edilemez; önce işleme geri alın.";
    }
    return "Geçersiz durum.";
}

json setStatus(Ctx &ctx) {
    ctx.need("isler");
    int64_t id = ctx.pathId(1);
    auto st = integerOf(ctx.body, "status", "Geçersiz durum.");
    if (!st || *st < 0 || *st > 3) fail(422, "Geçersiz durum.");
    int to = static_cast<int>(*st);
    bool sms = to == 1 && flagOf(ctx.body, "sms");
    auto &c = db();
    json note;
    {
        Tx tx(c);
        WorkState w = loadWorkState(ctx, id);
        if (auto why = refusal(w.status, to, sms)) fail(409, why);
        switch (to) {
        case 0:
            c.prepare("UPDATE works SET status = 0, ready_at = NULL, delivered_at = NULL, cancelled_at = NULL WHERE id = ?").args(id).run();
            note = notice("İş yeniden işleme alındı.");
            break;
        case 1:
            if (w.status != 1) c.prepare("UPDATE works SET status = 1, ready_at = ? WHERE id = ?").args(ctx.now, id).run();
            note = notice(w.status == 1 ? "Hazır SMS’i yeniden gönderildi." : "İş hazır olarak işaretlendi.");
            break;
        case 2:
            c.prepare("UPDATE works SET status = 2, delivered_at = ? WHERE id = ?").args(ctx.now, id).run();
            note = notice("İş teslim edildi olarak işaretlendi.");
            break;
        case 3:
            c.prepare("UPDATE works SET status = 3, cancelled_at = ? WHERE id = ?").args(ctx.now, id).run();
            note = notice("İş iptal edildi.", "warn");
            break;
        }
        if (sms) {
            std::string name, phone;
            {
                auto s = c.prepare("SELECT name, phone FROM customers WHERE id = ?");
                s.args(w.customerId);
                if (s.step()) name = s.text(0), phone = s.text(1);
            }
            if (phone.empty()) {
                note = notice(w.status == 1 ? "Müşterinin telefonu kayıtlı olmadığı için SMS gönderilemedi."
                                            : "İş hazır olarak işaretlendi; müşterinin telefonu kayıtlı olmadığı için SMS gönderilmedi.",
                              "warn");
            } else {
                Shop shop = loadShop(ctx.user.businessId);
                std::string text = trim(shop.smsTemplate).empty() ? defaultSmsTemplate() : shop.smsTemplate;
                replaceAll(text, "{ad}", name);
                replaceAll(text, "{fis}", w.receipt);
                replaceAll(text, "{firma}", trim(shop.name).empty() ? std::string("Lumora") : trim(shop.name));
                logSms(ctx.user.businessId, w.customerId, name, phone, "hazir", text, ctx.now);
                std::string head = w.status == 1 ? "Hazır SMS’i yeniden" : "İş hazır olarak işaretlendi; müşteriye SMS";
                note = kSmsSimulated ? notice(head + " gönderildi (simülasyon: SMS sağlayıcısı bağlı değil).", "info")
                                     : notice(head + " gönderildi.");
            }
        }
        tx.commit();
    }
    return workUpdate(ctx, id, note);
}

json addPayment(Ctx &ctx) {
    ctx.need("odeme");
    int64_t id = ctx.pathId(1);
    auto amount = numberOf(ctx.body, "amount", "Geçerli bir tutar girin.");
    if (!amount || *amount <= 0) fail(422, "Geçerli bir tutar girin.");
    int64_t kurus = toKurus(*amount);
    if (kurus <= 0 || kurus > kMaxKurus) fail(422, "Geçerli bir tutar girin.");
    std::string method = textOf(ctx.body, "method", "Ödeme yöntemi");
    if (method.empty()) method = "nakit";
    if (auto why = checkMethod(method)) fail(422, why);
    auto &c = db();
    {
        Tx tx(c);
        WorkState w = loadWorkState(ctx, id);
        if (w.status == 3) fail(409, "İptal edilen işe ödeme alınamaz.");
        int64_t remaining = w.total - w.paid;
        if (remaining <= 0) fail(422, "Bu işin ödemesi zaten tamamlanmış.");
        if (kurus > remaining) fail(422, "Tutar kalan borcu (" + liraText(remaining) + ") aşıyor.");
        c.prepare("INSERT INTO payments(business_id, work_id, amount, method, created_at, created_by) VALUES (?, ?, ?, ?, ?, ?)")
            .args(ctx.user.businessId, id, kurus, method, ctx.now, ctx.user.id)
            .run();
        c.prepare("UPDATE works SET paid = paid + ? WHERE id = ?").args(kurus, id).run();
        tx.commit();
    }
    return workUpdate(ctx, id, notice(liraText(kurus) + " ödeme kaydedildi."));
}

json deletePayment(Ctx &ctx) {
    ctx.need("odeme");
    ctx.need("silme");
    int64_t id = ctx.pathId(1), paymentId = ctx.pathId(2);
    auto &c = db();
    {
        Tx tx(c);
        loadWorkState(ctx, id);
        int64_t amount = 0;
        {
            auto s = c.prepare("SELECT amount FROM payments WHERE id = ? AND work_id = ?");
            s.args(paymentId, id);
            if (!s.step()) fail(404, "Ödeme kaydı bulunamadı.");
            amount = s.i64(0);
        }
        c.prepare("DELETE FROM payments WHERE id = ?").args(paymentId).run();
        c.prepare("UPDATE works SET paid = paid - ? WHERE id = ?").args(amount, id).run();
        tx.commit();
    }
    return workUpdate(ctx, id, notice("Ödeme kaydı silindi.", "warn"));
}

json deleteWork(Ctx &ctx) {
    ctx.need("isler");
    ctx.need("silme");
    deleteOwnRow(ctx, "DELETE FROM works WHERE id = ? AND business_id = ?", ctx.pathId(1), "İş bulunamadı.");
    return json{{"notice", notice("İş silindi.")}};
}

// ---- customers ------------------------------------------------------------------

void needCustomersRead(const Ctx &ctx) {
    if (!ctx.user.can("musteriler") && !ctx.user.can("isler")) fail(403, kNoPermission);
}

json listCustomers(Ctx &ctx) {
    needCustomersRead(ctx);
    bool money = ctx.user.can("odeme");
    Search search = makeSearch(ctx.req.get_param_value("q"));
    json items = json::array();
    auto &c = db();
    auto s = c.prepare(
        "SELECT c.id, c.name, c.phone, "
        "COUNT(w.id) FILTER (WHERE w.status <> 3), COUNT(w.id) FILTER (WHERE w.status IN (0, 1)), "
        "COALESCE(SUM(MAX(w.total - w.paid, 0)) FILTER (WHERE w.status <> 3), 0), MAX(w.created_at), "
        "COUNT(w.id), COALESCE(SUM(w.paid), 0) "
        "FROM customers c LEFT JOIN works w ON w.customer_id = c.id "
        // Grouping in the name index's order needs no sorting.
        "WHERE c.business_id = :b AND " CUSTOMER_SEARCH_COND " GROUP BY c.name_key, c.id ORDER BY c.name_key, c.id");
    s.bind(":b", ctx.user.businessId);
    bindSearch(s, search);
    while (s.step()) {
        json j{{"id", s.i64(0)}, {"name", s.text(1)}, {"phone", s.text(2)}, {"work_count", s.i64(3)},
               {"open_works", s.i64(4)}};
        if (money) j["balance"] = toLira(s.i64(5));
        j["last_work_at"] = optIso(s.optI64(6));
        j["all_work_count"] = s.i64(7);
        if (money) j["paid_total"] = toLira(s.i64(8));
        items.push_back(std::move(j));
    }
    return json{{"items", items}, {"consent_required", loadShop(ctx.user.businessId).consentRequired}};
}

json searchCustomers(Ctx &ctx) {
    needCustomersRead(ctx);
    Search search = makeSearch(ctx.req.get_param_value("q"));
    json items = json::array();
    if (search.q.empty()) return json{{"items", items}};
    auto s = db().prepare("SELECT c.id, c.name, c.phone FROM customers c WHERE c.business_id = :b AND " CUSTOMER_SEARCH_COND
                          " ORDER BY c.name_key, c.id LIMIT 20");
    s.bind(":b", ctx.user.businessId);
    bindSearch(s, search);
    while (s.step()) items.push_back(json{{"id", s.i64(0)}, {"name", s.text(1)}, {"phone", s.text(2)}});
    return json{{"items", items}};
}

json getCustomer(Ctx &ctx) {
    needCustomersRead(ctx);
    int64_t id = ctx.pathId(1);
    bool money = ctx.user.can("odeme");
    auto &c = db();
    Tx tx(c, false);
    json j;
    {
        auto s = c.prepare("SELECT id, name, phone, email, note, consent_method, consent_at, created_at FROM customers "
                           "WHERE id = ? AND business_id = ?");
        s.args(id, ctx.user.businessId);
        if (!s.step()) fail(404, "Müşteri bulunamadı.");
        j = json{{"id", s.i64(0)},         {"name", s.text(1)},
                 {"phone", s.text(2)},     {"email", optText(s.text(3))},
                 {"note", optText(s.text(4))}, {"consent_method", s.text(5)},
                 {"consent_at", optIso(s.optI64(6))}, {"created_at", isoDateTime(s.i64(7))},
                 {"works", json::array()}};
    }
    int64_t paidTotal = 0, count = 0;
    {
        auto s = c.prepare("SELECT " WORK_LIST_COLUMNS " FROM works w JOIN customers c ON c.id = w.customer_id "
                           "WHERE w.customer_id = ? ORDER BY w.created_at DESC, w.id DESC");
        s.args(id);
        while (s.step()) {
            j["works"].push_back(workListItem(s, money));
            paidTotal += s.i64(10);
            ++count;
        }
    }
    tx.commit();
    j["all_work_count"] = count;
    if (money) j["paid_total"] = toLira(paidTotal);
    return json{{"customer", j}};
}

struct CustomerFields {
    std::string name, phone, email, note;
};

CustomerFields readCustomer(const json &b) {
    CustomerFields f;
    f.name = limited(trim(textOf(b, "name", "Ad soyad")), 150, "Ad soyad");
    if (f.name.empty()) fail(422, "Müşteri adı gerekli.");
    f.phone = checkedPhone(textOf(b, "phone", "Telefon"), false);
    f.email = limited(trim(textOf(b, "email", "E-posta")), 150, "E-posta");
    if (!f.email.empty() && !validEmail(f.email)) fail(422, "Geçerli bir e-posta adresi girin.");
    f.note = limited(trim(textOf(b, "note", "Not")), 1000, "Not");
    return f;
}

void ensurePhoneFree(int64_t businessId, const std::string &phone, int64_t exceptId) {
    std::string key = phoneKey(phone);
    if (key.empty()) return;
    auto s = db().prepare("SELECT 1 FROM customers WHERE business_id = ? AND phone_key = ? AND id <> ?");
    s.args(businessId, key, exceptId);
    if (s.step()) fail(409, "Bu telefon numarasıyla kayıtlı bir müşteri zaten var.");
}

// Checks and spends a consent code; failures count against the code.
void consumeCode(const Ctx &ctx, const std::string &phone, const std::string &code) {
    auto &c = db();
    if (code.empty()) fail(422, "SMS doğrulama kodunu girin.");
    int64_t vid = 0, expires = 0;
    std::string hash;
    int attempts = 0;
    bool used = false;
    {
        auto s = c.prepare("SELECT id, code_hash, expires_at, attempts, used_at FROM verifications "
                           "WHERE business_id = ? AND phone_key = ? ORDER BY created_at DESC, id DESC LIMIT 1");
        s.args(ctx.user.businessId, phoneKey(phone));
        if (!s.step()) fail(422, "Önce doğrulama kodu isteyin.");
        vid = s.i64(0);
        hash = s.text(1);
        expires = s.i64(2);
        attempts = s.i32(3);
        used = !s.isNull(4);
    }
    if (used) fail(422, "Bu doğrulama kodu kullanıldı. Yeni kod isteyin.");
    if (expires <= ctx.now) fail(422, "Doğrulama kodunun süresi doldu. Yeni kod isteyin.");
    if (attempts >= kCodeTries) fail(422, "Çok fazla hatalı deneme. Yeni kod isteyin.");
    if (!equalConstantTime(hash, sha256(trim(code)))) {
        c.prepare("UPDATE verifications SET attempts = attempts + 1 WHERE id = ?").args(vid).run();
        throw ApiError{422, attempts + 1 >= kCodeTries ? "Doğrulama kodu hatalı. Deneme hakkınız bitti; yeni kod isteyin."
                                                       : "Doğrulama kodu hatalı."};
    }
    c.prepare("UPDATE verifications SET used_at = ? WHERE id = ?").args(ctx.now, vid).run();
}

json createCustomer(Ctx &ctx) {
    ctx.need("musteriler");
    CustomerFields f = readCustomer(ctx.body);
    std::string method = textOf(ctx.body, "consent_method", "Onay yöntemi");
    if (method.empty()) method = "yok";
    if (method != "yazili" && method != "sms" && method != "yok") fail(422, "Geçersiz onay yöntemi.");
    Shop shop = loadShop(ctx.user.businessId);
    if (method == "yok" && shop.consentRequired)
        fail(422, "Yeni müşteri kaydı için açık rıza (SMS ya da yazılı) alınması zorunlu.");
    if (method == "sms" && !isMobile(f.phone)) fail(422, "SMS onayı için geçerli bir cep telefonu numarası girin.");
    auto &c = db();
    int64_t id = 0;
    bool codeFailed = false;
    ApiError codeError{0, {}};
    {
        Tx tx(c);
        ensurePhoneFree(ctx.user.businessId, f.phone, 0);
        if (method == "sms") {
            try {
                consumeCode(ctx, f.phone, textOf(ctx.body, "code", "Doğrulama kodu"));
            } catch (const ApiError &e) {
                // Keep the counted attempt even though the save is refused.
                codeFailed = true;
                codeError = e;
            }
        }
        if (!codeFailed) {
            c.prepare("INSERT INTO customers(business_id, name, name_key, phone, phone_key, email, note, consent_method, "
                      "consent_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .args(ctx.user.businessId, f.name, searchKey(f.name), f.phone, phoneKey(f.phone), f.email, f.note, method,
                      method == "yok" ? std::optional<int64_t>() : std::optional<int64_t>(ctx.now), ctx.now)
                .run();
            id = c.lastId();
        }
        tx.commit();
    }
    if (codeFailed) throw codeError;
    return json{{"id", id}, {"notice", notice("Müşteri eklendi.")}};
}

json updateCustomer(Ctx &ctx) {
    ctx.need("musteriler");
    int64_t id = ctx.pathId(1);
    CustomerFields f = readCustomer(ctx.body);
    auto &c = db();
    Tx tx(c);
    ensurePhoneFree(ctx.user.businessId, f.phone, id);
    c.prepare("UPDATE customers SET name = ?, name_key = ?, phone = ?, phone_key = ?, email = ?, note = ? "
              "WHERE id = ? AND business_id = ?")
        .args(f.name, searchKey(f.name), f.phone, phoneKey(f.phone), f.email, f.note, id, ctx.user.businessId)
        .run();
    if (c.changes() == 0) fail(404, "Müşteri bulunamadı.");
    tx.commit();
    return json{{"id", id}, {"notice", notice("Müşteri güncellendi.")}};
}

json deleteCustomer(Ctx &ctx) {
    ctx.need("musteriler");
    ctx.need("silme");
    deleteOwnRow(ctx, "DELETE FROM customers WHERE id = ? AND business_id = ?", ctx.pathId(1),
                 "Müşteri bulunamadı.");
    return json{{"notice", notice("Müşteri silindi.")}};
}

json sendVerification(Ctx &ctx) {
    ctx.need("musteriler");
    std::string phone = trim(textOf(ctx.body, "phone", "Telefon"));
    std::string name = limited(trim(textOf(ctx.body, "name", "Ad soyad")), 150, "Ad soyad");
    if (!isMobile(phone)) fail(422, "Doğrulama kodu için geçerli bir cep telefonu numarası girin.");
    std::string key = phoneKey(phone);
    auto &c = db();
    char code[8];
    std::snprintf(code, sizeof code, "%06u", randomBelow(1000000));
    {
        Tx tx(c);
        {
            auto s = c.prepare("SELECT COUNT(*) FROM verifications WHERE business_id = ? AND phone_key = ? AND created_at > ?");
            s.args(ctx.user.businessId, key, ctx.now - 3600);
            s.step();
            if (s.i64(0) >= kCodesPerHour) fail(429, "Bu numaraya çok sayıda kod gönderildi. Lütfen daha sonra tekrar deneyin.");
        }
        // Only the newest code counts; older ones die with it.
        c.prepare("UPDATE verifications SET used_at = ? WHERE business_id = ? AND phone_key = ? AND used_at IS NULL")
            .args(ctx.now, ctx.user.businessId, key)
            .run();
        c.prepare("INSERT INTO verifications(business_id, phone_key, code_hash, created_at, expires_at) VALUES (?, ?, ?, ?, ?)")
            .bind(1, ctx.user.businessId).bind(2, key).bindBlob(3, sha256(code)).bind(4, ctx.now).bind(5, ctx.now + kCodeLifetime)
            .run();
        Shop shop = loadShop(ctx.user.businessId);
        std::string text = (trim(shop.name).empty() ? std::string("Lumora") : trim(shop.name)) +
                           " kişisel veri işleme onay kodunuz: " + code + ". Kod 10 dakika geçerlidir.";
        logSms(ctx.user.businessId, std::nullopt, name, phoneDisplay(phone), "dogrulama", text, ctx.now);
        tx.commit();
    }
    if (kSmsSimulated)
        // Without a provider nobody would ever see the code; show it to the shop instead.
        return json{{"notice", notice(std::string("SMS sağlayıcısı bağlı değil (simülasyon). Doğrulama kodu: ") + code, "warn")}};
    return json{{"notice", notice("Doğrulama kodu SMS ile gönderildi.")}};
}

// ---- dashboard --------------------------------------------------------------------

json dashboard(Ctx &ctx) {
    auto &c = db();
    int64_t b = ctx.user.businessId;
    LocalDate today = localDate(ctx.now);
    std::string todayText = isoDate(today);
    bool money = ctx.user.can("odeme");
    Tx tx(c, false);
    json counts;
    {
        auto s = c.prepare("SELECT COALESCE(SUM(status = 0), 0), COALESCE(SUM(status = 1), 0), "
                           "COALESCE(SUM(status = 0 AND due_date = ?2), 0), COALESCE(SUM(status = 0 AND due_date < ?2), 0) "
                           "FROM works WHERE business_id = ?1");
        s.args(b, todayText);
        s.step();
        counts = json{{"in_progress", s.i64(0)}, {"ready", s.i64(1)}, {"due_today", s.i64(2)}, {"overdue", s.i64(3)}};
    }
    json out{{"counts", counts}};
    if (money) {
        auto sumPayments = [&](int64_t from, int64_t to) {
            auto s = c.prepare("SELECT COALESCE(SUM(amount), 0) FROM payments WHERE business_id = ? AND created_at >= ? AND created_at <= ?");
            s.args(b, from, to);
            s.step();
            return s.i64(0);
        };
        int64_t monthStart = localMidnight({today.year, today.month, 1});
        LocalDate prev{today.month == 1 ? today.year - 1 : today.year, today.month == 1 ? 12 : today.month - 1, 1};
        int64_t prevStart = localMidnight(prev);
        // Same days of last month: from its first to the same day and time (clamped to its end).
        int64_t prevEnd = std::min(prevStart + (ctx.now - monthStart), monthStart - 1);
        json m{{"month_collected", toLira(sumPayments(monthStart, ctx.now))},
               {"last_month_same_period", toLira(sumPayments(prevStart, prevEnd))}};
        {
            auto s = c.prepare("SELECT COALESCE(SUM(total - paid), 0), COUNT(*) FROM works WHERE business_id = ? AND status <> 3 AND paid < total");
            s.args(b);
            s.step();
            m["receivable_total"] = toLira(s.i64(0));
            m["receivable_count"] = s.i64(1);
        }
        LocalDate first = today;
        first.day = 1;
        for (int i = 0; i < 11; ++i) first = {first.month == 1 ? first.year - 1 : first.year, first.month == 1 ? 12 : first.month - 1, 1};
        // One index range per month; cheaper than converting every payment's time.
        json chart = json::array();
        LocalDate m0 = first;
        for (int i = 0; i < 12; ++i) {
            LocalDate next{m0.month == 12 ? m0.year + 1 : m0.year, m0.month == 12 ? 1 : m0.month + 1, 1};
            auto s = c.prepare("SELECT COALESCE(SUM(amount), 0), COUNT(*) FROM payments "
                               "WHERE business_id = ? AND created_at >= ? AND created_at < ? AND created_at <= ?");
            s.args(b, localMidnight(m0), localMidnight(next), ctx.now);
            s.step();
            char key[16];
            std::snprintf(key, sizeof key, "%04d-%02d", m0.year, m0.month);
            chart.push_back(json{{"month", key}, {"total", toLira(s.i64(0))}, {"count", s.i64(1)}});
            m0 = next;
        }
        m["chart"] = chart;
        out["money"] = m;
    }
    auto summaries = [&](const char *sql) {
        json list = json::array();
        auto s = c.prepare(sql);
        s.args(b);
        while (s.step()) {
            json j{{"id", s.i64(0)}, {"receipt_no", s.text(1)}, {"customer_name", s.text(2)}, {"total", toLira(s.i64(3))}};
            if (money) j["paid"] = toLira(s.i64(4));
            j["due_date"] = s.isNull(5) ? json(nullptr) : json(s.text(5));
            j["ready_at"] = optIso(s.optI64(6));
            list.push_back(std::move(j));
        }
        return list;
    };
    out["ready_works"] = summaries(
        "SELECT w.id, w.receipt_no, c.name, w.total, w.paid, w.due_date, w.ready_at FROM works w "
        "JOIN customers c ON c.id = w.customer_id WHERE w.business_id = ? AND w.status = 1 ORDER BY w.ready_at, w.id LIMIT 12");
    out["upcoming_works"] = summaries(
        "SELECT w.id, w.receipt_no, c.name, w.total, w.paid, w.due_date, w.ready_at FROM works w "
        "JOIN customers c ON c.id = w.customer_id WHERE w.business_id = ? AND w.status = 0 "
        "ORDER BY w.due_date IS NULL, w.due_date, w.created_at, w.id LIMIT 12");
    tx.commit();
    return out;
}

// ---- SMS -------------------------------------------------------------------------------

json smsOverview(Ctx &ctx) {
    ctx.need("sms");
    auto &c = db();
    json out;
    {
        auto s = c.prepare("SELECT COUNT(*) FROM customers WHERE business_id = ? AND phone <> ''");
        s.args(ctx.user.businessId);
        s.step();
        out["recipients"] = s.i64(0);
    }
    out["simulated"] = kSmsSimulated;
    json logs = json::array();
    auto s = c.prepare("SELECT created_at, customer_name, phone, type, message, status FROM sms_log WHERE business_id = ? "
                       "ORDER BY created_at DESC, id DESC LIMIT 100");
    s.args(ctx.user.businessId);
    while (s.step())
        logs.push_back(json{{"created_at", isoDateTime(s.i64(0))},
                            {"customer_name", optText(trim(s.text(1)))},
                            {"phone", s.text(2)},
                            {"type", s.text(3)},
                            {"message", s.text(4)},
                            {"status", s.text(5)}});
    out["logs"] = logs;
    return out;
}

json smsBulk(Ctx &ctx) {
    ctx.need("sms");
    std::string content = trim(textOf(ctx.body, "content", "Mesaj"));
    size_t n = utf16Length(content);
    if (n < 5 || n > 480) fail(422, "Mesaj 5 ile 480 karakter arasında olmalı.");
    auto &c = db();
    int sent = 0;
    {
        Tx tx(c);
        c.prepare("INSERT INTO sms_log(business_id, customer_id, customer_name, phone, type, message, status, created_at) "
                  "SELECT business_id, id, name, phone, 'toplu', ?, ?, ? FROM customers WHERE business_id = ? AND phone <> ''")
            .args(content, std::string(kSmsSimulated ? "simulasyon" : "gonderildi"), ctx.now, ctx.user.businessId)
            .run();
        sent = c.changes();
        tx.commit();
    }
    if (sent == 0) return json{{"notice", notice("Telefonu kayıtlı müşteri olmadığı için mesaj gönderilmedi.", "warn")}};
    if (kSmsSimulated)
        return json{{"notice", notice("Mesaj " + std::to_string(sent) +
                                          " kişi için simülasyon olarak kaydedildi (SMS sağlayıcısı bağlı değil).",
                                      "info")}};
    return json{{"notice", notice("Mesaj " + std::to_string(sent) + " kişiye gönderildi.")}};
}

// ---- users ------------------------------------------------------------------------------

void needOwner(const Ctx &ctx) {
    if (!ctx.user.owner()) fail(403, "Bu bölüm yalnızca işletme sahibine açıktır.");
}

json listUsers(Ctx &ctx) {
    needOwner(ctx);
    json items = json::array();
    auto s = db().prepare("SELECT " USER_COLUMNS " FROM users u JOIN businesses b ON b.id = u.business_id "
                          "WHERE u.business_id = ? ORDER BY u.role <> 'owner', u.name, u.id");
    s.args(ctx.user.businessId);
    while (s.step()) {
        User u = loadUserRow(s, 0);
        json perms = json::array();
        for (auto &p : u.permissions) perms.push_back(p);
        items.push_back(json{{"id", u.id},
                             {"name", u.name},
                             {"email", optText(u.email)},
                             {"username", optText(u.username)},
                             {"role", u.role},
                             {"permissions", perms},
                             {"status", u.active ? 1 : 0},
                             {"last_login_at", optIso(u.lastLoginAt)},
                             {"is_me", u.id == ctx.user.id}});
    }
    return json{{"items", items}};
}

struct UserFields {
    std::string name, username, email, password, role, permissions;
    bool active = true;
    bool hasPassword = false;
};

UserFields readUser(const json &b, bool isNew) {
    UserFields f;
    f.name = limited(trim(textOf(b, "name", "Ad soyad")), 100, "Ad soyad");
    if (f.name.empty()) fail(422, "Ad soyad gerekli.");
    f.username = limited(trim(textOf(b, "username", "Kullanıcı adı")), 60, "Kullanıcı adı");
    for (char ch : f.username)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' || ch == '-'))
            fail(422, "Kullanıcı adı yalnızca İngilizce harf, rakam, nokta, alt çizgi ve tire içerebilir.");
    f.email = limited(trim(textOf(b, "email", "E-posta")), 150, "E-posta");
    if (!f.email.empty() && !validEmail(f.email)) fail(422, "Geçerli bir e-posta adresi girin.");
    if (f.username.empty() && f.email.empty()) fail(422, "Kullanıcı adı ya da e-posta adresinden en az biri gerekli.");
    f.password = textOf(b, "password", "Parola");
    f.hasPassword = !f.password.empty();
    if (isNew && !f.hasPassword) fail(422, "Parola en az 8 karakter olmalı.");
    if (f.hasPassword && utf8Length(f.password) < 8) fail(422, "Parola en az 8 karakter olmalı.");
    if (f.password.size() > 256) fail(422, "Parola en fazla 256 karakter olabilir.");
    f.role = textOf(b, "role", "Rol");
    if (f.role.empty()) f.role = "staff";
    if (f.role != "owner" && f.role != "staff") fail(422, "Rol işletme sahibi ya da çalışan olmalı.");
    json perms = json::array();
    auto it = b.find("permissions");
    if (it != b.end() && !it->is_null()) {
        if (!it->is_array()) fail(422, "Yetkiler bir liste olmalı.");
        for (auto &p : *it) {
            if (!p.is_string()) fail(422, "Geçersiz yetki.");
            std::string k = p.get<std::string>();
            bool known = false;
            for (auto *key : kPermissionKeys) known = known || k == key;
            if (!known) fail(422, "Bilinmeyen yetki: " + k);
            if (std::find(perms.begin(), perms.end(), json(k)) == perms.end()) perms.push_back(k);
        }
    }
    if (f.role == "owner") perms = json::array();
    f.permissions = perms.dump();
    auto st = b.find("status");
    f.active = st == b.end() || st->is_null() || !(st->is_boolean() ? !st->get<bool>() : st->is_number() && st->get<double>() == 0);
    return f;
}

void ensureLoginFree(const UserFields &f, int64_t exceptId) {
    auto &c = db();
    if (!f.username.empty()) {
        auto s = c.prepare("SELECT 1 FROM users WHERE (username = ?1 OR email = ?1) AND id <> ?2");
        s.args(f.username, exceptId);
        if (s.step()) fail(409, "Bu kullanıcı adı kullanılıyor.");
    }
    if (!f.email.empty()) {
        auto s = c.prepare("SELECT 1 FROM users WHERE (email = ?1 OR username = ?1) AND id <> ?2");
        s.args(f.email, exceptId);
        if (s.step()) fail(409, "Bu e-posta adresi kullanılıyor.");
    }
}

std::optional<std::string> nullIfEmpty(const std::string &s) { return s.empty() ? std::nullopt : std::optional(s); }

json createUser(Ctx &ctx) {
    needOwner(ctx);
    UserFields f = readUser(ctx.body, true);
    std::string hash = hashPassword(f.password);
    auto &c = db();
    Tx tx(c);
    ensureLoginFree(f, 0);
    c.prepare("INSERT INTO users(business_id, name, username, email, password_hash, role, permissions, active, created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .args(ctx.user.businessId, f.name, nullIfEmpty(f.username), nullIfEmpty(f.email), hash, f.role, f.permissions,
              f.active ? 1 : 0, ctx.now)
        .run();
    int64_t id = c.lastId();
    tx.commit();
    return json{{"id", id}, {"notice", notice("Kullanıcı eklendi.")}};
}

json updateUser(Ctx &ctx) {
    needOwner(ctx);
    int64_t id = ctx.pathId(1);
    UserFields f = readUser(ctx.body, false);
    std::string hash = f.hasPassword ? hashPassword(f.password) : std::string();
    auto &c = db();
    Tx tx(c);
    std::string role;
    bool active = true;
    {
        auto s = c.prepare("SELECT role, active FROM users WHERE id = ? AND business_id = ?");
        s.args(id, ctx.user.businessId);
        if (!s.step()) fail(404, "Kullanıcı bulunamadı.");
        role = s.text(0);
        active = s.i64(1) != 0;
    }
    if (id == ctx.user.id && (f.role != role || f.active != active))
        fail(422, "Kendi rolünüzü ya da durumunuzu değiştiremezsiniz.");
    ensureLoginFree(f, id);
    c.prepare("UPDATE users SET name = ?, username = ?, email = ?, role = ?, permissions = ?, active = ? WHERE id = ?")
        .args(f.name, nullIfEmpty(f.username), nullIfEmpty(f.email), f.role, f.permissions, f.active ? 1 : 0, id)
        .run();
    if (f.hasPassword) {
        c.prepare("UPDATE users SET password_hash = ? WHERE id = ?").args(hash, id).run();
        // A new password ends the other sessions of that account.
        c.prepare("UPDATE tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL AND id <> ?")
            .args(ctx.now, id, ctx.tokenId)
            .run();
    }
    if (!f.active)
        c.prepare("UPDATE tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL").args(ctx.now, id).run();
    tx.commit();
    return json{{"id", id}, {"notice", notice("Kullanıcı güncellendi.")}};
}

json deleteUser(Ctx &ctx) {
    needOwner(ctx);
    int64_t id = ctx.pathId(1);
    if (id == ctx.user.id) fail(422, "Kendi hesabınızı silemezsiniz.");
    deleteOwnRow(ctx, "DELETE FROM users WHERE id = ? AND business_id = ?", id, "Kullanıcı bulunamadı.");
    return json{{"notice", notice("Kullanıcı silindi.")}};
}

// ---- settings and account ----------------------------------------------------------------

json getSettings(Ctx &ctx) {
    ctx.need("ayarlar");
    return json{{"settings", settingsJson(loadShop(ctx.user.businessId))}};
}

json putSettings(Ctx &ctx) {
    ctx.need("ayarlar");
    const json &b = ctx.body;
    Shop s = loadShop(ctx.user.businessId);
    auto has = [&](const char *k) { return b.contains(k); };
    if (has("firma_adi")) s.name = limited(trim(textOf(b, "firma_adi", "İşletme adı")), 150, "İşletme adı");
    if (s.name.empty()) fail(422, "İşletme adı gerekli.");
    if (has("telefon")) s.phone = limited(trim(textOf(b, "telefon", "Telefon")), 25, "Telefon");
    if (has("adres")) s.address = limited(trim(textOf(b, "adres", "Adres")), 400, "Adres");
    if (has("calisma_saatleri")) s.hours = limited(trim(textOf(b, "calisma_saatleri", "Çalışma saatleri")), 100, "Çalışma saatleri");
    if (has("sms_hazir_sablon")) s.smsTemplate = limited(trim(textOf(b, "sms_hazir_sablon", "SMS şablonu")), 400, "SMS şablonu");
    if (has("varsayilan_teslim_gun")) {
        const json &v = b["varsayilan_teslim_gun"];
        int64_t days = -1;
        if (v.is_number_integer()) days = v.get<int64_t>();
        else if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>()) days = static_cast<int64_t>(v.get<double>());
        else if (v.is_string()) {
            std::string t = trim(v.get<std::string>());
            auto r = std::from_chars(t.data(), t.data() + t.size(), days);
            if (r.ec != std::errc() || r.ptr != t.data() + t.size()) days = -1;
        }
        if (days < 0 || days > 99) fail(422, "Varsayılan teslim süresi 0 ile 99 gün arasında olmalı.");
        s.deliveryDays = static_cast<int>(days);
    }
    if (has("sms_onay_zorunlu")) s.consentRequired = flagOf(b, "sms_onay_zorunlu");
    db().prepare("UPDATE businesses SET name = ?, phone = ?, address = ?, hours = ?, sms_template = ?, delivery_days = ?, "
                 "consent_required = ? WHERE id = ?")
        .args(s.name, s.phone, s.address, s.hours, s.smsTemplate, s.deliveryDays, s.consentRequired ? 1 : 0,
              ctx.user.businessId)
        .run();
    return json{{"settings", settingsJson(s)}, {"notice", notice("Ayarlar kaydedildi.")}};
}

json getAccount(Ctx &ctx) {
    const User &u = ctx.user;
    return json{{"account", json{{"id", u.id},
                                 {"name", u.name},
                                 {"email", u.email},
                                 {"username", u.username},
                                 {"role", u.role},
                                 {"last_login_at", optIso(u.lastLoginAt)}}}};
}

json changePassword(Ctx &ctx) {
    std::string current = textOf(ctx.body, "current", "Mevcut parola");
    std::string next = textOf(ctx.body, "new", "Yeni parola");
    std::string repeat = textOf(ctx.body, "repeat", "Yeni parola (tekrar)");
    auto &c = db();
    std::string hash;
    {
        auto s = c.prepare("SELECT password_hash FROM users WHERE id = ?");
        s.args(ctx.user.id);
        if (!s.step()) fail(401, kExpired);
        hash = s.text(0);
    }
    if (current.empty() || current.size() > 1024 || !verifyPassword(hash, current)) fail(422, "Mevcut parola hatalı.");
    if (utf8Length(next) < 8) fail(422, "Yeni parola en az 8 karakter olmalı.");
    if (next.size() > 256) fail(422, "Yeni parola en fazla 256 karakter olabilir.");
    if (next != repeat) fail(422, "Yeni parolalar birbiriyle eşleşmiyor.");
    if (next == current) fail(422, "Yeni parola mevcut paroladan farklı olmalı.");
    std::string newHash = hashPassword(next);
    Tx tx(c);
    c.prepare("UPDATE users SET password_hash = ? WHERE id = ?").args(newHash, ctx.user.id).run();
    c.prepare("UPDATE tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL AND id <> ?")
        .args(ctx.now, ctx.user.id, ctx.tokenId)
        .run();
    tx.commit();
    return json{{"notice", notice("Parolanız güncellendi.")}};
}

json me(Ctx &ctx) { return json{{"user", authUserJson(ctx.user)}}; }

json logout(Ctx &ctx) {
    db().prepare("UPDATE tokens SET revoked_at = ? WHERE id = ?").args(ctx.now, ctx.tokenId).run();
    return json{{"notice", notice("Oturum kapatıldı.")}};
}

// ---- plumbing ---------------------------------------------------------------------------------

void send(httplib::Response &res, int status, const json &body) {
    res.status = status;
    res.set_header("Cache-Control", "no-store");
    res.set_content(body.dump(), "application/json; charset=utf-8");
}

void sendFail(httplib::Response &res, int status, const std::string &message) {
    send(res, status, json{{"success", false}, {"message", message}});
}

thread_local std::chrono::steady_clock::time_point t_requestStart;
std::mutex g_logMutex;

void logLine(const char *fmt, const std::string &a, const std::string &b, int status, double ms) {
    std::lock_guard lock(g_logMutex);
    std::fprintf(stderr, fmt, a.c_str(), b.c_str(), status, ms);
    std::fflush(stderr);
}

enum Flags { kPublic = 0, kAuth = 1, kBody = 2 };

void route(httplib::Server &svr, const char *method, const std::string &pattern, int flags, json (*fn)(Ctx &)) {
    auto handler = [fn, flags](const httplib::Request &req, httplib::Response &res) {
        try {
            Ctx ctx(req);
            ctx.now = nowSeconds();
            if (flags & kAuth) authenticate(ctx);
            ctx.body = (flags & kBody) ? parseBody(req) : json::object();
            json data = fn(ctx);
            send(res, 200, json{{"success", true}, {"data", std::move(data)}});
        } catch (const ApiError &e) {
            sendFail(res, e.status, e.message);
        } catch (const std::exception &e) {
            std::lock_guard lock(g_logMutex);
            std::fprintf(stderr, "error %s %s: %s\n", req.method.c_str(), req.path.c_str(), e.what());
            sendFail(res, 500, "Sunucuda beklenmeyen bir hata oluştu. Lütfen daha sonra tekrar deneyin.");
        }
    };
    std::string full = "/lumora/v1/" + pattern;
    std::string m = method;
    if (m == "GET") svr.Get(full, handler);
    else if (m == "POST") svr.Post(full, handler);
    else if (m == "PUT") svr.Put(full, handler);
    else if (m == "DELETE") svr.Delete(full, handler);
}

} // namespace

std::string defaultSmsTemplate() {
    return "Sayın {ad}, {fis} numaralı işiniz hazırdır. Dilediğiniz zaman teslim alabilirsiniz. {firma}";
}

std::string permissionsJsonAll() {
    json p = json::array();
    for (auto *k : kPermissionKeys) p.push_back(k);
    return p.dump();
}

void installRoutes(httplib::Server &svr, const ApiOptions &options) {
    const int A = kAuth, AB = kAuth | kBody;
    route(svr, "POST", "auth/login", kBody, login);
    route(svr, "GET", "auth/me", A, me);
    route(svr, "POST", "auth/logout", A, logout);

    route(svr, "GET", "works", A, listWorks);
    route(svr, "GET", "works/defaults", A, workDefaults);
    route(svr, "GET", R"(works/(\d+))", A, getWork);
    route(svr, "POST", "works", AB, createWork);
    route(svr, "POST", R"(works/(\d+)/status)", AB, setStatus);
    route(svr, "POST", R"(works/(\d+)/payments)", AB, addPayment);
    route(svr, "DELETE", R"(works/(\d+)/payments/(\d+))", A, deletePayment);
    route(svr, "DELETE", R"(works/(\d+))", A, deleteWork);

    route(svr, "GET", "customers", A, listCustomers);
    route(svr, "GET", "customers/search", A, searchCustomers);
    route(svr, "GET", R"(customers/(\d+))", A, getCustomer);
    route(svr, "POST", "customers", AB, createCustomer);
    route(svr, "PUT", R"(customers/(\d+))", AB, updateCustomer);
    route(svr, "DELETE", R"(customers/(\d+))", A, deleteCustomer);
    route(svr, "POST", "customers/verification", AB, sendVerification);

    route(svr, "GET", "dashboard", A, dashboard);
    route(svr, "GET", "sms", A, smsOverview);
    route(svr, "POST", "sms/bulk", AB, smsBulk);

    route(svr, "GET", "users", A, listUsers);
    route(svr, "POST", "users", AB, createUser);
    route(svr, "PUT", R"(users/(\d+))", AB, updateUser);
    route(svr, "DELETE", R"(users/(\d+))", A, deleteUser);

    route(svr, "GET", "settings", A, getSettings);
    route(svr, "PUT", "settings", AB, putSettings);
    route(svr, "GET", "account", A, getAccount);
    route(svr, "POST", "account/password", AB, changePassword);

    if (!options.updatesDir.empty()) {
        // Manifests and packages are plain files; no envelope.
        if (!svr.set_mount_point("/lumora/update/desktop", options.updatesDir))
            throw std::runtime_error("updates folder not found: " + options.updatesDir);
        svr.set_file_extension_and_mimetype_mapping("json", "application/json");
    }

    svr.set_pre_routing_handler([](const httplib::Request &, httplib::Response &) {
        t_requestStart = std::chrono::steady_clock::now();
        return httplib::Server::HandlerResponse::Unhandled;
    });
    svr.set_error_handler([](const httplib::Request &req, httplib::Response &res) {
        if (!res.body.empty()) return;  // our own envelope is already there
        if (req.path.rfind("/lumora/v1/", 0) == 0 || req.path == "/lumora/v1") {
            if (res.status == 404) sendFail(res, 404, "İstenen adres bulunamadı.");
            else if (res.status == 413) sendFail(res, 413, "İstek çok büyük.");
            else if (res.status == 400) sendFail(res, 400, "İstek okunamadı.");
            else if (res.status >= 400) sendFail(res, res.status, "İşlem tamamlanamadı.");
        }
    });
    if (options.logRequests)
        svr.set_logger([](const httplib::Request &req, const httplib::Response &res) {
            double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t_requestStart).count();
            // Path only: queries may hold customer names, bodies hold passwords.
            logLine("%s %s %d %.1fms\n", req.method, req.path, res.status, ms);
        });
}

} // namespace lumora::server
