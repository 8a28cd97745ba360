/*
 * Turns the server's day report JSON into plain values: the date and sums first, then one line per
 * payment method and one per user. DayReport::fromJson drives the reading and hands each array
 * element to DayReportLine::fromJson, whose flag picks the rules for key and label. Sums are taken
 * as sent and are not checked against the lines.
 */
#include "features/works/domain/day_report.h"

#include "features/works/domain/work.h"

namespace lumora {

DayReportLine DayReportLine::fromJson(const Json &object, bool byMethod)
{
    json::toObject(object, byMethod ? "by_method" : "by_user");
    DayReportLine line;
    line.total = json::doubleOr(object, "total", 0);
    line.count = json::intOr(object, "count", 0);
    if (byMethod) {
        line.key = json::text(object, "method");
        // A method this client does not know keeps its own code rather than passing for cash.
        line.label = line.key;
        for (PaymentMethod m : PaymentMethod::all())
            if (m.api() == line.key)
                line.label = m.label();
    } else {
        // A payment whose account was removed since has no user.
        const std::optional<std::int64_t> id = json::optInt(object, "user_id");
        line.key = id ? QString::number(*id) : QStringLiteral("none");
        // Trimmed before the test below, so a name made of blanks gets the placeholder too.
        line.label = json::text(object, "name").trimmed();
        if (line.label.isEmpty())
            line.label = QStringLiteral("Adsız kullanıcı");
    }
    return line;
}

DayReport DayReport::fromJson(const Json &object)
{
    json::toObject(object, "report");
    DayReport r;
    r.date = QDate::fromString(json::text(object, "date"), Qt::ISODate);
    // Text such as "2024-02-30" gives an invalid QDate. No default would do here, because the
    // dialog shows a report only when its date equals the day on screen.
    if (!r.date.isValid())
        throw ParseError("'date' must be a date (YYYY-MM-DD)");
    r.total = json::doubleOr(object, "total", 0);
    r.paymentCount = json::intOr(object, "count", 0);
    r.worksTakenIn = json::intOr(object, "works_taken", 0);
    const Json cancelled = json::objectOr(object, "cancelled");
    r.cancelledTotal = json::doubleOr(cancelled, "total", 0);
    r.cancelledCount = json::intOr(cancelled, "count", 0);
    const Json methods = json::arrayOr(object, "by_method");
    for (const Json &line : methods)
        r.byMethod.append(DayReportLine::fromJson(line, true));
    const Json users = json::arrayOr(object, "by_user");
    for (const Json &line : users)
        r.byUser.append(DayReportLine::fromJson(line, false));
    return r;
}

} // namespace lumora
