#pragma once

// A scripted customers repository: answers (or failures) per call, recorded calls, and an optional
// gate that holds every call until the test opens it.

#include "core/network/api_exception.h"
#include "features/customers/data/customers_repository.h"

#include "support/gate.h"

#include <exception>
#include <functional>
#include <variant>
#include <vector>

namespace lumora::test {

// A value or an exception to answer with.
template <typename T> using Answer = std::variant<T, std::exception_ptr>;

template <typename T> T give(const Answer<T> &answer)
{
    if (const auto *e = std::get_if<std::exception_ptr>(&answer))
        std::rethrow_exception(*e);
    return std::get<T>(answer);
}

class FakeCustomersRepository : public CustomersRepository
{
public:
    Answer<CustomerList> listAnswer = CustomerList{};
    Answer<CustomerDetail> getAnswer = CustomerDetail{};
    Answer<CustomerSaved> saveAnswer = CustomerSaved{42, LmMessage{QStringLiteral("Müşteri eklendi."), LmTone::ok}};
    Answer<LmMessage> removeAnswer = LmMessage{QStringLiteral("Müşteri silindi."), LmTone::ok};
    Answer<LmMessage> codeAnswer = LmMessage{QStringLiteral("Doğrulama kodu SMS ile gönderildi."), LmTone::ok};
    // Called after a successful delete, e.g. to drop the customer from the next list.
    std::function<void(std::int64_t)> onRemoved;
    std::shared_ptr<Gate> gate; // none: every call answers at once

    int listCalls = 0;
    int getCalls = 0;
    QList<CustomerInput> saved;
    QList<std::int64_t> removed;
    QList<std::pair<QString, QString>> codeRequests;
    // What a search finds; by default two customers whose names begin alike.
    std::function<QList<CustomerRef>(const QString &)> found = [](const QString &) {
        return QList<CustomerRef>{{7, QStringLiteral("Ayşe Yılmaz"), QStringLiteral("05321112233")},
                                  {8, QStringLiteral("Ayşegül Şahin"), QStringLiteral("05445556677")}};
    };
    std::exception_ptr searchError;
    std::vector<QString> searches;

    QCoro::Task<CustomerList> list() override
    {
        ++listCalls;
        if (gate)
            co_await *gate;
        co_return give(listAnswer);
    }
    QCoro::Task<QList<CustomerRef>> search(QString query) override
    {
        searches.push_back(query);
        if (gate)
            co_await *gate;
        if (searchError)
            std::rethrow_exception(searchError);
        co_return found(query);
    }
    QCoro::Task<CustomerDetail> get(std::int64_t) override
    {
        ++getCalls;
        if (gate)
            co_await *gate;
        co_return give(getAnswer);
    }
    QCoro::Task<CustomerSaved> save(CustomerInput input) override
    {
        saved << input;
        if (gate)
            co_await *gate;
        co_return give(saveAnswer);
    }
    QCoro::Task<LmMessage> remove(std::int64_t id) override
    {
        if (gate)
            co_await *gate;
        LmMessage m = give(removeAnswer);
        removed << id;
        if (onRemoved)
            onRemoved(id);
        co_return m;
    }
    QCoro::Task<LmMessage> sendVerificationCode(QString phone, QString name) override
    {
        codeRequests << std::pair{phone, name};
        if (gate)
            co_await *gate;
        co_return give(codeAnswer);
    }
};

inline std::exception_ptr refusal(const QString &message, std::optional<int> status = 422)
{
    return std::make_exception_ptr(ApiException(message, status, false));
}

} // namespace lumora::test
