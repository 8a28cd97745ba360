/*
 * Answers account calls from public fields that a test sets beforehand, and records each call
 * before it can throw, so failed calls are counted too.
 */
#pragma once

#include "core/network/api_exception.h"
#include "features/account/data/account_repository.h"

#include <optional>

namespace lumora::test {

class FakeAccountRepository : public AccountRepository
{
public:
    Json answer = Json::object(); // the server's "account" object
    std::optional<ApiException> loadError;
    int loadCalls = 0;

    QList<PasswordChange> changes;
    std::optional<ApiException> changeError;
    std::optional<LmMessage> changeNotice; // none: the repository's default

    QCoro::Task<AccountInfo> load() override
    {
        ++loadCalls;
        // The co_return below makes this a coroutine, so the throw reaches whoever awaits the
        // task, not the plain caller of load().
        if (loadError)
            throw *loadError;
        co_return AccountInfo::fromJson(answer);
    }

    QCoro::Task<LmMessage> changePassword(PasswordChange change) override
    {
        changes << change;
        if (changeError)
            throw *changeError;
        co_return changeNotice.value_or(LmMessage{QStringLiteral("Parolanız güncellendi."), LmTone::ok});
    }
};

} // namespace lumora::test
