#pragma once

#include "core/network/lm_message.h"
#include "features/auth/domain/auth_user.h"
#include "features/customers/domain/customer.h"
#include "features/shell/menu_items.h"
#include "features/shell/section_screens.h"
#include "features/shell/shell_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <optional>

class QShortcut;
class QVBoxLayout;

namespace lumora {

struct AppRepositories;
class UpdateController;

class LmButton;
class LmIconButton;
class LmLabel;
class ShellSidebar;
class ShellDrawer;

// The window of a signed-in user: sidebar (or drawer), header and the current section's screen.
// The only place that moves the user between sections.
class PanelShell : public QWidget
{
    Q_OBJECT

public:
    // Below this width the sidebar becomes a drawer.
    static constexpr int wideWidth = 1000;

    // `screens`: what fills the body for each section (tests register fakes).
    PanelShell(AuthUser user, AppRepositories *repositories, UpdateController *update, std::function<void()> onLogout,
               std::function<void()> onToggleTheme, SectionScreens screens, AppServices services = {},
               QWidget *parent = nullptr);
    ~PanelShell() override;

    const ShellState &state() const { return m_state; }
    const AuthUser &user() const { return m_user; }
    // The entry whose screen is shown (an unknown or hidden id shows the dashboard).
    MenuItem currentEntry() const;
    bool isWide() const { return m_wide; }
    bool isDrawerOpen() const;

    // The screen of the section (for "isler" and "musteriler" the list), and the open detail.
    QWidget *sectionScreen() const { return m_screen; }
    QWidget *detailScreen() const { return m_detail; }
    // Where the update tile goes, at the foot of the sidebar.
    QWidget *updateSlot() const;

    // Navigation, as handed to the section screens.
    void open(const QString &sectionId);
    void openWork(std::int64_t id, std::optional<LmMessage> notice = std::nullopt);
    void closeWork(std::optional<QString> message = std::nullopt);
    void openCustomer(std::int64_t id, std::optional<LmMessage> message = std::nullopt);
    void closeCustomer(std::optional<LmMessage> message = std::nullopt);
    void newWorkFor(CustomerRef customer);
    void setInProgressCount(int count);
    // The shop's name changed in Ayarlar: the header and the user card show it at once.
    void setBusinessName(const QString &name);
    // Asks the server for the shop's in-progress count (no search, no filter) for the badge.
    QCoro::Task<> refreshInProgressCount();
    void snack(const QString &text);

    // Esc, Alt+Left or the mouse's back button. False when the panel has nothing to go back to
    // (the dashboard), so the action is left to others. A screen with unsaved input is asked about
    // first: the user confirms leaving it, or stays.
    bool back();
    // A section change asked for by the user (menu link, "Yeni iş"): confirmed like back().
    void requestOpen(const QString &sectionId);

    void openDrawer();
    void closeDrawer();

Q_SIGNALS:
    void stateChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void goBack();
    bool unsavedInput(bool screenToo) const;
    QCoro::Task<> leaveThen(bool ask, std::function<void()> go);
    void render();
    void syncBody();
    void syncHeader();
    void applyWidth();
    SectionContext context();
    QWidget *buildScreen(const MenuItem &entry);
    QWidget *buildDetail();
    QWidget *missingScreen(const MenuItem &entry);
    int reloadOf(const QString &sectionId) const;

    AuthUser m_user;
    AppRepositories *m_repositories;
    UpdateController *m_update;
    std::function<void()> m_onLogout;
    std::function<void()> m_onToggleTheme;
    AppServices m_services;
    SectionScreens m_screens;
    QList<MenuItem> m_sections;
    ShellState m_state;

    bool m_wide = true;
    ShellSidebar *m_sidebar = nullptr;
    QWidget *m_sidebarDock = nullptr;
    ShellDrawer *m_drawer = nullptr;

    QWidget *m_header = nullptr;
    LmIconButton *m_menuButton = nullptr;
    LmLabel *m_business = nullptr;
    LmLabel *m_title = nullptr;
    LmIconButton *m_themeButton = nullptr;
    LmButton *m_newWork = nullptr;

    QWidget *m_body = nullptr;
    QVBoxLayout *m_bodyLayout = nullptr;
    QPointer<QWidget> m_screen;
    QString m_screenKey;
    int m_screenReload = 0; // the reload number the kept list screen has seen
    QPointer<QWidget> m_detail;
    QString m_detailKey;
    bool m_askingToLeave = false;
    int m_countLoad = 0; // the newest badge refresh
    QList<QShortcut *> m_backShortcuts;
};

} // namespace lumora
