/*
 * Stands in for the works and customers repositories in tests, with builders for the list items
 * and pages they hand out. List, create and search calls record their arguments first, then pass a
 * prepared answer and an optional error to answerAfter; list, create and due date calls can add a
 * gate that holds the answer back. Tests steer all this through public fields, which have to be
 * set before the call they are meant for. The remaining calls answer with default-constructed
 * values.
 */
#pragma once

#include "features/customers/data/customers_repository.h"
#include "features/works/data/works_repository.h"
#include "support/gate.h"

#include <QDateTime>

#include <functional>
#include <memory>
#include <vector>

namespace lumora::test {

// Works with the fields the list shows, for building pages.
inline WorkListItem workItem(std::int64_t id, const QString &receipt, const QString &customer,
                             WorkStatus status = WorkStatus::inProgress, std::optional<double> total = 0,
                             std::optional<double> paid = std::nullopt, std::optional<QDateTime> due = std::nullopt)
{
    // total defaults to a present 0, while paid and due default to no value, so a zero amount and
    // a missing one stay distinguishable.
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
    // Only the first two follow total, the second by integer division: 3 works give 3 and 1. The
    // others are fixed and need not add up.
    p.counts = {total, total / 2, 3, 4, 5};
    // Pages count from 1. With 120 works in pages of 50, page 3 starts at index 100 and stops at
    // min(120, 150), so it holds ids 101 to 120; a page past the end is empty.
    const std::int64_t first = (page - 1) * pageSize;
    for (std::int64_t i = first; i < std::min(total, first + pageSize); ++i)
        p.items << workItem(i + 1, QStringLiteral("2612-%1").arg(i + 1, 4, 10, QLatin1Char('0')),
                            QStringLiteral("Müşteri %1").arg(i + 1), WorkStatus::inProgress, 1250.5 + double(i), 100.0);
    return p;
}

class FakeWorksRepository : public WorksRepository
{
public:
    // The gate is shared between this record and the pending answer, so a test can release held
    // calls one by one and in any order. It is null for calls made while holdLists was false.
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

    QCoro::Task<WorksPage> list(WorkFilter filter, int page, QString query) override
    {
        ListCall call{filter, page, query, holdLists ? std::make_shared<Gate>() : nullptr};
        // Recorded before the answer, so a test sees the call while it is still held.
        listCalls.push_back(call);
        // answer runs right now, even for a held call or when listError is set; replacing it later
        // does not change a call already made.
        return answerAfter(call.gate, answer(filter, page, query), listError);
    }
    QCoro::Task<WorkDetail> get(std::int64_t) override { return answerAfter(nullptr, WorkDetail{}); }
    QCoro::Task<WorkUpdate> create(NewWork work) override
    {
        created.push_back(work);
        return answerAfter(createGate, createAnswer, createError);
    }
    QCoro::Task<WorkUpdate> setStatus(std::int64_t, WorkStatus, bool) override
    {
        return answerAfter(nullptr, WorkUpdate{});
    }
    QCoro::Task<WorkUpdate> addPayment(std::int64_t, PaymentMethod, double) override
    {
        return answerAfter(nullptr, WorkUpdate{});
    }
    QCoro::Task<WorkUpdate> deletePayment(std::int64_t, std::int64_t) override
    {
        return answerAfter(nullptr, WorkUpdate{});
    }
    QCoro::Task<void> remove(std::int64_t) override { return finishAfter(nullptr); }
    QCoro::Task<QDateTime> defaultDueDate() override { return answerAfter(dueGate, dueAnswer, dueError); }
};

class FakeCustomersRepository : public CustomersRepository
{
public:
    std::vector<QString> searches;
    // Gives the same two customers whatever the query is; a test that needs no match or other
    // names replaces the function.
    std::function<QList<CustomerRef>(const QString &)> found = [](const QString &) {
        return QList<CustomerRef>{{7, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05321112233")},
                                  {8, QStringLiteral("Ayşegül Şahin"), QStringLiteral("05445556677")}};
    };
    std::exception_ptr searchError;

    QCoro::Task<CustomerList> list() override { return answerAfter(nullptr, CustomerList{}); }
    QCoro::Task<QList<CustomerRef>> search(QString query) override
    {
        searches.push_back(query);
        return answerAfter(nullptr, found(query), searchError);
    }
    QCoro::Task<CustomerDetail> get(std::int64_t) override { return answerAfter(nullptr, CustomerDetail{}); }
    QCoro::Task<CustomerSaved> save(CustomerInput) override { return answerAfter(nullptr, CustomerSaved{}); }
    QCoro::Task<LmMessage> remove(std::int64_t) override { return answerAfter(nullptr, LmMessage{}); }
    QCoro::Task<LmMessage> sendVerificationCode(QString, QString) override { return answerAfter(nullptr, LmMessage{}); }
};

} // namespace lumora::test
