#pragma once

#include "core/network/access_token_source.h"
#include "core/network/api_client.h"
#include "core/network/authed_api.h"
#include "core/network/lm_message.h"
#include "features/dashboard/domain/dashboard_summary.h"
#include "features/dashboard/domain/waiting_works.h"

#include <QCoroTask>

#include <cstdint>
#include <optional>

namespace lumora {

class DashboardRepository
{
public:
    virtual ~DashboardRepository() = default;
    virtual QCoro::Task<DashboardSummary> fetch() = 0;

    // Our server's extension, not the vendor's API: the ready works that have waited at least
    // `days` days; none when the server does not offer it. The defaults behave like a server
    // that only speaks the vendor's API.
    virtual QCoro::Task<std::optional<WaitingWorks>> waiting(int days);
    // Sends the ready SMS of a work again; the server's notice. A server without the extension
    // fails with 404 like any refusal.
    virtual QCoro::Task<LmMessage> remind(std::int64_t workId);
};

// A missing token fails before anything is sent (AuthedApi).
class RemoteDashboardRepository : public DashboardRepository
{
public:
    RemoteDashboardRepository(ApiClient &api, AccessTokenSource &tokens)
        : m_api(api, tokens)
    {
    }

    QCoro::Task<DashboardSummary> fetch() override;
    QCoro::Task<std::optional<WaitingWorks>> waiting(int days) override;
    QCoro::Task<LmMessage> remind(std::int64_t workId) override;

private:
    AuthedApi m_api;
};

} // namespace lumora
