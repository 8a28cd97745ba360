/*
 * Turns a request body into a JSON object and reads its members with checks, ending bad input in
 * fail() with a message for the user. parseBody comes first: it measures nesting, tames oversized
 * numbers, then parses. Both scans run on the raw text and use StringTracker to skip what lies
 * inside strings. Handlers then take members one at a time from the object, where an absent or
 * null member gives an empty or false result, and can narrow the values with the length, e-mail
 * and phone checks.
 */
#include "api_input.h"

#include "util.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace lumora::server::api {

namespace {

// Follows JSON text character by character to tell what lies inside a string.
class StringTracker
{
public:
    // True when `ch` belongs to a string: one of its quotes or its content.
    bool inString(char ch)
    {
        // Must see the characters one by one, in order. After a backslash the next character is
        // passed over, so the quote in \" does not end the string; the closing quote itself still
        // counts as inside.
        if (m_in) {
            if (m_escaped)
                m_escaped = false;
            else if (ch == '\\')
                m_escaped = true;
            else if (ch == '"')
                m_in = false;
            return true;
        }
        m_in = ch == '"';
        return m_in;
    }

private:
    bool m_in = false, m_escaped = false;
};

} // namespace

bool nestedWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    StringTracker strings;
    for (char ch : text) {
        if (strings.inString(ch))
            continue;
        if (ch == '[' || ch == '{') {
            // Stops at the first bracket too deep, so the rest is not scanned. Bracket kinds are
            // not matched here; in parseBody the parser refuses a mismatch.
            if (++depth > maxDepth)
                return false;
        } else if (ch == ']' || ch == '}') {
            --depth;
        }
    }
    return true;
}

namespace {

// A number too large for a double (1e309) would fail the whole body; it becomes the largest
// magnitude one instead, so that its member gets its own message.
std::string tameHugeNumbers(const std::string &text)
{
    std::string out;
    size_t copied = 0;
    StringTracker strings;
    for (size_t i = 0; i < text.size(); ++i) {
        char ch = text[i];
        if (strings.inString(ch))
            continue;
        if (ch != '-' && !std::isdigit(static_cast<unsigned char>(ch)))
            continue;
        size_t end = i;
        bool exponent = false;
        while (end < text.size() && std::strchr("0123456789+-.eE", text[end])) {
            exponent = exponent || text[end] == 'e' || text[end] == 'E';
            ++end;
        }
        // A double reaches about 1.8e308, which is 309 digits, so a shorter token without an
        // exponent cannot overflow and skips the conversion.
        if (exponent || end - i > 300) {
            std::string token = text.substr(i, end - i);
            double v = std::strtod(token.c_str(), nullptr);
            if (std::isinf(v)) {
                // Copies what lies since the last replacement, then the substitute: {"a":1e309}
                // becomes {"a":1e308}, which integerOf later refuses with the member's own
                // message.
                out.append(text, copied, i - copied);
                out += v < 0 ? "-1e308" : "1e308";
                copied = end;
            }
        }
        // The loop's ++i then lands on end. The characters skipped hold no quote, so the tracker
        // may miss them.
        i = end - 1;
    }
    if (copied == 0)
        return text;
    out.append(text, copied, std::string::npos);
    return out;
}

} // namespace

json parseBody(const std::string &body)
{
    if (body.empty())
        return json::object();
    // Checked before parsing: a value nested without end would exhaust the stack when the
    // parsed tree is copied or destroyed.
    if (!nestedWithin(body, kMaxBodyDepth))
        fail(400, "İstek okunamadı: iç içe geçmiş yapı çok derin.");
    // The false makes a syntax error come back as a discarded value instead of an exception.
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

std::optional<double> numberOf(const json &b, const char *key, const char *message)
{
    auto it = b.find(key);
    if (it == b.end() || it->is_null())
        return std::nullopt;
    // A number written as a string, "5", is refused here, although textOf accepts a number where
    // text is expected.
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
    // 5.0 passes and 5.5 fails. Up to 1e12 a double holds whole numbers exactly, so the cast below
    // loses nothing.
    if (std::floor(*v) != *v || std::fabs(*v) > 1e12)
        fail(422, message);
    return static_cast<int64_t>(*v);
}

// Never fails: whatever is not true, a non-zero number, "1" or "true" counts as false, null
// included.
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

} // namespace lumora::server::api
