/*
 * Turns bytes into a JSON tree and back, and reads typed values out of that tree. parse() checks
 * the nesting first and reports bad input as no value. The readers look members up through
 * member(); the number, array and object readers throw ParseError through fail() when the kind is
 * wrong. Text and dates are read more leniently: a number is accepted as text, and an unreadable
 * date becomes no value.
 */
#include "core/json/json.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace lumora::json {

namespace {

[[noreturn]] void fail(const char *what, const char *expected)
{
    throw ParseError(std::string("'") + what + "' must be " + expected);
}

} // namespace

QString textForm(const Json &value)
{
    switch (value.type()) {
    case Json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string &>());
    case Json::value_t::null:
        return QStringLiteral("null");
    default:
        // With the replace handler, invalid UTF-8 inside a string comes out as U+FFFD; the default
        // handler would throw.
        return QString::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
    }
}

const Json *member(const Json &object, const char *key)
{
    if (!object.is_object())
        return nullptr;
    auto it = object.find(key);
    // The pointer leads into `object`, so it holds only while that object lives and is not
    // changed.
    return it == object.end() ? nullptr : &*it;
}

QString text(const Json &object, const char *key, const QString &fallback)
{
    const Json *m = member(object, key);
    if (!m || m->is_null())
        return fallback;
    return textForm(*m);
}

std::optional<QString> optionalText(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m || m->is_null())
        return std::nullopt;
    QString t = textForm(*m).trimmed();
    if (t.isEmpty())
        return std::nullopt;
    return t;
}

std::int64_t toInt(const Json &value, const char *what)
{
    // nlohmann also answers true to is_number_integer() for unsigned values, so this case has to
    // be tested first.
    if (value.is_number_unsigned()) {
        // Above the signed range the cast would wrap to a negative number.
        const std::uint64_t u = value.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            fail(what, "a number in range");
        return static_cast<std::int64_t>(u);
    }
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    if (value.is_number_float()) {
        const double d = std::trunc(value.get<double>());
        // The range is checked before the cast because casting a double that does not fit is
        // undefined. The bounds lie slightly inside the 64-bit limits of about 9.22e18. A value in
        // range loses its fraction: -2.7 gives -2.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            fail(what, "a number in range");
        return static_cast<std::int64_t>(d);
    }
    fail(what, "a number");
}

double toDouble(const Json &value, const char *what)
{
    if (!value.is_number())
        fail(what, "a number");
    return value.get<double>();
}

// Hands back the argument itself, not a copy, so the result must not outlive the value passed in.
const Json &toArray(const Json &value, const char *what)
{
    if (!value.is_array())
        fail(what, "an array");
    return value;
}

const Json &toObject(const Json &value, const char *what)
{
    if (!value.is_object())
        fail(what, "an object");
    return value;
}

std::int64_t requiredInt(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m)
        fail(key, "present");
    // A null member counts as present here and fails inside toInt() as not being a number, whereas
    // optInt() treats it as no value.
    return toInt(*m, key);
}

double requiredDouble(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m)
        fail(key, "present");
    return toDouble(*m, key);
}

std::optional<std::int64_t> optInt(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m || m->is_null())
        return std::nullopt;
    return toInt(*m, key);
}

std::optional<double> optDouble(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m || m->is_null())
        return std::nullopt;
    return toDouble(*m, key);
}

std::int64_t intOr(const Json &object, const char *key, std::int64_t fallback)
{
    // The fallback stands in for an absent or null member only; a member of the wrong kind still
    // throws.
    return optInt(object, key).value_or(fallback);
}

double doubleOr(const Json &object, const char *key, double fallback)
{
    return optDouble(object, key).value_or(fallback);
}

// Returns its own copy, since there is no member to refer to when the empty array is used.
Json arrayOr(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m || m->is_null())
        return Json::array();
    return toArray(*m, key);
}

Json objectOr(const Json &object, const char *key)
{
    const Json *m = member(object, key);
    if (!m || m->is_null())
        return Json::object();
    return toObject(*m, key);
}

