#pragma once

#include "features/account/data/account_repository.h"
#include "features/auth/data/auth_repository.h"
#include "features/customers/data/customers_repository.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/settings/data/settings_repository.h"
#include "features/sms/data/sms_repository.h"
#include "features/users/data/users_repository.h"
#include "features/works/data/day_report_repository.h"
#include "features/works/data/works_repository.h"

#include <QUrl>

#include <memory>

namespace lumora {

// The one bundle of repositories, made once by the entry and shared by every screen. Each member
// is used through its interface; tests of the root and the shell fill it with fakes.
struct AppRepositories
{
    std::shared_ptr<AuthRepository> auth;
    std::shared_ptr<DashboardRepository> dashboard;
    std::shared_ptr<WorksRepository> works;
    std::shared_ptr<CustomersRepository> customers;
    std::shared_ptr<SmsRepository> sms;
    std::shared_ptr<UsersRepository> users;
    std::shared_ptr<SettingsRepository> settings;
    std::shared_ptr<AccountRepository> account;
    // An extension of our own server; a server without it answers 404 (the feature then hides).
    std::shared_ptr<DayReportRepository> dayReports;

    // The server-backed bundle: one ApiClient (15 s per attempt, one shared HTTP client), the auth
    // repository over the system's credential store, the others over that client and the auth
    // repository. Every member keeps the client and the store alive, so none can outlive them.
    static AppRepositories remote(const QUrl &baseUri);
    // The same over another token store (tests).
    static AppRepositories remote(const QUrl &baseUri, std::unique_ptr<TokenStorage> storage);
};

} // namespace lumora
