/*
 * Gives the request handlers their common ground: rights checks, strict reading of path, query and
 * body values, limited password hashing, and the text search. Refusals go through fail, which
 * throws ApiError, so a handler gets past need, pathId or parseBody only with accepted input.
 * parseBody turns the raw body into an object; textOf, numberOf, integerOf and flagOf then take
 * single members out of it, and limited and checkedPhone narrow the text further. makeSearch
 * derives the patterns and index queries from one typed text, and bindSearch hands them to
 * whichever statement is about to run.
 */
#include "api_context.h"

#include <cctype>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <semaphore>

namespace lumora::server::api {

// An owner passes for every key, whatever the stored list holds; for others the key must equal a
// list entry exactly.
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

// Text that is not JSON gives a discarded value rather than an exception, and that is no array, so
// a damaged column yields no permissions instead of a failed request. Entries that are not strings
// are skipped.
std::vector<std::string> parsePermissions(const std::string &text)
{
    std::vector<std::string> out;
    auto j = json::parse(text, nullptr, false);
    if (j.is_array())
        for (auto &e : j)
            if (e.is_string())
                out.push_back(e.get<std::string>());
    return out;
}

} // namespace

// Reads by position, in the order of kUserColumns, with `from` as the index of the first one: from
// = 2 reads columns 2 to 11. A change to that column list must be made here and in
// kUserColumnCount too.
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
    // Both tests are needed: "12a" parses as 12 but stops before the end, while a number beyond
    // int64 consumes its digits and reports an error code. Either way the answer is 404, as for an
    // id that does not exist.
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

bool Ctx::cacheable(const std::string &key)
{
    // The money right is part of the key because answers differ by it: for the key "x", users with
    // the right share "money|x" and the others "|x". Without the prefix, a stored answer holding
    // amounts could be sent to someone who may not see them.
    cacheKey = (user.can("odeme") ? "money|" : "|") + key;
    cached = findAnswer(user.businessId, writeGen, cacheKey);
    return cached != nullptr;
}

void Ctx::need(std::string_view key) const
{
    if (!user.can(key))
        fail(403, kNoPermission);
}

namespace {

// Four slots at about 64 MiB each keep concurrent hashing near 256 MiB.
constexpr int kPasswordSlots = 4;
std::counting_semaphore<kPasswordSlots> g_passwordSlots(kPasswordSlots);

} // namespace

PasswordSlot::PasswordSlot()
{
    // When this throws, the object was never constructed and its destructor does not run, so a
    // slot that was not acquired is not released.
    if (!g_passwordSlots.try_acquire_for(std::chrono::seconds(1)))
        fail(429, "Sunucu şu anda çok yoğun. Lütfen biraz sonra tekrar deneyin.");
}

PasswordSlot::~PasswordSlot()
{
    g_passwordSlots.release();
}

std::string boundedHash(const std::string &password)
{
    // Held until the hash has been computed, and given back as well if hashPassword throws.
    PasswordSlot slot;
    return hashPassword(password);
}

json notice(std::string text, const char *tone)
{
    return json{{"text", std::move(text)}, {"tone", tone}};
}

json optIso(const std::optional<int64_t> &t)
{
    return t ? json(isoDateTime(*t)) : json(nullptr);
}
json optText(const std::string &s)
{
    return s.empty() ? json(nullptr) : json(s);
}

// Deletes row `id` of the caller's business; `sql` takes (id, business id). 404 with `missing`
// when there was no such row.
void deleteOwnRow(const Ctx &ctx, const char *sql, int64_t id, const char *missing)
{
    auto &c = db();
    c.prepare(sql).args(id, ctx.user.businessId).run();
    // A row of another business is not matched when the statement tests both arguments, so it gets
    // the same 404 as an id that does not exist.
    if (c.changes() == 0)
        fail(404, missing);
}

// ---- reading request bodies -------------------------------------------------

