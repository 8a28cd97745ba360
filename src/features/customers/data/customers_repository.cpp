/*
 * Translates customer operations into requests through AuthedApi and their JSON answers into
 * domain types. Each method builds a path and a body if needed, awaits the answer and then parses
 * it or takes a notice from it. Nothing is cached here, and exceptions pass through to the caller.
 */
#include "features/customers/data/customers_repository.h"

#include "core/network/query.h"

namespace lumora {

namespace {

// Customer 42 gives "customers/42", used alike for reading, updating and deleting.
QString customerPath(std::int64_t id)
{
    return QStringLiteral("customers/") + QString::number(id);
}

} // namespace

QCoro::Task<CustomerList> RemoteCustomersRepository::list()
{
    // Tens of thousands of rows: read them off the UI thread. (Named locals: GCC 12 destroys
    // temporaries of a co_await expression twice.)
    std::function<CustomerList(const Json &)> read = &CustomerList::fromJson;
    QCoro::Task<CustomerList> listing = m_api.getOffThread<CustomerList>(QStringLiteral("customers"), std::move(read));
    co_return co_await std::move(listing);
}

QCoro::Task<QList<CustomerRef>> RemoteCustomersRepository::search(QString query)
{
    const QString path = withQuery(QStringLiteral("customers/search"), {{QStringLiteral("q"), query.trimmed()}});
    const Json result = co_await m_api.get(path);
    // Rows keep the server's order; an answer without items gives an empty list.
    QList<CustomerRef> out;
    for (const Json &row : json::arrayOr(result, "items"))
        out.append(CustomerRef::fromJson(json::toObject(row, "items")));
    co_return out;
}

QCoro::Task<CustomerDetail> RemoteCustomersRepository::get(std::int64_t id)
{
    const Json result = co_await m_api.get(customerPath(id));
    const Json *customer = json::member(result, "customer");
    // A missing customer is an error and not an empty detail, which a screen could mistake for a
    // real record.
    if (!customer)
        throw ParseError("'customer' must be present");
    co_return CustomerDetail::fromJson(json::toObject(*customer, "customer"));
}

QCoro::Task<CustomerSaved> RemoteCustomersRepository::save(CustomerInput input)
{
    // The presence of an id chooses between POST and PUT, and later the fallback notice.
    const bool isNew = !input.id.has_value();
    Json result;
    if (isNew)
        result = co_await m_api.post(QStringLiteral("customers"), input.toJson());
    else
        result = co_await m_api.put(customerPath(*input.id), input.toJson());
    CustomerSaved saved;
    // The id in the answer wins, then the one sent. An update of customer 7 answered without an id
    // gives 7; a new customer answered without one gives 0.
    saved.id = json::optInt(result, "id").value_or(input.id.value_or(0));
    saved.notice = LmMessage::noticeOr(
        result, isNew ? QStringLiteral("Müşteri eklendi.") : QStringLiteral("Müşteri güncellendi."));
    co_return saved;
}

QCoro::Task<LmMessage> RemoteCustomersRepository::remove(std::int64_t id)
{
    const Json result = co_await m_api.del(customerPath(id));
    co_return LmMessage::noticeOr(result, QStringLiteral("Müşteri silindi."));
}

QCoro::Task<LmMessage> RemoteCustomersRepository::sendVerificationCode(QString phone, QString name)
{
    // The number and name come as arguments, so a code can be requested before the customer is
    // saved.
    Json body = Json::object();
    body["phone"] = json::ss(phone);
    body["name"] = json::ss(name);
    const Json result = co_await m_api.post(QStringLiteral("customers/verification"), std::move(body));
    co_return LmMessage::noticeOr(result, QStringLiteral("Doğrulama kodu SMS ile gönderildi."));
}

} // namespace lumora
