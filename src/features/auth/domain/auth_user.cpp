/*
 * Reads the signed-in user out of a server answer and decides what that user may do.
 * AuthUser::fromJson checks the object and starts from the defaults in the class, so an absent
 * name, role or business name leaves its default in place. can() then combines the role with the
 * set of granted keys, while the catalog supplies the keys and their texts for display.
 */
#include "features/auth/domain/auth_user.h"

namespace lumora {

const QList<PermissionInfo> &permissionCatalog()
{
    static const QList<PermissionInfo> catalog{
        {QStringLiteral("isler"), QStringLiteral("İşler"), QStringLiteral("İş ekleme, düzenleme ve durum değiştirme")},
        {QStringLiteral("musteriler"), QStringLiteral("Müşteriler"), QStringLiteral("Müşteri ekleme ve düzenleme")},
        {QStringLiteral("odeme"), QStringLiteral("Ödemeler ve ciro"),
         QStringLiteral("Ödeme alma; ciro ve alacak rakamlarını görme")},
        {QStringLiteral("sms"), QStringLiteral("SMS"), QStringLiteral("Toplu SMS gönderme ve SMS kayıtları")},
        {QStringLiteral("silme"), QStringLiteral("Silme"), QStringLiteral("İş, müşteri ve ödeme kaydı silme")},
        {QStringLiteral("ayarlar"), QStringLiteral("Ayarlar"), QStringLiteral("İşletme bilgileri ve SMS şablonları")},
    };
    return catalog;
}

namespace {

// A member that must be a text when present; absent and null give no value.
std::optional<QString> textMember(const Json &object, const char *key)
{
    const Json *m = json::member(object, key);
    if (!m || m->is_null())
        return std::nullopt;
    if (!m->is_string())
        throw ParseError(std::string("'") + key + "' must be a text");
    return json::textForm(*m);
}

} // namespace

AuthUser AuthUser::fromJson(const Json &object)
{
    // The results of this check, of the id and of the e-mail below are dropped: they are read for
    // validation and not stored.
    json::toObject(object, "user");
    const Json business = json::objectOr(object, "business");
    json::requiredInt(object, "id");

    AuthUser user;
    textMember(object, "email");
    if (auto name = textMember(object, "name"))
        user.m_name = *name;
    // Without a role the user stays "staff", so a incomplete answer does not make an owner.
    if (auto role = textMember(object, "role"))
        user.m_role = *role;
    for (const Json &p : json::arrayOr(object, "permissions")) {
        if (!p.is_string())
            throw ParseError("'permissions' must hold texts");
        user.m_permissions.insert(json::textForm(p));
    }
    if (auto businessName = textMember(business, "name"))
        user.m_businessName = *businessName;
    return user;
}

AuthUser AuthUser::withBusinessName(const QString &name) const
{
    AuthUser user = *this;
    // Blankness is tested on the trimmed name, but the name is stored as given, outer spaces
    // included.
    user.m_businessName = name.trimmed().isEmpty() ? QStringLiteral("Lumora") : name;
    return user;
}

bool AuthUser::can(const QString &key) const
{
    if (isOwner())
        return true;
    // Managing users stays with the owner: the key is refused here even if the server listed it
    // among the permissions.
    if (key == QLatin1String("kullanicilar"))
        return false;
    return m_permissions.contains(key);
}

} // namespace lumora
