/*
 * Turns raw values into the forms the server stores, compares and shows: epochs into local dates,
 * typed text into search and phone keys, kuruş into text, passwords into hashes. Most functions
 * are pure. The state is a clock file path, a flag for cheap hashes and a per-thread cache of zone
 * offsets. Time formatting goes from dayOffset through civilDate to digits written in place, and
 * falls back to the C library outside that path. Phone functions reduce input with digitsOnly
 * first, and the crypto functions expect cryptoInit to have succeeded.
 */
#include "util.h"

#include <sodium.h>

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <mutex>
#include <stdexcept>

namespace lumora::server {

namespace {
// Empty means the system clock. It is a plain global without a lock, so set it before other
// threads ask for the time.
std::string g_clockFile;
}

void setClockFile(std::string path)
{
    g_clockFile = std::move(path);
}

int64_t nowSeconds()
{
    // The file is opened again on each call, so a test can move time by rewriting it. One that is
    // missing or holds no number falls through to the system clock.
    if (!g_clockFile.empty()) {
        std::ifstream in(g_clockFile);
        long long v = 0;
        if (in >> v)
            return v;
    }
    return static_cast<int64_t>(std::time(nullptr));
}

LocalDate localDate(int64_t epoch)
{
    time_t t = static_cast<time_t>(epoch);
    tm lt{};
    localtime_r(&t, &lt);
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday};
}

namespace {

// The zone's offset from UTC for a whole UTC day, when it is the same at both ends of the day
// (offsets change a few times a year at most), so that a list of thousands of times asks the
// C library, which locks, about a few days only.
bool dayOffset(int64_t epoch, long &off)
{
    // No epoch divided by 86400 reaches INT64_MIN, so an unused slot cannot pass for a cached day.
    struct Day
    {
        int64_t day = INT64_MIN;
        long off = 0;
    };
    // Being per thread, the cache needs no lock of its own. Days 1024 apart share a slot and the
    // later one replaces the earlier.
    thread_local Day days[1024]; // a few years of days without collisions
    // Division truncates toward zero, so this is the right day only for epochs from 0 up, which
    // isoDateTime checks before calling.
    const int64_t day = epoch / 86400;
    Day &d = days[static_cast<uint64_t>(day) % 1024];
    if (d.day != day) {
        tm a{}, b{};
        time_t first = static_cast<time_t>(day * 86400), last = static_cast<time_t>(day * 86400 + 86399);
        // A day on which the offset changes is not cached. False sends the caller to localtime_r
        // for the exact second.
        if (!localtime_r(&first, &a) || !localtime_r(&last, &b) || a.tm_gmtoff != b.tm_gmtoff)
            return false;
        d = {day, a.tm_gmtoff};
    }
    off = d.off;
    return true;
}

// Year, month and day of a count of days since 1970-01-01 (proleptic Gregorian calendar).
void civilDate(int64_t days, int64_t &y, int &m, int &d)
{
    // Shifts the count to start on 1 March of year 0. With years that begin in March the leap day
    // comes last, so month lengths follow one formula. Day 0 becomes 719468: era 4, day 135080 of
    // the era, year 369 of it, day 306 of that year, which is 1 January 1970.
    days += 719468;
    // An era is 400 years, or 146097 days. Subtracting 146096 first makes the division round down
    // for negative counts, so doe stays within 0 to 146096.
    const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const int64_t doe = days - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months counted from March: 0 is March, 10 is January. Five months from March, as from
    // August, have 153 days, hence the fraction 153/5.
    const int64_t mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    // January and February belong to the March year before, so the calendar year is one more.
    y = yoe + era * 400 + (m <= 2);
}

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar (civilDate's inverse).
int64_t civilDays(int64_t y, int m, int d)
{
    // The same March-based year as in civilDate: 1 January 1970 counts in 1969, giving era 4, year
    // 369, day 306 and a result of 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

} // namespace

int64_t daysBetween(const LocalDate &a, const LocalDate &b)
{
    // Both sides are pure day counts, so daylight saving cannot shift the result: 2024-02-28 to
    // 2024-03-01 gives 2. The fields are not checked here.
    return civilDays(b.year, b.month, b.day) - civilDays(a.year, a.month, a.day);
}

std::string isoDateTime(int64_t epoch)
{
    tm lt{};
    long off = 0;
    // Years 1970 to 9999 by hand; the rest as the C library says.
    if (epoch >= 0 && epoch < 253402214400 && dayOffset(epoch, off)) {
        const int64_t local = epoch + off;
        // Floor division: early on 1 January 1970 UTC it is still 1969 west of Greenwich.
        const int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
        const int64_t secs = local - days * 86400;
        int64_t y = 0;
        civilDate(days, y, lt.tm_mon, lt.tm_mday);
        lt.tm_year = static_cast<int>(y - 1900);
        // civilDate counts months from 1, struct tm from 0; both branches must leave lt in the
        // same form for the code below.
        lt.tm_mon -= 1;
        lt.tm_hour = static_cast<int>(secs / 3600);
        lt.tm_min = static_cast<int>(secs / 60 % 60);
        lt.tm_sec = static_cast<int>(secs % 60);
    } else {
        time_t t = static_cast<time_t>(epoch);
        localtime_r(&t, &lt);
        off = lt.tm_gmtoff;
    }
    char sign = off < 0 ? '-' : '+';
    // The sign is kept apart, so the hours and minutes of the offset are taken from a positive
    // number.
    if (off < 0)
        off = -off;
    int year = lt.tm_year + 1900;
    // The fixed layout below has room for four year digits and two offset hours; anything wider
    // needs snprintf.
    if (year < 0 || year > 9999 || off / 3600 > 99) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", year, lt.tm_mon + 1, lt.tm_mday,
                      lt.tm_hour, lt.tm_min, lt.tm_sec, sign, off / 3600, (off % 3600) / 60);
        return buf;
    }
    // Written by hand: list answers format thousands of these, and snprintf dominated.
    char out[26] = "0000-00-00T00:00:00+00:00";
    // Writes the last two decimal digits of v, so v must not be negative.
    auto two = [&out](int at, long v) {
        out[at] = static_cast<char>('0' + v / 10 % 10);
        out[at + 1] = static_cast<char>('0' + v % 10);
    };
    two(0, year / 100);
    two(2, year % 100);
    two(5, lt.tm_mon + 1);
    two(8, lt.tm_mday);
    two(11, lt.tm_hour);
    two(14, lt.tm_min);
    two(17, lt.tm_sec);
    out[19] = sign;
    two(20, off / 3600);
    two(23, (off % 3600) / 60);
    return std::string(out, 25);
}

