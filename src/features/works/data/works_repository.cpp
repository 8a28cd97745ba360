/*
 * Turns calls on works into requests under "works" and parses the answers into domain objects. The
 * paths are built by small helpers, and the methods that change a work's status or payments answer
 * with a WorkUpdate read from the server's reply. Nothing is caught or cached here, so a failed
 * request or an unreadable answer reaches the caller as an exception.
 */
#include "features/works/data/works_repository.h"

#include "core/network/query.h"

namespace lumora {

namespace {

QString workPath(std::int64_t id)
{
    return QStringLiteral("works/") + QString::number(id);
}

} // namespace

QString RemoteWorksRepository::listPath(WorkFilter filter, int page, const QString &query)
{
    // Values that equal the default are left out: no status for all, no q for a blank search, no
    // page for the first one. With filter all, page 2 and query " ali " the path is
    // "works?q=ali&page=2".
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
    // A missing due_date goes to the parser as the text "null". When the parser yields nothing,
    // the result is now plus 259200 seconds, which is 72 hours.
    const Json *member = json::member(result, "due_date");
    const QString text = member ? json::textForm(*member) : QStringLiteral("null");
    if (auto parsed = json::parseDateTime(text))
        return *parsed;
    return now.addSecs(259200);
}

QCoro::Task<WorksPage> RemoteWorksRepository::list(WorkFilter filter, int page, QString query)
{
    const QString path = listPath(filter, page, query);
    const Json result = co_await m_api.get(path);
    co_return WorksPage::fromJson(result);
}

QCoro::Task<WorkDetail> RemoteWorksRepository::get(std::int64_t id)
{
    const Json result = co_await m_api.get(workPath(id));
    // The detail sits inside a "work" member, unlike the other answers, which are parsed from the
    // top level.
    const Json *work = json::member(result, "work");
    if (!work)
        throw ParseError("'work' must be present");
    co_return WorkDetail::fromJson(json::toObject(*work, "work"));
}

QCoro::Task<WorkUpdate> RemoteWorksRepository::create(NewWork work)
{
    const Json result = co_await m_api.post(QStringLiteral("works"), work.toJson());
    co_return WorkUpdate::fromJson(result);
}

QCoro::Task<WorkUpdate> RemoteWorksRepository::setStatus(std::int64_t id, WorkStatus status, bool sms)
{
    Json body = Json::object();
    body["status"] = status.code();
    body["sms"] = sms;
    const Json result = co_await m_api.post(workPath(id) + QStringLiteral("/status"), std::move(body));
    co_return WorkUpdate::fromJson(result);
}

QCoro::Task<WorkUpdate> RemoteWorksRepository::addPayment(std::int64_t id, PaymentMethod method, double amount)
{
    Json body = Json::object();
    body["amount"] = amount; // a JSON float: always written with a fraction part
    body["method"] = json::ss(method.api());
    const Json result = co_await m_api.post(workPath(id) + QStringLiteral("/payments"), std::move(body));
    co_return WorkUpdate::fromJson(result);
}

QCoro::Task<WorkUpdate> RemoteWorksRepository::deletePayment(std::int64_t id, std::int64_t paymentId)
{
    const Json result = co_await m_api.del(workPath(id) + QStringLiteral("/payments/") + QString::number(paymentId));
    co_return WorkUpdate::fromJson(result);
}

QCoro::Task<void> RemoteWorksRepository::remove(std::int64_t id)
{
    // The answer's content is ignored; the call counts as done when no exception comes out of it.
    co_await m_api.del(workPath(id));
}

QCoro::Task<QDateTime> RemoteWorksRepository::defaultDueDate()
{
    const Json result = co_await m_api.get(QStringLiteral("works/defaults"));
    // The clock is read after the answer has arrived, so the fallback counts from then. It covers
    // a missing or unreadable date, not a request that failed.
    co_return dueDateOf(result, QDateTime::currentDateTime());
}

} // namespace lumora
