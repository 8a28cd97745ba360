/*
 * Supplies one fixed SMS log as JSON and its parsed form, so tests can state exact texts and
 * counts. Tests rely on the order of the four entries, the 128 recipients and the simulated flag,
 * so a change here changes their expected values.
 */
#pragma once

#include "core/json/json.h"
#include "features/sms/domain/sms_overview.h"

namespace lumora::test {

// A shop's SMS log in simulation: every type and state, one message without a name.
inline const char *const demoSmsOverview = R"({
  "recipients": 128, "simulated": true,
  "logs": [
    {"created_at": "2026-04-08T14:05:00Z", "customer_name": "Gülşen Yıldırımoğlu", "phone": "05321234567",
     "type": "toplu", "message": "Bayram süresince 9-11 Nisan günleri kapalıyız. İyi bayramlar dileriz!",
     "status": "simulasyon"},
    {"created_at": "2026-04-08T10:30:00Z", "customer_name": "İsmail Çağlar Öztürk", "phone": "+90 532 765 43 21",
     "type": "hazir", "message": "Siparişiniz hazır, dilediğiniz zaman teslim alabilirsiniz.", "status": "gonderildi"},
    {"created_at": "2026-04-07T09:12:00Z", "customer_name": "  ", "phone": "02125551234",
     "type": "dogrulama", "message": "Onay kodunuz: 482913", "status": "hata"},
    {"created_at": "2026-04-06T18:45:00Z", "customer_name": "Şükrü Ağaoğlu", "phone": "05441112233",
     "type": "bilgi", "message": "Kısaltma ücreti 350 ₺ olarak güncellendi.", "status": "bekliyor"}
  ]})";

inline SmsOverview demoSms()
{
    // Parses anew on each call, through the same fromJson() a test would use for its own JSON, so
    // callers share no object.
    return SmsOverview::fromJson(Json::parse(demoSmsOverview));
}

} // namespace lumora::test
