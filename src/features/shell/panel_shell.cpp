/*
 * Frames the panel of a signed-in user: a sidebar, a header, and a body with one section screen
 * and at most one detail over it. The navigation methods change m_state and then call render(),
 * which brings the header, the sidebar and the body in line with it; syncBody() compares keys, so
 * a widget is rebuilt only when its key changes. Screens receive callbacks into these same methods
 * through context(). Clicks, shortcuts and the back action pass through leaveThen(), which asks
 * before typed input is lost, while calls from the screens go ahead without a question.
 */
#include "features/shell/panel_shell.h"

#include "core/theme/lm_theme.h"
#include "core/widgets/lm_dialogs.h"
#include "core/widgets/lm_focus.h"
#include "core/widgets/lm_text_cache.h"
#include "core/widgets/lm_widgets.h"
#include "features/shell/shell_parts.h"
#include "features/shell/shortcuts_overlay.h"
#include "features/update/presentation/update_widgets.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

namespace lumora {

// Builds the fixed frame once. applyWidth() and render() come last because they touch the sidebar,
// dock, drawer, header and body made before them. m_sections is computed from m_user, not from the
// moved-from parameter, so m_user has to be initialized first.
PanelShell::PanelShell(AuthUser user, AppRepositories *repositories, UpdateController *update,
                       std::function<void()> onLogout, std::function<void()> onToggleTheme, SectionScreens screens,
                       AppServices services, QWidget *parent)
    : QWidget(parent)
    , m_user(std::move(user))
    , m_repositories(repositories)
    , m_update(update)
    , m_onLogout(std::move(onLogout))
    , m_onToggleTheme(std::move(onToggleTheme))
    , m_services(services)
    , m_screens(std::move(screens))
    , m_sections(sectionsFor(m_user))
{
    setObjectName(QStringLiteral("panelShell"));

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    m_sidebar = new ShellSidebar(m_user, menuFor(m_user));
    connect(m_sidebar, &ShellSidebar::linkClicked, this, [this](const QString &id) {
        // In the narrow layout the sidebar lies in the drawer, which closes first so that it does
        // not cover the new section or the question about unsaved input.
        if (!m_wide)
            closeDrawer();
        requestOpen(id);
    });
    connect(m_sidebar, &ShellSidebar::logoutClicked, this, [this] {
        if (m_onLogout)
            m_onLogout();
    });

    // Without an update controller the slot in the sidebar stays empty.
    if (m_update)
        m_sidebar->updateSlot()->layout()->addWidget(new UpdateStatusTile(*m_update));

    m_sidebarDock = new SidebarDock;
    m_sidebarDock->setFixedWidth(268);
    row->addWidget(m_sidebarDock);

    auto *column = new QWidget;
    auto *columnLayout = new QVBoxLayout(column);
    columnLayout->setContentsMargins(0, 0, 0, 0);
    columnLayout->setSpacing(0);
    row->addWidget(column, 1);

    // Header: [menu] business / title [theme] [Yeni iş]
    m_header = new QWidget;
    m_header->setObjectName(QStringLiteral("shellHeader"));
    auto *header = new QHBoxLayout(m_header);
    header->setSpacing(10);
    m_menuButton = new LmIconButton(QStringLiteral("menu"), 22, QStringLiteral("Menüyü aç"));
    m_menuButton->setObjectName(QStringLiteral("menuButton"));
    connect(m_menuButton, &QAbstractButton::clicked, this, &PanelShell::openDrawer);
    header->addWidget(m_menuButton);

    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    m_business = new LmLabel(m_user.businessName(), LmText::style(12.5, 500, LmInk(LmRole::inkMuted)));
    m_business->setObjectName(QStringLiteral("businessName"));
    m_business->setElide(true);
    m_title = new LmLabel(QString(), LmText::heading(28, LmInk(LmRole::ink)));
    m_title->setObjectName(QStringLiteral("sectionTitle"));
    m_title->setElide(true);
    titles->addWidget(m_business);
    titles->addWidget(m_title);
    header->addLayout(titles, 1);

    // The moon and its tip are only starting values; syncHeader() sets both by the current theme.
    m_themeButton = new LmIconButton(QStringLiteral("moon"), 20, QStringLiteral("Koyu tema"));
    m_themeButton->setObjectName(QStringLiteral("themeButton"));
    connect(m_themeButton, &QAbstractButton::clicked, this, [this] {
        if (m_onToggleTheme)
            m_onToggleTheme();
    });
    header->addWidget(m_themeButton);

    if (m_user.can(QStringLiteral("isler"))) {
        m_newWork = new LmButton(
            QStringLiteral("Yeni iş"), QStringLiteral("plus"), [this] { requestOpen(section::yeniIs); },
            LmButtonKind::brand, 42);
        m_newWork->setObjectName(QStringLiteral("newWorkButton"));
        header->addWidget(m_newWork);
    }
    columnLayout->addWidget(m_header);

    m_body = new QWidget;
    m_body->setObjectName(QStringLiteral("shellBody"));
    m_bodyLayout = new QVBoxLayout(m_body);
    m_bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_bodyLayout->setSpacing(0);
    columnLayout->addWidget(m_body, 1);

    // A child of the shell but in no layout, so it can lie over the header and body; resizeEvent()
    // has to give it its size.
    m_drawer = new ShellDrawer(this);
    m_drawer->hide();

    // The platform's back action: Esc, Alt+Left, and the mouse's back button (filtered below).
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Escape), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
        auto *shortcut = new QShortcut(keys, this);
        // Works only while the focus is on the shell or a widget inside it, whereas the counter
        // keys below work from the whole window.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        m_backShortcuts << shortcut;
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (isDrawerOpen())
                closeDrawer();
            else
                back();
        });
    }
    // Counter keys: Ctrl+N takes in a new work, F1 lists the shortcuts.
    if (m_user.can(QStringLiteral("isler"))) {
        auto *newWork = new QShortcut(QKeySequence::New, this);
        newWork->setContext(Qt::WindowShortcut);
        connect(newWork, &QShortcut::activated, this, [this] { requestOpen(section::yeniIs); });
    }
    auto *help = new QShortcut(QKeySequence(Qt::Key_F1), this);
    help->setContext(Qt::WindowShortcut);
    connect(help, &QShortcut::activated, this, [this] { showShortcutsOverlay(this); });
    // A mouse press goes to the widget under the pointer, which may accept it before the shell
    // hears of it, so the filter sits on the application. eventFilter() therefore sees the events
    // of all objects and has to narrow them down itself.
    qApp->installEventFilter(this);

    applyWidth();
    render();
}

