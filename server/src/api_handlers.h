#pragma once
// The handlers (one source file per resource) and what one resource offers another.
#include "api_input.h"
#include "api_reply.h"
#include "api_request.h"
#include "api_search.h"
#include "http_server.h"
#include "util.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumora::server {
class JsonOut;
} // namespace lumora::server

namespace lumora::server::api {

inline constexpr bool kSmsSimulated = true; // no SMS provider is wired in yet

// api_auth.cpp: checks the bearer token and fills ctx.user and ctx.tokenId (401 otherwise).
void authenticate(Ctx &ctx);
// Wrong passwords of one account, by sign-in or by a password change, count together: 5 within
// 15 minutes lock it for 15 minutes. Counted before the password is checked (429 with
// lockedMessage while locked); a right password takes the count back.
std::string passwordGuessKey(int64_t userId);
void countPasswordGuess(const Ctx &ctx, const std::string &key, const char *lockedMessage);
void forgetPasswordGuesses(const std::string &key);

// api_settings.cpp
struct Shop
{
    std::string name, phone, address, hours, smsTemplate;
    int deliveryDays = 3;
    bool consentRequired = false;
};
Shop loadShop(int64_t businessId);

// api_works.cpp: a row of kWorkListColumns (works_store.h).
void writeWorkListItem(JsonOut &out, Stmt &s, bool money);
// The shop's "ready" SMS for one work, its placeholders filled.
std::string readySmsText(int64_t businessId, const std::string &name, const std::string &receipt);

// api_dashboard_sms.cpp: records one SMS in the log.
void logSms(int64_t businessId, std::optional<int64_t> customerId, const std::string &name, const std::string &phone,
            const char *type, const std::string &message, int64_t now);

// ---- handlers -----------------------------------------------------------------------------------

// api_auth.cpp
Reply login(Ctx &ctx);
Reply me(Ctx &ctx);
Reply logout(Ctx &ctx);
// api_works.cpp
Reply listWorks(Ctx &ctx);
Reply workDefaults(Ctx &ctx);
Reply getWork(Ctx &ctx);
Reply createWork(Ctx &ctx);
Reply setStatus(Ctx &ctx);
Reply addPayment(Ctx &ctx);
Reply deletePayment(Ctx &ctx);
Reply deleteWork(Ctx &ctx);
// api_customers.cpp
Reply listCustomers(Ctx &ctx);
Reply searchCustomers(Ctx &ctx);
Reply getCustomer(Ctx &ctx);
Reply createCustomer(Ctx &ctx);
Reply updateCustomer(Ctx &ctx);
Reply deleteCustomer(Ctx &ctx);
Reply sendVerification(Ctx &ctx);
// api_reports.cpp (extension): one day's takings
Reply dayReport(Ctx &ctx);
// api_reminders.cpp (extension): ready works waiting to be collected, and a reminder SMS
Reply waitingWorks(Ctx &ctx);
Reply remindWork(Ctx &ctx);
// api_dashboard_sms.cpp
Reply dashboard(Ctx &ctx);
Reply smsOverview(Ctx &ctx);
Reply smsBulk(Ctx &ctx);
// api_users.cpp
Reply listUsers(Ctx &ctx);
Reply createUser(Ctx &ctx);
Reply updateUser(Ctx &ctx);
Reply deleteUser(Ctx &ctx);
// api_settings.cpp
Reply getSettings(Ctx &ctx);
Reply putSettings(Ctx &ctx);
Reply getAccount(Ctx &ctx);
Reply changePassword(Ctx &ctx);
// api_updates.cpp: a file below the update folder `dir` (manifests and packages, served as
// they are), or a bare 404.
HttpAnswer updateFile(const std::string &dir, const std::string &relative);

} // namespace lumora::server::api
