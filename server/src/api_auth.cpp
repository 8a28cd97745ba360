// Sign-in, the session behind every other call, and sign-out.
#include "api_handlers.h"

namespace lumora::server::api {

namespace {

constexpr int64_t kTokenLifetime = 30 * 24 * 3600;
constexpr int64_t kThrottleWindow = 15 * 60;
constexpr int kThrottleFailures = 5;

// Rows whose window has passed and whose lock is over say nothing any more.
constexpr char kForgetOldFailuresSql[]
    = "DELETE FROM login_throttle WHERE window_start <= ?1 - ?2 AND locked_until <= ?1";
constexpr char kCountFailureSql[]
    = "INSERT INTO login_throttle(login_key, failures, window_start, locked_until) VALUES (?1, 1, ?2, 0) "
      "ON CONFLICT(login_key) DO UPDATE SET "
      "failures = CASE WHEN login_throttle.window_start <= ?2 - ?3 THEN 1 ELSE login_throttle.failures + 1 END, "
      "window_start = CASE WHEN login_throttle.window_start <= ?2 - ?3 THEN ?2 ELSE login_throttle.window_start END";

constexpr auto kSessionSql = sqlJoin("SELECT ", kUserColumns,
                                     ", t.id, t.last_used_at, b.write_gen FROM tokens t "
                                     "JOIN users u ON u.id = t.user_id JOIN businesses b ON b.id = u.business_id "
                                     "WHERE t.token_hash = ? AND t.revoked_at IS NULL AND t.expires_at > ?");
constexpr auto kLoginUserSql = sqlJoin("SELECT ", kUserColumns,
                                       ", u.password_hash FROM users u JOIN businesses b ON b.id = u.business_id "
                                       "WHERE u.username = ?1 OR u.email = ?1 LIMIT 1");

json authUserJson(const User &u)
{
    json perms = json::array();
    if (u.owner())
        for (auto *k : kPermissionKeys)
            perms.push_back(k);
    else
        for (auto &p : u.permissions)
            perms.push_back(p);
    // The client takes "email" as a text or nothing at all (null would not read), so leave it out when unset.
    json j{{"id", u.id}, {"name", u.name}};
    if (!u.username.empty())
        j["username"] = u.username;
    if (!u.email.empty())
        j["email"] = u.email;
    j["role"] = u.role;
    j["permissions"] = perms;
    j["business"] = json{{"id", u.businessId}, {"name", u.businessName}};
    return j;
}

std::string loginKey(const std::string &login)
{
    std::string k = trim(login);
    for (auto &ch : k)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch + 32);
    return k;
}

const std::string &dummyHash()
{
    // Unknown logins still pay for one hash check, so timing does not reveal them.
    static const std::string h = hashPassword("lumora-no-such-user");
    return h;
}

} // namespace

std::string passwordGuessKey(int64_t userId)
{
    return "user:" + std::to_string(userId);
}

void countPasswordGuess(const Ctx &ctx, const std::string &key, const char *lockedMessage)
{
    // Checked and counted in one step, before the password is: parallel guesses cannot
    // slip past the lock. A success takes the count back.
    auto &c = db();
    Tx tx(c);
    c.prepare(kForgetOldFailuresSql).args(ctx.now, kThrottleWindow).run();
    auto s = c.prepare("SELECT locked_until FROM login_throttle WHERE login_key = ?");
    s.bind(1, key);
    if (s.step() && s.i64(0) > ctx.now)
        fail(429, lockedMessage);
    c.prepare(kCountFailureSql).args(key, ctx.now, kThrottleWindow).run();
    c.prepare("UPDATE login_throttle SET locked_until = ?2 + ?3 WHERE login_key = ?1 AND failures >= ?4")
        .args(key, ctx.now, kThrottleWindow, kThrottleFailures)
        .run();
    tx.commit();
}

void forgetPasswordGuesses(const std::string &key)
{
    db().prepare("DELETE FROM login_throttle WHERE login_key = ?").args(key).run();
}

