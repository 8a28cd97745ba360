/*
 * Holds the panel's fixed menu and cuts it down to what one user may reach. The shell gives
 * menuFor() to the sidebar and looks up ids in the list from sectionsFor(), so an id outside the
 * user's permissions resolves to the first entry in that list instead of opening. Both lists pass
 * through isVisible(), which keeps the sidebar and the reachable sections in agreement.
 */
#include "features/shell/menu_items.h"

namespace lumora {

const QList<MenuGroup> &menuGroups()
{
    // Built on the first call and then shared, so the returned reference stays valid.
    static const QList<MenuGroup> groups{
        {QString(), {{section::genel, QStringLiteral("Genel bakış"), QStringLiteral("grid"), QString()}}},
        {QStringLiteral("Atölye"),
         {{section::isler, QStringLiteral("İşler"), QStringLiteral("scissors"), QStringLiteral("isler")},
          {section::musteriler, QStringLiteral("Müşteriler"), QStringLiteral("users"), QStringLiteral("musteriler")}}},
        {QStringLiteral("İletişim"),
         {{section::sms, QStringLiteral("SMS"), QStringLiteral("message"), QStringLiteral("sms")}}},
        {QStringLiteral("Yönetim"),
         {{section::kullanicilar, QStringLiteral("Kullanıcılar"), QStringLiteral("shield"),
           QStringLiteral("kullanicilar")},
          {section::ayarlar, QStringLiteral("Ayarlar"), QStringLiteral("settings"), QStringLiteral("ayarlar")},
          {section::hesabim, QStringLiteral("Hesabım"), QStringLiteral("user"), QString()}}},
    };
    return groups;
}

const MenuItem &newWorkItem()
{
    static const MenuItem item{section::yeniIs, QStringLiteral("Yeni iş"), QStringLiteral("plus"), QString()};
    return item;
}

bool isVisible(const MenuItem &entry, const AuthUser &user)
{
    return entry.permission.isEmpty() || user.can(entry.permission);
}

QList<MenuGroup> menuFor(const AuthUser &user)
{
    QList<MenuGroup> kept;
    for (const MenuGroup &group : menuGroups()) {
        MenuGroup visible{group.title, {}};
        for (const MenuItem &entry : group.items) {
            if (isVisible(entry, user))
                visible.items.append(entry);
        }
        if (!visible.items.isEmpty())
            kept.append(visible);
    }
    return kept;
}

QList<MenuItem> sectionsFor(const AuthUser &user)
{
    QList<MenuItem> sections;
    for (const MenuGroup &group : menuFor(user))
        sections.append(group.items);
    // Added without asking isVisible(): its permission is empty, so the check would pass for every
    // user.
    sections.append(newWorkItem());
    return sections;
}

MenuItem resolveSection(const QList<MenuItem> &sections, const QString &sectionId)
{
    for (const MenuItem &entry : sections) {
        if (entry.id == sectionId)
            return entry;
    }
    // first() must not be called on an empty list, so without sections the entry comes from the
    // unfiltered menu.
    return sections.isEmpty() ? menuGroups().first().items.first() : sections.first();
}

QString turkishUpper(const QString &text)
{
    QString dotted = text;
    // toUpper() ignores the locale and would make a plain "I" of "i"; the dotless "ı" already
    // becomes "I" there.
    dotted.replace(QChar(u'i'), QChar(u'İ'));
    return dotted.toUpper();
}

} // namespace lumora
