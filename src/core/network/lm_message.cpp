/*
 * Turns the JSON of a notice into text and tone, and falls back to the caller's own notice when
 * the JSON one is missing, blank or not an object.
 */
#include "core/network/lm_message.h"

#include "core/json/json.h"

namespace lumora {

std::optional<LmMessage> LmMessage::fromJson(const Json &value)
{
    if (!value.is_object())
        return std::nullopt;
    const QString text = json::text(value, "text").trimmed();
    if (text.isEmpty())
        return std::nullopt;
    const QString tone = json::text(value, "tone");
    // Any tone text not matched below, "muted" included, stays ok.
    LmTone t = LmTone::ok;
    if (tone == QLatin1String("warn"))
        t = LmTone::warn;
    else if (tone == QLatin1String("err"))
        t = LmTone::err;
    else if (tone == QLatin1String("info"))
        t = LmTone::info;
    return LmMessage{text, t};
}

LmMessage LmMessage::noticeOr(const Json &result, const QString &fallback, LmTone tone)
{
    if (const Json *n = json::member(result, "notice")) {
        if (auto m = fromJson(*n))
            return *m;
    }
    return LmMessage{fallback, tone};
}

} // namespace lumora
