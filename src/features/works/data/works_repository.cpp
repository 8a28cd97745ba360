#include "features/works/data/works_repository.h"

#include "core/network/query.h"
#include "features/auth/data/authed_api.h"

namespace lumora {

namespace {

QString workPath(std::int64_t id)
{
    return QStringLiteral("works/") + QString::number(id);
}

} // namespace

QCoro::Task<QString> RemoteWorksRepository::token()
{
    co_return co_await AuthedApi::requireToken(m_tokens);
}

QString RemoteWorksRepository::listPath(WorkFilter filter, int page, const QString &query)
{
    QList<QPair<QString, QString>> parameters;
    if (filter != WorkFilter::all)
        parameters.append({QStringLiteral("status"), filter.api()});
    const QString q = query.trimmed();
    if (!q.isEmpty())
        parameters.append({QStringLiteral("q"), q});
    if (page > 1)
        parameters.append({QStringLiteral("page"), QString::number(page)});
    return withQuery(QStringLiteral("works"), parameters);
}

QDateTime RemoteWorksRepository::dueDateOf(const Json &result, const QDateTime &now)
{
    const Json *member = json::member(result, "due_date");
    const QString text = member ? json::textForm(*member) : QStringLiteral("null");
    if (auto parsed = json::parseDateTime(text))
        return *parsed;
    return now.addSecs(259200);
}

QCoro::Task<WorksPage> RemoteWorksRepository::list(WorkFilter filter, int page, QString query)
{
    const QString path = listPath(filter, page, query);
    QString t = co_await token();
    const Json result = co_await m_api.get(path, std::move(t));
    co_return WorksPage::fromJson(result);
}

QCoro::Task<WorkDetail> RemoteWorksRepository::get(std::int64_t id)
{
    QString t = co_await token();
    const Json result = co_await m_api.get(workPath(id), std::move(t));
    const Json *work = json::member(result, "work");
    if (!work)
        throw ParseError("'work' must be present");
    co_return WorkDetail::fromJson(json::toObject(*work, "work"));
}

QCoro::Task<WorkUpdate> RemoteWorksRepository::create(NewWork work)
{
    QString t = co_await token();
    const Json result = co_await m_api.post(QStringLiteral("works"), work.toJson(), std::move(t));
    co_return WorkUpdate::fromJson(result);
}

QCoro::Task<WorkUpdate> RemoteWorksRepository::setStatus(std::int64_t id, WorkStatus status, bool sms)
{
    Json body = Json::object();
    body["status"] = status.code();
    body["sms"] = sms;
    QString t = co_await token();
    const Json result = co_await m_api.post(workPath(id) + QStringLiteral("/status"), std::move(body), std::move(t));
    co_return WorkUpdate::fromJson(result);
}

QCoro::Task<WorkUpdate> RemoteWorksRepository::addPayment(std::int64_t id, PaymentMethod method, double amount)
{
    Json body = Json::object();
    body["amount"] = amount; // a JSON float: always written with a fraction part
    body["method"] = json::ss(method.api());
    QString t = co_await token();
    const Json result = co_await m_api.post(workPath(id) + QStringLiteral("/payments"), std::move(body), std::move(t));
    co_return WorkUpdate::fromJson(result);
}

QCoro::Task<WorkUpdate> RemoteWorksRepository::deletePayment(std::int64_t id, std::int64_t paymentId)
{
    QString t = co_await token();
    const Json result = co_await m_api.del(workPath(id) + QStringLiteral("/payments/") + QString::number(paymentId),
                                           std::move(t));
    co_return WorkUpdate::fromJson(result);
}

QCoro::Task<void> RemoteWorksRepository::remove(std::int64_t id)
{
    QString t = co_await token();
    co_await m_api.del(workPath(id), std::move(t));
}

QCoro::Task<QDateTime> RemoteWorksRepository::defaultDueDate()
{
    QString t = co_await token();
    const Json result = co_await m_api.get(QStringLiteral("works/defaults"), std::move(t));
    co_return dueDateOf(result, QDateTime::currentDateTime());
}

} // namespace lumora
