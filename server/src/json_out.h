#pragma once
// JSON text written straight into a string, byte for byte as nlohmann's dump() writes it, for
// answers too long to build as a tree first.
#include <algorithm>
#include <charconv>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::server {

class JsonOut
{
public:
    // The success envelope up to its data, which is written next; endObject() after the data
    // closes the envelope.
    JsonOut &beginAnswer() { return beginObject().key("success").value(true).key("data"); }
    JsonOut &beginObject() { return open('{'); }
    JsonOut &endObject() { return close('}'); }
    JsonOut &beginArray() { return open('['); }
    JsonOut &endArray() { return close(']'); }
    // The key of the next value (keys are the program's own: no escaping needed).
    // Each piece goes in with one append: lists write hundreds of thousands of them.
    JsonOut &key(std::string_view k)
    {
        char buf[64];
        char *p = buf;
        if (k.size() + 4 > sizeof buf)
            throw std::length_error("JSON key too long");
        if (comma())
            *p++ = ',';
        *p++ = '"';
        p = std::copy(k.begin(), k.end(), p);
        *p++ = '"';
        *p++ = ':';
        m_s.append(buf, p);
        m_afterKey = true;
        return *this;
    }
    JsonOut &value(int64_t v)
    {
        char buf[24];
        char *p = buf;
        if (comma())
            *p++ = ',';
        auto r = std::to_chars(p, buf + sizeof buf, v);
        m_s.append(buf, r.ptr);
        return *this;
    }
    // An amount in kuruş, as dump() writes the same amount in lira as a double: "12.5", "150.0".
    JsonOut &kurus(int64_t v);
    // Whole and decimal numbers as nlohmann writes them: shortest digits, "150.0" for whole.
    JsonOut &value(double v);
    JsonOut &value(bool v)
    {
        separate();
        m_s += v ? "true" : "false";
        return *this;
    }
    JsonOut &null()
    {
        separate();
        m_s += "null";
        return *this;
    }
    // Throws, as dump() does, on text that is not UTF-8.
    JsonOut &value(std::string_view text);
    JsonOut &value(const char *text) { return value(std::string_view(text)); }
    JsonOut &value(const std::string &text) { return value(std::string_view(text)); }

    std::string take() { return std::move(m_s); }
    void reserve(size_t n) { m_s.reserve(n); }

private:
    JsonOut &open(char c)
    {
        separate();
        m_s += c;
        m_first.push_back(true);
        return *this;
    }
    JsonOut &close(char c)
    {
        m_s += c;
        m_first.pop_back();
        return *this;
    }
    // Whether a comma goes before the next value.
    bool comma()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return false;
        }
        if (m_first.empty())
            return false;
        bool c = !m_first.back();
        m_first.back() = 0;
        return c;
    }
    void separate()
    {
        if (comma())
            m_s += ',';
    }

    std::string m_s;
    std::vector<unsigned char> m_first;
    bool m_afterKey = false;
};

} // namespace lumora::server