PanelShell::~PanelShell()
{
    // Keeps the application's events from reaching the shell while its parts are being destroyed.
    qApp->removeEventFilter(this);
}

// The section really on show. m_state.section may hold an id the user cannot reach, and the first
// entry then stands in for it, so decisions about the current section compare this entry's id and
// not the stored one.
MenuItem PanelShell::currentEntry() const
{
    return resolveSection(m_sections, m_state.section);
}

bool PanelShell::isDrawerOpen() const
{
    return m_drawer && m_drawer->isVisible();
}

QWidget *PanelShell::updateSlot() const
{
    return m_sidebar->updateSlot();
}

// Goes to a section at once, without asking about typed input; requestOpen() is the way that asks.
// An open work or customer and the remembered origin are dropped, so the section shows its own
// screen with no detail over it.
void PanelShell::open(const QString &sectionId)
{
    if (sectionId == section::yeniIs) {
        // The number is part of the form's key in syncBody(): going from 2 to 3 changes the key,
        // so even a form already on show is replaced by a new one, here without a preset customer.
        ++m_state.newWorkKey;
        m_state.newWorkCustomer.reset();
    }
    m_state.section = sectionId;
    m_state.openWorkId.reset();
    m_state.workOrigin.reset();
    m_state.openCustomerId.reset();
    render();
}

// Opens a work over the works list and settles where closing it will lead. The dashboard and the
// customers section are stored as the origin; opening one work from another keeps the earlier
// origin; any other start clears it. For example, customer 7 opens work 12 and that opens work 15:
// closing 15 returns to customer 7.
void PanelShell::openWork(std::int64_t id, std::optional<LmMessage> notice)
{
    const QString from = currentEntry().id;
    if (from == section::genel || from == section::musteriler)
        m_state.workOrigin
            = ShellState::Origin{from, from == section::musteriler ? m_state.openCustomerId : std::nullopt};
    else if (from != section::isler || !m_state.openWorkId)
        m_state.workOrigin.reset();
    m_state.section = section::isler;
    m_state.openWorkId = id;
    m_state.workNotice = std::move(notice);
    // A new number makes syncBody() call setReload() on a works list that is kept, or goes into
    // the context of one that is built now.
    ++m_state.worksReload;
    render();
}

