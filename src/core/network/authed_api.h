#pragma once

#include "core/network/access_token_source.h"
#include "core/network/api_client.h"
#include "core/network/off_thread.h"

#include <functional>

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

    // GET whose answer is checked and turned into a record by `read` on a worker thread, so a
    // large answer (the whole customer list) does not hold up the UI thread. Fails like get().
    template <typename T> QCoro::Task<T> getOffThread(QString path, std::function<T(const Json &)> read)
    {
        QString token = co_await requireToken(m_tokens);
        ApiClient::Answer answer = co_await m_api.getAnswer(std::move(path), std::move(token));
        auto work = [answer = std::move(answer), read = std::move(read)] {
            return read(ApiClient::unwrap(answer.status, answer.body));
        };
        QCoro::Task<T> reading = runOffThread(std::move(work));
        co_return co_await std::move(reading);
    }

    ApiClient &client() const { return m_api; }

    // The stored token, or the 401 "Oturum süresi doldu." failure. For repositories that call
    // ApiClient themselves.
    static QCoro::Task<QString> requireToken(AccessTokenSource &tokens);

private:
    ApiClient &m_api;
    AccessTokenSource &m_tokens;
};

} // namespace lumora
