#pragma once

#include "core/json/json.h"

#include <QString>

#include <cstdint>

namespace lumora {

// The shop-wide settings kept on the server.
struct BusinessSettings
{
    QString firmaAdi;
    QString telefon;
    QString adres;
    QString calismaSaatleri;
    QString smsHazirSablon;
    std::int64_t varsayilanTeslimGun = 3;
    bool smsOnayZorunlu = false;

    // Lenient on purpose: texts by their text form, the days as a whole number (else 3), the flag
    // from "1" or true. `object` may be null (treated as empty).
    static BusinessSettings fromJson(const Json &object);
    // The seven keys in their fixed order; the days as a JSON number, the flag as "1" or "0".
    Json toJson() const;

    // The days field as typed: a whole number, 3 when empty or unreadable.
    static std::int64_t daysFromText(const QString &typed);
};

} // namespace lumora
