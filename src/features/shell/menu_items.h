#pragma once

#include "core/navigation/section.h"
#include "features/auth/domain/auth_user.h"

#include <QList>
#include <QString>

namespace lumora {

// One section of the panel as the sidebar shows it.
struct MenuItem
{
    QString id;
    QString label;
    QString icon;
    QString permission; // empty: everyone may see it

    bool operator==(const MenuItem &) const = default;
};

// A titled run of menu entries; the first group's title is empty.
struct MenuGroup
{
    QString title;
    QList<MenuItem> items;

    bool operator==(const MenuGroup &) const = default;
};

// The whole menu, before any permission is applied.
const QList<MenuGroup> &menuGroups();
// The section that is opened by the "Yeni iş" buttons and has no menu entry.
const MenuItem &newWorkItem();

bool isVisible(const MenuItem &entry, const AuthUser &user);

// The groups the user may see, in menu order, each with only its visible entries; empty groups
// are dropped.
QList<MenuGroup> menuFor(const AuthUser &user);

// Every section the user can reach: the visible entries in menu order, then "yeni-is".
QList<MenuItem> sectionsFor(const AuthUser &user);

// The entry shown for `sectionId`: the matching section, else the first one (the dashboard).
MenuItem resolveSection(const QList<MenuItem> &sections, const QString &sectionId);

// Upper case by the Turkish rule: every "i" becomes "İ" first, so "İletişim" reads "İLETİŞİM".
QString turkishUpper(const QString &text);

} // namespace lumora
