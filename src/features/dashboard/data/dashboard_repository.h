#pragma once

#include "core/network/access_token_source.h"
#include "core/network/api_client.h"
#include "core/network/authed_api.h"
#include "features/dashboard/domain/dashboard_summary.h"

#include <QCoroTask>

namespace lumora {

class DashboardRepository
{
public:
    virtual ~DashboardRepository() = default;
    virtual QCoro::Task<DashboardSummary> fetch() = 0;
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

private:
    AuthedApi m_api;
};

} // namespace lumora
