#pragma once
// What a handler answers, in one value: its data inside the envelope, an answer it wrote
// whole as JSON text, or an answer kept from an earlier request.
#include "response_cache.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <optional>
#include <string>
#include <variant>

namespace lumora::server::api {

using json = nlohmann::ordered_json;

class Reply
{
public:
    // {"success": true, "data": data}
    static Reply data(json data);
    // The whole answer, envelope included (JsonOut::beginAnswer), for lists too large to
    // build as a tree first.
    static Reply text(std::string answer);
    // An answer stored before under the same key and shop write counter, sent as it is.
    static Reply stored(std::shared_ptr<const CachedAnswer> answer);

    // Set only for a stored answer.
    const std::shared_ptr<const CachedAnswer> &storedAnswer() const { return m_stored; }
    // The answer as JSON text; not for a stored answer.
    std::string take() &&;

private:
    std::variant<json, std::string> m_body;
    std::shared_ptr<const CachedAnswer> m_stored;
};

// Parts of many answers.
json notice(std::string text, const char *tone = "ok");
json optIso(const std::optional<int64_t> &t);
json optText(const std::string &s);

} // namespace lumora::server::api