bool nestedWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false, escaped = false;
    for (char ch : text) {
        if (inString) {
            // A backslash shields exactly one following character; otherwise the quote in "\"["
            // would seem to end the string and its bracket would be counted.
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inString = false;
        } else if (ch == '"') {
            inString = true;
        } else if (ch == '[' || ch == '{') {
            if (++depth > maxDepth)
                return false;
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return true;
}

// A number too large for a double (1e309) would fail the whole body; it becomes the largest
// magnitude one instead, so that its member gets its own message.
std::string tameHugeNumbers(const std::string &text)
{
    std::string out;
    size_t copied = 0;
    bool inString = false, escaped = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (ch == '\\')
                escaped = true;
            else if (ch == '"')
                inString = false;
            continue;
        }
        if (ch == '"') {
            inString = true;
            continue;
        }
        if (ch != '-' && !std::isdigit(static_cast<unsigned char>(ch)))
            continue;
        size_t end = i;
        bool exponent = false;
        while (end < text.size() && std::strchr("0123456789+-.eE", text[end])) {
            exponent = exponent || text[end] == 'e' || text[end] == 'E';
            ++end;
        }
        // Without an exponent a number needs more than 300 digits to overflow a double, so shorter
        // plain numbers skip the conversion.
        if (exponent || end - i > 300) {
            std::string token = text.substr(i, end - i);
            double v = std::strtod(token.c_str(), nullptr);
            if (std::isinf(v)) {
                out.append(text, copied, i - copied);
                out += v < 0 ? "-1e308" : "1e308";
                copied = end;
            }
        }
        // The loop's own increment then lands on the first character after the number.
        i = end - 1;
    }
    // A replacement sets `copied` past at least one character, so zero means nothing was replaced.
    if (copied == 0)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

json parseBody(const std::string &body)
{
    if (body.empty())
        return json::object();
    // Checked before parsing: a value nested without end would exhaust the stack when the
    // parsed tree is copied or destroyed.
    if (!nestedWithin(body, kMaxBodyDepth))
        fail(400, "İstek okunamadı: iç içe geçmiş yapı çok derin.");
    // A parse error comes back as a discarded value, not an exception. Arrays and bare values are
    // refused too, because the member readers look up keys in an object.
    auto j = json::parse(tameHugeNumbers(body), nullptr, false);
    if (j.is_discarded() || !j.is_object())
        fail(400, "İstek okunamadı: geçerli bir JSON nesnesi bekleniyordu.");
    return j;
}

std::string textOf(const json &b, const char *key, const char *label)
{
    auto it = b.find(key);
    if (it == b.end() || it->is_null())
        return {};
    if (it->is_string()) {
        // A NUL would be kept by SQLite but refused by PostgreSQL: refused alike on both.
        if (it->get_ref<const std::string &>().find('\0') != std::string::npos)
            fail(422, std::string(label) + " geçersiz.");
        return it->get<std::string>();
    }
    // A client may send a phone or code as a number: 5321234567 becomes "5321234567". Booleans,
    // arrays and objects fall through to the 422.
    if (it->is_number())
        return it->dump();
    fail(422, std::string(label) + " geçersiz.");
}

std::string limited(std::string s, size_t max, const char *label)
{
    if (utf8Length(s) > max)
        fail(422, std::string(label) + " en fazla " + std::to_string(max) + " karakter olabilir.");
    return s;
}

// Returns nullopt for an absent or null member, so a caller can tell "not given" from 0.
std::optional<double> numberOf(const json &b, const char *key, const char *message)
{
    auto it = b.find(key);
    if (it == b.end() || it->is_null())
        return std::nullopt;
    if (!it->is_number())
        fail(422, message);
    double v = it->get<double>();
    if (!std::isfinite(v))
        fail(422, message);
    return v;
}

std::optional<int64_t> integerOf(const json &b, const char *key, const char *message)
{
    auto v = numberOf(b, key, message);
    if (!v)
        return std::nullopt;
    // 3.0 is taken as 3, while 3.5 is refused. The bound of 1e12 lies far below 2^53, so the
    // double is exact and the cast cannot overflow; it also catches the 1e308 that tameHugeNumbers
    // puts in.
    if (std::floor(*v) != *v || std::fabs(*v) > 1e12)
        fail(422, message);
    return static_cast<int64_t>(*v);
}

// Never fails: null, arrays, objects and strings other than exactly "1" or "true" count as false.
bool flagOf(const json &b, const char *key)
{
    auto it = b.find(key);
    if (it == b.end())
        return false;
    if (it->is_boolean())
        return it->get<bool>();
    if (it->is_number())
        return it->get<double>() != 0;
    if (it->is_string())
        return it->get<std::string>() == "1" || it->get<std::string>() == "true";
    return false;
}

