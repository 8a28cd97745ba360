#pragma once

#include "core/network/access_token_source.h"
#include "core/network/api_client.h"
#include "features/dashboard/domain/dashboard_summary.h"

#include <QCoroTask>

namespace lumora {

class DashboardRepository
{
public:
    virtual ~DashboardRepository() = default;
    virtual QCoro::Task<DashboardSummary> fetch() = 0;
};

// Takes the token itself (no AuthedApi), so a missing token fails before sending.
class RemoteDashboardRepository : public DashboardRepository
{
public:
    RemoteDashboardRepository(ApiClient &api, AccessTokenSource &tokens)
        : m_api(api)
        , m_tokens(tokens)
    {
    }

    QCoro::Task<DashboardSummary> fetch() override;

private:
    ApiClient &m_api;
    AccessTokenSource &m_tokens;
};

} // namespace lumora
