#pragma once

#include <QString>

namespace lumora {

// How many days a ready work waits before the dashboard offers a reminder: a preference of this
// computer, beside the theme and the receipt printer.
struct WaitingDays
{
    static inline const QString settingsKey = QStringLiteral("ready_reminder_days");
    static constexpr int fallback = 7;
    static constexpr int least = 1;
    static constexpr int most = 365;

    // The stored value when it is a whole number in range, else 7.
    static int read();
    // Clamped into range.
    static void write(int days);
};

} // namespace lumora
