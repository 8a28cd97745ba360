/*
 * Fetches the dashboard figures and the optional waiting list, and posts reminders, turning JSON
 * replies into domain types. The base class answers for a server without the extension; the remote
 * class overrides it and passes failures on as exceptions, except where a missing route means "no
 * list".
 */
#include "features/dashboard/data/dashboard_repository.h"

#include "core/network/api_exception.h"
#include "core/network/query.h"

namespace lumora {

namespace {

// How a server without the route answers.
bool notOffered(const ApiException &e)
{
    const std::optional<int> status = e.statusCode();
    // An error without a status compares unequal to all three, so waiting() rethrows it instead of
    // reporting no list.
    return status == 404 || status == 405 || status == 501;
}

} // namespace

QCoro::Task<std::optional<WaitingWorks>> DashboardRepository::waiting(int)
{
    co_return std::nullopt;
}

QCoro::Task<LmMessage> DashboardRepository::remind(std::int64_t)
{
    throw ApiException(QStringLiteral("İstenen adres bulunamadı."), 404);
    // Never reached, but it makes the function a coroutine: the exception is then raised when the
    // task is awaited, not at the call.
    co_return LmMessage{};
}

QCoro::Task<DashboardSummary> RemoteDashboardRepository::fetch()
{
    const Json result = co_await m_api.get(QStringLiteral("dashboard"));
    co_return DashboardSummary::fromJson(result);
}

QCoro::Task<std::optional<WaitingWorks>> RemoteDashboardRepository::waiting(int days)
{
    const QString path = withQuery(QStringLiteral("works/waiting"), {{QStringLiteral("days"), QString::number(days)}});
    std::optional<Json> result;
    try {
        result = co_await m_api.get(path);
    } catch (const ApiException &e) {
        if (!notOffered(e))
            throw;
    }
    if (!result)
        co_return std::nullopt;
    co_return WaitingWorks::fromJson(*result);
}

QCoro::Task<LmMessage> RemoteDashboardRepository::remind(std::int64_t workId)
{
    const Json result = co_await m_api.post(QStringLiteral("works/%1/remind").arg(workId), Json::object());
    co_return LmMessage::noticeOr(result, QStringLiteral("Hatırlatma SMS’i gönderildi."));
}

} // namespace lumora