void authenticate(Ctx &ctx)
{
    std::string header = ctx.header("Authorization");
    constexpr std::string_view prefix = "Bearer ";
    if (header.size() <= prefix.size() || header.compare(0, prefix.size(), prefix) != 0)
        fail(401, kExpired);
    std::string token = trim(std::string_view(header).substr(prefix.size()));
    if (token.empty() || token.size() > 200)
        fail(401, kExpired);
    auto &c = db();
    int64_t lastUsed = 0;
    {
        auto s = c.prepare(kSessionSql.data());
        s.bindBlob(1, sha256(token)).bind(2, ctx.now);
        if (!s.step())
            fail(401, kExpired);
        ctx.user = loadUserRow(s, 0);
        ctx.tokenId = s.i64(kUserColumnCount);
        lastUsed = s.i64(kUserColumnCount + 1);
        ctx.writeGen = static_cast<uint64_t>(s.i64(kUserColumnCount + 2));
    }
    if (!ctx.user.active)
        fail(401, kExpired);
    // "Last use" is informational: a minute's precision keeps reads from writing.
    if (ctx.now - lastUsed >= 60) {
        try {
            c.prepare("UPDATE tokens SET last_used_at = ? WHERE id = ?").args(ctx.now, ctx.tokenId).run();
        } catch (const StorageFull &) {
            // Reads go on while the disk is full; the note waits for a later request.
        }
    }
}

Reply login(Ctx &ctx)
{
    std::string loginText = textOf(ctx.body, "login", "Kullanıcı adı");
    std::string password = textOf(ctx.body, "password", "Parola");
    if (trim(loginText).empty() || password.empty())
        fail(422, "Kullanıcı adı (veya e-posta) ve parola gerekli.");
    if (loginText.size() > 200 || password.size() > 1024)
        fail(401, "Kullanıcı adı veya parola hatalı.");
    auto &c = db();
    std::optional<User> found;
    std::string hash;
    {
        auto s = c.prepare(kLoginUserSql.data());
        s.bind(1, trim(loginText));
        if (s.step()) {
            found = loadUserRow(s, 0);
            hash = s.text(kUserColumnCount);
        }
    }
    // Failures count per account, whichever of its names is typed; unknown names each on their own.
    std::string key = found ? passwordGuessKey(found->id) : "login:" + loginKey(loginText);
    countPasswordGuess(ctx, key, "Çok fazla hatalı giriş denemesi. Lütfen 15 dakika sonra tekrar deneyin.");
    bool ok = false;
    {
        PasswordSlot slot;
        ok = found ? verifyPassword(hash, password) : (verifyPassword(dummyHash(), password), false);
    }
    if (!ok)
        fail(401, "Kullanıcı adı veya parola hatalı.");
    forgetPasswordGuesses(key);
    if (!found->active)
        fail(403, "Hesabınız pasif durumda. İşletme sahibinizle görüşün.");
    std::string token = randomToken();
    int64_t expires = ctx.now + kTokenLifetime;
    {
        Tx tx(c);
        c.prepare(
             "INSERT INTO tokens(user_id, token_hash, created_at, expires_at, last_used_at) VALUES (?, ?, ?, ?, ?)")
            .bind(1, found->id)
            .bindBlob(2, sha256(token))
            .bind(3, ctx.now)
            .bind(4, expires)
            .bind(5, ctx.now)
            .run();
        c.prepare("UPDATE users SET last_login_at = ? WHERE id = ?").args(ctx.now, found->id).run();
        // Expired sessions are of no use to anyone; tidy them on the way.
        c.prepare("DELETE FROM tokens WHERE user_id = ? AND expires_at <= ?").args(found->id, ctx.now).run();
        tx.commit();
    }
    found->lastLoginAt = ctx.now;
    return Reply::data(json{{"token", token}, {"expires_at", isoDateTime(expires)}, {"user", authUserJson(*found)}});
}

Reply me(Ctx &ctx)
{
    return Reply::data(json{{"user", authUserJson(ctx.user)}});
}

Reply logout(Ctx &ctx)
{
    db().prepare("UPDATE tokens SET revoked_at = ? WHERE id = ?").args(ctx.now, ctx.tokenId).run();
    return Reply::data(json{{"notice", notice("Oturum kapatıldı.")}});
}

} // namespace lumora::server::api
