#pragma once

#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumora {

// Turkish display texts. Missing values show as "—"; nothing here throws. Dates and times show on
// the PC's own clock (a value held in UTC or at an offset is turned into local time first).
QString para(double amount); // 1.250,50 ₺
QString sayi(std::int64_t n); // 12345 -> "12.345"
QString tarih(const std::optional<QDateTime> &value); // 5 Mar 2024
QString tarihSaat(const std::optional<QDateTime> &value); // 5 Mar 2024, 09:07
QString telefon(const QString &phone); // 0532 123 45 67
std::optional<double> tutarCoz(const QString &typed); // "1.250,50 ₺" -> 1250.5
QString basHarfler(const QString &name); // "ali veli" -> "AV"
QString selam(const QDateTime &now); // greeting by hour
QString uzunTarih(const QDateTime &value); // 5 Mart 2024, Salı
std::int64_t kalanGun(const QDateTime &first, const QDateTime &second); // calendar days first - second

// A name as typed, each word beginning with a capital by the Turkish rule ("i" -> "İ", "ı" -> "I");
// the rest is left as typed: "ali ışık" -> "Ali Işık".
QString capitaliseWords(const QString &text);

// The length line under SMS text boxes: "160 karakter · 1 SMS".
QString smsCounter(const QString &text);

} // namespace lumora
