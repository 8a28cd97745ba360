/*
 * Holds a handler's result until it is sent: a JSON tree gets the success envelope only when
 * take() is called, while finished text passes through unchanged.
 */
#include "api_reply.h"

#include "util.h"

namespace lumora::server::api {

Reply Reply::data(json data)
{
    Reply r;
    r.m_body = std::move(data);
    return r;
}

Reply Reply::text(std::string answer)
{
    Reply r;
    r.m_body = std::move(answer);
    return r;
}

Reply Reply::stored(std::shared_ptr<const CachedAnswer> answer)
{
    Reply r;
    r.m_stored = std::move(answer);
    return r;
}

// Moves the body out, so call it once per Reply.
std::string Reply::take() &&
{
    if (auto *text = std::get_if<std::string>(&m_body))
        return std::move(*text);
    return json{{"success", true}, {"data", std::move(std::get<json>(m_body))}}.dump();
}

json notice(std::string text, const char *tone)
{
    return json{{"text", std::move(text)}, {"tone", tone}};
}

json optIso(const std::optional<int64_t> &t)
{
    return t ? json(isoDateTime(*t)) : json(nullptr);
}

json optText(const std::string &s)
{
    return s.empty() ? json(nullptr) : json(s);
}

} // namespace lumora::server::api