void PanelShell::closeWork(std::optional<QString> message)
{
    m_state.openWorkId.reset();
    m_state.workNotice.reset();
    ++m_state.worksReload;
    // Back to where the work was opened from, showing what changed there.
    if (const std::optional<ShellState::Origin> origin = std::exchange(m_state.workOrigin, std::nullopt)) {
        m_state.section = origin->section;
        m_state.openCustomerId = origin->customerId;
        if (origin->section == section::musteriler)
            ++m_state.customersReload;
    }
    render();
    // Comes after render(), so the message belongs to the page the user has returned to.
    if (message)
        snack(*message);
}

// An open work keeps its id in the state but is not shown, because syncBody() looks at openWorkId
// only in the works section.
void PanelShell::openCustomer(std::int64_t id, std::optional<LmMessage> message)
{
    m_state.section = section::musteriler;
    m_state.openCustomerId = id;
    m_state.customerNotice = std::move(message);
    ++m_state.customersReload;
    render();
}

void PanelShell::closeCustomer(std::optional<LmMessage> message)
{
    m_state.openCustomerId.reset();
    m_state.customerNotice.reset();
    ++m_state.customersReload;
    render();
    if (message)
        snack(message->text);
}

// Does the work of open() for the new work form itself, because open() would clear the customer.
// The raised key makes syncBody() build a form whose context carries this customer.
void PanelShell::newWorkFor(CustomerRef customer)
{
    ++m_state.newWorkKey;
    m_state.newWorkCustomer = std::move(customer);
    m_state.section = section::yeniIs;
    m_state.openCustomerId.reset();
    render();
}

void PanelShell::setInProgressCount(int count)
{
    // An unchanged count sends no stateChanged. A changed one goes straight to the badge without
    // render(), so the screens are left alone.
    if (m_state.inProgressCount == count)
        return;
    m_state.inProgressCount = count;
    m_sidebar->setBadge(count);
    Q_EMIT stateChanged();
}

void PanelShell::setBusinessName(const QString &name)
{
    // Contexts made from now on carry the new name. Both labels are set here because render() does
    // not touch them.
    m_user = m_user.withBusinessName(name);
    m_business->setText(m_user.businessName());
    m_sidebar->setBusinessName(m_user.businessName());
}

// Asks for the count again and lets only the latest request set it. Each call takes the next
// number from m_countLoad: with requests 4 and 5 under way, the answer to 4 finds the counter at 5
// and is dropped, even if it arrives last.
QCoro::Task<> PanelShell::refreshInProgressCount()
{
    const SectionScreens::InProgressCounter &counter = m_screens.inProgressCounter();
    if (!counter || !m_user.can(QStringLiteral("isler")))
        co_return;
    const int n = ++m_countLoad;
    QPointer<PanelShell> self(this);
    try {
        // Called inside the try block, so a failure while starting the request is caught just like
        // one while waiting.
        QCoro::Task<std::optional<int>> asking = counter(context());
        const std::optional<int> count = co_await std::move(asking);
        // The shell may have been destroyed during the wait, so self is tested before the member
        // m_countLoad is read. An empty answer leaves the badge as it was.
        if (!self || n != m_countLoad || !count)
            co_return;
        setInProgressCount(*count);
    } catch (...) {
        // The badge keeps its number; the screens report failures themselves.
    }
}

void PanelShell::snack(const QString &text)
{
    LmSnackBar::show(this, text);
}

// Returns false only on the dashboard, where there is nothing to go back to. True means that the
// request was taken up, not that the page has changed: the user may still be answering the
// question or choose to stay.
bool PanelShell::back()
{
    if (currentEntry().id == section::genel)
        return false;
    // Goes back from the detail when one is open, else from the section's screen.
    leaveThen(unsavedInput(!m_detail), [this] { goBack(); });
    return true;
}

