/*
 * Holds the colour values of the light and dark themes and answers which colour a role, a tone or
 * an ink stands for. Each palette is filled once by its make function and then shared as a
 * constant. Lookups by role go through color(); tones go through the notice and pill pairs, where
 * the pill functions build on the notice ones. LmInk::resolve ties the two ways of naming a colour
 * together, as it accepts either a role or a fixed colour.
 */
#include "core/theme/lm_theme.h"

// The two palettes and what is read from them.

namespace lumora {

namespace {

// Expects the "#RRGGBB" form, which gives an opaque colour.
QColor hex(const char *text)
{
    return QColor(QLatin1String(text));
}

LmPalette makeLight()
{
    LmPalette p;
    p.brightness = LmBrightness::light;
    // LmContext::lm() recognises a theme by comparing a widget's window colour with this value, so
    // it has to differ from the dark background.
    p.background = hex("#F7F7F4");
    p.surface = hex("#FFFFFF");
    p.surfaceAlt = hex("#FCFCFB");
    p.ink = hex("#0E1116");
    p.inkSoft = hex("#353B47");
    p.inkMuted = hex("#6B7180");
    p.line = hex("#E6E4DE");
    p.lineStrong = hex("#D9D6CE");
    p.infoBg = hex("#EEEBFF");
    p.infoFg = hex("#3A2BD9");
    p.okBg = hex("#E3F8F0");
    p.okFg = hex("#0A7A5A");
    p.accentBg = hex("#FFF0E7");
    p.warnBg = hex("#FFF3DC");
    p.warnFg = hex("#A86400");
    p.errBg = hex("#FFEAEA");
    p.errFg = hex("#C43030");
    p.mutedBg = hex("#F0EFEA");
    return p;
}

LmPalette makeDark()
{
    LmPalette p;
    p.brightness = LmBrightness::dark;
    p.background = hex("#0B0C10");
    p.surface = hex("#15171D");
    p.surfaceAlt = hex("#101218");
    p.ink = hex("#F2F3F7");
    p.inkSoft = hex("#C4C8D2");
    p.inkMuted = hex("#8D93A1");
    p.line = hex("#262933");
    p.lineStrong = hex("#343845");
    p.infoBg = hex("#211E45");
    p.infoFg = hex("#B9B1FF");
    p.okBg = hex("#10302A");
    p.okFg = hex("#59D9A4");
    p.accentBg = hex("#362419");
    p.warnBg = hex("#352A14");
    p.warnFg = hex("#F0BC5E");
    p.errBg = hex("#3A1D20");
    p.errFg = hex("#FF8A8A");
    p.mutedBg = hex("#22252E");
    return p;
}

} // namespace

// --- palette ---------------------------------------------------------------------------------

const LmPalette &LmPalette::light()
{
    // Built at the first call and kept until the program ends, so references handed out stay valid
    // across theme changes.
    static const LmPalette p = makeLight();
    return p;
}

const LmPalette &LmPalette::dark()
{
    static const LmPalette p = makeDark();
    return p;
}

const LmPalette &LmPalette::of(LmBrightness brightness)
{
    return brightness == LmBrightness::dark ? dark() : light();
}

QColor LmPalette::color(LmRole role) const
{
    // Without a default case the compiler can warn about a role that has no colour here. The ink
    // after the switch answers for a value that no case matches.
    switch (role) {
    case LmRole::background:
        return background;
    case LmRole::surface:
        return surface;
    case LmRole::surfaceAlt:
        return surfaceAlt;
    case LmRole::ink:
        return ink;
    case LmRole::inkSoft:
        return inkSoft;
    case LmRole::inkMuted:
        return inkMuted;
    case LmRole::line:
        return line;
    case LmRole::lineStrong:
        return lineStrong;
    case LmRole::infoBg:
        return infoBg;
    case LmRole::infoFg:
        return infoFg;
    case LmRole::okBg:
        return okBg;
    case LmRole::okFg:
        return okFg;
    case LmRole::accentBg:
        return accentBg;
    case LmRole::warnBg:
        return warnBg;
    case LmRole::warnFg:
        return warnFg;
    case LmRole::errBg:
        return errBg;
    case LmRole::errFg:
        return errFg;
    case LmRole::mutedBg:
        return mutedBg;
    }
    return ink;
}

QColor LmPalette::noticeBg(LmTone tone) const
{
    switch (tone) {
    case LmTone::warn:
        return warnBg;
    case LmTone::ok:
        return okBg;
    case LmTone::err:
        return errBg;
    // A muted notice has no colours of its own and looks like an info one; noticeFg pairs it the
    // same way.
    case LmTone::info:
    case LmTone::muted:
        break;
    }
    return infoBg;
}

QColor LmPalette::noticeFg(LmTone tone) const
{
    switch (tone) {
    case LmTone::warn:
        return warnFg;
    case LmTone::ok:
        return okFg;
    case LmTone::err:
        return errFg;
    case LmTone::info:
    case LmTone::muted:
        break;
    }
    return infoFg;
}

QColor LmPalette::pillBg(LmTone tone) const
{
    // Muted is the one tone where pills and notices part: the pill gets mutedBg, the notice
    // infoBg.
    return tone == LmTone::muted ? mutedBg : noticeBg(tone);
}
QColor LmPalette::pillFg(LmTone tone) const
{
    return tone == LmTone::muted ? inkMuted : noticeFg(tone);
}

QColor LmInk::resolve(const LmPalette &palette) const
{
    // A role is looked up at each call, so the same ink follows the palette passed in; a fixed
    // colour ignores the palette.
    if (const auto *role = std::get_if<LmRole>(&m_value))
        return palette.color(*role);
    return std::get<QColor>(m_value);
}

} // namespace lumora
