/*
 * Puts the stored token on API calls: each verb awaits requireToken first and then hands over to
 * the same verb of ApiClient, so without a token no request goes out.
 */
#include "core/network/authed_api.h"

namespace lumora {

QCoro::Task<QString> AuthedApi::requireToken(AccessTokenSource &tokens)
{
    std::optional<QString> token = co_await tokens.accessToken();
    // An empty token counts as none. Status 401 makes isUnauthorized() true, just as when the
    // server itself answers 401.
    if (!token || token->isEmpty())
        throw ApiException(apitext::sessionExpired, 401, false);
    co_return *token;
}

QCoro::Task<Json> AuthedApi::get(QString path)
{
    QString token = co_await requireToken(m_tokens);
    co_return co_await m_api.get(std::move(path), std::move(token));
}

QCoro::Task<Json> AuthedApi::post(QString path, ApiClient::Body body)
{
    QString token = co_await requireToken(m_tokens);
    co_return co_await m_api.post(std::move(path), std::move(body), std::move(token));
}

QCoro::Task<Json> AuthedApi::put(QString path, ApiClient::Body body)
{
    QString token = co_await requireToken(m_tokens);
    co_return co_await m_api.put(std::move(path), std::move(body), std::move(token));
}

QCoro::Task<Json> AuthedApi::del(QString path)
{
    QString token = co_await requireToken(m_tokens);
    co_return co_await m_api.del(std::move(path), std::move(token));
}

} // namespace lumora
