/*
 * Keeps the reminder delay in QSettings, clamping it on write and checking it again on read.
 */
#include "core/config/waiting_days.h"

#include <QSettings>

#include <algorithm>

namespace lumora {

int WaitingDays::read()
{
    bool ok = false;
    const int days = QSettings().value(settingsKey).toString().toInt(&ok);
    // A stored 0 or 400 reads as 7, not as the nearest bound.
    return ok && days >= least && days <= most ? days : fallback;
}

void WaitingDays::write(int days)
{
    QSettings().setValue(settingsKey, std::clamp(days, least, most));
}

} // namespace lumora
