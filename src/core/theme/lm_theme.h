#pragma once

// The look every screen shares: the palette roles, the text styles, the fixed colours and sizes,
// the application theme built from them, and the start-up of the kit (resources, fonts, Qt's
// Turkish texts, the pointer rule). Needs no component of the kit.

#include "core/lm_tone.h"
#include "core/theme/lm_brightness.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

#include <optional>
#include <variant>

class QWidget;

namespace lumora {

// The 18 colour roles of a theme.
enum class LmRole {
    background,
    surface,
    surfaceAlt,
    ink,
    inkSoft,
    inkMuted,
    line,
    lineStrong,
    infoBg,
    infoFg,
    okBg,
    okFg,
    accentBg,
    warnBg,
    warnFg,
    errBg,
    errFg,
    mutedBg,
};

struct LmPalette
{
    LmBrightness brightness = LmBrightness::light;
    QColor background, surface, surfaceAlt, ink, inkSoft, inkMuted, line, lineStrong;
    QColor infoBg, infoFg, okBg, okFg, accentBg, warnBg, warnFg, errBg, errFg, mutedBg;

    static const LmPalette &light();
    static const LmPalette &dark();
    static const LmPalette &of(LmBrightness brightness);

    bool isDark() const { return brightness == LmBrightness::dark; }
    QColor color(LmRole role) const;

    // Tone colours. A muted notice looks like an info notice; only a muted pill is grey.
    QColor noticeBg(LmTone tone) const;
    QColor noticeFg(LmTone tone) const;
    QColor pillBg(LmTone tone) const;
    QColor pillFg(LmTone tone) const;
};

// Colours outside the palette, the same in both themes.
namespace LmColors {
inline const QColor brand{0x5B, 0x4B, 0xFF};
inline const QColor brandEnd{0x9B, 0x6B, 0xFF}; // avatar gradient end
inline const QColor solidAvatar{0x0E, 0x11, 0x16};
inline const QColor chipInkDark{0x0B, 0x0C, 0x10}; // text of the selected chip, dark theme
inline const QColor shadow{0x0E, 0x11, 0x16, 0x0A};
// The login page's brand panel, dark in both themes: a three-stop gradient, its ticks and text.
inline const QColor brandPanelFrom{0x29, 0x23, 0x5F};
inline const QColor brandPanelMid{0x0B, 0x0C, 0x10};
inline const QColor brandPanelTo{0x0D, 0x26, 0x20};
inline const QColor brandPanelTick{0x59, 0xD9, 0xA4};
inline const QColor brandPanelText{0xC4, 0xC8, 0xD2};
} // namespace LmColors

// Shared sizes (logical pixels).
namespace LmSize {
constexpr int cardRadius = 28;
constexpr int dialogRadius = 24;
constexpr int inputRadius = 14;
constexpr int noticeRadius = 16;
constexpr int chipTrackRadius = 14;
constexpr int chipRadius = 10;
constexpr int iconBoxRadius = 13;
constexpr int pageMaxWidth = 1180;
constexpr int gap = 12; // between statistic cards
constexpr int columnGap = 20; // between two panels
} // namespace LmSize

// A colour that follows the theme (a role) or stays fixed.
class LmInk
{
public:
    LmInk(LmRole role)
        : m_value(role)
    {
    } // NOLINT: implicit on purpose
    LmInk(const QColor &color)
        : m_value(color)
    {
    } // NOLINT
    QColor resolve(const LmPalette &palette) const;
    bool operator==(const LmInk &) const = default;

private:
    std::variant<LmRole, QColor> m_value;
};

// A text style: size in logical pixels, weight 100..999, optional line height factor and letter
// spacing. Qt 6.4 cannot set a variable font's axis, so the fonts ship as static instances and
// the weight picks the nearest instance of its class (650 -> 600).
struct LmTextStyle
{
    double size = 14;
    int weight = 400;
    QString family = QStringLiteral("Inter");
    std::optional<double> height;
    double spacing = 0;
    std::optional<LmInk> color; // absent: the surrounding colour

    int weightClass() const; // weight / 100 * 100, in 100..900
    QFont font() const;
    LmTextStyle withColor(LmInk ink) const;
    LmTextStyle withWeight(int w) const;
    // Distance between two baselines.
    double lineHeight() const;
};

struct LmText
{
    static LmTextStyle style(double size, int weight = 400, std::optional<LmInk> color = std::nullopt,
                             std::optional<double> height = std::nullopt, double spacing = 0,
                             const QString &family = QStringLiteral("Inter"));
    // Weight 700, "BricolageGrotesque", line height 1.15, letter spacing -0.02 x size.
    static LmTextStyle heading(double size, std::optional<LmInk> color = std::nullopt);
};

// The palette of the theme a widget shows (its inherited QPalette tells light from dark).
struct LmContext
{
    static const LmPalette &lm(const QWidget *widget = nullptr);
    static const LmPalette &current();
};

// Everything the application theme sets: QPalette, default font and the one style sheet for
// inputs, check boxes, drop-downs and scroll bars.
struct LmTheme
{
    LmPalette palette;
    QPalette qpalette;
    QFont font;
    QString styleSheet;
};

LmTheme lmTheme(LmBrightness brightness);
// Applies the theme to the whole application.
void applyLmTheme(LmBrightness brightness);
LmBrightness appliedLmBrightness();

// The pointer rule: the hand over anything clickable, the arrow while it is disabled.
// initLmKit applies it to every button, check box and radio button by itself.
struct LmClickCursor
{
    // Gives the rule to any widget (rows, chips, drop-downs) and keeps it when its state changes.
    static void apply(QWidget *widget);
    static void update(QWidget *widget);
};

// Marks an input as being in error (errFg border) or not.
void lmSetInputError(QWidget *input, bool error);

// Starts the kit once: resources, fonts, Qt's Turkish texts and Turkish locale, the pointer rule,
// and the light theme. Safe to call more than once.
void initLmKit();
// The same, but the text font waits for lmEnsureKitFont(): its first use starts the system's font
// database, the costliest step of all, which a first screen without text does not need.
void initLmKitWithoutFont();
// Gives the application its text font if it is still waiting; call before building any text.
void lmEnsureKitFont();

// Resource paths of the fonts.
namespace LmFonts {
inline constexpr auto receiptSemiBold = ":/fonts/fis/Poppins-SemiBold.ttf";
inline constexpr auto receiptBold = ":/fonts/fis/Poppins-Bold.ttf";
// The family name under which a logical family ("Inter", "BricolageGrotesque", "Poppins") was
// registered for a weight class; empty when it was not.
QString registeredFamily(const QString &logical, int weightClass);
} // namespace LmFonts

} // namespace lumora
