#pragma once

#include "app_repositories.h"
#include "features/auth/domain/auth_user.h"
#include "features/shell/section_screens.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <chrono>
#include <optional>

namespace lumora {

class LmThemeDriver;
class SystemBrightness;
class ThemeController;
class UpdateController;

// The root of the window: the start screen while the saved session is restored, then the login
// page or the panel. Owns the signed-in user and the sign-out.
class LumoraApp : public QWidget
{
    Q_OBJECT

public:
    enum class View { start, login, panel };

    // `repositories.auth` is required; `theme`, `update` and the services may be null in tests.
    LumoraApp(AppRepositories repositories, ThemeController *theme, UpdateController *update, AppServices services = {},
              QWidget *parent = nullptr);
    ~LumoraApp() override;

    // How long the start screen waits for an unreachable server: attempts and the pause between.
    void setRestoreRetry(int attempts, std::chrono::milliseconds pause);

    View view() const { return m_view; }
    const std::optional<AuthUser> &user() const { return m_user; }
    const std::optional<QString> &message() const { return m_message; }
    // The widget that fills the root now: start screen, login page or panel shell.
    QWidget *content() const { return m_content; }

    // Ends the session and returns to the login page; what the panel's sign-out buttons call.
    QCoro::Task<> logout();

Q_SIGNALS:
    void viewChanged(lumora::LumoraApp::View view);

protected:
    void showEvent(QShowEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void startRestore();
    QCoro::Task<> restore();
    QCoro::Task<std::optional<AuthUser>> restoreWhenOnline();
    void home();
    void loggedIn(const AuthUser &user);
    void toggleTheme();
    void closeDialogs();
    QWidget *startScreen();

    AppRepositories m_repositories;
    AuthRepository &m_auth;
    ThemeController *m_theme;
    UpdateController *m_update;
    AppServices m_services;
    SystemBrightness *m_systemBrightness = nullptr;
    LmThemeDriver *m_themeDriver = nullptr;

    bool m_loading = true;
    bool m_restoreScheduled = false;
    bool m_restoreStarted = false;
    std::optional<AuthUser> m_user;
    std::optional<QString> m_message;
    View m_view = View::start;
    // Counts sign-outs: a shell's sign-out request counts only for the session it was built for,
    // so a late 401 of an ending session never ends the next one.
    quint64 m_session = 0;
    QPointer<QWidget> m_content;

    int m_restoreAttempts = 12;
    std::chrono::milliseconds m_restorePause = std::chrono::seconds(5);
};

} // namespace lumora
