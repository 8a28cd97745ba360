// The shop's settings and the signed-in user's own account.
#include "api_handlers.h"

#include <charconv>
#include <cmath>

namespace lumora::server::api {

namespace {

json settingsJson(const Shop &s)
{
    return json{{"firma_adi", s.name},
                {"telefon", s.phone},
                {"adres", s.address},
                {"calisma_saatleri", s.hours},
                {"sms_hazir_sablon", s.smsTemplate},
                {"varsayilan_teslim_gun", s.deliveryDays},
                {"sms_onay_zorunlu", s.consentRequired ? "1" : "0"}};
}

} // namespace

// The column numbers follow the SELECT list and the values fill Shop by position, so a new setting
// needs the same place in all of them. An unknown id ends the request with 404; callers get a
// filled Shop.
Shop loadShop(int64_t businessId)
{
    auto s = db().prepare("SELECT name, phone, address, hours, sms_template, delivery_days, consent_required "
                          "FROM businesses WHERE id = ?");
    s.bind(1, businessId);
    if (!s.step())
        fail(404, "İşletme bulunamadı.");
    return Shop{s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.i32(5), s.i64(6) != 0};
}

Reply getSettings(Ctx &ctx)
{
    ctx.need("ayarlar");
    return Reply::data(json{{"settings", settingsJson(loadShop(ctx.user.businessId))}});
}

Reply putSettings(Ctx &ctx)
{
    ctx.need("ayarlar");
    const json &b = ctx.body;
    // Starts from the stored row and replaces the fields the body names, because the UPDATE below
    // writes all these columns; an absent key thus keeps its old value.
    Shop s = loadShop(ctx.user.businessId);
    auto has = [&](const char *k) { return b.contains(k); };
    if (has("firma_adi"))
        s.name = limited(trim(textOf(b, "firma_adi", "İşletme adı")), 150, "İşletme adı");
    // Runs even when no name was sent, so nothing is saved under an empty name.
    if (s.name.empty())
        fail(422, "İşletme adı gerekli.");
    if (has("telefon"))
        s.phone = limited(trim(textOf(b, "telefon", "Telefon")), 25, "Telefon");
    if (has("adres"))
        s.address = limited(trim(textOf(b, "adres", "Adres")), 400, "Adres");
    if (has("calisma_saatleri"))
        s.hours = limited(trim(textOf(b, "calisma_saatleri", "Çalışma saatleri")), 100, "Çalışma saatleri");
    if (has("sms_hazir_sablon"))
        s.smsTemplate = limited(trim(textOf(b, "sms_hazir_sablon", "SMS şablonu")), 400, "SMS şablonu");
    if (has("varsayilan_teslim_gun")) {
        const json &v = b["varsayilan_teslim_gun"];
        // -1 marks a value that could not be read, and the range test below refuses it. 7, 7.0 and
        // " 7 " all give 7; 7.5, null and an empty string give -1.
        int64_t days = -1;
        if (v.is_number_integer())
            days = v.get<int64_t>();
        else if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>())
            days = static_cast<int64_t>(v.get<double>());
        else if (v.is_string()) {
            std::string t = trim(v.get<std::string>());
            auto r = std::from_chars(t.data(), t.data() + t.size(), days);
            // from_chars has already stored 7 when it stops inside "7 gün", so days must be set
            // back to -1.
            if (r.ec != std::errc() || r.ptr != t.data() + t.size())
                days = -1;
        }
        if (days < 0 || days > 99)
            fail(422, "Varsayılan teslim süresi 0 ile 99 gün arasında olmalı.");
        s.deliveryDays = static_cast<int>(days);
    }
    if (has("sms_onay_zorunlu"))
        s.consentRequired = flagOf(b, "sms_onay_zorunlu");
    db().prepare(
            "UPDATE businesses SET name = ?, phone = ?, address = ?, hours = ?, sms_template = ?, delivery_days = ?, "
            "consent_required = ? WHERE id = ?")
        .args(s.name, s.phone, s.address, s.hours, s.smsTemplate, s.deliveryDays, s.consentRequired ? 1 : 0,
              ctx.user.businessId)
        .run();
    return Reply::data(json{{"settings", settingsJson(s)}, {"notice", notice("Ayarlar kaydedildi.")}});
}

Reply getAccount(Ctx &ctx)
{
    const User &u = ctx.user;
    return Reply::data(json{{"account",
                             json{{"id", u.id},
                                  {"name", u.name},
                                  {"email", u.email},
                                  {"username", u.username},
                                  {"role", u.role},
                                  {"last_login_at", optIso(u.lastLoginAt)}}}});
}

// Proves the current password, checks the new one, hashes it, and last stores it together with
// ending the account's other sessions. A failed check throws before the transaction opens, so
// password and sessions stay as they were.
Reply changePassword(Ctx &ctx)
{
    std::string current = textOf(ctx.body, "current", "Mevcut parola");
    std::string next = textOf(ctx.body, "new", "Yeni parola");
    std::string repeat = textOf(ctx.body, "repeat", "Yeni parola (tekrar)");
    auto &c = db();
    std::string hash;
    {
        auto s = c.prepare("SELECT password_hash FROM users WHERE id = ?");
        s.args(ctx.user.id);
        if (!s.step())
            fail(401, kExpired);
        hash = s.text(0);
    }
    bool currentOk = false;
    // An empty password or one over 1024 bytes costs neither a slot nor a counted guess, and gets
    // the same answer as a wrong one.
    if (!current.empty() && current.size() <= 1024) {
        // A token alone must not buy unlimited guesses at the password behind it.
        std::string key = passwordGuessKey(ctx.user.id);
        countPasswordGuess(ctx, key, "Çok fazla hatalı parola denemesi. Lütfen 15 dakika sonra tekrar deneyin.");
        {
            // Held for the check alone; boundedHash below takes a slot of its own.
            PasswordSlot slot;
            currentOk = verifyPassword(hash, current);
        }
        if (currentOk)
            forgetPasswordGuesses(key);
    }
    if (!currentOk)
        fail(422, "Mevcut parola hatalı.");
    if (utf8Length(next) < 8)
        fail(422, "Yeni parola en az 8 karakter olmalı.");
    if (next.size() > 256)
        fail(422, "Yeni parola en fazla 256 karakter olabilir.");
    if (next != repeat)
        fail(422, "Yeni parolalar birbiriyle eşleşmiyor.");
    if (next == current)
        fail(422, "Yeni parola mevcut paroladan farklı olmalı.");
    // Hashed before the transaction opens: the wait for a slot can last a second, and the hash
    // itself is slow.
    std::string newHash = boundedHash(next);
    Tx tx(c);
    c.prepare("UPDATE users SET password_hash = ? WHERE id = ?").args(newHash, ctx.user.id).run();
    // The token of this request is spared, so the user stays signed in here while the account's
    // other sessions end.
    c.prepare("UPDATE tokens SET revoked_at = ? WHERE user_id = ? AND revoked_at IS NULL AND id <> ?")
        .args(ctx.now, ctx.user.id, ctx.tokenId)
        .run();
    tx.commit();
    return Reply::data(json{{"notice", notice("Parolanız güncellendi.")}});
}

} // namespace lumora::server::api
