#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QString>

#include <optional>

namespace lumora {

// Where the sign-in token is kept between runs. Failures of the store are plain errors
// (CredentialError from credential_store.h), never ApiException.
class TokenStorage
{
public:
    virtual ~TokenStorage() = default;

    // Only a valid, unexpired token is ever returned; anything else stored is deleted.
    virtual QCoro::Task<std::optional<QString>> read() = 0;
    virtual QCoro::Task<> write(QString token, QDateTime expiresAt) = 0;
    // "delete"; nothing stored counts as done.
    virtual QCoro::Task<> del() = 0;
};

} // namespace lumora
