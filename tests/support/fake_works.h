#pragma once

// A scripted works repository for the work screens, with list pages to build answers from. Lists,
// creation and the default due date answer at once (or when their gate opens); the detail and its
// changes are recorded and answer from the event loop, as a server would, or when `gate` opens.

#include "features/works/data/works_repository.h"
#include "support/gate.h"

#include <QDateTime>
#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace lumora::test {

// Works with the fields the list shows, for building pages.
inline WorkListItem workItem(std::int64_t id, const QString &receipt, const QString &customer,
                             WorkStatus status = WorkStatus::inProgress, std::optional<double> total = 0,
                             std::optional<double> paid = std::nullopt, std::optional<QDateTime> due = std::nullopt)
{
    WorkListItem item;
    item.id = id;
    item.receiptNo = receipt;
    item.customerName = customer;
    item.customerPhone = QStringLiteral("05321234567");
    item.summary = QStringLiteral("Pantolon paça kısaltma ×2, Ceket kol kısaltma");
    item.status = status;
    item.createdAt = QDateTime(QDate(2026, 12, 1), QTime(10, 0));
    item.dueDate = due;
    item.total = total;
    item.paid = paid;
    return item;
}

// `total` works in pages of `pageSize`; page n holds the works of that page.
inline WorksPage pageOf(int page, std::int64_t total, std::int64_t pageSize = 50)
{
    WorksPage p;
    p.total = total;
    p.page = page;
    p.pageSize = pageSize;
    p.counts = {total, total / 2, 3, 4, 5};
    const std::int64_t first = (page - 1) * pageSize;
    for (std::int64_t i = first; i < std::min(total, first + pageSize); ++i)
        p.items << workItem(i + 1, QStringLiteral("2612-%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                            QStringLiteral("Müşteri %1").arg(i + 1), WorkStatus::inProgress, 1250.5 + double(i), 100.0);
    return p;
}

class FakeWorksRepository : public WorksRepository
{
public:
    struct ListCall
    {
        WorkFilter filter;
        int page;
        QString query;
        std::shared_ptr<Gate> gate;
    };

    // The answer of a list call; by default a page of `pageOf` with 3 works.
    std::function<WorksPage(WorkFilter, int, const QString &)> answer
        = [](WorkFilter, int page, const QString &) { return pageOf(page, 3); };
    std::exception_ptr listError;
    bool holdLists = false; // every list call waits for its gate
    std::vector<ListCall> listCalls;

    std::vector<NewWork> created;
    std::shared_ptr<Gate> createGate;
    std::exception_ptr createError;
    WorkUpdate createAnswer;

    std::shared_ptr<Gate> dueGate;
    std::exception_ptr dueError;
    QDateTime dueAnswer = QDateTime(QDate(2026, 12, 18), QTime(0, 0));

    // The detail and its changes.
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
    bool hold = false; // every detail call waits for gate.open()
    Gate gate;

    int count(const QString &kind) const
    {
        int n = 0;
        for (const Call &c : calls)
            n += c.kind == kind;
        return n;
    }

    QCoro::Task<WorksPage> list(WorkFilter filter, int page, QString query) override
    {
        ListCall call{filter, page, query, holdLists ? std::make_shared<Gate>() : nullptr};
        listCalls.push_back(call);
        return answerAfter(call.gate, answer(filter, page, query), listError);
    }

    QCoro::Task<WorkUpdate> create(NewWork work) override
    {
        created.push_back(work);
        return answerAfter(createGate, createAnswer, createError);
    }

    QCoro::Task<QDateTime> defaultDueDate() override { return answerAfter(dueGate, dueAnswer, dueError); }

    QCoro::Task<WorkDetail> get(std::int64_t id) override
    {
        calls.append(Call{QStringLiteral("get"), id});
        co_await pause();
        if (!loads.isEmpty())
            co_return loads.takeFirst()();
        co_return WorkDetail(work);
    }

    QCoro::Task<WorkUpdate> setStatus(std::int64_t id, WorkStatus status, bool sms) override
    {
        Call c{QStringLiteral("status"), id};
        c.status = status;
        c.sms = sms;
        calls.append(c);
        co_await pause();
        co_return nextUpdate();
    }

    QCoro::Task<WorkUpdate> addPayment(std::int64_t id, PaymentMethod method, double amount) override
    {
        Call c{QStringLiteral("pay"), id};
        c.method = method;
        c.amount = amount;
        calls.append(c);
        co_await pause();
        co_return nextUpdate();
    }

    QCoro::Task<WorkUpdate> deletePayment(std::int64_t id, std::int64_t paymentId) override
    {
        Call c{QStringLiteral("deletePayment"), id};
        c.paymentId = paymentId;
        calls.append(c);
        co_await pause();
        co_return nextUpdate();
    }

    QCoro::Task<void> remove(std::int64_t id) override
    {
        calls.append(Call{QStringLiteral("remove"), id});
        co_await pause();
        if (removeAnswer)
            removeAnswer();
    }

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

    WorkUpdate nextUpdate()
    {
        if (!answers.isEmpty())
            return answers.takeFirst()();
        return WorkUpdate{work, notice};
    }
};

} // namespace lumora::test
