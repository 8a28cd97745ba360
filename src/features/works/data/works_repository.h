#pragma once

#include "core/network/access_token_source.h"
#include "core/network/api_client.h"
#include "core/network/authed_api.h"
#include "features/works/domain/work.h"

#include <QCoroTask>
#include <QDateTime>

namespace lumora {

// Everything the client asks the server about works. Failures are ApiException; unreadable
// answers are ParseError.
class WorksRepository
{
public:
    virtual ~WorksRepository() = default;

    virtual QCoro::Task<WorksPage> list(WorkFilter filter, int page, QString query) = 0;
    virtual QCoro::Task<WorkDetail> get(std::int64_t id) = 0;
    virtual QCoro::Task<WorkUpdate> create(NewWork work) = 0;
    virtual QCoro::Task<WorkUpdate> setStatus(std::int64_t id, WorkStatus status, bool sms = false) = 0;
    virtual QCoro::Task<WorkUpdate> addPayment(std::int64_t id, PaymentMethod method, double amount) = 0;
    virtual QCoro::Task<WorkUpdate> deletePayment(std::int64_t id, std::int64_t paymentId) = 0;
    virtual QCoro::Task<void> remove(std::int64_t id) = 0;
    virtual QCoro::Task<QDateTime> defaultDueDate() = 0;
};

// A missing token fails before anything is sent (AuthedApi).
class RemoteWorksRepository : public WorksRepository
{
public:
    RemoteWorksRepository(ApiClient &api, AccessTokenSource &tokens)
        : m_api(api, tokens)
    {
    }

    // The path `list` requests: "works" or "works?" + the encoded query.
    static QString listPath(WorkFilter filter, int page, const QString &query);
    // The due date of a "works/defaults" answer, or `now` plus 3 days when it cannot be read.
    static QDateTime dueDateOf(const Json &result, const QDateTime &now);

    QCoro::Task<WorksPage> list(WorkFilter filter, int page, QString query) override;
    QCoro::Task<WorkDetail> get(std::int64_t id) override;
    QCoro::Task<WorkUpdate> create(NewWork work) override;
    QCoro::Task<WorkUpdate> setStatus(std::int64_t id, WorkStatus status, bool sms = false) override;
    QCoro::Task<WorkUpdate> addPayment(std::int64_t id, PaymentMethod method, double amount) override;
    QCoro::Task<WorkUpdate> deletePayment(std::int64_t id, std::int64_t paymentId) override;
    QCoro::Task<void> remove(std::int64_t id) override;
    QCoro::Task<QDateTime> defaultDueDate() override;

private:
    AuthedApi m_api;
};

} // namespace lumora