// Takes one step: an open work or customer is closed, any other section leads to the dashboard.
// The section is read again here because it may have changed while the question was open.
void PanelShell::goBack()
{
    const QString current = currentEntry().id;
    if (current == section::genel)
        return;
    if (m_state.openWorkId && current == section::isler)
        closeWork();
    else if (!(m_state.openCustomerId && current == section::musteriler))
        open(section::genel);
    else
        closeCustomer();
}

void PanelShell::requestOpen(const QString &sectionId)
{
    // Opening the shown section again keeps its screen (but a new work form starts afresh).
    const bool screenGoes
        = sectionId == section::yeniIs || resolveSection(m_sections, sectionId).id != currentEntry().id;
    leaveThen(unsavedInput(screenGoes), [this, sectionId] { open(sectionId); });
}

// Tells whether leaving would lose typed input. An open detail is always asked, the screen under
// it only with `screenToo`. A null pointer or a widget that is no SectionScreen, such as the one
// from missingScreen(), fails the cast and counts as having nothing unsaved.
bool PanelShell::unsavedInput(bool screenToo) const
{
    const auto unsaved = [](QWidget *widget) {
        const auto *screen = dynamic_cast<const SectionScreen *>(widget);
        return screen && screen->hasUnsavedInput();
    };
    return unsaved(m_detail) || (screenToo && unsaved(m_screen));
}

// Runs `go` at once when nothing would be lost, otherwise only after the user agrees. QCoro starts
// a task immediately and lets it run on when the returned Task is dropped, so callers do not wait
// for the answer. `go` is taken by value and therefore lives on in the coroutine after the caller
// has returned.
QCoro::Task<> PanelShell::leaveThen(bool ask, std::function<void()> go)
{
    if (!ask) {
        go();
        co_return;
    }
    // Only one question at a time: a further request made meanwhile is dropped together with its
    // `go`.
    if (m_askingToLeave)
        co_return;
    m_askingToLeave = true;
    // Esc belongs to the question while it is open.
    for (QShortcut *shortcut : m_backShortcuts)
        shortcut->setEnabled(false);
    QPointer<PanelShell> self(this);
    QCoro::Task<bool> asking = confirmLm(this, QStringLiteral("Çık"),
                                         QStringLiteral("Kaydedilmemiş değişiklikler var. Çıkmak istiyor musunuz?"),
                                         QStringLiteral("Değişiklikler kaydedilmedi"));
    const bool leave = co_await std::move(asking);
    // If the shell was destroyed during the question, neither its members nor `go` may be used,
    // since the callers' lambdas hold a plain `this`.
    if (!self)
        co_return;
    m_askingToLeave = false;
    for (QShortcut *shortcut : m_backShortcuts)
        shortcut->setEnabled(true);
    if (leave)
        go();
}

void PanelShell::openDrawer()
{
    // In the wide layout the sidebar belongs to the dock and must not be moved into the drawer.
    if (m_wide)
        return;
    m_drawer->openWith(m_sidebar);
}

void PanelShell::closeDrawer()
{
    if (!m_drawer->isVisible())
        return;
    m_drawer->close();
}

void PanelShell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyWidth();
    m_drawer->setGeometry(rect());
}

void PanelShell::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The theme button's icon and tip follow the theme, so they are set again when the palette or
    // style changes.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)
        syncHeader();
}

