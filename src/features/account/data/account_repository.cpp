/*
 * Maps each account call to one request and hands the JSON answer to a parser; an exception from
 * the request passes through co_await to whoever awaits the task.
 */
#include "features/account/data/account_repository.h"

namespace lumora {

QCoro::Task<AccountInfo> RemoteAccountRepository::load()
{
    const Json result = co_await m_api.get(QStringLiteral("account"));
    co_return AccountInfo::fromJson(json::objectOr(result, "account"));
}

QCoro::Task<LmMessage> RemoteAccountRepository::changePassword(PasswordChange change)
{
    const Json result = co_await m_api.post(QStringLiteral("account/password"), change.toJson());
    co_return LmMessage::noticeOr(result, QStringLiteral("Parolanız güncellendi."));
}

} // namespace lumora
