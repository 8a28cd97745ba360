/*
 * Holds the chosen theme mode and tracks the system's brightness, two separate sources that signal
 * only when their value differs. The mode goes to and from QSettings as a short name. The
 * brightness starts as a guess from the palette's window colour; then a watch object, with one
 * variant for Linux and one for Windows, corrects it through report() and SystemBrightness::set().
 * On other platforms the guess stays.
 */
#include "core/theme/theme_controller.h"

#include <QGuiApplication>
#include <QPalette>
#include <QPointer>
#include <QSettings>
#include <QTimer>

#ifdef Q_OS_LINUX
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#endif

#ifdef Q_OS_WIN
#include <QWinEventNotifier>
#include <windows.h>
#endif

namespace lumora {

namespace {
constexpr auto kThemeModeKey = "theme_mode";
} // namespace

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::light:
        return QStringLiteral("light");
    case ThemeMode::dark:
        return QStringLiteral("dark");
    case ThemeMode::system:
        break;
    }
    return QStringLiteral("system");
}

std::optional<ThemeMode> themeModeFromName(const QString &name)
{
    // Compares against themeModeName, so reading and writing share one spelling. A new mode must
    // be added to this list too, or its saved name would load as system.
    for (ThemeMode mode : {ThemeMode::system, ThemeMode::light, ThemeMode::dark}) {
        if (name == themeModeName(mode))
            return mode;
    }
    return std::nullopt;
}

ThemeController::ThemeController(QObject *parent, QString organisation, QString application)
    : QObject(parent)
    , m_organisation(std::move(organisation))
    , m_application(std::move(application))
{
}

void ThemeController::setValue(ThemeMode mode)
{
    if (mode == m_value)
        return;
    m_value = mode;
    Q_EMIT valueChanged(mode);
}

QCoro::Task<> ThemeController::load()
{
    QSettings settings(QSettings::UserScope, m_organisation, m_application);
    ThemeMode mode = ThemeMode::system;
    if (settings.status() == QSettings::NoError) {
        const QVariant stored = settings.value(QLatin1String(kThemeModeKey));
        // Only a stored text counts; a number or a list under the key is no mode.
        if (stored.typeId() == QMetaType::QString)
            mode = themeModeFromName(stored.toString()).value_or(ThemeMode::system);
    }
    // Going through setValue keeps a load quiet when nothing differs: reading system into a fresh
    // controller emits no signal.
    setValue(mode);
    co_return;
}

QCoro::Task<> ThemeController::toggle(LmBrightness shown)
{
    // The brightness on screen decides, not the mode: system mode on a dark screen becomes light.
    // The result is a fixed mode, so toggling never leads back to system.
    const ThemeMode next = shown == LmBrightness::dark ? ThemeMode::light : ThemeMode::dark;
    setValue(next);
    QSettings settings(QSettings::UserScope, m_organisation, m_application);
    settings.setValue(QLatin1String(kThemeModeKey), themeModeName(next));
    settings.sync(); // a failure here only loses the choice at the next start
    co_return;
}

// ---------------------------------------------------------------------------------------------

class SystemBrightnessWatch : public QObject
{
    Q_OBJECT
public:
    // The owner is also the QObject parent, so the watch is deleted along with it.
    explicit SystemBrightnessWatch(SystemBrightness *owner)
        : QObject(owner)
        , m_owner(owner)
    {
    }

