/*
 * Appends numbers, amounts and strings as JSON text to one growing string, m_s. Each call first
 * deals with the separator and then writes its value; the return of *this lets calls be chained.
 * kurus() formats integer hundredths without going through a double and hands larger amounts to
 * value(double). Strings are checked as UTF-8 while they are copied.
 */
#include "json_out.h"

#include <cmath>
#include <cstdio>

namespace lumora::server {

JsonOut &JsonOut::value(double v)
{
    separate();
    // JSON has no infinity or NaN.
    if (!std::isfinite(v)) {
        m_s += "null";
        return *this;
    }
    char buf[64];
    // Fixed notation is what dump() uses from 1e-5 up to 1e15; money stays well inside.
    double a = std::fabs(v);
    // Zero is kept out of the small-number case, so it takes the fixed form. Both calls give the
    // shortest digits that read back as the same double.
    auto r = (a != 0 && (a < 1e-4 || a >= 1e15)) ? std::to_chars(buf, buf + sizeof buf, v)
                                                 : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
    m_s += t;
    // Keeps the number recognisable as a floating one: 3 is written as 3.0, while 0.5 and 1e+20
    // stay as they are.
    if (t.find_first_of(".e") == std::string_view::npos)
        m_s += ".0";
    return *this;
}

JsonOut &JsonOut::kurus(int64_t v)
{
    // Digit by digit where the double's shortest form is the same two decimals (doubles near a
    // trillion lira are still far closer together than a kuruş); past that, as the double.
    constexpr int64_t kExact = 10'000'000'000'000;
    // Also keeps the negation below from overflowing, and the text within buf: a / 100 has at most
    // 11 digits here.
    if (v >= kExact || v <= -kExact)
        return value(static_cast<double>(v) / 100.0);
    char buf[32];
    char *p = buf;
    if (comma())
        *p++ = ',';
    uint64_t a = v < 0 ? static_cast<uint64_t>(-v) : static_cast<uint64_t>(v);
    if (v < 0)
        *p++ = '-';
    p = std::to_chars(p, buf + sizeof buf, a / 100).ptr;
    const unsigned cents = static_cast<unsigned>(a % 100);
    *p++ = '.';
    *p++ = static_cast<char>('0' + cents / 10);
    // A trailing zero is dropped but one decimal always stays: 1250 gives 12.5, 1200 gives 12.0
    // and -5 gives -0.05.
    if (cents % 10)
        *p++ = static_cast<char>('0' + cents % 10);
    m_s.append(buf, p);
    return *this;
}

// Writes a quoted, escaped string. On invalid UTF-8 it throws, and m_s then keeps the opening
// quote and whatever was copied before the bad byte.
JsonOut &JsonOut::value(std::string_view text)
{
    separate();
    m_s += '"';
    size_t i = 0, n = text.size();
    while (i < n) {
        // Plain ASCII in one piece.
        size_t run = i;
        while (run < n) {
            unsigned char r = static_cast<unsigned char>(text[run]);
            if (r < 0x20 || r >= 0x80 || r == '"' || r == '\\')
                break;
            ++run;
        }
        if (run > i) {
            m_s.append(text.data() + i, run - i);
            i = run;
            if (i == n)
                break;
        }
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c >= 0x80) {
            // One UTF-8 sequence, checked: no overlong forms, surrogates or values past U+10FFFF.
            size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
            // Length 0 covers stray continuation bytes and the overlong leads C0 and C1. The bound
            // is tested before any following byte is read, so a sequence cut off at the end
            // throws.
            if (len == 0 || c > 0xF4 || i + len > n)
                throw std::runtime_error("invalid UTF-8 in answer text");
            unsigned char c1 = static_cast<unsigned char>(text[i + 1]);
            bool ok = (c1 & 0xC0) == 0x80;
            if (len >= 3) {
                ok = ok && (static_cast<unsigned char>(text[i + 2]) & 0xC0) == 0x80;
                // The lead alone does not settle these cases: after E0 a second byte below A0
                // would be overlong, and after ED one from A0 up would be a surrogate.
                if (c == 0xE0)
                    ok = ok && c1 >= 0xA0;
                if (c == 0xED)
                    ok = ok && c1 < 0xA0;
            }
            if (len == 4) {
                ok = ok && (static_cast<unsigned char>(text[i + 3]) & 0xC0) == 0x80;
                if (c == 0xF0)
                    ok = ok && c1 >= 0x90;
                if (c == 0xF4)
                    ok = ok && c1 < 0x90;
            }
            if (!ok)
                throw std::runtime_error("invalid UTF-8 in answer text");
            m_s.append(text.data() + i, len);
            i += len;
            continue;
        }
        switch (c) {
        case '"':
            m_s += "\\\"";
            break;
        case '\\':
            m_s += "\\\\";
            break;
        case '\b':
            m_s += "\\b";
            break;
        case '\f':
            m_s += "\\f";
            break;
        case '\n':
            m_s += "\\n";
            break;
        case '\r':
            m_s += "\\r";
            break;
        case '\t':
            m_s += "\\t";
            break;
        default:
            if (c < 0x20) {
                char esc[8];
                std::snprintf(esc, sizeof esc, "\\u%04x", c);
                m_s += esc;
            } else {
                m_s += static_cast<char>(c);
            }
        }
        ++i;
    }
    m_s += '"';
    return *this;
}

} // namespace lumora::server
