/*
 * Defines the customer operations as an interface and their implementation over the web API.
 * Callers can hold the interface and be given another implementation. Each operation is a
 * coroutine that takes its arguments by value, so they stay alive across its waits.
 */
#pragma once

#include "core/network/authed_api.h"
#include "core/network/lm_message.h"
#include "features/customers/domain/customer.h"

#include <QCoroTask>

namespace lumora {

// The answer of a save: the customer's id and the notice to show.
struct CustomerSaved
{
    // Stays 0 when a new customer's answer carries no id, so 0 is not a usable id.
    std::int64_t id = 0;
    LmMessage notice;
};

class CustomersRepository
{
public:
    virtual ~CustomersRepository() = default;

    virtual QCoro::Task<CustomerList> list() = 0;
    virtual QCoro::Task<QList<CustomerRef>> search(QString query) = 0;
    virtual QCoro::Task<CustomerDetail> get(std::int64_t id) = 0;
    // An input without an id creates a customer; one with an id updates it.
    virtual QCoro::Task<CustomerSaved> save(CustomerInput input) = 0;
    virtual QCoro::Task<LmMessage> remove(std::int64_t id) = 0;
    virtual QCoro::Task<LmMessage> sendVerificationCode(QString phone, QString name) = 0;
};

class RemoteCustomersRepository : public CustomersRepository
{
public:
    explicit RemoteCustomersRepository(AuthedApi api)
        : m_api(api)
    {
    }

    QCoro::Task<CustomerList> list() override;
    QCoro::Task<QList<CustomerRef>> search(QString query) override;
    QCoro::Task<CustomerDetail> get(std::int64_t id) override;
    QCoro::Task<CustomerSaved> save(CustomerInput input) override;
    QCoro::Task<LmMessage> remove(std::int64_t id) override;
    QCoro::Task<LmMessage> sendVerificationCode(QString phone, QString name) override;

private:
    // Held by value, but it consists of references: the ApiClient and token source behind it must
    // outlive this repository.
    AuthedApi m_api;
};

} // namespace lumora
