/*
 * Converts the shop's settings between their JSON form and the struct, and reads the days field as
 * typed.
 */
#include "features/settings/domain/business_settings.h"

namespace lumora {

namespace {

// " 7 " gives 7, while an empty text, "3.5" or a number too large for 64 bits gives the fallback.
// The range is not checked, so "-2" gives -2.
std::int64_t wholeNumberOr(const QString &text, std::int64_t fallback)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok, 10);
    return ok ? value : fallback;
}

} // namespace

BusinessSettings BusinessSettings::fromJson(const Json &object)
{
    BusinessSettings s;
    if (object.is_null())
        return s;
    json::toObject(object, "settings");
    s.firmaAdi = json::text(object, "firma_adi");
    s.telefon = json::text(object, "telefon");
    s.adres = json::text(object, "adres");
    s.calismaSaatleri = json::text(object, "calisma_saatleri");
    s.smsHazirSablon = json::text(object, "sms_hazir_sablon");
    // Going through the text form lets 7 and "7" both give 7; a missing key gives 3.
    const Json *days = json::member(object, "varsayilan_teslim_gun");
    s.varsayilanTeslimGun = days ? wholeNumberOr(json::textForm(*days), 3) : 3;
    const Json *consent = json::member(object, "sms_onay_zorunlu");
    s.smsOnayZorunlu = consent
        && ((consent->is_boolean() && consent->get<bool>()) || json::textForm(*consent) == QLatin1String("1"));
    return s;
}

// The settings screen also compares two of these objects to find unsaved input, so a setting left
// out here would be neither sent nor noticed as changed.
Json BusinessSettings::toJson() const
{
    Json o = Json::object();
    o["firma_adi"] = json::ss(firmaAdi);
    o["telefon"] = json::ss(telefon);
    o["adres"] = json::ss(adres);
    o["calisma_saatleri"] = json::ss(calismaSaatleri);
    o["sms_hazir_sablon"] = json::ss(smsHazirSablon);
    o["varsayilan_teslim_gun"] = varsayilanTeslimGun;
    o["sms_onay_zorunlu"] = smsOnayZorunlu ? "1" : "0";
    return o;
}

std::int64_t BusinessSettings::daysFromText(const QString &typed)
{
    return wholeNumberOr(typed, 3);
}

} // namespace lumora
