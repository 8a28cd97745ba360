#pragma once
// Reading and checking request bodies: every failure is a 400 or 422 with a message for the user.
#include "api_request.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumora::server::api {

// No request of this API nests deeper than a few levels.
inline constexpr int kMaxBodyDepth = 64;
// False when arrays and objects in `text` nest deeper than maxDepth (strings are skipped).
bool nestedWithin(std::string_view text, int maxDepth);
// The body as a JSON object; an empty body is an empty object. 400 when it is none or nests
// deeper than kMaxBodyDepth.
json parseBody(const std::string &body);
// Text member: strings as they are, numbers in their decimal form; absent or null is empty.
std::string textOf(const json &b, const char *key, const char *label);
std::string limited(std::string s, size_t max, const char *label);
std::optional<double> numberOf(const json &b, const char *key, const char *message);
std::optional<int64_t> integerOf(const json &b, const char *key, const char *message);
bool flagOf(const json &b, const char *key);
bool validEmail(const std::string &e);
std::string checkedPhone(const std::string &raw, bool required);

} // namespace lumora::server::api
