/*
 * Maps a type name to a callable that parses one Json value as that type and throws the result
 * away. The callables return nothing, so a caller learns just whether a reader came back or threw.
 * Some entries also call a method on the parsed value, which runs the code that works from its
 * fields on the same odd input. The table is built on the first call and shared, read-only, after
 * that.
 */
#pragma once

// Every reader of a server answer, by name: used by the wrong-kind tables and the fuzz entries.

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/lm_message.h"
#include "features/account/domain/account_info.h"
#include "features/customers/domain/customer.h"
#include "features/dashboard/domain/dashboard_summary.h"
#include "features/settings/domain/business_settings.h"
#include "features/sms/domain/sms_overview.h"
#include "features/users/domain/managed_user.h"
#include "features/works/data/works_repository.h"
#include "features/works/domain/work.h"

#include <QDateTime>

#include <functional>
#include <map>
#include <string>

namespace lumora::test {

using RecordParser = std::function<void(const Json &)>;

// A loop over the table meets the names in sorted order, AccountInfo first, not in the order
// written below. Names must differ: of two entries with the same name the map silently keeps one.
inline const std::map<std::string, RecordParser> &recordParsers()
{
    static const std::map<std::string, RecordParser> parsers{
        {"WorkListItem", [](const Json &j) { WorkListItem::fromJson(j); }},
        {"WorksPage", [](const Json &j) { WorksPage::fromJson(j); }},
        {"WorkDetail", [](const Json &j) { (void)WorkDetail::fromJson(j).remaining(); }},
        {"WorkItem", [](const Json &j) { WorkItem::fromJson(j); }},
        {"Payment", [](const Json &j) { Payment::fromJson(j); }},
        {"ShopInfo", [](const Json &j) { ShopInfo::fromJson(j); }},
        {"WorkUpdate", [](const Json &j) { WorkUpdate::fromJson(j); }},
        {"WorkStatus", [](const Json &j) { WorkStatus::fromCode(j); }},
        {"PaymentMethod", [](const Json &j) { PaymentMethod::fromApi(j); }},
        {"WorkDefaults", [](const Json &j) { RemoteWorksRepository::dueDateOf(j, QDateTime::currentDateTime()); }},
        {"CustomerSummary", [](const Json &j) { CustomerSummary::fromJson(j); }},
        {"CustomerList", [](const Json &j) { CustomerList::fromJson(j); }},
        {"CustomerRef", [](const Json &j) { CustomerRef::fromJson(j); }},
        {"CustomerDetail",
         [](const Json &j) {
             // Kept in a variable so that both totals are worked out from one parse.
             const CustomerDetail c = CustomerDetail::fromJson(j);
             (void)c.balance();
             (void)c.worksTotal();
         }},
        {"ConsentMethod", [](const Json &j) { ConsentMethod::fromApi(j); }},
        {"DashboardSummary",
         [](const Json &j) {
             const DashboardSummary s = DashboardSummary::fromJson(j);
             // change() is reached just when the input gave a money part; without it the entry
             // exercises fromJson alone.
             if (s.money)
                 (void)s.money->change();
         }},
        {"MonthTotal", [](const Json &j) { MonthTotal::fromJson(j); }},
        {"WorkSummary", [](const Json &j) { WorkSummary::fromJson(j); }},
        {"SmsOverview", [](const Json &j) { SmsOverview::fromJson(j); }},
        {"SmsLog", [](const Json &j) { (void)SmsLog::fromJson(j).displayMessage(); }},
        {"ManagedUser", [](const Json &j) { (void)ManagedUser::fromJson(j).permissionLabel(); }},
        {"BusinessSettings", [](const Json &j) { BusinessSettings::fromJson(j); }},
        {"AccountInfo", [](const Json &j) { AccountInfo::fromJson(j); }},
        {"LmMessage", [](const Json &j) { LmMessage::fromJson(j); }},
    };
    return parsers;
}

} // namespace lumora::test
