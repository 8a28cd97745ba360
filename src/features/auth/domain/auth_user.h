#pragma once

#include "core/json/json.h"

#include <QList>
#include <QSet>
#include <QString>

namespace lumora {

struct PermissionInfo
{
    QString key;
    QString label;
    QString description;
};

// The keys an owner can grant, in the order the users form shows them.
const QList<PermissionInfo> &permissionCatalog();

// The signed-in person as the server describes them.
class AuthUser
{
public:
    // `object` is the "user" member of the login or restore answer. Throws ParseError.
    static AuthUser fromJson(const Json &object);

    const QString &name() const { return m_name; }
    const QString &role() const { return m_role; }
    const QSet<QString> &permissions() const { return m_permissions; }
    const QString &businessName() const { return m_businessName; }

    // The same user under the shop's new name (after the settings were saved); a blank name
    // keeps the default "Lumora".
    AuthUser withBusinessName(const QString &name) const;

    bool isOwner() const { return m_role == QLatin1String("owner"); }
    bool can(const QString &key) const;

private:
    QString m_name;
    QString m_role = QStringLiteral("staff");
    QSet<QString> m_permissions;
    QString m_businessName = QStringLiteral("Lumora");
};

} // namespace lumora