bool validEmail(const std::string &e)
{
    auto at = e.find('@');
    if (at == std::string::npos || at == 0 || e.find('@', at + 1) != std::string::npos)
        return false;
    auto dot = e.find('.', at + 2);
    if (dot == std::string::npos || dot + 1 >= e.size())
        return false;
    for (char c : e)
        if (c == ' ' || c == '\t')
            return false;
    return true;
}

// Blank text is returned as empty unless required. Otherwise 7 to 15 digits must remain once the
// punctuation is dropped: "0532 123 45 67" counts as 11. The result is the phoneDisplay form, not
// the text as typed.
std::string checkedPhone(const std::string &raw, bool required)
{
    std::string t = trim(raw);
    if (t.empty()) {
        if (required)
            fail(422, "Telefon numarası gerekli.");
        return {};
    }
    for (char c : t)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == ' ' || c == '(' || c == ')' || c == '-'))
            fail(422, "Telefon numarası yalnızca rakam, + ve boşluk içerebilir.");
    auto n = digitsOnly(t).size();
    if (n < 7 || n > 15)
        fail(422, "Geçerli bir telefon numarası girin.");
    return phoneDisplay(t);
}

// ---- search -------------------------------------------------------------------

namespace {

// One FTS5 phrase: the text taken literally.
std::string phrase(const std::string &text)
{
    // Quotes inside are doubled, so a"b becomes "a""b" and typed words such as OR are not read as
    // query operators.
    std::string out = "\"";
    for (char ch : text) {
        if (ch == '"')
            out += '"';
        out += ch;
    }
    return out + "\"";
}

// A trigram index finds only texts of three characters or more; control characters are left
// to the LIKE path as well.
bool trigramText(const std::string &text)
{
    if (utf8Length(text) < 3)
        return false;
    // The unsigned type matters: where char is signed, the bytes of letters such as ş would be
    // negative and count as control characters.
    for (unsigned char ch : text)
        if (ch < 0x20 || ch == 0x7f)
            return false;
    return true;
}

} // namespace

Search makeSearch(const std::string &raw)
{
    Search s;
    s.q = trim(raw);
    // An empty query leaves every field empty; the search conditions test for :q = '' and then
    // match all rows.
    if (s.q.empty())
        return s;
    std::string key = searchKey(s.q);
    s.nameLike = "%" + likeEscape(key) + "%";
    s.textLike = "%" + likeEscape(s.q) + "%";
    // Phone matching only for queries made of digits and phone punctuation.
    bool phoneish = true;
    for (char c : s.q)
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == ' ' || c == '+' || c == '(' || c == ')' || c == '-'))
            phoneish = false;
    std::string d = digitsOnly(s.q);
    // A phone holding the typed digits also holds them without a leading 0 (or 90), so
    // only that shorter part is searched.
    std::string phone;
    if (phoneish && d.size() >= 3) {
        // "0532", "90532" and "532" all become "532", so a number is found whichever way it was
        // stored or typed.
        phone = d[0] == '0' ? d.substr(1) : d.rfind("90", 0) == 0 ? d.substr(2) : d;
        s.phoneLike = "%" + phone + "%";
    }
    // Every pattern in use must be long enough for the index. "012" gives the phone part "12",
    // which a trigram query could not find, so the whole search stays with LIKE instead of losing
    // those rows.
    bool indexed = trigramText(key) && trigramText(s.q) && (phone.empty() || trigramText(phone));
    if (indexed) {
        s.fc = "name_key : " + phrase(key);
        if (!phone.empty())
            s.fc += " OR phone_key : " + phrase(phone);
        // Builds on the finished fc, so it must come after the phone part has been added.
        s.fe = s.fc + " OR email : " + phrase(s.q);
        s.fr = "receipt_no : " + phrase(s.q);
    }
    return s;
}

void bindSearch(Stmt &st, const Search &s)
{
    auto bind = [&st](const char *name, const std::string &value) {
        // Statements use different subsets of these parameters, so each one is bound only where
        // the statement names it.
        if (st.hasParam(name))
            st.bind(name, value);
    };
    bind(":q", s.q);
    bind(":qk", s.nameLike);
    bind(":qr", s.textLike);
    bind(":ph", s.phoneLike);
    bind(":fc", s.fc);
    bind(":fe", s.fe);
    bind(":fr", s.fr);
}

} // namespace lumora::server::api
