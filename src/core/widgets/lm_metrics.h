#pragma once

// The measures of the kit's components, one small struct each: text styles, radii, paddings and
// gaps in logical pixels. Colours are not here: they come from the palette at paint time.

#include "core/theme/lm_theme.h"

#include <QString>

namespace lumora {

struct LmIconMetrics
{
    int boxRadius = LmSize::iconBoxRadius; // the icon box; its icon is half its size
    int buttonPadding = 8; // around the icon of a round icon button
    double hoverVeil = 0.07, pressVeil = 0.12, disabledInk = 0.45;
    int spinnerFrameMs = 33;
};

struct LmButtonMetrics
{
    int inset = 18; // left and right
    int icon = 17;
    int spinner = 16; // shown in place of the icon while busy
    int gap = 8; // icon to label
    int radius = 14;
    double hoverVeil = 0.08, pressVeil = 0.14;
    double disabledBrand = 0.6, disabledInk = 0.5;
    LmTextStyle text() const { return LmText::style(14.5, 600); }
};

struct LmCardMetrics
{
    int radius = LmSize::cardRadius;
    int shadowReach = 8; // how far the shadow reaches beyond the card (2 more below)
};

struct LmPanelMetrics
{
    int inset = 22; // around a framed panel's title and body
    int flushLeft = 20, flushTop = 18, flushRight = 20, flushBottom = 12; // title of a flush panel
    int subtitleGap = 2;
    int bodyGap = 14; // title to body of a framed panel
    LmTextStyle title() const { return LmText::heading(18, LmRole::ink); }
    LmTextStyle subtitle() const { return LmText::style(13.5, 400, LmRole::inkMuted); }
};

struct LmStatMetrics
{
    int inset = 16;
    int box = 42;
    int boxGap = 14, labelGap = 2, valueGap = 4;
    int valueHeight = 38;
    LmTextStyle label() const { return LmText::style(13.5, 500, LmRole::inkMuted); }
    LmTextStyle value() const { return LmText::heading(30, LmRole::ink); }
    LmTextStyle caption() const { return LmText::style(13, 400, LmRole::inkMuted, 1.45); }
};

struct LmChipMetrics
{
    int paddingX = 13, paddingY = 7;
    int radius = LmSize::chipRadius;
    int trackRadius = LmSize::chipTrackRadius;
    int trackPadding = 4;
    int around = 1; // space on each side of a chip inside the track
    int animationMs = 200;
    double hoverVeil = 0.05, countInk = 0.7;
    LmTextStyle label() const { return LmText::style(14, 500); }
    LmTextStyle count() const { return LmText::style(11.5, 600); }
};

struct LmPillMetrics
{
    double left = 9, right = 11, vertical = 5, dot = 7, gap = 7;
    int minText = 12; // least room for the text before it is cut
    LmTextStyle text() const { return LmText::style(12.5, 600); }
};

struct LmNoticeMetrics
{
    int minHeight = 48;
    int paddingX = 16, paddingY = 10, closeRight = 6;
    int icon = 18, iconGap = 10;
    int close = 16, closeGap = 4;
    int radius = LmSize::noticeRadius;
    LmTextStyle text(LmInk ink) const { return LmText::style(14, 600, ink); }
};

struct LmFieldMetrics
{
    int after = 14; // below every field
    int gap = 6; // label to control, control to help
    LmTextStyle label() const { return LmText::style(13, 600, LmRole::inkSoft); }
    LmTextStyle hint() const { return LmText::style(12, 400, LmRole::inkMuted); }
    LmTextStyle help() const { return LmText::style(12.5, 400, LmRole::inkMuted); }
};

struct LmDateFieldMetrics
{
    int width = 240, height = 50;
    int paddingLeft = 16, paddingRight = 10, gap = 8;
    int icon = 18, clear = 16;
    // A date in the ink, "Tarih yok" muted.
    LmTextStyle text(bool set) const
    {
        return set ? LmText::style(15, 500, LmRole::ink) : LmText::style(15, 400, LmRole::inkMuted);
    }
};

struct LmAvatarMetrics
{
    double radius = 1.0 / 3; // of the side
    double text = 0.36; // initials' size, of the side
    LmTextStyle initials(double side) const
    {
        return LmText::style(text * side, 700, std::nullopt, std::nullopt, 0, QStringLiteral("BricolageGrotesque"));
    }
};

struct LmEmptyMetrics
{
    int paddingX = 12, paddingY = 24;
    int box = 48;
    int boxGap = 14, titleGap = 6, actionGap = 16;
    LmTextStyle title() const { return LmText::style(16, 600, LmRole::ink); }
    LmTextStyle message() const { return LmText::style(14.5, 400, LmRole::inkMuted, 1.5); }
};

struct LmDialogMetrics
{
    int radius = LmSize::dialogRadius;
    int edge = 16; // least distance of a framed dialog from the window's edges
    int headerLeft = 24, headerTop = 20, headerRight = 10, headerBottom = 8, headerGap = 8;
    int close = 18;
    int bodyX = 24, bodyY = 8;
    int actionsTop = 8, actionsBottom = 20, actionGap = 8;
    LmTextStyle title() const { return LmText::heading(21, LmRole::ink); }
    LmTextStyle subtitle() const { return LmText::style(13.5, 400, LmRole::inkMuted); }
};

struct LmConfirmMetrics
{
    int width = 420, edge = 20;
    int paddingX = 24, paddingTop = 24, paddingBottom = 20;
    int messageGap = 8, buttonsGap = 20, buttonGap = 10;
    int buttonHeight = 42;
    LmTextStyle title() const { return LmText::heading(20, LmRole::ink); }
    LmTextStyle message() const { return LmText::style(14, 400, LmRole::inkMuted, 1.45); }
};

struct LmSnackMetrics
{
    int paddingX = 16, paddingY = 12, gap = 10;
    int radius = 14;
    int maxWidth = 560, side = 16, bottom = 24;
    int shownMs = 4000, fadeMs = 180;
    LmTextStyle text() const { return LmText::style(14, 500, LmRole::background); }
};

namespace LmMetrics {
inline constexpr LmIconMetrics icon{};
inline constexpr LmButtonMetrics button{};
inline constexpr LmCardMetrics card{};
inline constexpr LmPanelMetrics panel{};
inline constexpr LmStatMetrics stat{};
inline constexpr LmChipMetrics chip{};
inline constexpr LmPillMetrics pill{};
inline constexpr LmNoticeMetrics notice{};
inline constexpr LmFieldMetrics field{};
inline constexpr LmDateFieldMetrics dateField{};
inline constexpr LmAvatarMetrics avatar{};
inline constexpr LmEmptyMetrics empty{};
inline constexpr LmDialogMetrics dialog{};
inline constexpr LmConfirmMetrics confirm{};
inline constexpr LmSnackMetrics snack{};

// What lets the page show through a scroll area or a list view (see lmSeeThrough).
inline constexpr auto seeThroughScrollArea = "QScrollArea { background: transparent; }";
inline constexpr auto seeThroughList = "QListView { background: transparent; border: none; }";
} // namespace LmMetrics

} // namespace lumora
