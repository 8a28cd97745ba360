#pragma once

// A scripted works repository for the work screens: every call is recorded; answers come from a
// queue (or the work kept by the fake), and a call can be held open until the test releases it.

#include "core/network/api_exception.h"
#include "features/works/data/works_repository.h"

#include <QTimer>

#include "support/gate.h"

#include <qcoro/qcorotimer.h>

#include <functional>
#include <stdexcept>

namespace lumora::test {

class FakeWorks : public WorksRepository
{
public:
    struct Call
    {
        QString kind; // get, status, pay, deletePayment, remove
        std::int64_t id = 0;
        WorkStatus status;
        bool sms = false;
        PaymentMethod method;
        double amount = 0;
        std::int64_t paymentId = 0;
    };

    WorkDetail work;
    QList<Call> calls;
    // Answers of the changes, taken from the front; without one the change answers `work` with
    // `notice`. An answer may throw.
    QList<std::function<WorkUpdate()>> answers;
    std::optional<LmMessage> notice;
    // Answers of get, taken from the front; without one get answers `work`.
    QList<std::function<WorkDetail()>> loads;
    std::function<void()> removeAnswer; // may throw
    bool hold = false; // every call waits for gate.open()
    Gate gate;

    int count(const QString &kind) const
    {
        int n = 0;
        for (const Call &c : calls)
            n += c.kind == kind;
        return n;
    }

    QCoro::Task<WorksPage> list(WorkFilter, int, QString) override { co_return WorksPage{}; }

    QCoro::Task<WorkDetail> get(std::int64_t id) override
    {
        calls.append(Call{QStringLiteral("get"), id});
        co_await pause();
        if (!loads.isEmpty())
            co_return loads.takeFirst()();
        co_return WorkDetail(work);
    }

    QCoro::Task<WorkUpdate> create(NewWork) override { throw std::logic_error("not used"); }

    QCoro::Task<WorkUpdate> setStatus(std::int64_t id, WorkStatus status, bool sms) override
    {
        Call c{QStringLiteral("status"), id};
        c.status = status;
        c.sms = sms;
        calls.append(c);
        co_await pause();
        co_return answer();
    }

    QCoro::Task<WorkUpdate> addPayment(std::int64_t id, PaymentMethod method, double amount) override
    {
        Call c{QStringLiteral("pay"), id};
        c.method = method;
        c.amount = amount;
        calls.append(c);
        co_await pause();
        co_return answer();
    }

    QCoro::Task<WorkUpdate> deletePayment(std::int64_t id, std::int64_t paymentId) override
    {
        Call c{QStringLiteral("deletePayment"), id};
        c.paymentId = paymentId;
        calls.append(c);
        co_await pause();
        co_return answer();
    }

    QCoro::Task<void> remove(std::int64_t id) override
    {
        calls.append(Call{QStringLiteral("remove"), id});
        co_await pause();
        if (removeAnswer)
            removeAnswer();
    }

    QCoro::Task<QDateTime> defaultDueDate() override { co_return QDateTime::currentDateTime().addDays(3); }

private:
    // Answers arrive from the event loop, as a server's would.
    QCoro::Task<> pause()
    {
        if (hold) {
            co_await gate;
            co_return;
        }
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }

    WorkUpdate answer()
    {
        if (!answers.isEmpty())
            return answers.takeFirst()();
        return WorkUpdate{work, notice};
    }
};

} // namespace lumora::test
