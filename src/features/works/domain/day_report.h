#pragma once

#include "core/json/json.h"

#include <QDate>
#include <QList>
#include <QString>

#include <cstdint>

namespace lumora {

// One line of the day's takings: a payment method or a user, with its sum and count.
struct DayReportLine
{
    QString key; // the method's wire code, or the user's id as text ("none": an account removed since)
    QString label; // "Nakit", the user's name …
    double total = 0;
    std::int64_t count = 0;

    // An element of "by_method" (`byMethod`) or of "by_user".
    static DayReportLine fromJson(const Json &object, bool byMethod);
};

// One day's takings as our server adds them up ("reports/day"): the payments of that day by method
// and by user, their total and count, and how many works were taken in that day.
struct DayReport
{
    QDate date;
    double total = 0;
    std::int64_t paymentCount = 0;
    std::int64_t worksTakenIn = 0; // works created that day that still exist
    // The part of `total` paid for works that are cancelled now (no refund is recorded).
    double cancelledTotal = 0;
    std::int64_t cancelledCount = 0;
    QList<DayReportLine> byMethod;
    QList<DayReportLine> byUser;

    static DayReport fromJson(const Json &object);
};

} // namespace lumora
