#pragma once

#include "core/network/access_token_source.h"
#include "core/network/api_client.h"

namespace lumora {

// ApiClient with the stored token attached; fails with "Oturum süresi doldu." (401) when there is none.
class AuthedApi
{
public:
    AuthedApi(ApiClient &api, AccessTokenSource &tokens)
        : m_api(api)
        , m_tokens(tokens)
    {
    }

    QCoro::Task<Json> get(QString path);
    QCoro::Task<Json> post(QString path, ApiClient::Body body = std::nullopt);
    QCoro::Task<Json> put(QString path, ApiClient::Body body = std::nullopt);
    QCoro::Task<Json> del(QString path);

    ApiClient &client() const { return m_api; }

    // The stored token, or the 401 "Oturum süresi doldu." failure. For repositories that call
    // ApiClient themselves.
    static QCoro::Task<QString> requireToken(AccessTokenSource &tokens);

private:
    ApiClient &m_api;
    AccessTokenSource &m_tokens;
};

} // namespace lumora
