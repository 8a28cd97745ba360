#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace lumora {

// One account of the shop as the users list shows it.
struct ManagedUser
{
    std::int64_t id = 0;
    QString name;
    std::optional<QString> email;
    std::optional<QString> username;
    bool owner = false;
    QStringList permissions; // in the server's order
    bool active = true;
    std::optional<QDateTime> lastLoginAt;
    bool isMe = false; // the signed-in user's own account

    // "Tüm yetkiler" for an owner, "Yetki verilmemiş" without keys, else the keys' labels.
    QString permissionLabel() const;

    static ManagedUser fromJson(const Json &object);
};

// Labels of permission keys in the given order, joined with ", "; an unknown key shows as itself.
QString permissionLabel(bool owner, const QStringList &permissions);

// What the users form sends.
struct UserInput
{
    std::optional<std::int64_t> id; // none for a new account
    QString name;
    QString username;
    QString email;
    QString password; // empty keeps the stored password
    bool owner = false;
    QStringList permissions;
    bool active = true;

    Json toJson() const;
};

} // namespace lumora
