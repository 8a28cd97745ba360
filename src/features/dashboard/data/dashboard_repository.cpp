#include "features/dashboard/data/dashboard_repository.h"

namespace lumora {

QCoro::Task<DashboardSummary> RemoteDashboardRepository::fetch()
{
    const Json result = co_await m_api.get(QStringLiteral("dashboard"));
    co_return DashboardSummary::fromJson(result);
}

} // namespace lumora
