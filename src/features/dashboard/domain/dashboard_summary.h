#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

namespace lumora {

// The dashboard reads its numbers more leniently than the other answers: a number, or a text
// holding one; anything else counts as 0.
namespace dashboardjson {
double number(const Json *value);
std::int64_t integer(const Json *value);
// Only a JSON text is read as a date-time.
std::optional<QDateTime> date(const Json *value);
// The object elements of an array, in order; anything else gives none.
QList<Json> objects(const Json *value);
} // namespace dashboardjson

// One bar of the collections chart.
struct MonthTotal
{
    int month = 1; // 1–12
    double total = 0;
    std::int64_t count = 0;

    // No value when the element's month cannot be read.
    static std::optional<MonthTotal> fromJson(const Json &object);
};

struct MoneySummary
{
    double monthCollected = 0;
    double lastMonthSamePeriod = 0;
    double receivableTotal = 0;
    std::int64_t receivableCount = 0;
    QList<MonthTotal> chart; // the last entry is the current month

    // Per cent change against the same days of last month; none without a base to compare with.
    std::optional<double> change() const;

    static MoneySummary fromJson(const Json &object);
};

// A work as the dashboard lists it.
struct WorkSummary
{
    std::int64_t id = 0;
    QString receiptNo;
    QString customerName;
    double total = 0;
    double paid = 0;
    std::optional<QDateTime> dueDate;
    std::optional<QDateTime> readyAt;

    static WorkSummary fromJson(const Json &object);
};

struct DashboardSummary
{
    std::int64_t inProgress = 0;
    std::int64_t ready = 0;
    std::int64_t dueToday = 0;
    std::int64_t overdue = 0;
    std::optional<MoneySummary> money; // none when the user may not see money figures
    QList<WorkSummary> readyWorks;
    QList<WorkSummary> upcomingWorks;

    static DashboardSummary fromJson(const Json &object);
};

} // namespace lumora