bool PanelShell::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // Presses may also be delivered to objects that are not widgets, which the cast rules out.
        // isAncestorOf() is true only within the same window, so a press in a separate dialog is
        // left to that dialog.
        if (mouse->button() == Qt::BackButton && widget && (widget == this || isAncestorOf(widget))) {
            // A press that closed the drawer or was taken up by back() ends here; on the dashboard
            // it goes on to the widget under the pointer.
            if (isDrawerOpen())
                closeDrawer();
            else if (!back())
                return false;
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PanelShell::applyWidth()
{
    const bool wide = width() >= wideWidth;
    // Called on each resize, but the sidebar moves only when the width crosses wideWidth. Before
    // its first placing the sidebar has no parent, so the constructor's call goes through
    // whichever layout m_wide names.
    if (wide == m_wide && m_sidebar->parentWidget())
        return;
    m_wide = wide;
    if (wide) {
        m_drawer->hide();
        static_cast<SidebarDock *>(m_sidebarDock)->hold(m_sidebar);
        m_sidebarDock->show();
    } else {
        m_sidebarDock->hide();
        // Kept in the closed drawer, so it stays owned by the shell.
        m_drawer->park(m_sidebar);
    }
    m_sidebar->setDrawerLook(!wide);
    m_menuButton->setVisible(!wide);
    syncHeader();
}

// Brings the whole shell in line with m_state and has to follow each change of section, work or
// customer. The signal comes last, so its listeners find the new screen in place.
void PanelShell::render()
{
    syncHeader();
    m_sidebar->setCurrent(currentEntry().id);
    m_sidebar->setBadge(m_state.inProgressCount);
    syncBody();
    Q_EMIT stateChanged();
}

void PanelShell::syncHeader()
{
    if (!m_header)
        return;
    if (m_wide)
        m_header->layout()->setContentsMargins(32, 14, 32, 12);
    else
        m_header->layout()->setContentsMargins(8, 14, 12, 12);
    m_title->setTextStyle(LmText::heading(m_wide ? 28 : 22, LmInk(LmRole::ink)));
    m_title->setText(currentEntry().label);
    // The button shows the theme a click leads to, so the dark theme gets the sun.
    const bool dark = LmContext::lm(this).isDark();
    m_themeButton->setIconName(dark ? QStringLiteral("sun") : QStringLiteral("moon"));
    m_themeButton->setToolTip(dark ? QStringLiteral("Aydınlık tema") : QStringLiteral("Koyu tema"));
}

// Builds or drops widgets by comparing two keys with those of the widgets on show. With work 12
// open the screen key is the works section's id and the detail key is "work-12"; closing the work
// empties only the detail key, so the detail goes and the kept list appears again.
void PanelShell::syncBody()
{
    const MenuItem entry = currentEntry();
    QString screenKey = entry.id;
    if (entry.id == section::yeniIs)
        screenKey += QLatin1Char('#') + QString::number(m_state.newWorkKey);

    QString detailKey;
    if (entry.id == section::isler && m_state.openWorkId)
        detailKey = QStringLiteral("work-%1").arg(*m_state.openWorkId);
    else if (entry.id == section::musteriler && m_state.openCustomerId)
        detailKey = QStringLiteral("customer-%1").arg(*m_state.openCustomerId);

    const int reload = reloadOf(entry.id);
    bool built = false;
    // Taken before anything is replaced; the comparison at the end tells whether another widget
    // has come on show and the focus has to move.
    const QPointer<QWidget> before = m_detail ? m_detail : m_screen;
    if (screenKey != m_screenKey || !m_screen) {
        // A detail goes together with its screen. Clearing its key makes the next block build a
        // detail for the new screen whenever one is wanted.
        if (m_detail) {
            m_detail->hide();
            m_detail->deleteLater();
            m_detail = nullptr;
            m_detailKey.clear();
        }
        if (m_screen) {
            m_screen->hide();
            // The call may come from this very widget, through a callback such as closeWork, so it
            // must not be deleted before control has left it. Hiding it first keeps it from
            // showing beside its successor until then.
            m_screen->deleteLater();
        }
        m_screen = buildScreen(entry);
        m_screenKey = screenKey;
        m_screenReload = reload;
        built = true;
        m_bodyLayout->addWidget(m_screen);
    }
    const QString detailBefore = m_detailKey;
    if (detailKey != m_detailKey) {
        if (m_detail) {
            m_detail->hide();
            m_detail->deleteLater();
            m_detail = nullptr;
        }
        m_detailKey = detailKey;
        if (!detailKey.isEmpty()) {
            m_detail = buildDetail();
            m_bodyLayout->addWidget(m_detail);
        }
    }
    // Once the old screen is gone and the new one has settled (its first answer is in).
    if (built || detailKey != detailBefore)
        QTimer::singleShot(1000, this, [] { lmLetGoOfFreedMemory(); });
    // The list stays alive under an open detail, hidden, so it keeps its scroll position and filters.
    if (m_detail) {
        m_screen->hide();
        m_detail->show();
    } else {
        m_screen->show();
    }
    // A screen shown in place of another takes the focus, else Qt passes it to the next control
    // (the theme switch): into its first field where it names one, else onto its page.
    QWidget *shown = m_detail ? m_detail.data() : m_screen.data();
    if (shown && shown != before) {
        QWidget *focus = QApplication::focusWidget();
        // A new screen that already took the focus while being built or shown keeps it.
        if (!focus || !shown->isAncestorOf(focus)) {
            if (shown->focusProxy())
                shown->setFocus(Qt::OtherFocusReason);
            else
                lmRestFocus(shown);
        }
    }
    // A kept list hears of a new reload number; a new one was built with it.
    if (!built && reload != m_screenReload) {
        m_screenReload = reload;
        if (auto *screen = dynamic_cast<SectionScreen *>(m_screen.data()))
            screen->setReload(reload);
    }
}

// The number whose change tells a kept screen to refresh. Other sections have the constant 0, so
// syncBody() never calls setReload() on them.
int PanelShell::reloadOf(const QString &sectionId) const
{
    if (sectionId == section::isler)
        return m_state.worksReload;
    if (sectionId == section::musteriler)
        return m_state.customersReload;
    return 0;
}

// Filled anew for each screen, detail and count request, so each one starts from the user and the
// state as they are at that moment.
SectionContext PanelShell::context()
{
    // The screens keep these callbacks; they may outlive the shell by a moment (deleteLater).
    QPointer<PanelShell> self(this);
    SectionContext c;
    c.user = m_user;
    c.repositories = m_repositories;
    c.services = m_services;
    c.state = m_state;
    c.onLogout = [self] {
        if (self && self->m_onLogout)
            self->m_onLogout();
    };
    // Leads to open(), not requestOpen(): a screen that navigates by itself, for instance after
    // saving, gets no question about unsaved input.
    c.open = [self](const QString &sectionId) {
        if (self)
            self->open(sectionId);
    };
    c.openWork = [self](std::int64_t id, std::optional<LmMessage> notice) {
        if (self)
            self->openWork(id, std::move(notice));
    };
    c.closeWork = [self](std::optional<QString> message) {
        if (self)
            self->closeWork(std::move(message));
    };
    c.openCustomer = [self](std::int64_t id, std::optional<LmMessage> message) {
        if (self)
            self->openCustomer(id, std::move(message));
    };
    c.closeCustomer = [self](std::optional<LmMessage> message) {
        if (self)
            self->closeCustomer(std::move(message));
    };
    c.newWorkFor = [self](CustomerRef customer) {
        if (self)
            self->newWorkFor(std::move(customer));
    };
    c.setInProgressCount = [self](int count) {
        if (self)
            self->setInProgressCount(count);
    };
    c.businessNameChanged = [self](const QString &name) {
        if (self)
            self->setBusinessName(name);
    };
    // The returned task is dropped and runs on by itself; the badge changes when the answer
    // arrives.
    c.worksChanged = [self] {
        if (self)
            self->refreshInProgressCount();
    };
    c.snack = [self](const QString &text) {
        if (self)
            self->snack(text);
    };
    return c;
}

// A section without a factory, or whose factory returns null, gets the placeholder page. The
// result is therefore never null, and syncBody() relies on that when it adds and shows the screen.
QWidget *PanelShell::buildScreen(const MenuItem &entry)
{
    if (const SectionFactory factory = m_screens.screen(entry.id)) {
        if (QWidget *screen = factory(context()))
            return screen;
    }
    return missingScreen(entry);
}

// Works like buildScreen() with the section's detail factory. The factory gets no id of its own:
// openWorkId or openCustomerId reaches it in the context's state, so the state has to be set
// before this call.
QWidget *PanelShell::buildDetail()
{
    const MenuItem entry = currentEntry();
    if (const SectionFactory factory = m_screens.detail(entry.id)) {
        if (QWidget *detail = factory(context()))
            return detail;
    }
    return missingScreen(entry);
}

// Made without a parent; the body's layout gives it one when syncBody() adds it.
QWidget *PanelShell::missingScreen(const MenuItem &entry)
{
    auto *area = new QScrollArea;
    area->setObjectName(QStringLiteral("missingSection"));
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    lmSeeThrough(area);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(32, 40, 32, 40);
    column->addWidget(new LmEmpty(entry.icon, entry.label, QStringLiteral("Bu bölüm bulunamadı.")));
    column->addStretch(1);
    area->setWidget(content);
    content->setAutoFillBackground(false); // setWidget turned it on
    return area;
}

} // namespace lumora
