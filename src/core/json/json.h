#pragma once

#include "core/json/json_fwd.h"

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>

namespace lumora {

// An answer that cannot be read. Deliberately not an ApiException: callers tell the two apart.
class ParseError : public std::runtime_error
{
public:
    explicit ParseError(const std::string &what)
        : std::runtime_error(what)
    {
    }
};

namespace json {

// Text form of any value: a string unchanged, a number as written ("1024", "12.5"),
// true/false/null as words, arrays and objects as compact JSON.
QString textForm(const Json &value);

// Member of an object as text: absent or null gives `fallback`, anything else its text form.
// A value that is not an object counts as having no members.
QString text(const Json &object, const char *key, const QString &fallback = {});

// Trimmed text of a member; absent, null or blank gives no value.
std::optional<QString> optionalText(const Json &object, const char *key);

// Strict readers: the wrong JSON kind throws ParseError naming the member.
std::int64_t toInt(const Json &value, const char *what = "value"); // numbers only, truncated toward zero
double toDouble(const Json &value, const char *what = "value"); // numbers only
const Json &toArray(const Json &value, const char *what = "value");
const Json &toObject(const Json &value, const char *what = "value");

// Member readers. `required*` throws when the member is absent; the `opt*` forms give no value for
// an absent or null member but still throw when it has the wrong kind.
const Json *member(const Json &object, const char *key); // nullptr when absent or not an object
std::int64_t requiredInt(const Json &object, const char *key);
double requiredDouble(const Json &object, const char *key);
std::optional<std::int64_t> optInt(const Json &object, const char *key);
std::optional<double> optDouble(const Json &object, const char *key);
std::int64_t intOr(const Json &object, const char *key, std::int64_t fallback);
double doubleOr(const Json &object, const char *key, double fallback);
// Array member: absent or null gives an empty array; another kind throws.
Json arrayOr(const Json &object, const char *key);
// Object member: absent or null gives an empty object; another kind throws.
Json objectOr(const Json &object, const char *key);

// Lenient ISO-8601: "2024-03-05", "20240305", "2024-03-05T09:07", "2024-03-05 09:07:30.123456",
// with "Z" or "+03:00" / "+0300". A value with a zone is that instant in the PC's local time; one
// without a zone is local time as written. Anything else gives no value.
std::optional<QDateTime> parseDateTime(const QString &text);
// Date-time member: absent, null, blank or unreadable gives no value.
std::optional<QDateTime> optDateTime(const Json &object, const char *key);

// UTC in the form 2024-03-05T09:07:00.000Z (six fraction digits when microseconds are not zero;
// QDateTime keeps milliseconds, so it is always three here).
QString writeUtc(const QDateTime &value);

// Parses bytes as JSON; no value for invalid UTF-8, invalid JSON or nesting deeper than 512 levels.
std::optional<Json> parse(const QByteArray &bytes);
QByteArray dump(const Json &value);

inline QString qs(const std::string &s)
{
    return QString::fromStdString(s);
}
inline std::string ss(const QString &s)
{
    return s.toStdString();
}

} // namespace json
} // namespace lumora
