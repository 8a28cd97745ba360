/*
 * Gives a handler the rights of its signed-in user, checked path and query values, and password
 * hashing held to a few slots. Failed checks throw ApiError through fail(), so a handler goes on
 * only past checks that succeeded. Rights come from the permissions text of a user row and are
 * tested by User::can, on which need() and the key of a stored reply both rest.
 */
#include "api_request.h"

#include "util.h"

#include <charconv>
#include <chrono>
#include <semaphore>

namespace lumora::server::api {

bool User::can(std::string_view key) const
{
    if (owner())
        return true;
    for (auto &p : permissions)
        if (p == key)
            return true;
    return false;
}

namespace {

std::vector<std::string> parsePermissions(const std::string &text)
{
    std::vector<std::string> out;
    // With exceptions off, broken JSON gives a value that is no array, so the user gets no rights
    // instead of an error.
    auto j = json::parse(text, nullptr, false);
    if (j.is_array())
        for (auto &e : j)
            if (e.is_string())
                out.push_back(e.get<std::string>());
    return out;
}

} // namespace

// Reads by position in the order of kUserColumns: with `from` 2 it takes columns 2 to 11.
User loadUserRow(Stmt &s, int from)
{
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

int64_t Ctx::pathId(size_t i) const
{
    const std::string &s = req.matches[i];
    int64_t v = 0;
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // Both tests are needed: "12a" gives 12 but stops early, and a number beyond int64 sets ec.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        fail(404, "Kayıt bulunamadı.");
    return v;
}

std::string Ctx::param(const char *name) const
{
    std::string value = req.get_param_value(name);
    // No stored text can hold a NUL (PostgreSQL refuses it), so no query may search for one.
    // Nor a byte sequence that is no UTF-8: PostgreSQL refuses it, SQLite would search for it.
    if (value.find('\0') != std::string::npos || !validUtf8(value))
        fail(400, "İstek okunamadı.");
    return value;
}

std::string Ctx::header(const char *name) const
{
    return req.get_header_value(name);
}

std::optional<Reply> Ctx::storedReply(const std::string &key)
{
    // The right is part of the key, so an answer holding money figures is not handed to a user
    // without it: "money|work|7" and "|work|7" are two entries.
    cacheKey = (user.can("odeme") ? "money|" : "|") + key;
    if (auto kept = findAnswer(user.businessId, writeGen, cacheKey))
        return Reply::stored(std::move(kept));
    return std::nullopt;
}

void Ctx::need(std::string_view key) const
{
    if (!user.can(key))
        fail(403, kNoPermission);
}

namespace {

constexpr int kPasswordSlots = 4;
std::counting_semaphore<kPasswordSlots> g_passwordSlots(kPasswordSlots);

} // namespace

PasswordSlot::PasswordSlot()
{
    // After a throw here the destructor does not run, so a slot that was not taken is not given
    // back.
    if (!g_passwordSlots.try_acquire_for(std::chrono::seconds(1)))
        fail(429, "Sunucu şu anda çok yoğun. Lütfen biraz sonra tekrar deneyin.");
}

PasswordSlot::~PasswordSlot()
{
    g_passwordSlots.release();
}

std::string boundedHash(const std::string &password)
{
    PasswordSlot slot;
    return hashPassword(password);
}

void deleteOwnRow(const Ctx &ctx, const char *sql, int64_t id, const char *missing)
{
    auto &c = db();
    c.prepare(sql).args(id, ctx.user.businessId).run();
    if (c.changes() == 0)
        fail(404, missing);
}

} // namespace lumora::server::api
