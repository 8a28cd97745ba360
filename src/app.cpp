/*
 * Fills the window with one content widget at a time: a start screen, then a login page or a
 * panel. home() chooses it from m_loading and m_user, so the other methods change that state first
 * and then call home(). The first show schedules the session restore, the first paint hastens it,
 * and its result clears m_loading. Sign-in sets the user, and sign-out clears it after raising
 * m_session, which cuts off requests from the old panel. The coroutines may outlive the widget, so
 * they test a QPointer after waiting before they touch members.
 */
#include "app.h"

#include "app_sections.h"

#include "core/network/api_exception.h"
#include "core/theme/lm_theme.h"
#include "core/theme/lm_theme_driver.h"
#include "core/widgets/lm_spinner_hold.h"
#include "core/widgets/lm_widgets.h"
#include "features/auth/data/auth_repository.h"
#include "features/auth/presentation/login_page.h"
#include "features/shell/panel_shell.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoroTimer>

#include <exception>

namespace lumora {

namespace {
const QString restoreFailedText = QStringLiteral("Kayıtlı oturum açılamadı. Lütfen yeniden giriş yapın.");
constexpr int restoreFallbackDelay = 200; // ms
constexpr int startSpinnerDelay = 300; // ms
} // namespace

// m_auth refers into m_repositories, so the bundle must stay declared before it and its auth
// pointer must not be null.
LumoraApp::LumoraApp(AppRepositories repositories, ThemeController *theme, UpdateController *update,
                     AppServices services, QWidget *parent)
    : QWidget(parent)
    , m_repositories(std::move(repositories))
    , m_auth(*m_repositories.auth)
    , m_theme(theme)
    , m_update(update)
    , m_services(services)
{
    setObjectName(QStringLiteral("lumoraApp"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The whole tree follows the theme mode; a change repaints in place, nothing is rebuilt.
    if (m_theme) {
        m_systemBrightness = new SystemBrightness(this);
        m_themeDriver = new LmThemeDriver(*m_theme, *m_systemBrightness, this, this);
    }
    // m_loading is still true here, so this builds the start screen; the restore itself waits for
    // the first show event.
    home();
}

LumoraApp::~LumoraApp() = default;

void LumoraApp::setRestoreRetry(int attempts, std::chrono::milliseconds pause)
{
    // Zero or a negative count becomes 1, so at least one request is made. Both values are read
    // once when the restore begins, and a later call has no effect on it.
    m_restoreAttempts = qMax(1, attempts);
    m_restorePause = pause;
}

void LumoraApp::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The start screen paints first; the restore (the keyring read, then the login page or the
    // panel) follows once that frame is out. A window that is shown but never exposed starts it a
    // moment later anyway.
    if (!m_restoreStarted && !m_restoreScheduled) {
        // Showing the window again before the restore has begun must not queue another fallback
        // timer.
        m_restoreScheduled = true;
        QTimer::singleShot(restoreFallbackDelay, this, &LumoraApp::startRestore);
    }
}

void LumoraApp::paintEvent(QPaintEvent *event)
{
    // Several paints may each queue a zero timer before the first one fires; startRestore() lets
    // only one through. The timer also moves the restore out of the paint event.
    QWidget::paintEvent(event);
    if (m_restoreScheduled && !m_restoreStarted)
        QTimer::singleShot(0, this, &LumoraApp::startRestore);
}

void LumoraApp::startRestore()
{
    if (m_restoreStarted)
        return;
    m_restoreStarted = true;
    restore();
}

QCoro::Task<> LumoraApp::restore()
{
    // The widget can be destroyed while the request is pending, so the results stay in locals
    // until this pointer has been tested.
    QPointer<LumoraApp> self(this);
    std::optional<AuthUser> user;
    std::optional<QString> message;
    try {
        user = co_await restoreWhenOnline();
    } catch (const ApiException &e) {
        message = e.message();
    } catch (...) {
        // On either failure the user stays empty, so home() shows the login page with the message.
        // A restore that simply finds no user gives the same page without one.
        message = restoreFailedText;
    }
    if (!self)
        co_return;
    m_user = std::move(user);
    m_message = std::move(message);
    m_loading = false;
    home();
}

QCoro::Task<std::optional<AuthUser>> LumoraApp::restoreWhenOnline()
{
    QPointer<LumoraApp> self(this);
    // Copied out of the object so that the loop reads no members after a suspension.
    AuthRepository &auth = m_auth;
    const int attempts = m_restoreAttempts;
    const auto pause = m_restorePause;
    for (int attempt = 1;; ++attempt) {
        std::exception_ptr failure;
        try {
            co_return co_await auth.restoreSession();
        } catch (const ApiException &e) {
            // Only network errors are retried. With 3 attempts, failures 1 and 2 are each followed
            // by a pause and failure 3 is thrown; the default 12 attempts thus allow 11 pauses of
            // 5 s, 55 s plus the time of the requests.
            if (!e.isNetworkError() || attempt >= attempts)
                throw;
            // co_await is not allowed inside a catch handler, so the exception is kept and the
            // pause happens after it.
            failure = std::current_exception();
        }
        co_await QCoro::sleepFor(pause);
        // With the widget gone there is nobody to retry for; the saved failure ends the loop, and
        // restore() swallows it and returns.
        if (!self)
            std::rethrow_exception(failure);
    }
}

QCoro::Task<> LumoraApp::logout()
{
    // Raised before the wait, so a second request from the same panel is dropped while the first
    // is running: a panel built at 0 no longer matches once this is 1.
    ++m_session;
    QPointer<LumoraApp> self(this);
    AuthRepository &auth = m_auth;
    try {
        co_await auth.logout();
    } catch (...) {
        // The local credential is gone whatever the server said.
    }
    if (!self)
        co_return;
    // Dialogs are windows of their own and would not be hidden with the panel, so they are closed
    // before home() replaces it.
    closeDialogs();
    m_user.reset();
    m_message.reset();
    home();
}

void LumoraApp::loggedIn(const AuthUser &user)
{
    m_user = user;
    home();
}

void LumoraApp::toggleTheme()
{
    if (m_theme && m_themeDriver)
        m_theme->toggle(m_themeDriver->shown());
}

void LumoraApp::closeDialogs()
{
    QWidget *own = window();
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w == own || !w->isVisible())
            continue;
        bool ours = false;
        // parentWidget() crosses window borders, so a dialog opened from another dialog is found
        // too, while windows not descended from ours are left alone.
        for (QWidget *p = w->parentWidget(); p; p = p->parentWidget()) {
            if (p == own) {
                ours = true;
                break;
            }
        }
        if (!ours)
            continue;
        if (auto *dialog = qobject_cast<QDialog *>(w))
            dialog->reject();
        else
            w->close();
    }
}

// The widget is returned without a parent; home() adds it to the layout, which gives it one.
QWidget *LumoraApp::startScreen()
{
    // Logo, a 28 px gap and a spinner, centred.
    auto *screen = new QWidget;
    screen->setObjectName(QStringLiteral("startScreen"));
    auto *column = new QVBoxLayout(screen);
    column->addStretch(1);
    column->addWidget(new LmLogo(40), 0, Qt::AlignHCenter);
    column->addSpacing(28);
    auto *spinner = new LmSpinner(36, 4, LmInk(LmColors::brand));
    // Most starts end before this: the window then paints once, with no early second frame.
    lmHoldSpinnerStart(spinner, startSpinnerDelay);
    column->addWidget(spinner, 0, Qt::AlignHCenter);
    column->addStretch(1);
    return screen;
}

void LumoraApp::home()
{
    QWidget *next = nullptr;
    View view;
    // The start screen is the only one without text.
    if (!m_loading)
        lmEnsureKitFont();
    if (m_loading) {
        view = View::start;
        next = startScreen();
    } else if (!m_user) {
        view = View::login;
        QPointer<LumoraApp> self(this);
        next = new LoginPage(
            m_auth,
            [self](const AuthUser &user) {
                if (self)
                    self->loggedIn(user);
            },
            m_message);
    } else {
        view = View::panel;
        QPointer<LumoraApp> self(this);
        // Captured by value, so the panel keeps the number it was built with while m_session moves
        // on.
        const quint64 session = m_session;
        next = new PanelShell(
            *m_user, &m_repositories, m_update,
            [self, session] {
                if (self && self->m_session == session)
                    self->logout();
            },
            [self] {
                if (self)
                    self->toggleTheme();
            },
            standardSections(), m_services);
    }
    // The old content may be the sender of the click that got us here: let it finish first.
    if (m_content) {
        // Hidden before it loses its parent, since a widget without one is a top-level window.
        // Clearing the parent also takes it out of the layout.
        m_content->hide();
        m_content->setParent(nullptr);
        m_content->deleteLater();
    }
    m_content = next;
    layout()->addWidget(next);
    next->show();
    // The first call comes from the constructor, before the window is visible, and takes no focus.
    if (isVisible())
        next->setFocus();
    // Set before the signal, so a slot that reads view() or content() sees the new state.
    m_view = view;
    Q_EMIT viewChanged(view);
}

} // namespace lumora
