/*
 * Keeps callers apart from the transport: they work against the abstract interface, and the remote
 * implementation carries the calls out through the AuthedApi it holds.
 */
#pragma once

#include "core/network/authed_api.h"
#include "core/network/lm_message.h"
#include "features/users/domain/managed_user.h"

#include <QCoroTask>
#include <QList>

namespace lumora {

class UsersRepository
{
public:
    virtual ~UsersRepository() = default;
    virtual QCoro::Task<QList<ManagedUser>> list() = 0;
    // Taken by value, so the coroutine owns its copy while the request is pending.
    virtual QCoro::Task<LmMessage> save(UserInput input) = 0;
    virtual QCoro::Task<LmMessage> remove(std::int64_t id) = 0;
};

class RemoteUsersRepository : public UsersRepository
{
public:
    explicit RemoteUsersRepository(AuthedApi api)
        : m_api(api)
    {
    }

    QCoro::Task<QList<ManagedUser>> list() override;
    QCoro::Task<LmMessage> save(UserInput input) override;
    QCoro::Task<LmMessage> remove(std::int64_t id) override;

private:
    AuthedApi m_api;
};

} // namespace lumora
