#include "features/dashboard/data/dashboard_repository.h"

#include "features/auth/data/authed_api.h"

namespace lumora {

QCoro::Task<DashboardSummary> RemoteDashboardRepository::fetch()
{
    QString token = co_await AuthedApi::requireToken(m_tokens);
    const Json result = co_await m_api.get(QStringLiteral("dashboard"), std::move(token));
    co_return DashboardSummary::fromJson(result);
}

} // namespace lumora
