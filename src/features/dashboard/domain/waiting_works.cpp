/*
 * Turns the server's JSON answer about waiting works into plain structs: the list reader takes the
 * outer numbers, then passes each item through the single-work reader.
 */
#include "features/dashboard/domain/waiting_works.h"

#include <algorithm>

namespace lumora {

WaitingWork WaitingWork::fromJson(const Json &object)
{
    WaitingWork w;
    w.id = json::requiredInt(object, "id");
    w.receiptNo = json::text(object, "receipt_no");
    w.customerName = json::text(object, "customer_name");
    w.customerPhone = json::text(object, "customer_phone");
    w.readyAt = json::optDateTime(object, "ready_at");
    w.days = json::intOr(object, "days", 0);
    w.remindedAt = json::optDateTime(object, "reminded_at");
    const Json *today = json::member(object, "reminded_today");
    // The type is tested before the read, so a missing or non-boolean value counts as false
    // instead of raising a type error.
    w.remindedToday = today && today->is_boolean() && today->get<bool>();
    return w;
}

WaitingWorks WaitingWorks::fromJson(const Json &object)
{
    WaitingWorks out;
    out.days = json::intOr(object, "days", 0);
    const Json items = json::arrayOr(object, "items");
    for (const Json &item : items)
        out.items.append(WaitingWork::fromJson(json::toObject(item, "items")));
    // The total is at least the listed count: 2 sent with 5 items gives 5.
    out.total = std::max<std::int64_t>(json::intOr(object, "total", out.items.size()), out.items.size());
    return out;
}

} // namespace lumora
