#pragma once
// JSON text written straight into a string, byte for byte as nlohmann's dump() writes it, for
// answers too long to build as a tree first.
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
    JsonOut &key(std::string_view k)
    {
        separate();
        m_s += '"';
        m_s += k;
        m_s += "\":";
        m_afterKey = true;
        return *this;
    }
    JsonOut &value(int64_t v)
    {
        separate();
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        m_s.append(buf, r.ptr);
        return *this;
    }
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

    // A value that is already JSON text, such as a part written by another JsonOut.
    JsonOut &raw(std::string_view json)
    {
        separate();
        m_s += json;
        return *this;
    }

    std::string take()
    {
        m_first.clear();
        m_afterKey = false;
        std::string s;
        s.swap(m_s);
        return s;
    }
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
    void separate()
    {
        if (m_afterKey) {
            m_afterKey = false;
            return;
        }
        if (m_first.empty())
            return;
        if (!m_first.back())
            m_s += ',';
        m_first.back() = false;
    }

    std::string m_s;
    std::vector<bool> m_first;
    bool m_afterKey = false;
};

} // namespace lumora::server
