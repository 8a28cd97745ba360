#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumora {

// A ready work that has waited for its customer for days (our server's "works/waiting").
struct WaitingWork
{
    std::int64_t id = 0;
    QString receiptNo;
    QString customerName;
    QString customerPhone;
    std::optional<QDateTime> readyAt;
    std::int64_t days = 0; // calendar days since it became ready, as the server counts them
    std::optional<QDateTime> remindedAt;
    bool remindedToday = false;

    static WaitingWork fromJson(const Json &object);
};

struct WaitingWorks
{
    std::int64_t days = 0; // the least waiting time asked for
    std::int64_t total = 0; // every such work, also beyond the listed ones
    QList<WaitingWork> items; // the longest-waiting first

    static WaitingWorks fromJson(const Json &object);
};

} // namespace lumora
