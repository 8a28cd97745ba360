// Staff accounts, managed by the shop's owner.
#include "api_handlers.h"

#include <algorithm>
#include <cctype>

namespace lumora::server::api {

namespace {

// role <> 'owner' is false for owners and sorts first, so owners lead the list; the id settles
// equal names and keeps the order steady.
constexpr auto kStaffSql = sqlJoin("SELECT ", kUserColumns,
                                   " FROM users u JOIN businesses b ON b.id = u.business_id "
                                   "WHERE u.business_id = ? ORDER BY u.role <> 'owner', u.name, u.id");

void needOwner(const Ctx &ctx)
{
    if (!ctx.user.owner())
        fail(403, "Bu bölüm yalnızca işletme sahibine açıktır.");
}

// The checked form of a user body. `permissions` is already JSON text for its column, and on an
// update `hasPassword` false means the stored password stays.
struct UserFields
{
    std::string name, username, email, password, role, permissions;
    bool active = true;
    bool hasPassword = false;
};

// Shared by create and update; `isNew` decides only whether a password must be given. The first
// bad field throws 422. Whether the login is still free is not tested here but by ensureLoginFree,
// inside the caller's transaction.
UserFields readUser(const json &b, bool isNew)
{
    UserFields f;
    f.name = limited(trim(textOf(b, "name", "Ad soyad")), 100, "Ad soyad");
    if (f.name.empty())
        fail(422, "Ad soyad gerekli.");
    f.username = limited(trim(textOf(b, "username", "Kullanıcı adı")), 60, "Kullanıcı adı");
    for (char ch : f.username)
        if (!(std::isalnum(static_cast<unsigned char>(ch)) || ch == '.' || ch == '_' || ch == '-'))
            fail(422, "Kullanıcı adı yalnızca İngilizce harf, rakam, nokta, alt çizgi ve tire içerebilir.");
    f.email = limited(trim(textOf(b, "email", "E-posta")), 150, "E-posta");
    if (!f.email.empty() && !validEmail(f.email))
        fail(422, "Geçerli bir e-posta adresi girin.");
    if (f.username.empty() && f.email.empty())
        fail(422, "Kullanıcı adı ya da e-posta adresinden en az biri gerekli.");
    f.password = textOf(b, "password", "Parola");
    f.hasPassword = !f.password.empty();
    if (isNew && !f.hasPassword)
        fail(422, "Parola en az 8 karakter olmalı.");
    if (f.hasPassword && utf8Length(f.password) < 8)
        fail(422, "Parola en az 8 karakter olmalı.");
    if (f.password.size() > 256)
        fail(422, "Parola en fazla 256 karakter olabilir.");
    f.role = textOf(b, "role", "Rol");
    // An update replaces the role as well: leaving it out means staff, not the stored role.
    if (f.role.empty())
        f.role = "staff";
    if (f.role != "owner" && f.role != "staff")
        fail(422, "Rol işletme sahibi ya da çalışan olmalı.");
    json perms = json::array();
    auto it = b.find("permissions");
    if (it != b.end() && !it->is_null()) {
        if (!it->is_array())
            fail(422, "Yetkiler bir liste olmalı.");
        for (auto &p : *it) {
            if (!p.is_string())
                fail(422, "Geçersiz yetki.");
            std::string k = p.get<std::string>();
            bool known = false;
            for (auto *key : kPermissionKeys)
                known = known || k == key;
            if (!known)
                fail(422, "Bilinmeyen yetki: " + k);
            // Repeats are dropped: ["sms", "sms"] is stored as ["sms"].
            if (std::find(perms.begin(), perms.end(), json(k)) == perms.end())
                perms.push_back(k);
        }
    }
    // User::can grants an owner everything without looking at the list, so an owner's list is
    // stored as [].
    if (f.role == "owner")
        perms = json::array();
    f.permissions = perms.dump();
    auto st = b.find("status");
    // Active unless the body says false or 0; a missing or null status also means active.
    f.active = st == b.end() || st->is_null()
        || !(st->is_boolean() ? !st->get<bool>() : st->is_number() && st->get<double>() == 0);
    return f;
}

// A login must be free across all businesses and in both columns: a username equal to another
// account's e-mail is refused too. `exceptId` leaves out the account being edited, which would
// otherwise clash with itself.
void ensureLoginFree(const UserFields &f, int64_t exceptId)
{
    auto &c = db();
    if (!f.username.empty()) {
        auto s = c.prepare("SELECT 1 FROM users WHERE (username = ?1 OR email = ?1) AND id <> ?2");
        s.args(f.username, exceptId);
        if (s.step())
            fail(409, "Bu kullanıcı adı kullanılıyor.");
    }
    if (!f.email.empty()) {
        auto s = c.prepare("SELECT 1 FROM users WHERE (email = ?1 OR username = ?1) AND id <> ?2");
        s.args(f.email, exceptId);
        if (s.step())
            fail(409, "Bu e-posta adresi kullanılıyor.");
    }
}

// A login left empty is stored as NULL; the COALESCE in kUserColumns turns it back into empty text
// on reading.
std::optional<std::string> nullIfEmpty(const std::string &s)
{
    return s.empty() ? std::nullopt : std::optional(s);
}

} // namespace

Reply listUsers(Ctx &ctx)
{
    needOwner(ctx);
    json items = json::array();
    auto s = db().prepare(kStaffSql.data());
    s.args(ctx.user.businessId);
    while (s.step()) {
        User u = loadUserRow(s, 0);
        json perms = json::array();
        for (auto &p : u.permissions)
            perms.push_back(p);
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
    return Reply::data(json{{"items", items}});
}

Reply createUser(Ctx &ctx)
{
    needOwner(ctx);
    UserFields f = readUser(ctx.body, true);
    // Hashed first, so that no open transaction waits for a password slot.
    std::string hash = boundedHash(f.password);
    auto &c = db();
    Tx tx(c);
    // In one transaction with the INSERT, so that the check and the write belong together. No
    // account is being edited, hence 0.
    ensureLoginFree(f, 0);
    c.prepare(
         "INSERT INTO users(business_id, name, username, email, password_hash, role, permissions, active, created_at) "
         "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .args(ctx.user.businessId, f.name, nullIfEmpty(f.username), nullIfEmpty(f.email), hash, f.role, f.permissions,
              f.active ? 1 : 0, ctx.now)
        .run();
    int64_t id = c.lastId();
    tx.commit();
    return Reply::data(json{{"id", id}, {"notice", notice("Kullanıcı eklendi.")}});
}

Reply updateUser(Ctx &ctx)
{
    needOwner(ctx);
    int64_t id = ctx.pathId(1);
    UserFields f = readUser(ctx.body, false);
    std::string hash = f.hasPassword ? boundedHash(f.password) : std::string();
    auto &c = db();
    Tx tx(c);
    std::string role;
    bool active = true;
    {
        // Proves that the account belongs to the caller's shop; the writes below go by id alone
        // and rely on it.
        auto s = c.prepare("SELECT role, active FROM users WHERE id = ? AND business_id = ?");
        s.args(id, ctx.user.businessId);
        if (!s.step())
            fail(404, "Kullanıcı bulunamadı.");
        role = s.text(0);
        active = s.i64(1) != 0;
    }
    // Compared with the stored row, so owners may still change their own name, logins and
    // password. A body without a role reads as staff and is refused here when an owner edits their
    // own account.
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
    // No token is spared, unlike after a password change: switching off one's own account was
    // refused above.
    if (!f.active)
        c.prepare("UPDATE tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL").args(ctx.now, id).run();
    tx.commit();
    return Reply::data(json{{"id", id}, {"notice", notice("Kullanıcı güncellendi.")}});
}

Reply deleteUser(Ctx &ctx)
{
    needOwner(ctx);
    int64_t id = ctx.pathId(1);
    if (id == ctx.user.id)
        fail(422, "Kendi hesabınızı silemezsiniz.");
    // The id is matched together with the caller's business, so a user of another shop gets the
    // same 404 as a missing one.
    deleteOwnRow(ctx, "DELETE FROM users WHERE id = ? AND business_id = ?", id, "Kullanıcı bulunamadı.");
    return Reply::data(json{{"notice", notice("Kullanıcı silindi.")}});
}

} // namespace lumora::server::api
