#pragma once

#include "core/theme/lm_brightness.h"

#include <QObject>
#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

namespace lumora {

// What the user chose: follow the operating system, or a fixed brightness.
enum class ThemeMode { system, light, dark };

QString themeModeName(ThemeMode mode);
// Exact, case-sensitive names only: anything else is no mode.
std::optional<ThemeMode> themeModeFromName(const QString &name);

// The theme mode of the application, kept in the preferences under "theme_mode".
class ThemeController : public QObject
{
    Q_OBJECT
public:
    // The preferences store is QSettings(organisation, application) in the user scope.
    explicit ThemeController(QObject *parent = nullptr, QString organisation = QStringLiteral("Lumora"),
                             QString application = QStringLiteral("Lumora"));

    ThemeMode value() const { return m_value; }
    // Notifies only when the value differs.
    void setValue(ThemeMode mode);

    // Reads the saved mode; a missing or unknown entry gives `system`. Never throws.
    QCoro::Task<> load();
    // `shown` is the brightness on screen at the moment of the click. The new mode is in force at
    // once and saved afterwards; a failed save is ignored.
    QCoro::Task<> toggle(LmBrightness shown);

Q_SIGNALS:
    void valueChanged(lumora::ThemeMode mode);

private:
    ThemeMode m_value = ThemeMode::system;
    QString m_organisation;
    QString m_application;
};

// The operating system's light or dark preference, with change notification.
// Windows: the registry value "AppsUseLightTheme"; Linux: the freedesktop portal's colour scheme,
// else the lightness of the window colour of the palette the application started with.
class SystemBrightness : public QObject
{
    Q_OBJECT
public:
    explicit SystemBrightness(QObject *parent = nullptr);

    LmBrightness value() const { return m_value; }

Q_SIGNALS:
    void changed(lumora::LmBrightness value);

private:
    void set(LmBrightness value);
    void startPlatformWatch();
    friend class SystemBrightnessWatch;
    LmBrightness m_value = LmBrightness::light;
    QObject *m_watch = nullptr; // the platform's listener, a child of this object
};

} // namespace lumora
