/*
 * Loads the ready works that have waited a given number of days and draws them as rows with a
 * reminder button. One task reads the list; the other sends a reminder and then, whether it was
 * sent or refused, has the list read again. Their callbacks change the members that hold the state
 * and call render(), which throws the old card away and builds a new one through list(). No card
 * is edited in place, so a change to these members shows only after the next render().
 */
#include "features/dashboard/presentation/waiting_panel.h"

#include "core/format/format.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/dashboard/presentation/dashboard_parts.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <cmath>

namespace lumora {

namespace {

// For receipt 1042, ready for 9 days and reminded today, this gives "Fiş 1042 · 9 gündür hazır ·
// bugün hatırlatıldı". An earlier reminder adds its date instead, and without one the text ends
// after the days.
QString subtitleOf(const WaitingWork &work)
{
    QString text = QStringLiteral("Fiş ") + work.receiptNo + QStringLiteral(" · ") + QString::number(work.days)
        + QStringLiteral(" gündür hazır");
    if (work.remindedToday)
        text += QStringLiteral(" · bugün hatırlatıldı");
    else if (work.remindedAt)
        text += QStringLiteral(" · son hatırlatma: ") + tarih(work.remindedAt);
    return text;
}

} // namespace

WaitingPanel::WaitingPanel(std::shared_ptr<DashboardRepository> repository, int days, std::function<void()> onLogout,
                           std::function<void(std::int64_t)> onOpenWork, QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
    , m_days(days)
    , m_onOpenWork(std::move(onOpenWork))
{
    setObjectName(QStringLiteral("waitingPanel"));
    m_load = new LmScreenTask(this, std::move(onLogout), LmScreenTask::Mode::Latest);
    // A refused reminder, a 401 included, shows its message; the page's load signs out.
    m_remind = new LmScreenTask(this, {}, LmScreenTask::Mode::Exclusive);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
    setVisible(false);
    // Comes last, as its callbacks need the layout made above, to which render() adds the card.
    reload();
}

WaitingPanel::~WaitingPanel() = default;

bool WaitingPanel::isReminding() const
{
    return m_remind->isRunning();
}

void WaitingPanel::reload()
{
    // Copies go into the call, so it holds the repository itself and does not reach into the panel
    // while it runs.
    const std::shared_ptr<DashboardRepository> repository = m_repository;
    const int days = m_days;
    m_load->run([repository, days] { return repository->waiting(days); },
                [this](std::optional<WaitingWorks> works) {
                    // No value means the server does not offer the list, which is not an error:
                    // the panel hides and drops any rows it had.
                    if (!works) {
                        m_state = State::hidden;
                        m_works.reset();
                    } else {
                        m_state = State::shown;
                        m_works = std::move(works);
                        m_error.reset();
                    }
                    render();
                },
                [this](const LmTaskError &error) {
                    // A failed reload keeps the rows shown.
                    if (m_state == State::shown)
                        return;
                    // Reached only from loading, hidden or failed, and in none of these does
                    // m_works hold a value. That is why list() tests for failed before it reads
                    // m_works.
                    m_state = State::failed;
                    m_error = error.message;
                    render();
                });
}

void WaitingPanel::remind(std::int64_t workId)
{
    const std::shared_ptr<DashboardRepository> repository = m_repository;
    const bool started = m_remind->run([repository, workId] { return repository->remind(workId); },
                                       [this](LmMessage notice) {
                                           // Cleared before setNotice(), which renders: otherwise
                                           // the new rows would still show this work as busy.
                                           m_reminding.reset();
                                           setNotice(std::move(notice));
                                           // The button gives way to the pill only when the new
                                           // list reports the work as reminded today.
                                           reload();
                                       },
                                       [this](const LmTaskError &error) {
                                           m_reminding.reset();
                                           setNotice(LmMessage{error.message, LmTone::err});
                                           // The work may have been delivered or removed meanwhile.
                                           reload();
                                       });
    if (!started)
        return;
    // Set only once the call has started, so a press that run() turned down cannot move the busy
    // mark to another row.
    m_reminding = workId;
    render();
}

// Also called with no value, by the notice's own close action.
void WaitingPanel::setNotice(std::optional<LmMessage> notice)
{
    m_notice = std::move(notice);
    render();
}

// Called by render() for the failed and shown states only; in the shown state m_works must hold a
// value. The returned box has no parent yet, so the caller has to place it.
QWidget *WaitingPanel::list()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    if (m_notice) {
        auto *bar = new LmNotice(*m_notice, [this] { setNotice(std::nullopt); });
        bar->setObjectName(QStringLiteral("waitingNotice"));
        column->addWidget(bar);
    }
    if (m_state == State::failed) {
        column->addWidget(new LmEmpty(QStringLiteral("alert"), QStringLiteral("Bekleyen işler alınamadı"),
                                      m_error.value_or(unexpectedErrorText)));
    } else if (m_works->items.isEmpty()) {
        column->addWidget(new LmEmpty(QStringLiteral("check"), QStringLiteral("Uzun süredir bekleyen iş yok"),
                                      QString::number(m_days)
                                          + QStringLiteral(" gündür ya da daha uzun süredir hazır bekleyen iş yok.")));
    } else {
        QList<QWidget *> rows;
        for (const WaitingWork &work : m_works->items) {
            QWidget *trailing;
            if (work.remindedToday) {
                auto *pill = new LmPill(QStringLiteral("Hatırlatıldı"), LmTone::ok);
                pill->setObjectName(QStringLiteral("remindedPill"));
                trailing = pill;
            } else {
                // The button keeps a copy of the id, not the reference to `work`, because a reload
                // replaces the list the reference points into.
                auto *button = new LmButton(
                    QStringLiteral("Hatırlat"), QStringLiteral("message"), [this, id = work.id] { remind(id); },
                    LmButtonKind::ghost, 38);
                button->setObjectName(QStringLiteral("remind-%1").arg(work.id));
                button->setBusy(m_reminding == work.id);
                // The first test is needed: an empty m_reminding also differs from each id, and
                // without it the buttons would lose their action while nothing is being sent.
                if (m_reminding && m_reminding != work.id)
                    button->setOnPressed({}); // one reminder at a time
                trailing = button;
            }
            DashboardRowLook look;
            // The part after the dash must be the id, here and in the button's name: render() uses
            // both names to find the focused work again.
            look.key = QStringLiteral("waitingWork-%1").arg(work.id);
            look.subtitleKey = QStringLiteral("waitingSubtitle");
            look.trailingGap = 12;
            look.accessibleName = work.customerName + QStringLiteral(", ") + subtitleOf(work);
            rows << dashboardRow(work.id, work.customerName, subtitleOf(work), look, trailing, m_onOpenWork);
        }
        auto *rowBox = new QWidget;
        rowBox->setObjectName(QStringLiteral("waitingRows"));
        auto *rowColumn = new QVBoxLayout(rowBox);
        rowColumn->setContentsMargins(0, 0, 0, 0);
        rowColumn->setSpacing(2);
        for (QWidget *row : rows)
            rowColumn->addWidget(row);
        rowBox->setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
        column->addWidget(rowBox);
        // With 57 works in total and 50 in the list, the line reads "ve 7 iş daha".
        if (m_works->total > m_works->items.size()) {
            auto *more = new LmLabel(QStringLiteral("ve ") + QString::number(m_works->total - m_works->items.size())
                                         + QStringLiteral(" iş daha; en uzun bekleyenler üstte."),
                                     LmText::style(13, 400, LmRole::inkMuted));
            more->setObjectName(QStringLiteral("waitingMore"));
            column->addWidget(more);
        }
    }
    box->setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
    return box;
}

void WaitingPanel::render()
{
    // Keyboard focus stays with the work it was on, across the rebuild of the rows.
    QString focused;
    // Climbs from the focused widget to the first one named after a work, so "remind-42" and
    // "waitingWork-42" both give "42". This has to happen before the old card is hidden, as hiding
    // it takes the focus away.
    for (QWidget *w = QApplication::focusWidget(); w && m_panel && m_panel->isAncestorOf(w); w = w->parentWidget()) {
        if (w->objectName().startsWith(QStringLiteral("remind-"))
            || w->objectName().startsWith(QStringLiteral("waitingWork-"))) {
            focused = w->objectName().section(QLatin1Char('-'), 1);
            break;
        }
    }
    if (m_panel) {
        // Out of the tree at once; deleted later, as the click that got here may come from it.
        m_panel->hide();
        m_panel->setParent(nullptr);
        m_panel->deleteLater();
        m_panel = nullptr;
    }
    // Nothing to show: the old card is already gone, and the whole panel hides so that it takes no
    // room in the page.
    if (m_state == State::loading || m_state == State::hidden) {
        setVisible(false);
        return;
    }
    QString subtitle = QString::number(m_days) + QStringLiteral(" gündür ya da daha uzun süredir hazır");
    if (m_works && m_works->total > 0)
        subtitle += QStringLiteral(" · ") + QString::number(m_works->total) + QStringLiteral(" iş");
    auto *card = new LmPanel(QStringLiteral("Müşterisini bekleyen işler"), list(), subtitle);
    card->setObjectName(QStringLiteral("waitingCard"));
    card->setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
    m_panel = card;
    layout()->addWidget(m_panel);
    m_panel->show();
    setVisible(true);
    if (!focused.isEmpty()) {
        // The button is tried first. When it has become a pill or is disabled, the row takes the
        // focus, and when the work has left the list the focus is not set at all.
        QWidget *target = m_panel->findChild<QWidget *>(QStringLiteral("remind-") + focused);
        if (!target || !target->isEnabled())
            target = m_panel->findChild<QWidget *>(QStringLiteral("waitingWork-") + focused);
        if (target)
            target->setFocus(Qt::OtherFocusReason);
    }
}

} // namespace lumora
