/*
 * Reads an account from the server's JSON and writes a password change back as JSON.
 */
#include "features/account/domain/account_info.h"

namespace lumora {

AccountInfo AccountInfo::fromJson(const Json &object)
{
    AccountInfo a;
    if (object.is_null())
        return a;
    json::toObject(object, "account");
    a.name = json::text(object, "name");
    a.email = json::text(object, "email");
    const Json *role = json::member(object, "role");
    // A missing, non-string or different role leaves `owner` false; is_string() must come first,
    // since get_ref() throws on another kind.
    a.owner = role && role->is_string() && role->get_ref<const std::string &>() == "owner";
    a.lastLoginAt = json::optDateTime(object, "last_login_at");
    return a;
}

Json PasswordChange::toJson() const
{
    Json o = Json::object();
    o["current"] = json::ss(current);
    o["new"] = json::ss(newPassword);
    o["repeat"] = json::ss(repeat);
    return o;
}

} // namespace lumora
