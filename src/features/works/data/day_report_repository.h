#pragma once

#include "core/network/access_token_source.h"
#include "core/network/api_client.h"
#include "core/network/authed_api.h"
#include "features/works/domain/day_report.h"

#include <QCoroTask>
#include <QDate>

#include <optional>

namespace lumora {

// The day's takings. The vendor's server has no such report; ours answers "reports/day". A server
// without it answers 404, and the client then hides the feature.
class DayReportRepository
{
public:
    virtual ~DayReportRepository() = default;

    // Failures are ApiException (404: the server has no day report); unreadable answers ParseError.
    virtual QCoro::Task<DayReport> day(QDate date) = 0;

    // Whether the server has the day report. Asks once (today's report) and remembers the answer
    // for the life of this repository, which is the program's: a report means yes, a 404 means no.
    // Any other failure (offline, 401, 403) answers no without remembering it, so the next caller
    // asks again. Never throws.
    QCoro::Task<bool> available();
    std::optional<bool> knownAvailable() const { return m_available; }

private:
    std::optional<bool> m_available;
};

class RemoteDayReportRepository : public DayReportRepository
{
public:
    RemoteDayReportRepository(ApiClient &api, AccessTokenSource &tokens)
        : m_api(api, tokens)
    {
    }

    // "reports/day?date=2026-12-18".
    static QString path(QDate date);

    QCoro::Task<DayReport> day(QDate date) override;

private:
    AuthedApi m_api;
};

} // namespace lumora
