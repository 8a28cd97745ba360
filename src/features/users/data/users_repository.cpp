/*
 * Maps each repository operation to one request on the "users" resource: listing turns the reply's
 * items into users, while saving and deleting return a message for the screen. Nothing is caught
 * here, so an exception from a request or from parsing reaches whoever awaits the task.
 */
#include "features/users/data/users_repository.h"

namespace lumora {

QCoro::Task<QList<ManagedUser>> RemoteUsersRepository::list()
{
    const Json result = co_await m_api.get(QStringLiteral("users"));
    QList<ManagedUser> out;
    for (const Json &row : json::arrayOr(result, "items"))
        out.append(ManagedUser::fromJson(json::toObject(row, "items")));
    co_return out;
}

QCoro::Task<LmMessage> RemoteUsersRepository::save(UserInput input)
{
    // The id alone picks the request: none means POST to users, id 7 means PUT to users/7.
    const bool isNew = !input.id.has_value();
    Json result;
    if (isNew)
        result = co_await m_api.post(QStringLiteral("users"), input.toJson());
    else
        result = co_await m_api.put(QStringLiteral("users/") + QString::number(*input.id), input.toJson());
    co_return LmMessage::noticeOr(result, isNew ? QStringLiteral("Kullanıcı eklendi.")
                                                : QStringLiteral("Kullanıcı güncellendi."));
}

QCoro::Task<LmMessage> RemoteUsersRepository::remove(std::int64_t id)
{
    const Json result = co_await m_api.del(QStringLiteral("users/") + QString::number(id));
    co_return LmMessage::noticeOr(result, QStringLiteral("Kullanıcı silindi."));
}

} // namespace lumora
