/*
 * Turns a token and its expiry into a small JSON text for a credential backend, and back into a
 * token only while that token is still good. TokenStore::write builds the text with makeBlob and
 * formatUtc. TokenStore::read fetches it and passes it to validToken, which checks the JSON and
 * has parseIso8601 read the expiry; a text that fails is deleted. Backend failures leave here as
 * CredentialError, while finding nothing stored is an ordinary outcome of a read or a delete.
 */
#include "core/storage/credential_store.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <regex>

namespace lumora::credential {

namespace {

using namespace std::chrono;

// An optional regex group that took no part gives an empty text, counted as 0 here: for
// "2024-03-05T09" both minute and second become 0.
int toInt(const std::string &digits)
{
    return digits.empty() ? 0 : std::stoi(digits);
}

std::string trimmed(const std::string &s)
{
    const char *space = " \t\n\r\f\v";
    const auto first = s.find_first_not_of(space);
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(space) - first + 1);
}

} // namespace

std::string formatUtc(Instant value)
{
    // Rounding down, not toward zero, keeps the time of day positive before 1970 too: one second
    // before the epoch prints as 1969-12-31T23:59:59.000Z.
    const auto day = floor<days>(value);
    const year_month_day date{day};
    const hh_mm_ss time{value - day};
    const long long micros = time.subseconds().count();
    char buffer[64];
    // 250000 microseconds print as .250, while 250001 needs all six digits to survive a round
    // trip.
    if (micros % 1000 == 0)
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%03lldZ", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                      int(time.minutes().count()), int(time.seconds().count()), micros / 1000);
    else
        std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02uT%02d:%02d:%02d.%06lldZ", int(date.year()),
                      unsigned(date.month()), unsigned(date.day()), int(time.hours().count()),
                      int(time.minutes().count()), int(time.seconds().count()), micros);
    return buffer;
}

std::optional<Instant> parseIso8601(const std::string &input)
{
    static const std::regex re(R"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2}))" // date
                               R"((?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d{1,9}))?)?)?)?)" // time
                               R"(\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"); // zone
    const std::string s = trimmed(input);
    std::smatch m;
    if (!std::regex_match(s, m, re))
        return std::nullopt;

    const int y = std::stoi(m.str(1));
    const year_month_day date{year{y}, month{unsigned(toInt(m.str(2)))}, day{unsigned(toInt(m.str(3)))}};
    if (y == 0 || !date.ok()) // there is no year 0 in the calendar dates are read in
        return std::nullopt;

    const int hour = toInt(m.str(4));
    const int minute = toInt(m.str(5));
    const int second = toInt(m.str(6));
    long long micros = 0;
    // Padding and then cutting to six digits scales the fraction to microseconds: "5" becomes
    // 500000, and digits after the sixth are dropped.
    if (m[7].matched)
        micros = std::stoll((m.str(7) + "00000").substr(0, 6));
    if (hour == 24 && minute == 0 && second == 0 && micros == 0) {
        // "24:00" is the end of the day; hours(24) below carries it over.
    } else if (hour > 23 || minute > 59 || second > 59) {
        return std::nullopt;
    }
    const auto sinceMidnight = hours(hour) + minutes(minute) + seconds(second) + microseconds(micros);

    const std::string zone = m.str(8);
    if (zone.empty()) {
        // Without a zone, mktime finds the instant of local midnight; tm_isdst = -1 lets it work
        // out whether daylight saving applies on that date. The time of day is added afterwards.
        std::tm local{};
        local.tm_year = y - 1900;
        local.tm_mon = int(unsigned(date.month())) - 1;
        local.tm_mday = int(unsigned(date.day()));
        local.tm_isdst = -1;
        const std::time_t midnight = std::mktime(&local);
        if (midnight == std::time_t(-1))
            return std::nullopt;
        return Instant(seconds(midnight)) + sinceMidnight;
    }
    Instant utc = sys_days(date) + sinceMidnight;
    if (zone != "Z" && zone != "z") {
        const int sign = zone[0] == '-' ? -1 : 1;
        std::string digits = zone.substr(1);
        // "+03:30" and "+0330" both end up as 0330; "+03" leaves two digits, so its minutes are 0.
        digits.erase(std::remove(digits.begin(), digits.end(), ':'), digits.end());
        const int oh = toInt(digits.substr(0, 2));
        const int om = digits.size() > 2 ? toInt(digits.substr(2, 2)) : 0;
        if (oh > 23 || om > 59)
            return std::nullopt;
        // The offset tells how far local time is ahead of UTC, so it is taken away: 12:00+03:00 is
        // 09:00Z and 12:00-03:00 is 15:00Z.
        utc -= sign * (hours(oh) + minutes(om));
    }
    return utc;
}

std::string makeBlob(const std::string &token, Instant expiresAt)
{
    nlohmann::ordered_json blob;
    blob["token"] = token;
    blob["expiresAt"] = formatUtc(expiresAt);
    // Bytes of the token that are not valid UTF-8 are replaced with U+FFFD; the library's default
    // handler would throw instead.
    return blob.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<std::string> validToken(const std::string &blob, Instant now)
{
    // Invalid UTF-8 inside a string, like any syntax error, gives a discarded value.
    const auto parsed = nlohmann::json::parse(blob, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object())
        return std::nullopt;
    const auto token = parsed.find("token");
    if (token == parsed.end() || !token->is_string())
        return std::nullopt;
    // Stays empty when the key is missing. parseIso8601 finds no date in it, so a token without an
    // expiry is refused below.
    std::string expiry;
    if (const auto e = parsed.find("expiresAt"); e != parsed.end()) {
        if (!e->is_string())
            return std::nullopt;
        expiry = e->get<std::string>();
    }
    const auto expiresAt = parseIso8601(expiry);
    std::string text = token->get<std::string>();
    if (text.empty() || !expiresAt || *expiresAt <= now)
        return std::nullopt;
    return text;
}

void TokenStore::write(const std::string &token, Instant expiresAt)
{
    const Status s = m_backend->write(makeBlob(token, expiresAt));
    if (s.kind != Status::Ok)
        throw CredentialError("Windows Credential Manager yazılamadı: " + std::to_string(s.code));
}

std::optional<std::string> TokenStore::read(Instant at)
{
    std::string blob;
    const Status s = m_backend->read(blob);
    if (s.kind == Status::NotFound)
        return std::nullopt;
    if (s.kind == Status::Failed)
        throw CredentialError("Windows Credential Manager okunamadı: " + std::to_string(s.code));
    if (blob.empty())
        return std::nullopt;
    auto token = validToken(blob, at);
    // The delete can throw CredentialError in turn, so a read may fail here even though the
    // backend's read succeeded.
    if (!token)
        remove(); // expired or unreadable: never reported, just gone
    return token;
}

void TokenStore::remove()
{
    const Status s = m_backend->remove();
    if (s.kind == Status::Failed)
        throw CredentialError("Windows Credential Manager silinemedi: " + std::to_string(s.code));
}

Instant now()
{
    // The system clock can tick finer than a microsecond; rounding down never gives a moment that
    // has not come yet.
    return floor<microseconds>(Clock::now());
}

} // namespace lumora::credential
