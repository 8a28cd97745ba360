#pragma once

// The JSON type by name only, for headers that pass it by reference (json.h has the rest).

#include <nlohmann/json_fwd.hpp>

namespace lumora {

using Json = nlohmann::ordered_json;

} // namespace lumora
