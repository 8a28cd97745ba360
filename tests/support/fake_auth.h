/*
 * Stands in for the auth repository in tests, with answers the test queues beforehand. A login or
 * restore call counts itself, takes its answer, waits out the shared delay and only then returns a
 * user or throws. The queued answers can be built with makeUser, failWith and networkFailure. A
 * successful login stores a token that accessToken hands out until logout clears it; restoring a
 * session leaves the token as it was.
 */
#pragma once

#include "core/json/json.h"
#include "core/network/api_exception.h"
#include "features/auth/data/auth_repository.h"

#include <QCoroTimer>

#include <chrono>
#include <deque>
#include <functional>
#include <variant>

namespace lumora::test {

inline AuthUser makeUser(const char *role, std::initializer_list<const char *> permissions = {},
                         const char *name = "Selin Aydın")
{
    Json perms = Json::array();
    for (const char *p : permissions)
        perms.push_back(p);
    return AuthUser::fromJson(Json{
        {"id", 1}, {"name", name}, {"role", role}, {"permissions", perms}, {"business", {{"name", "Lumora Terzi"}}}});
}

inline ApiException networkFailure()
{
    return ApiException(apitext::unreachable, std::nullopt, true);
}

// What one call of the fake gives: a user, no user, or an exception.
using AuthOutcome = std::variant<std::optional<AuthUser>, std::exception_ptr>;

// Keeps the type E inside the exception pointer, so a catch for that type matches when the call
// rethrows it.
template <typename E> AuthOutcome failWith(E error)
{
    return std::make_exception_ptr(std::move(error));
}

// AuthRepository whose answers are scripted per call; each call may take a while.
class FakeAuthRepository : public AuthRepository
{
public:
    std::deque<AuthOutcome> restoreAnswers;
    std::deque<AuthOutcome> loginAnswers;
    std::chrono::milliseconds delay{0};
    bool logoutFails = false;

    int restoreCalls = 0;
    int loginCalls = 0;
    int logoutCalls = 0;
    QString lastLogin;
    QString lastPassword;
    std::optional<QString> token;

    QCoro::Task<AuthUser> login(QString login, QString password) override
    {
        ++loginCalls;
        lastLogin = login;
        lastPassword = password;
        // Taken before the wait, so overlapping calls get their answers in the order they were
        // made, not the order they finish.
        AuthOutcome answer = take(loginAnswers);
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        if (auto *error = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*error);
        // Reached only on success: a failed login leaves the earlier token in place.
        token = QStringLiteral("token");
        co_return *std::get<std::optional<AuthUser>>(answer);
    }

    QCoro::Task<std::optional<AuthUser>> restoreSession() override
    {
        ++restoreCalls;
        AuthOutcome answer = take(restoreAnswers);
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        if (auto *error = std::get_if<std::exception_ptr>(&answer))
            std::rethrow_exception(*error);
        co_return std::get<std::optional<AuthUser>>(answer);
    }

    QCoro::Task<> logout() override
    {
        ++logoutCalls;
        if (delay.count() > 0)
            co_await QCoro::sleepFor(delay);
        // Cleared before the failure is thrown, so a logout that fails still leaves no token.
        token.reset();
        if (logoutFails)
            throw networkFailure();
    }

    QCoro::Task<std::optional<QString>> accessToken() override { co_return token; }

private:
    // The last answer stays queued and repeats: with A and B scripted, three calls give A, B, B.
    // An empty queue gives no user.
    static AuthOutcome take(std::deque<AuthOutcome> &answers)
    {
        if (answers.empty())
            return std::optional<AuthUser>();
        AuthOutcome next = answers.front();
        if (answers.size() > 1)
            answers.pop_front();
        return next;
    }
};

} // namespace lumora::test
