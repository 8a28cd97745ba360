#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace lumora::fuzz {

// What one input came to.
enum class Outcome { record, parseError, apiError, notJson };

// The names of all entries: every reader of a server answer, and "Unwrap" (the envelope check,
// whose first input byte picks the HTTP status).
const std::vector<std::string> &targetNames();

// Feeds the bytes to one entry. Only a record, ParseError or ApiException may come out; anything
// else (another exception, a crash) escapes to the caller.
Outcome runTarget(const std::string &name, const std::uint8_t *data, std::size_t size);

} // namespace lumora::fuzz
