/*
 * Fetches one day's report and finds out, by a trial request for today, whether the server offers
 * it at all.
 */
#include "features/works/data/day_report_repository.h"

#include "core/network/query.h"

namespace lumora {

QCoro::Task<bool> DayReportRepository::available()
{
    if (m_available)
        co_return *m_available;
    // Has three states: yes, no, or empty after an ApiException other than 404. Empty is returned
    // as false but leaves m_available unset.
    std::optional<bool> answer;
    try {
        QCoro::Task<DayReport> asking = day(QDate::currentDate());
        co_await std::move(asking);
        answer = true;
    } catch (const ApiException &e) {
        if (e.statusCode() == 404)
            answer = false;
    } catch (...) {
        // An answer that cannot be read still says the endpoint is there; the dialog shows why.
        answer = true;
    }
    if (answer)
        m_available = answer;
    co_return answer.value_or(false);
}

QString RemoteDayReportRepository::path(QDate date)
{
    return withQuery(QStringLiteral("reports/day"), {{QStringLiteral("date"), date.toString(Qt::ISODate)}});
}

QCoro::Task<DayReport> RemoteDayReportRepository::day(QDate date)
{
    const Json result = co_await m_api.get(path(date));
    co_return DayReport::fromJson(result);
}

} // namespace lumora