std::optional<QDateTime> parseDateTime(const QString &input)
{
    // The dashes and colons are optional. The year takes up to six digits but gives some back when
    // month and day need them: in 20240305 it first grabs 202403, then backs off to 2024 so that
    // 03 and 05 can match. The pattern checks only the shape; the ranges are checked below.
    static const QRegularExpression re(
        QStringLiteral(R"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2}))" // date
                       R"((?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d{1,9}))?)?)?)?)" // time
                       R"(\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)")); // zone
    const QString s = input.trimmed();
    const auto m = re.match(s);
    if (!m.hasMatch())
        return std::nullopt;

    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const QDate date(year, month, day);
    if (!date.isValid())
        return std::nullopt;

    const int hour = m.captured(4).isEmpty() ? 0 : m.captured(4).toInt();
    const int minute = m.captured(5).isEmpty() ? 0 : m.captured(5).toInt();
    const int second = m.captured(6).isEmpty() ? 0 : m.captured(6).toInt();
    int msec = 0;
    // Zeros are added on the right before cutting to three digits, so .5 means 500 ms. Further
    // digits are cut, not rounded: .123456 gives 123.
    if (!m.captured(7).isEmpty())
        msec = (m.captured(7) + QStringLiteral("00")).left(3).toInt();
    bool nextDay = false;
    // Hour 24 passes only when all smaller parts are zero. QTime cannot hold it, so it becomes
    // midnight of the following date: 2024-03-05T24:00 is 2024-03-06T00:00.
    if (hour == 24 && minute == 0 && second == 0 && msec == 0)
        nextDay = true; // "24:00" is the end of the day
    else if (hour > 23 || minute > 59 || second > 59)
        return std::nullopt;
    const QTime time(nextDay ? 0 : hour, minute, second, msec);

    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        QDateTime local(nextDay ? date.addDays(1) : date, time, Qt::LocalTime);
        if (!local.isValid())
            return std::nullopt;
        return local;
    }
    QDateTime utc(nextDay ? date.addDays(1) : date, time, Qt::UTC);
    if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
        const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
        QString digits = zone.mid(1);
        digits.remove(QLatin1Char(':'));
        const int oh = digits.left(2).toInt();
        const int om = digits.size() > 2 ? digits.mid(2, 2).toInt() : 0;
        if (oh > 23 || om > 59)
            return std::nullopt;
        // The written time is ahead of UTC by a positive offset, so the offset is subtracted:
        // 14:30+03:00 is 11:30 UTC. The date moves along when this crosses midnight.
        utc = utc.addSecs(-sign * (oh * 3600 + om * 60));
    }
    if (!utc.isValid())
        return std::nullopt;
    // Shown on this PC's clock: "14:30+03:00" is 14:30 in Istanbul and 12:30 in Berlin.
    return utc.toLocalTime();
}

std::optional<QDateTime> optDateTime(const Json &object, const char *key)
{
    const auto t = optionalText(object, key);
    if (!t)
        return std::nullopt;
    return parseDateTime(*t);
}

QString writeUtc(const QDateTime &value)
{
    // The appended Z is true only because the value is converted to UTC first.
    return value.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

namespace {

// Writing and copying a value recurse once per level, so an answer nested deeply enough would
// overflow the stack later on; no real answer comes near this.
constexpr int kMaxNesting = 512;

// Scans the bytes in a loop, without recursion. Brackets inside strings do not count, and a
// backslash shields the next byte, so an escaped quote does not end the string. The bytes of
// multi-byte UTF-8 characters are all 0x80 or above and cannot be mistaken for a bracket or quote.
bool nestedTooDeep(const QByteArray &bytes)
{
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (const char c : bytes) {
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxNesting)
                return true;
        } else if (c == ']' || c == '}') {
            // Kinds are not matched and the depth may drop below zero; the parser rejects such
            // unbalanced input itself.
            --depth;
        }
    }
    return false;
}

} // namespace

std::optional<Json> parse(const QByteArray &bytes)
{
    if (nestedTooDeep(bytes))
        return std::nullopt;
    // nlohmann rejects invalid UTF-8 inside strings itself; a stray byte outside one is a syntax error.
    try {
        return Json::parse(bytes.constBegin(), bytes.constEnd());
    } catch (const Json::exception &) {
        return std::nullopt;
    }
}

QByteArray dump(const Json &value)
{
    // Writes compact JSON and, as in textForm(), replaces invalid UTF-8 where the default would
    // throw.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

} // namespace lumora::json
