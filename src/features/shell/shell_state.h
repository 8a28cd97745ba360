#pragma once

#include "core/network/lm_message.h"
#include "features/customers/domain/customer.h"
#include "features/shell/menu_items.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace lumora {

// The small navigation state of the panel. The three counters only grow; a change means "reload"
// or "start afresh".
struct ShellState
{
    QString section = section::genel;
    int inProgressCount = 0;
    std::optional<std::int64_t> openWorkId;
    std::optional<LmMessage> workNotice;
    // Where the open work was opened from when that was not the works list (the dashboard, a
    // customer): closing the work goes back there.
    struct Origin
    {
        QString section;
        std::optional<std::int64_t> customerId;
    };
    std::optional<Origin> workOrigin;
    int worksReload = 0;
    int newWorkKey = 0;
    std::optional<CustomerRef> newWorkCustomer;
    std::optional<std::int64_t> openCustomerId;
    std::optional<LmMessage> customerNotice;
    int customersReload = 0;
};

} // namespace lumora
