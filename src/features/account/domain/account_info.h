#pragma once

#include "core/json/json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace lumora {

// The signed-in user's own account.
struct AccountInfo
{
    QString name;
    QString email;
    bool owner = false;
    std::optional<QDateTime> lastLoginAt;

    // `object` may be null (treated as empty).
    static AccountInfo fromJson(const Json &object);
};

// A password change, each text exactly as typed; the server checks everything.
struct PasswordChange
{
    QString current;
    QString newPassword;
    QString repeat;

    Json toJson() const;
};

} // namespace lumora
