#pragma once
// Small helpers shared by the server: clock, local dates, texts, phones, crypto.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::server {

// Seconds since the epoch. Normally the system clock; a clock file (tests)
// holding an epoch value replaces it so month and expiry rules can be driven.
void setClockFile(std::string path);
int64_t nowSeconds();

// Local calendar helpers (process time zone).
struct LocalDate
{
    int year;
    int month;
    int day;
};
LocalDate localDate(int64_t epoch);
std::string isoDateTime(int64_t epoch); // 2025-03-07T14:05:09+03:00
std::string isoDate(const LocalDate &d); // 2025-03-07
LocalDate addDays(const LocalDate &d, int days);
// Calendar days from a to b (negative when b comes first), by arithmetic: no call into the C
// library, which checks the zone file again on every mktime.
int64_t daysBetween(const LocalDate &a, const LocalDate &b);
int64_t localMidnight(const LocalDate &d); // epoch of 00:00 local on that day
std::optional<LocalDate> parseDate(std::string_view text); // YYYY-MM-DD (time part ignored)

std::string trim(std::string_view s);
size_t utf8Length(std::string_view s); // code points
bool validUtf8(std::string_view s);
size_t utf16Length(std::string_view s); // what an SMS or a text field counts
// Lower-case and fold Turkish letters to their ASCII base, for searching.
std::string searchKey(std::string_view s);
// Escape % _ and \ for a LIKE pattern with ESCAPE '\'.
std::string likeEscape(std::string_view s);

std::string digitsOnly(std::string_view s);
// National form used for matching: a Turkish mobile becomes its ten digits
// (5XXXXXXXXX), anything else its digits without one leading 0.
std::string phoneKey(std::string_view s);
bool isMobile(std::string_view s); // Turkish mobile number in any spelling
// Stored form: mobiles as 05XX XXX XX XX, other numbers trimmed as typed.
std::string phoneDisplay(std::string_view s);

// Money is kept as whole kuruş.
int64_t toKurus(double lira);
double toLira(int64_t kurus);
std::string liraText(int64_t kurus); // 1.250,50 ₺

// Crypto (libsodium); cryptoInit() must run once before use.
bool cryptoInit();
std::string hashPassword(const std::string &password);
// From now on hashes cost next to nothing; for fuzzing the handlers, never for real passwords.
void useCheapPasswordHashes();
bool verifyPassword(const std::string &hash, const std::string &password);
std::string randomToken(); // 32 bytes, base64url without padding
std::string sha256(std::string_view data); // raw 32 bytes
uint32_t randomBelow(uint32_t bound);
bool equalConstantTime(std::string_view a, std::string_view b);

} // namespace lumora::server