std::string isoDate(const LocalDate &d)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

int64_t localMidnight(const LocalDate &d)
{
    tm lt{};
    lt.tm_year = d.year - 1900;
    lt.tm_mon = d.month - 1;
    lt.tm_mday = d.day;
    // -1 lets mktime work out whether daylight saving applies on that day; 0 would force standard
    // time and land an hour off in summer.
    lt.tm_isdst = -1;
    return static_cast<int64_t>(mktime(&lt));
}

LocalDate addDays(const LocalDate &d, int days)
{
    // Noon avoids any daylight-saving edge when stepping whole days.
    tm lt{};
    lt.tm_year = d.year - 1900;
    lt.tm_mon = d.month - 1;
    // The day may run past either end of the month, as mktime normalises it: 31 January plus 1 is
    // day 32, which becomes 1 February.
    lt.tm_mday = d.day + days;
    lt.tm_hour = 12;
    lt.tm_isdst = -1;
    mktime(&lt);
    return {lt.tm_year + 1900, lt.tm_mon + 1, lt.tm_mday};
}

std::optional<LocalDate> parseDate(std::string_view s)
{
    // The length test comes first because the indexing here and in num relies on it.
    if (s.size() < 10 || s[4] != '-' || s[7] != '-')
        return std::nullopt;
    if (s.size() > 10 && s[10] != 'T' && s[10] != ' ')
        return std::nullopt;
    // A non-digit yields -1, which the range checks below refuse along with real values out of
    // range.
    auto num = [&](size_t from, size_t n) -> int {
        int v = 0;
        for (size_t i = from; i < from + n; ++i) {
            if (s[i] < '0' || s[i] > '9')
                return -1;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    int y = num(0, 4), m = num(5, 2), d = num(8, 2);
    if (y < 1970 || y > 2200 || m < 1 || m > 12 || d < 1)
        return std::nullopt;
    static const int mdays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 29 February passes in 2000 and 2024 but not in 2100, a century year not divisible by 400.
    int maxd = mdays[m - 1] + ((m == 2 && ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0)) ? 1 : 0);
    if (d > maxd)
        return std::nullopt;
    return LocalDate{y, m, d};
}

std::string trim(std::string_view s)
{
    // Spelled out instead of isspace, which depends on the locale and is undefined for negative
    // char values such as UTF-8 bytes.
    auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    size_t b = 0, e = s.size();
    while (b < e && ws(s[b]))
        ++b;
    while (e > b && ws(s[e - 1]))
        --e;
    return std::string(s.substr(b, e - b));
}

size_t utf8Length(std::string_view s)
{
    size_t n = 0;
    // Counts the bytes that are not continuation bytes (10xxxxxx), so the result is the number of
    // code points only for valid UTF-8.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            ++n;
    return n;
}

bool validUtf8(std::string_view s)
{
    size_t i = 0, n = s.size();
    while (i < n) {
        auto c = static_cast<unsigned char>(s[i]);
        // The lead byte's high bits give the length; 0 marks a byte that cannot start a character,
        // such as a stray continuation byte.
        size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
        if (len == 0 || i + len > n)
            return false;
        uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
        for (size_t k = 1; k < len; ++k) {
            auto cc = static_cast<unsigned char>(s[i + k]);
            if ((cc & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        // Overlong forms, UTF-16 surrogates and code points past U+10FFFF are refused as PostgreSQL does.
        static constexpr uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += len;
    }
    return true;
}

size_t utf16Length(std::string_view s)
{
    size_t n = 0;
    for (unsigned char c : s) {
        if ((c & 0xC0) == 0x80)
            continue;
        // Lead bytes from F0 start code points above U+FFFF, which take a surrogate pair in
        // UTF-16.
        n += (c >= 0xF0) ? 2 : 1;
    }
    return n;
}

// insertWork stores this result as the customer's name_key, so a changed mapping stops matching
// rows already written. Letters outside the table keep their bytes and their case.
std::string searchKey(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = s[i];
        if (c < 0x80) {
            out += static_cast<char>((c >= 'A' && c <= 'Z') ? c + 32 : c);
            continue;
        }
        if (i + 1 < s.size()) {
            unsigned char d = s[i + 1];
            char mapped = 0;
            if (c == 0xC3) {
                switch (d) {
                case 0x87:
                case 0xA7:
                    mapped = 'c';
                    break; // Ç ç
                case 0x96:
                case 0xB6:
                    mapped = 'o';
                    break; // Ö ö
                case 0x9C:
                case 0xBC:
                    mapped = 'u';
                    break; // Ü ü
                case 0x82:
                case 0xA2:
                    mapped = 'a';
                    break; // Â â
                case 0x8E:
                case 0xAE:
                    mapped = 'i';
                    break; // Î î
                }
            } else if (c == 0xC4) {
                switch (d) {
                case 0x9E:
                case 0x9F:
                    mapped = 'g';
                    break; // Ğ ğ
                case 0xB0:
                case 0xB1:
                    mapped = 'i';
                    break; // İ ı
                }
            } else if (c == 0xC5) {
                switch (d) {
                case 0x9E:
                case 0x9F:
                    mapped = 's';
                    break; // Ş ş
                }
            }
            if (mapped) {
                out += mapped;
                // Skips the second byte of the folded letter, which would otherwise be copied as a
                // stray byte.
                ++i;
                continue;
            }
        }
        out += static_cast<char>(c);
    }
    return out;
}

std::string likeEscape(std::string_view s)
{
    std::string out;
    for (char c : s) {
        // The backslash is escaped too, or one typed by the user would act on the character after
        // it: 50%_ becomes 50\%\_.
        if (c == '%' || c == '_' || c == '\\')
            out += '\\';
        out += c;
    }
    return out;
}

std::string digitsOnly(std::string_view s)
{
    std::string d;
    for (char c : s)
        if (c >= '0' && c <= '9')
            d += c;
    return d;
}

// Expects digits only, with any prefix already cut off.
static bool tenDigitMobile(std::string_view d)
{
    return d.size() == 10 && d[0] == '5';
}

std::string phoneKey(std::string_view s)
{
    std::string d = digitsOnly(s);
    // The country code goes only when a mobile follows. Other numbers starting with 90 keep it,
    // since those digits may be their own.
    if (d.size() == 12 && d.compare(0, 2, "90") == 0 && tenDigitMobile(std::string_view(d).substr(2)))
        return d.substr(2);
    if (d.size() == 11 && d[0] == '0' && tenDigitMobile(std::string_view(d).substr(1)))
        return d.substr(1);
    if (!d.empty() && d[0] == '0')
        return d.substr(1);
    return d;
}

bool isMobile(std::string_view s)
{
    std::string d = digitsOnly(s);
    // Accepts the same three spellings phoneKey reduces to ten digits; phoneDisplay slices by
    // fixed positions and depends on the two agreeing.
    return tenDigitMobile(d) || (d.size() == 11 && d[0] == '0' && tenDigitMobile(std::string_view(d).substr(1)))
        || (d.size() == 12 && d.compare(0, 2, "90") == 0 && tenDigitMobile(std::string_view(d).substr(2)));
}

std::string phoneDisplay(std::string_view s)
{
    if (isMobile(s)) {
        std::string k = phoneKey(s);
        return "0" + k.substr(0, 3) + " " + k.substr(3, 3) + " " + k.substr(6, 2) + " " + k.substr(8, 2);
    }
    return trim(s);
}

int64_t toKurus(double lira)
{
    // Callers check the range first; this only keeps a number beyond int64 from wrapping around.
    constexpr double kLimit = 9.0e18;
    double k = lira * 100.0;
    // Written as a negated comparison so that NaN enters here as well and comes out as 0.
    if (!(k < kLimit))
        return k > 0 ? static_cast<int64_t>(kLimit) : 0;
    if (k < -kLimit)
        return -static_cast<int64_t>(kLimit);
    // Rounds rather than truncates: 0.29 * 100 falls just below 29 in binary and would lose a
    // kuruş.
    return static_cast<int64_t>(std::llround(k));
}
double toLira(int64_t kurus)
{
    return static_cast<double>(kurus) / 100.0;
}

std::string liraText(int64_t kurus)
{
    bool neg = kurus < 0;
    uint64_t a = neg ? static_cast<uint64_t>(-kurus) : static_cast<uint64_t>(kurus);
    std::string whole = std::to_string(a / 100);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        // A dot goes in wherever a multiple of three digits remains: 125050 kuruş has whole part
        // 1250, giving 1.250 and then ,50. Whole amounts get no decimals.
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += '.';
        grouped += whole[i];
    }
    std::string out = (neg ? "-" : "") + grouped;
    if (a % 100) {
        char buf[8];
        std::snprintf(buf, sizeof buf, ",%02u", static_cast<unsigned>(a % 100));
        out += buf;
    }
    return out + " ₺";
}

bool cryptoInit()
{
    // sodium_init returns 1 when it has already run, so a repeated call also succeeds.
    return sodium_init() >= 0;
}

namespace {
bool g_cheapHashes = false;
}

void useCheapPasswordHashes()
{
    g_cheapHashes = true;
}

std::string hashPassword(const std::string &password)
{
    // The result is a text holding the salt and cost settings beside the hash, so nothing else has
    // to be stored to verify it.
    char out[crypto_pwhash_STRBYTES];
    unsigned long long ops = g_cheapHashes ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = g_cheapHashes ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    if (crypto_pwhash_str(out, password.data(), password.size(), ops, mem) != 0)
        throw std::runtime_error("password hashing failed (out of memory)");
    return out;
}

bool verifyPassword(const std::string &hash, const std::string &password)
{
    // The costs are read from the hash itself, so hashes made with either setting verify whatever
    // the flag says now.
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string randomToken()
{
    unsigned char raw[32];
    randombytes_buf(raw, sizeof raw);
    // 32 bytes encode to 43 characters, and the size macro adds the closing NUL.
    char out[sodium_base64_ENCODED_LEN(32, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(out, sizeof out, raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    sodium_memzero(raw, sizeof raw);
    return out;
}

std::string sha256(std::string_view data)
{
    unsigned char out[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(out, reinterpret_cast<const unsigned char *>(data.data()), data.size());
    // The length is passed because the digest may contain zero bytes.
    return std::string(reinterpret_cast<char *>(out), sizeof out);
}

uint32_t randomBelow(uint32_t bound)
{
    // Avoids the bias of a plain remainder; a bound of 0 or 1 gives 0.
    return randombytes_uniform(bound);
}

bool equalConstantTime(std::string_view a, std::string_view b)
{
    // sodium_memcmp reads the same number of bytes from both sides, so unequal lengths must leave
    // first.
    if (a.size() != b.size())
        return false;
    return sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

} // namespace lumora::server
