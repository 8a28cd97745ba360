#pragma once

// The floating message at the bottom of a window.

#include "core/network/lm_message.h"

#include <QString>

class QWidget;

namespace lumora {

// The floating message at the bottom of the window; shown for 4 s, a newer one replaces it.
struct LmSnackBar
{
    static void show(QWidget *anyWidgetInWindow, const QString &text);
    static void show(QWidget *anyWidgetInWindow, const LmMessage &message);
};

} // namespace lumora
