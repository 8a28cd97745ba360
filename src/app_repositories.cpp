/*
 * Builds the API client, the token store and the repositories as one heap object and hands out
 * interface pointers into it. Those pointers share a single reference count, so the whole set
 * lives until the last of them is released. The overload without a store supplies the system one
 * and passes on to the other.
 */
#include "app_repositories.h"

#include "core/storage/secure_token_storage.h"

#include <chrono>

namespace lumora {

namespace {

// Everything the repositories refer to, owned in one place; members are destroyed in reverse
// order, so the client and the store go last.
struct Backing
{
    // Members are initialised in declaration order, not in the order of this list: the client and
    // the store must stay declared above auth, and auth above the repositories that take it. The
    // store is dereferenced here, so it must not be null.
    Backing(const QUrl &baseUri, std::unique_ptr<TokenStorage> tokenStorage)
        : api(baseUri, std::chrono::seconds(15))
        , storage(std::move(tokenStorage))
        , auth(api, *storage)
        , dashboard(api, auth)
        , works(api, auth)
        , customers(AuthedApi(api, auth))
        , sms(AuthedApi(api, auth))
        , users(AuthedApi(api, auth))
        , settings(AuthedApi(api, auth))
        , account(AuthedApi(api, auth))
        , dayReports(api, auth)
    {
    }

    ApiClient api;
    std::unique_ptr<TokenStorage> storage;
    RemoteAuthRepository auth;
    RemoteDashboardRepository dashboard;
    RemoteWorksRepository works;
    RemoteCustomersRepository customers;
    RemoteSmsRepository sms;
    RemoteUsersRepository users;
    RemoteSettingsRepository settings;
    RemoteAccountRepository account;
    RemoteDayReportRepository dayReports;
};

} // namespace

AppRepositories AppRepositories::remote(const QUrl &baseUri)
{
    return remote(baseUri, std::make_unique<SecureTokenStorage>());
}

AppRepositories AppRepositories::remote(const QUrl &baseUri, std::unique_ptr<TokenStorage> storage)
{
    const auto backing = std::make_shared<Backing>(baseUri, std::move(storage));
    // Aliasing pointers: each member shares ownership of the whole backing.
    AppRepositories r;
    r.auth = std::shared_ptr<AuthRepository>(backing, &backing->auth);
    r.dashboard = std::shared_ptr<DashboardRepository>(backing, &backing->dashboard);
    r.works = std::shared_ptr<WorksRepository>(backing, &backing->works);
    r.customers = std::shared_ptr<CustomersRepository>(backing, &backing->customers);
    r.sms = std::shared_ptr<SmsRepository>(backing, &backing->sms);
    r.users = std::shared_ptr<UsersRepository>(backing, &backing->users);
    r.settings = std::shared_ptr<SettingsRepository>(backing, &backing->settings);
    r.account = std::shared_ptr<AccountRepository>(backing, &backing->account);
    r.dayReports = std::shared_ptr<DayReportRepository>(backing, &backing->dayReports);
    // Once the local pointer is gone, nine owners remain. Dropping eight of them still leaves the
    // client, the store and all repositories alive for the ninth.
    return r;
}

} // namespace lumora
