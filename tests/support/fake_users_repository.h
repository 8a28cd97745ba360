/*
 * Answers user-management calls at once from preset values; saves and removals are recorded but do
 * not change the list, which stays as the test set it.
 */
#pragma once

#include "core/network/api_exception.h"
#include "features/users/data/users_repository.h"

#include <optional>

namespace lumora::test {

class FakeUsersRepository : public UsersRepository
{
public:
    QList<ManagedUser> users;
    std::optional<ApiException> listError;
    int listCalls = 0;

    QList<UserInput> saved;
    std::optional<ApiException> saveError;
    QList<std::int64_t> removed;
    std::optional<ApiException> removeError;

    QCoro::Task<QList<ManagedUser>> list() override
    {
        ++listCalls;
        if (listError)
            throw *listError;
        // Returns a temporary copy, since QCoro may move from an lvalue given to co_return and
        // would empty the member.
        co_return QList<ManagedUser>(users);
    }

    QCoro::Task<LmMessage> save(UserInput input) override
    {
        // Recorded before the error check, so a refused save still shows up here.
        saved << input;
        if (saveError)
            throw *saveError;
        co_return LmMessage{input.id ? QStringLiteral("Kullanıcı güncellendi.") : QStringLiteral("Kullanıcı eklendi.")};
    }

    QCoro::Task<LmMessage> remove(std::int64_t id) override
    {
        removed << id;
        if (removeError)
            throw *removeError;
        co_return LmMessage{QStringLiteral("Kullanıcı silindi.")};
    }
};

} // namespace lumora::test
