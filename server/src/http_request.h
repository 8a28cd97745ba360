#pragma once
// One HTTP request as the handlers see it: what was read off the connection, decoded.
#include <map>
#include <regex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::server {

struct HttpRequest
{
    std::string method;
    std::string target; // as sent: percent-encoded, with the query
    std::string path; // decoded, without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::multimap<std::string, std::string> params; // the query, decoded
    std::string body;
    std::smatch matches; // of the route's pattern against path

    bool has_header(std::string_view name) const;
    // The first header of that name (case ignored), or "".
    std::string get_header_value(std::string_view name) const;
    // The first query parameter of that name, or "".
    std::string get_param_value(const std::string &name) const;
};

// %XX sequences decoded; in a query also '+' as a space. Malformed escapes are kept as they are.
std::string percentDecoded(std::string_view text, bool query);
// Splits "a=1&b=2" into decoded pairs.
void parseQuery(std::string_view query, std::multimap<std::string, std::string> &out);

} // namespace lumora::server
