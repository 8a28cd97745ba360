#pragma once

// The ids of the panel's sections and what a section screen may answer to the shell. Screens
// include this and nothing of the shell, so the shell can plug them in without a loop.

#include <QString>

namespace lumora {

namespace section {
inline const QString genel = QStringLiteral("genel");
inline const QString isler = QStringLiteral("isler");
inline const QString yeniIs = QStringLiteral("yeni-is");
inline const QString musteriler = QStringLiteral("musteriler");
inline const QString sms = QStringLiteral("sms");
inline const QString kullanicilar = QStringLiteral("kullanicilar");
inline const QString ayarlar = QStringLiteral("ayarlar");
inline const QString hesabim = QStringLiteral("hesabim");
} // namespace section

// Optional interface of a section screen (inherit it beside QWidget; the shell dynamic_casts).
class SectionScreen
{
public:
    virtual ~SectionScreen() = default;
    // List screens: the shell's reload number changed (a detail closed …) -> reload, keep filters.
    virtual void setReload(int reload) { (void)reload; }
    // Forms: typed input that leaving would throw away. The shell's back action and section changes
    // ask the user first (kit confirm dialog) when this is true.
    virtual bool hasUnsavedInput() const { return false; }
};

} // namespace lumora
