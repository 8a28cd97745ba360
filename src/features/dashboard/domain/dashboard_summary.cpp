/*
 * Turns the dashboard's JSON reply into plain structs, leniently: an unusable number becomes 0, an
 * unusable date or month becomes none, and list entries that are not objects are dropped.
 * DashboardSummary::fromJson is the way in and hands each nested part to that type's own fromJson,
 * all of them built on the small readers at the top.
 */
#include "features/dashboard/domain/dashboard_summary.h"

#include <cmath>

namespace lumora {

namespace dashboardjson {

// Takes numbers sent as text too: " 12.50 " gives 12.5. Text such as "12,5", "abc" or "nan" gives
// 0, as does a missing value.
double number(const Json *value)
{
    if (!value)
        return 0;
    if (value->is_number())
        return value->get<double>();
    bool ok = false;
    const double parsed = json::textForm(*value).trimmed().toDouble(&ok);
    return ok && std::isfinite(parsed) ? parsed : 0;
}

std::int64_t integer(const Json *value)
{
    // Real integers skip the detour through double, which would round large ids above 2^53.
    if (value && value->is_number_integer())
        return json::toInt(*value);
    const double d = std::trunc(number(value));
    // Casting a double outside the 64-bit range is undefined, so such values give 0. Others lose
    // their fraction towards zero: 3.9 gives 3, -3.9 gives -3.
    if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
        return 0;
    return static_cast<std::int64_t>(d);
}

std::optional<QDateTime> date(const Json *value)
{
    if (!value || !value->is_string())
        return std::nullopt;
    return json::parseDateTime(json::textForm(*value));
}

QList<Json> objects(const Json *value)
{
    QList<Json> out;
    if (!value || !value->is_array())
        return out;
    for (const Json &element : *value) {
        if (element.is_object())
            out.append(element);
    }
    return out;
}

} // namespace dashboardjson

using namespace dashboardjson;

std::optional<MonthTotal> MonthTotal::fromJson(const Json &object)
{
    const Json *month = json::member(object, "month");
    // The month comes without a day, so "2024-03" is completed to "2024-03-01" to be read as a
    // date, of which only the month number 3 is kept. A missing month becomes "null-01", which is
    // no date.
    const QString text = (month ? json::textForm(*month) : QStringLiteral("null")) + QStringLiteral("-01");
    const auto parsed = json::parseDateTime(text);
    if (!parsed)
        return std::nullopt;
    MonthTotal m;
    m.month = parsed->date().month();
    m.total = number(json::member(object, "total"));
    m.count = integer(json::member(object, "count"));
    return m;
}

std::optional<double> MoneySummary::change() const
{
    // 150 against 100 gives 50 percent. With nothing collected in the earlier period there is no
    // base to divide by, so there is no figure.
    if (lastMonthSamePeriod > 0)
        return (monthCollected - lastMonthSamePeriod) / lastMonthSamePeriod * 100;
    return std::nullopt;
}

MoneySummary MoneySummary::fromJson(const Json &object)
{
    MoneySummary m;
    m.monthCollected = number(json::member(object, "month_collected"));
    m.lastMonthSamePeriod = number(json::member(object, "last_month_same_period"));
    m.receivableTotal = number(json::member(object, "receivable_total"));
    m.receivableCount = integer(json::member(object, "receivable_count"));
    for (const Json &entry : objects(json::member(object, "chart"))) {
        // Entries without a readable month are left out, so the chart can be shorter than the
        // array sent.
        if (auto month = MonthTotal::fromJson(entry))
            m.chart.append(*month);
    }
    return m;
}

WorkSummary WorkSummary::fromJson(const Json &object)
{
    WorkSummary w;
    w.id = integer(json::member(object, "id"));
    w.receiptNo = json::text(object, "receipt_no");
    w.customerName = json::text(object, "customer_name");
    w.total = number(json::member(object, "total"));
    w.paid = number(json::member(object, "paid"));
    w.dueDate = date(json::member(object, "due_date"));
    w.readyAt = date(json::member(object, "ready_at"));
    return w;
}

DashboardSummary DashboardSummary::fromJson(const Json &object)
{
    json::toObject(object, "result");
    DashboardSummary s;
    const Json counts = json::objectOr(object, "counts");
    s.inProgress = integer(json::member(counts, "in_progress"));
    s.ready = integer(json::member(counts, "ready"));
    s.dueToday = integer(json::member(counts, "due_today"));
    s.overdue = integer(json::member(counts, "overdue"));
    // Stays empty when the reply has no money object, which keeps "not sent" apart from sums of
    // zero.
    if (const Json *money = json::member(object, "money"); money && money->is_object())
        s.money = MoneySummary::fromJson(*money);
    for (const Json &w : objects(json::member(object, "ready_works")))
        s.readyWorks.append(WorkSummary::fromJson(w));
    for (const Json &w : objects(json::member(object, "upcoming_works")))
        s.upcomingWorks.append(WorkSummary::fromJson(w));
    return s;
}

} // namespace lumora
