#pragma once

#include "core/network/access_token_source.h"
#include "features/auth/domain/auth_user.h"

#include <QCoroTask>
#include <optional>

namespace lumora {

// Sign-in against the server; the token lives only in the token storage.
class AuthRepository : public AccessTokenSource
{
public:
    virtual QCoro::Task<AuthUser> login(QString login, QString password) = 0;
    virtual QCoro::Task<std::optional<AuthUser>> restoreSession() = 0;
    virtual QCoro::Task<> logout() = 0;
};

} // namespace lumora
