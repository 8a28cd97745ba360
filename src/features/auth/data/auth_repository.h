#pragma once

#include "core/network/access_token_source.h"
#include "core/network/api_client.h"
#include "core/storage/token_storage.h"
#include "features/auth/domain/auth_user.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace lumora {

// Sign-in, session restore and sign-out; hands out the stored token to every server call.
class AuthRepository : public AccessTokenSource
{
public:
    // `login` as the caller gives it, `password` untouched. Throws ApiException, ParseError or
    // CredentialError.
    virtual QCoro::Task<AuthUser> login(QString login, QString password) = 0;
    // The user of the stored token, or none when there is no (longer a) valid one.
    virtual QCoro::Task<std::optional<AuthUser>> restoreSession() = 0;
    // Always forgets the stored token, whatever the server says.
    virtual QCoro::Task<> logout() = 0;
};

// AuthRepository over the API server. Keeps no state: the token lives only in the storage and
// is read afresh on every call.
class RemoteAuthRepository : public AuthRepository
{
public:
    RemoteAuthRepository(ApiClient &api, TokenStorage &storage)
        : m_api(api)
        , m_storage(storage)
    {
    }

    QCoro::Task<AuthUser> login(QString login, QString password) override;
    QCoro::Task<std::optional<AuthUser>> restoreSession() override;
    QCoro::Task<> logout() override;
    QCoro::Task<std::optional<QString>> accessToken() override;

private:
    ApiClient &m_api;
    TokenStorage &m_storage;
};

} // namespace lumora
