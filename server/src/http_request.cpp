/*
 * Looks up headers and query parameters of a request and decodes percent-encoded text. Lookups
 * scan in arrival order and give an empty string for an absent name, so has_header() is what tells
 * a missing header from an empty one. parseQuery() splits first and decodes each half afterwards,
 * so an encoded '&' or '=' stays inside its value.
 */
#include "http_request.h"

#include <strings.h>

namespace lumora::server {

namespace {

// The sizes are compared first, so strncasecmp never reads past the end of either view; neither
// needs a terminating NUL.
bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool HttpRequest::has_header(std::string_view name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return true;
    return false;
}

std::string HttpRequest::get_header_value(std::string_view name) const
{
    for (const auto &h : headers)
        if (sameName(h.first, name))
            return h.second;
    return {};
}

std::string HttpRequest::get_param_value(const std::string &name) const
{
    auto it = params.find(name);
    return it == params.end() ? std::string() : it->second;
}

std::string percentDecoded(std::string_view text, bool query)
{
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        // Needs two characters after the '%': "%41" gives 4 * 16 + 1 = 65, 'A', while a trailing
        // "%4" is copied as it stands.
        if (c == '%' && i + 2 < text.size()) {
            int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (query && c == '+') ? ' ' : c;
    }
    return out;
}

void parseQuery(std::string_view query, std::multimap<std::string, std::string> &out)
{
    while (!query.empty()) {
        auto amp = query.find('&');
        std::string_view pair = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (pair.empty())
            continue;
        // Only the first '=' splits: "a=b=c" gives "a" and "b=c", and "a" alone gets an empty
        // value.
        auto eq = pair.find('=');
        std::string_view key = pair.substr(0, eq);
        std::string_view value = eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1);
        out.emplace(percentDecoded(key, true), percentDecoded(value, true));
    }
}

} // namespace lumora::server
