#include "features/auth/data/auth_repository.h"

#include <exception>

namespace lumora {

namespace {

// A member that is a text or absent (null counts as absent); another kind is a parse error.
std::optional<QString> textOrAbsent(const Json &object, const char *key)
{
    const Json *m = json::member(object, key);
    if (!m || m->is_null())
        return std::nullopt;
    if (!m->is_string())
        throw ParseError(std::string("'") + key + "' must be a text");
    return json::qs(m->get<std::string>());
}

} // namespace

QCoro::Task<AuthUser> RemoteAuthRepository::login(QString login, QString password)
{
    Json body = Json::object();
    body["login"] = json::ss(login);
    body["password"] = json::ss(password);
    const Json data = co_await m_api.post(QStringLiteral("auth/login"), std::move(body));

    const std::optional<QString> token = textOrAbsent(data, "token");
    const QString expiresText = textOrAbsent(data, "expires_at").value_or(QString());
    const std::optional<QDateTime> expiresAt = json::parseDateTime(expiresText);
    const Json *user = json::member(data, "user");
    // An empty token is as useless as none: it would sign in and fail the very next call.
    if (!token || token->isEmpty() || !expiresAt || !user || !user->is_object())
        throw ApiException(apitext::invalidAnswer);

    co_await m_storage.write(*token, *expiresAt);
    m_api.forgetAnswers();

    std::exception_ptr failure;
    try {
        co_return AuthUser::fromJson(*user);
    } catch (...) {
        failure = std::current_exception();
    }
    // The login is reported as failed, so it must not come back signed in at the next start.
    try {
        co_await m_storage.del();
    } catch (...) {
    }
    std::rethrow_exception(failure);
}

QCoro::Task<std::optional<AuthUser>> RemoteAuthRepository::restoreSession()
{
    const std::optional<QString> token = co_await m_storage.read();
    if (!token)
        co_return std::nullopt;

    Json data;
    bool unauthorized = false;
    try {
        data = co_await m_api.get(QStringLiteral("auth/me"), *token);
    } catch (const ApiException &e) {
        if (!e.isUnauthorized())
            throw; // unreachable and the like: keep the token for a later attempt
        unauthorized = true;
    }
    if (unauthorized) {
        co_await m_storage.del();
        co_return std::nullopt;
    }
    const Json *user = json::member(data, "user");
    co_return AuthUser::fromJson(user ? *user : Json());
}

QCoro::Task<> RemoteAuthRepository::logout()
{
    const std::optional<QString> token = co_await m_storage.read();
    std::exception_ptr failure;
    if (token) {
        try {
            co_await m_api.post(QStringLiteral("auth/logout"), std::nullopt, *token);
        } catch (const ApiException &) {
            // The local sign-out goes on whether or not the server agreed.
        } catch (...) {
            failure = std::current_exception();
        }
    }
    m_api.forgetAnswers();
    co_await m_storage.del();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<std::optional<QString>> RemoteAuthRepository::accessToken()
{
    co_return co_await m_storage.read();
}

} // namespace lumora
