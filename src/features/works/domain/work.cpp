/*
 * Converts works, payments and shop data between the server's JSON and the client's value types,
 * and holds the wire codes, Turkish labels and tones that go with them. Reading runs from the
 * outside in: WorkUpdate reads a WorkDetail, which reads its items, payments and shop through
 * their own fromJson. Unknown statuses and methods fall back to inProgress and cash instead of
 * failing. New works go the other way, through toJson. The amounts left to pay and the payment
 * state are worked out here with the same 0.004 tolerance, so tiny errors in doubles do not count
 * as debt.
 */
#include "features/works/domain/work.h"

#include <cmath>

namespace lumora {

namespace {

const Json &memberOrNull(const Json &object, const char *key)
{
    // Static, so the reference returned for an absent member stays valid after the call. Callers
    // can then treat an absent member and a JSON null alike.
    static const Json null;
    const Json *m = json::member(object, key);
    return m ? *m : null;
}

// The records keep their creation time as a plain QDateTime, so an absent one needs this stand-by
// date; due, ready and delivered times stay optional instead.
QDateTime createdAtOf(const Json &object)
{
    return json::optDateTime(object, "created_at").value_or(defaultCreatedAt());
}

// Array member whose elements must all be objects; absent or null gives an empty list.
template <typename T> QList<T> objectList(const Json &object, const char *key)
{
    QList<T> out;
    const Json array = json::arrayOr(object, key);
    out.reserve(static_cast<qsizetype>(array.size()));
    // The order of the array is kept. Each element is checked under the array's key before
    // T::fromJson checks it again under its own name.
    for (const Json &element : array)
        out.append(T::fromJson(json::toObject(element, key)));
    return out;
}

} // namespace

// --- WorkStatus ---------------------------------------------------------------------------------

int WorkStatus::code() const
{
    // The order of the enum is the wire code: inProgress 0, ready 1, delivered 2, cancelled 3.
    // Inserting or moving a value changes what fromCode reads, and WorkFilter::api repeats 0 to 2
    // as text.
    return static_cast<int>(m_value);
}

QString WorkStatus::label() const
{
    // There is no default case, so a compiler that warns about switches can point out a value
    // added later.
    switch (m_value) {
    case inProgress:
        return QStringLiteral("İşlemde");
    case ready:
        return QStringLiteral("Hazır");
    case delivered:
        return QStringLiteral("Teslim edildi");
    case cancelled:
        return QStringLiteral("İptal");
    }
    return {};
}

LmTone WorkStatus::tone() const
{
    switch (m_value) {
    case inProgress:
        return LmTone::info;
    case ready:
        return LmTone::warn;
    case delivered:
        return LmTone::ok;
    case cancelled:
        return LmTone::muted;
    }
    return LmTone::info;
}

WorkStatus WorkStatus::fromCode(const Json &value)
{
    std::optional<std::int64_t> code;
    // Unsigned comes first because is_number_integer is true for unsigned numbers as well, and a
    // huge one does not fit the signed type.
    if (value.is_number_unsigned()) {
        // The 3 is the highest code of the enum and has to grow with it.
        if (value.get<std::uint64_t>() <= 3) // anything larger is no member's code
            code = static_cast<std::int64_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
        code = value.get<std::int64_t>();
    } else {
        bool ok = false;
        // The text "2" gives ready; "2.0" or "hazır" does not parse and ends as inProgress.
        const qlonglong parsed = json::textForm(value).toLongLong(&ok, 10);
        if (ok)
            code = parsed;
    }
    if (code) {
        // Searched rather than cast, so a code such as 7 or -1 finds no match and cannot become an
        // invalid enum value.
        for (WorkStatus s : all()) {
            if (s.code() == *code)
                return s;
        }
    }
    return inProgress;
}

const std::array<WorkStatus, 4> &WorkStatus::all()
{
    static const std::array<WorkStatus, 4> values{inProgress, ready, delivered, cancelled};
    return values;
}

// --- WorkFilter ---------------------------------------------------------------------------------

QString WorkFilter::api() const
{
    // The digits are the codes of WorkStatus, written out because this enum starts with `all` and
    // is shifted by one: ready has the value 2 here but is "1" on the wire. Unpaid is not a status
    // and so has a word of its own.
    switch (m_value) {
    case all:
        return {};
    case inProgress:
        return QStringLiteral("0");
    case ready:
        return QStringLiteral("1");
    case delivered:
        return QStringLiteral("2");
    case unpaid:
        return QStringLiteral("eksik");
    }
    return {};
}

QString WorkFilter::label() const
{
    switch (m_value) {
    case all:
        return QStringLiteral("Tümü");
    case inProgress:
        return QStringLiteral("İşlemde");
    case ready:
        return QStringLiteral("Hazır");
    case delivered:
        return QStringLiteral("Teslim edildi");
    case unpaid:
        return QStringLiteral("Ödeme eksik");
    }
    return {};
}

QString WorkFilter::countKey() const
{
    // api() is empty for `all`, so its count needs a separate key.
    return m_value == all ? QStringLiteral("all") : api();
}

const std::array<WorkFilter, 5> &WorkFilter::values()
{
    static const std::array<WorkFilter, 5> values{all, inProgress, ready, delivered, unpaid};
    return values;
}

// --- PaymentMethod ------------------------------------------------------------------------------

QString PaymentMethod::api() const
{
    switch (m_value) {
    case cash:
        return QStringLiteral("nakit");
    case card:
        return QStringLiteral("kart");
    case transfer:
        return QStringLiteral("havale");
    }
    return {};
}

QString PaymentMethod::label() const
{
    switch (m_value) {
    case cash:
        return QStringLiteral("Nakit");
    case card:
        return QStringLiteral("Kart");
    case transfer:
        return QStringLiteral("Havale / EFT");
    }
    return {};
}

PaymentMethod PaymentMethod::fromApi(const Json &value)
{
    if (!value.is_string())
        return cash;
    return fromApi(json::textForm(value));
}

PaymentMethod PaymentMethod::fromApi(const QString &value)
{
    for (PaymentMethod m : all()) {
        if (m.api() == value)
            return m;
    }
    return cash;
}

const std::array<PaymentMethod, 3> &PaymentMethod::all()
{
    static const std::array<PaymentMethod, 3> values{cash, card, transfer};
    return values;
}

// --- Records ------------------------------------------------------------------------------------

QDateTime defaultCreatedAt()
{
    return QDateTime(QDate(2000, 1, 1), QTime(0, 0), Qt::LocalTime);
}

WorkListItem WorkListItem::fromJson(const Json &object)
{
    json::toObject(object, "work");
    WorkListItem w;
    w.id = json::requiredInt(object, "id");
    w.receiptNo = json::text(object, "receipt_no");
    w.customerName = json::text(object, "customer_name");
    w.customerPhone = json::text(object, "customer_phone");
    w.summary = json::text(object, "summary");
    w.status = WorkStatus::fromCode(memberOrNull(object, "status"));
    w.createdAt = createdAtOf(object);
    w.dueDate = json::optDateTime(object, "due_date");
    // Both amounts stay optional, so "not sent" can be told from 0; paymentState counts either as
    // 0.
    w.total = json::optDouble(object, "total");
    w.paid = json::optDouble(object, "paid");
    return w;
}

WorksPage WorksPage::fromJson(const Json &object)
{
    json::toObject(object, "page");
    WorksPage p;
    p.items = objectList<WorkListItem>(object, "items");
    p.total = json::intOr(object, "total", 0);
    p.page = json::intOr(object, "page", 1);
    p.pageSize = json::intOr(object, "page_size", 50);
    const Json counts = json::objectOr(object, "counts");
    // The enum value is the index, so the size of `counts` must match the number of filters. With
    // {"all": 12, "eksik": 3}, counts[0] is 12, counts[4] is 3 and the other three are 0.
    for (WorkFilter f : WorkFilter::values()) {
        const std::string key = json::ss(f.countKey());
        p.counts[f.value()] = json::intOr(counts, key.c_str(), 0);
    }
    return p;
}

WorkItem WorkItem::fromJson(const Json &object)
{
    json::toObject(object, "item");
    WorkItem i;
    // Called for its check alone: WorkItem keeps no id.
    json::requiredInt(object, "id");
    i.name = json::text(object, "name");
    i.qty = json::intOr(object, "qty", 1);
    i.price = json::doubleOr(object, "price", 0);
    i.note = json::optionalText(object, "note");
    return i;
}

Payment Payment::fromJson(const Json &object)
{
    json::toObject(object, "payment");
    Payment p;
    p.id = json::requiredInt(object, "id");
    p.amount = json::doubleOr(object, "amount", 0);
    p.method = PaymentMethod::fromApi(memberOrNull(object, "method"));
    p.createdAt = createdAtOf(object);
    return p;
}

ShopInfo ShopInfo::fromJson(const std::optional<Json> &object)
{
    ShopInfo s;
    if (!object || object->is_null())
        return s;
    json::toObject(*object, "shop");
    // A shop object without a name gets the same name as no shop at all.
    s.name = json::optionalText(*object, "name").value_or(QStringLiteral("Lumora"));
    s.address = json::optionalText(*object, "address");
    s.phone = json::optionalText(*object, "phone");
    s.hours = json::optionalText(*object, "hours");
    return s;
}

WorkDetail WorkDetail::fromJson(const Json &object)
{
    json::toObject(object, "work");
    WorkDetail w;
    w.id = json::requiredInt(object, "id");
    w.receiptNo = json::text(object, "receipt_no");
    json::optInt(object, "customer_id"); // not kept, but a wrong kind still makes the answer unreadable
    w.customerName = json::text(object, "customer_name");
    w.customerPhone = json::text(object, "customer_phone");
    w.status = WorkStatus::fromCode(memberOrNull(object, "status"));
    w.total = json::doubleOr(object, "total", 0);
    w.createdAt = createdAtOf(object);
    w.items = objectList<WorkItem>(object, "items");
    if (const Json *shop = json::member(object, "shop"))
        w.shop = ShopInfo::fromJson(*shop);
    w.paid = json::optDouble(object, "paid");
    // An empty array gives an empty list, while an absent member or one of another kind leaves
    // `payments` without a value. The two cases stay distinct for the caller.
    if (const Json *payments = json::member(object, "payments"); payments && payments->is_array())
        w.payments = objectList<Payment>(object, "payments");
    w.note = json::optionalText(object, "note");
    w.dueDate = json::optDateTime(object, "due_date");
    w.readyAt = json::optDateTime(object, "ready_at");
    w.deliveredAt = json::optDateTime(object, "delivered_at");
    return w;
}

double WorkDetail::remaining() const
{
    // A cancelled work is owed nothing: the dashboard and the customer's balance leave it out too.
    if (status == WorkStatus::cancelled)
        return 0;
    // Up to 0.004 counts as settled. A total of 150 with 149.997 paid leaves 0.003 and gives 0; 10
    // with 3.333 paid leaves 6.667 and gives 6.67. An overpaid work has a negative difference and
    // gives 0 too.
    const double d = total - paid.value_or(0);
    if (d > 0.004)
        return std::round(d * 100) / 100; // halves away from zero
    return 0;
}

WorkUpdate WorkUpdate::fromJson(const Json &object)
{
    json::toObject(object, "result");
    const Json *work = json::member(object, "work");
    if (!work)
        throw ParseError("'work' must be present");
    WorkUpdate u;
    u.work = WorkDetail::fromJson(json::toObject(*work, "work"));
    u.notice = LmMessage::fromJson(memberOrNull(object, "notice"));
    return u;
}

Json NewWorkItem::toJson() const
{
    Json o = Json::object();
    o["name"] = json::ss(name);
    o["qty"] = qty;
    o["price"] = static_cast<double>(price); // always a JSON float, so it is written with a fraction
    return o;
}

Json NewWork::toJson() const
{
    Json o = Json::object();
    // Exactly one of "customer_id" and "new_customer" is written; with an id, a filled-in name or
    // phone is left out.
    if (customerId) {
        o["customer_id"] = *customerId;
    } else {
        Json customer = Json::object();
        customer["name"] = json::ss(name);
        customer["phone"] = json::ss(phone);
        o["new_customer"] = std::move(customer);
    }
    Json list = Json::array();
    for (const NewWorkItem &item : items)
        list.push_back(item.toJson());
    o["items"] = std::move(list);
    // An optional can hold an invalid QDate, which is left out like no date. 7 March 2025 is
    // written as "2025-03-07", month and day padded to two digits.
    if (dueDate && dueDate->isValid()) {
        o["due_date"] = json::ss(QStringLiteral("%1-%2-%3")
                                     .arg(dueDate->year())
                                     .arg(dueDate->month(), 2, 10, QLatin1Char('0'))
                                     .arg(dueDate->day(), 2, 10, QLatin1Char('0')));
    }
    if (!note.isEmpty())
        o["note"] = json::ss(note);
    // Advance and method travel together: without an advance above 0 the chosen method is not
    // sent.
    if (advance > 0) {
        o["advance"] = static_cast<double>(advance);
        o["method"] = json::ss(method.api());
    }
    return o;
}

// The order of the tests matters. A total of 0 must be caught first, or it would pass the next
// test and read as paid. For a total of 100, 99.997 paid is "Ödendi", 40 is "Kısmi ödeme" and 0 is
// "Ödenmedi". The status of the work plays no part, unlike in WorkDetail::remaining.
PaymentState paymentState(std::optional<double> total, std::optional<double> paid)
{
    const double t = total.value_or(0);
    const double p = paid.value_or(0);
    if (t <= 0)
        return {QStringLiteral("Ücretsiz"), LmTone::muted};
    if (p + 0.004 >= t)
        return {QStringLiteral("Ödendi"), LmTone::ok};
    if (p > 0)
        return {QStringLiteral("Kısmi ödeme"), LmTone::warn};
    return {QStringLiteral("Ödenmedi"), LmTone::err};
}

} // namespace lumora
