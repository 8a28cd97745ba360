#pragma once

#include "core/json/json_fwd.h"
#include "core/lm_tone.h"

#include <QString>
#include <optional>

namespace lumora {

// A short notice sent back with a successful change, or made by the client itself.
struct LmMessage
{
    QString text;
    LmTone tone = LmTone::ok;

    // Any JSON value; no value unless it is an object with a non-blank "text".
    static std::optional<LmMessage> fromJson(const Json &value);
    // The "notice" member of a result, or a client-made notice with `fallback` and `tone`.
    static LmMessage noticeOr(const Json &result, const QString &fallback, LmTone tone = LmTone::ok);

    bool operator==(const LmMessage &) const = default;
};

} // namespace lumora
