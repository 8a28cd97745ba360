#pragma once

// Preferences a test writes go to a folder of its own, never to the real user's.

#include <QCoreApplication>
#include <QSettings>
#include <QString>

namespace lumora::test {

// Points QSettings, native and INI alike, at `dir` for the organisation "Lumora" and `application`.
inline void keepPreferencesIn(const QString &dir, const QString &application = QStringLiteral("Lumora"))
{
    QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
    QCoreApplication::setApplicationName(application);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir);
}

} // namespace lumora::test
