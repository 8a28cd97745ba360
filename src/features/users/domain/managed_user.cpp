/*
 * Translates accounts between JSON and the form's types, and puts their permissions into words.
 * Reading fills a user field by field and falls back to defaults for a role or status it cannot
 * use, but throws on a permission that is not text. Writing builds the body that the repository
 * sends.
 */
#include "features/users/domain/managed_user.h"

#include "features/auth/domain/auth_user.h"

namespace lumora {

QString permissionLabel(bool owner, const QStringList &permissions)
{
    if (owner)
        return QStringLiteral("Tüm yetkiler");
    if (permissions.isEmpty())
        return QStringLiteral("Yetki verilmemiş");
    QStringList labels;
    labels.reserve(permissions.size());
    for (const QString &key : permissions) {
        QString label = key;
        for (const PermissionInfo &info : permissionCatalog()) {
            if (info.key == key) {
                label = info.label;
                break;
            }
        }
        labels.append(label);
    }
    return labels.join(QStringLiteral(", "));
}

QString ManagedUser::permissionLabel() const
{
    // Qualified because the member hides the free function of the same name.
    return lumora::permissionLabel(owner, permissions);
}

ManagedUser ManagedUser::fromJson(const Json &object)
{
    json::toObject(object, "user");
    ManagedUser u;
    u.id = json::requiredInt(object, "id");
    u.name = json::text(object, "name");
    u.email = json::optionalText(object, "email");
    u.username = json::optionalText(object, "username");
    const Json *role = json::member(object, "role");
    // Only the exact text "owner" makes an owner; a missing role or one of another type reads as
    // staff.
    u.owner = role && role->is_string() && role->get_ref<const std::string &>() == "owner";
    for (const Json &key : json::arrayOr(object, "permissions")) {
        if (!key.is_string())
            throw ParseError("'permissions' must hold texts");
        u.permissions.append(json::textForm(key));
    }
    // Accepts true and false as well as numbers, so 0 is passive and 1 active. A missing status or
    // another type keeps the default, active.
    if (const Json *status = json::member(object, "status")) {
        if (status->is_boolean())
            u.active = status->get<bool>();
        else if (status->is_number())
            u.active = status->get<double>() != 0;
    }
    u.lastLoginAt = json::optDateTime(object, "last_login_at");
    const Json *isMe = json::member(object, "is_me");
    u.isMe = isMe && isMe->is_boolean() && isMe->get<bool>();
    return u;
}

Json UserInput::toJson() const
{
    Json o = Json::object();
    o["name"] = json::ss(name);
    o["username"] = json::ss(username);
    o["email"] = json::ss(email);
    if (!password.isEmpty())
        o["password"] = json::ss(password);
    o["role"] = owner ? "owner" : "staff";
    Json keys = Json::array();
    // An owner goes out with an empty list even when the input still carries ticked keys.
    if (!owner) {
        for (const QString &key : permissions)
            keys.push_back(json::ss(key));
    }
    o["permissions"] = std::move(keys);
    o["status"] = active;
    return o;
}

} // namespace lumora
