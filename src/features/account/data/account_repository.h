/*
 * Puts an abstract interface between the account screen and the server, so the screen depends on
 * the two operations and not on how they are sent.
 */
#pragma once

#include "core/network/authed_api.h"
#include "core/network/lm_message.h"
#include "features/account/domain/account_info.h"

#include <QCoroTask>

namespace lumora {

class AccountRepository
{
public:
    virtual ~AccountRepository() = default;
    virtual QCoro::Task<AccountInfo> load() = 0;
    // The server's notice, or "Parolanız güncellendi." when it sends none.
    virtual QCoro::Task<LmMessage> changePassword(PasswordChange change) = 0;
};

class RemoteAccountRepository : public AccountRepository
{
public:
    explicit RemoteAccountRepository(AuthedApi api)
        : m_api(api)
    {
    }

    QCoro::Task<AccountInfo> load() override;
    // By value, so the coroutine owns the texts and doesn't depend on the caller's object while
    // suspended.
    QCoro::Task<LmMessage> changePassword(PasswordChange change) override;

private:
    AuthedApi m_api;
};

} // namespace lumora
