#pragma once

// The shared components. Each paints itself from the palette of the theme it is shown in
// (LmContext::lm), so a theme change needs nothing but a repaint. One header for all of them;
// each family has its own file:
//   lm_text.h         LmLabel, LmSpan
//   lm_icons.h        LmIcon, LmIconBox, LmIconButton, LmSpinner
//   lm_buttons.h      LmButton
//   lm_surfaces.h     LmCard, LmPanel, LmStat, lmSeeThrough
//   lm_chips.h        LmChips, LmPill
//   lm_fields.h       LmNotice, LmField
//   lm_pictures.h     LmAvatar, LmEmpty, LmLogo
//   lm_dialog_frame.h LmDialog, LmDialogFrame (awaiting and confirming: lm_dialogs.h)
//   lm_snack_bar.h    LmSnackBar
//   lm_metrics.h      the measures of each component
// The theme (lm_theme.h) and the pointer rule (LmClickCursor) come with it.

#include "core/lm_tone.h"
#include "core/network/lm_message.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_buttons.h"
#include "core/widgets/lm_chips.h"
#include "core/widgets/lm_dialog_frame.h"
#include "core/widgets/lm_fields.h"
#include "core/widgets/lm_icons.h"
#include "core/widgets/lm_pictures.h"
#include "core/widgets/lm_snack_bar.h"
#include "core/widgets/lm_surfaces.h"
#include "core/widgets/lm_text.h"
