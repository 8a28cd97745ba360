#pragma once

#include "core/storage/credential_store.h"
#include "core/storage/token_storage.h"

#include <QThreadPool>

#include <memory>

namespace lumora {

// The token in the system's credential store: the Windows Credential Manager, or the Secret
// Service on Linux. The only code that touches that store.
//
// The store's calls can block (a D-Bus round trip, or a keyring waiting to be unlocked), so they
// run on one worker thread of our own and are awaited; one thread keeps them in call order.
class SecureTokenStorage : public TokenStorage
{
public:
    SecureTokenStorage();
    // For tests: another backend than the platform's.
    explicit SecureTokenStorage(std::unique_ptr<credential::Backend> backend);
    ~SecureTokenStorage() override;

    QCoro::Task<std::optional<QString>> read() override;
    QCoro::Task<> write(QString token, QDateTime expiresAt) override;
    QCoro::Task<> del() override;

private:
    std::shared_ptr<credential::TokenStore> m_store;
    QThreadPool m_worker;
};

} // namespace lumora