    void report(LmBrightness value) { m_owner->set(value); }

#ifdef Q_OS_LINUX
    void start()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        // Subscribing before the first read means that a change made while the read is under way
        // still arrives. The slot is named as text, so its signature here must match
        // portalSettingChanged.
        bus.connect(QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
                    QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("SettingChanged"), this,
                    SLOT(portalSettingChanged(QString, QString, QDBusVariant)));
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
        call << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
        // The call is asynchronous, so start-up does not wait for the portal. After 3000 ms
        // without an answer the reply counts as an error and the brightness already held stays.
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 3000), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            QDBusPendingReply<QVariant> reply = *w;
            if (!reply.isError())
                apply(reply.value());
            w->deleteLater();
        });
    }

    // The portal's values: 1 prefers dark, 2 prefers light, 0 has no preference (keep the palette's).
    void apply(QVariant value)
    {
        // The answer can be a variant wrapped in another variant, so layers come off until a plain
        // value is left. One that does not convert to a number changes nothing.
        while (value.canConvert<QDBusVariant>() && value.typeId() == qMetaTypeId<QDBusVariant>())
            value = value.value<QDBusVariant>().variant();
        bool ok = false;
        const uint scheme = value.toUInt(&ok);
        if (!ok)
            return;
        if (scheme == 1)
            report(LmBrightness::dark);
        else if (scheme == 2)
            report(LmBrightness::light);
    }

public Q_SLOTS:
    // The portal sends this signal for other settings as well, hence the check of both namespace
    // and key.
    void portalSettingChanged(const QString &ns, const QString &key, const QDBusVariant &value)
    {
        if (ns == QLatin1String("org.freedesktop.appearance") && key == QLatin1String("color-scheme"))
            apply(value.variant());
    }
#elif defined(Q_OS_WIN)
    // Either handle can still be null here, because start() may give up before creating it.
    ~SystemBrightnessWatch() override
    {
        if (m_key)
            RegCloseKey(m_key);
        if (m_event)
            CloseHandle(m_event);
    }

    void start()
    {
        // Reading comes first and does not use m_key, so the brightness is right even if the key
        // cannot be opened for watching.
        read();
        if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                          KEY_NOTIFY | KEY_QUERY_VALUE, &m_key)
            != ERROR_SUCCESS) {
            m_key = nullptr;
            return;
        }
        // An auto-reset event, initially unsignalled: it clears itself once a wait is satisfied,
        // so no ResetEvent is needed.
        m_event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!m_event)
            return;
        auto *notifier = new QWinEventNotifier(m_event, this);
        connect(notifier, &QWinEventNotifier::activated, this, [this] {
            read();
            arm();
        });
        arm();
    }

private:
    // One registration reports a single change, so it has to be renewed after each activation. The
    // final TRUE makes the call return at once and signal m_event later instead of blocking.
    void arm()
    {
        RegNotifyChangeKeyValue(m_key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, m_event, TRUE);
    }

    void read()
    {
        // A missing value or one of another type reports nothing and leaves the brightness as it
        // was. A stored 0 means dark, any other number light.
        DWORD data = 1;
        DWORD size = sizeof(data);
        if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                         L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &data, &size)
            == ERROR_SUCCESS)
            report(data == 0 ? LmBrightness::dark : LmBrightness::light);
    }

    HKEY m_key = nullptr;
    HANDLE m_event = nullptr;
#else
    void start() { }
#endif

private:
    SystemBrightness *m_owner;
};

SystemBrightness::SystemBrightness(QObject *parent)
    : QObject(parent)
{
    // Taken before the application sets a palette of its own.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // Lightness runs from 0 to 255: a window colour of #202020 has 32 and counts as dark,
        // #F0F0F0 has 240 and counts as light. Without a QGuiApplication there is no palette to
        // ask and the value stays light.
        const QColor window = QGuiApplication::palette().color(QPalette::Window);
        m_value = window.lightness() < 128 ? LmBrightness::dark : LmBrightness::light;
    }
    startPlatformWatch();
}

void SystemBrightness::set(LmBrightness value)
{
    if (value == m_value)
        return;
    m_value = value;
    Q_EMIT changed(value);
}

void SystemBrightness::startPlatformWatch()
{
    auto *watch = new SystemBrightnessWatch(this);
    m_watch = watch;
    watch->start();
}

} // namespace lumora

#include "theme_controller.moc"
