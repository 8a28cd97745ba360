// Answers and log fields shared by the transport and the API.
#include "http_server.h"

#include <nlohmann/json.hpp>

#include <cstdio>

namespace lumora::server {

namespace {

constexpr char kJsonType[] = "application/json; charset=utf-8";

} // namespace

// ordered_json keeps "success" ahead of "message" in the output. dump() throws when the message is
// not valid UTF-8.
HttpAnswer failureAnswer(int status, const std::string &message)
{
    HttpAnswer a;
    a.status = status;
    a.contentType = kJsonType;
    a.set_header("Cache-Control", "no-store");
    a.body = nlohmann::ordered_json{{"success", false}, {"message", message}}.dump();
    return a;
}

std::string loggedField(std::string_view raw)
{
    if (raw.empty())
        return "-";
    std::string out;
    out.reserve(raw.size());
    // Read as unsigned, so UTF-8 bytes from 0x80 up fail the `<= 0x20` test and pass through
    // unchanged. "a b" becomes "a\x20b", and a backslash becomes "\x5c".
    for (unsigned char ch : raw) {
        if (ch <= 0x20 || ch == 0x7f || ch == '\\') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", ch);
            out += hex;
        } else {
            out += static_cast<char>(ch);
        }
    }
    return out;
}

} // namespace lumora::server
