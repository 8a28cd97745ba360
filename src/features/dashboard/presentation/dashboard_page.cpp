#include "features/dashboard/presentation/dashboard_page.h"

#include "core/config/waiting_days.h"
#include "core/format/format.h"
#include "core/navigation/section.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/dashboard/presentation/dashboard_chart.h"
#include "features/dashboard/presentation/dashboard_parts.h"
#include "features/dashboard/presentation/waiting_panel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <cmath>

namespace lumora {

namespace {

constexpr int kSectionGap = 20; // between the page's blocks
constexpr int kPageChrome = 48; // the page frame's space above and below its content
constexpr int kNarrowStats = 320; // from here two figures per row

const QColor kGreen{0x12, 0xB8, 0x86};
const QColor kPeach{0xE2, 0x73, 0x3B};

// The chart beside the ready works (8 to 5 parts) from `wideWidth`, else one above the other.
QWidget *chartRow(QWidget *chart, QWidget *ready)
{
    auto *row = new LmTwoColumns(chart, ready, DashboardPage::wideWidth, 8.0 / 13.0);
    row->setObjectName(QStringLiteral("chartRow"));
    return row;
}

QString firstWord(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    return name.trimmed().split(blanks, Qt::SkipEmptyParts).value(0);
}

} // namespace

DashboardPage::DashboardPage(std::shared_ptr<DashboardRepository> repository, AuthUser user,
                             std::function<void(const QString &)> onOpen, std::function<void()> onLogout,
                             std::function<void(const DashboardSummary &)> onSummary,
                             std::function<void(std::int64_t)> onOpenWork, QWidget *parent)
    : QWidget(parent)
    , m_repository(std::move(repository))
    , m_user(std::move(user))
    , m_onOpen(std::move(onOpen))
    , m_onLogout(std::move(onLogout))
    , m_onSummary(std::move(onSummary))
    , m_onOpenWork(std::move(onOpenWork))
    , m_page(new LmPage(this))
{
    setObjectName(QStringLiteral("dashboardPage"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 0);
    l->addWidget(m_page);
    m_page->setObjectName(QStringLiteral("dashboardScroll"));
    // The indicator of the pull gives way to the page's own spinner at once.
    m_page->setRefreshAction([self = QPointer<DashboardPage>(this)]() -> QCoro::Task<> {
        if (self)
            self->refresh();
        co_return;
    });
    m_load = new LmScreenTask(this, [this] {
        if (m_onLogout)
            m_onLogout();
    });
    showLoading();
}

DashboardPage::~DashboardPage() = default;

void DashboardPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        // F5 works from the start, not only after a click into the page.
        if (!QApplication::focusWidget() || !isAncestorOf(QApplication::focusWidget()))
            m_page->setFocus(Qt::OtherFocusReason);
        load();
    }
}

void DashboardPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (m_body && m_state != State::loaded)
        m_body->setMinimumHeight(std::max(200, height() - kPageChrome));
}

void DashboardPage::load()
{
    auto repository = m_repository;
    m_load->run([repository] { return repository->fetch(); },
                [this](DashboardSummary summary) {
                    if (m_onSummary)
                        m_onSummary(summary);
                    showSummary(summary);
                },
                [this](const LmTaskError &error) { showFailure(error.message); });
}

void DashboardPage::refresh()
{
    showLoading();
    load();
}

void DashboardPage::setBody(QWidget *body, State state)
{
    const bool hadFocus = QApplication::focusWidget() && m_page->isAncestorOf(QApplication::focusWidget());
    if (m_body) {
        // Out of the page at once (its button may be the one being clicked), deleted later.
        m_body->hide();
        m_page->contentLayout()->removeWidget(m_body);
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    m_state = state;
    m_body = body;
    if (state != State::loaded)
        body->setMinimumHeight(std::max(200, height() - kPageChrome));
    m_page->addWidget(body);
    body->show(); // at once, not on the layout's next turn, so the page never shows an empty frame
    // Keep the keyboard in the page when the control that had it goes away.
    if (hadFocus)
        m_page->setFocus(Qt::OtherFocusReason);
}

void DashboardPage::showLoading()
{
    auto *spinner = new LmSpinner(32, 3, LmInk(LmColors::brand));
    spinner->setObjectName(QStringLiteral("loadingSpinner"));
    setBody(dashboardCentred(spinner, QStringLiteral("loadingState")), State::loading);
}

void DashboardPage::showFailure(const QString &message)
{
    auto *retry = new LmButton(
        QStringLiteral("Tekrar dene"), QStringLiteral("refresh"), [this] { refresh(); }, LmButtonKind::brand, 46);
    retry->setObjectName(QStringLiteral("retryButton"));
    auto *empty = new LmEmpty(QStringLiteral("alert"), QStringLiteral("Veriler alınamadı"), message, retry);
    setBody(dashboardCentred(empty, QStringLiteral("failedState")), State::failed);
}

void DashboardPage::showSummary(const DashboardSummary &summary)
{
    m_now = QDateTime::currentDateTime();
    setBody(content(summary), State::loaded);
}

bool DashboardPage::showsMoney(const DashboardSummary &summary) const
{
    // The server leaves the block out for those who may not see it; the client draws what it gets.
    return summary.money.has_value();
}

std::function<void()> DashboardPage::worksLink() const
{
    if (!m_user.can(QStringLiteral("isler")) || !m_onOpen)
        return {};
    return [onOpen = m_onOpen] { onOpen(section::isler); };
}

QWidget *DashboardPage::content(const DashboardSummary &summary)
{
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("dashboardContent"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(kSectionGap);
    column->addWidget(hello(summary));
    column->addWidget(stats(summary));
    QWidget *chart = showsMoney(summary) ? chartPanel(*summary.money) : nullptr;
    column->addWidget(chartRow(chart, readyPanel(summary)));
    // Our server's extension; hidden by itself against a server without it.
    if (m_user.can(QStringLiteral("isler")))
        column->addWidget(new WaitingPanel(m_repository, WaitingDays::read(), m_onLogout, m_onOpenWork));
    column->addWidget(upcomingPanel(summary));
    box->setSizePolicy(hfwPolicy(QSizePolicy::Expanding));
    return box;
}

QWidget *DashboardPage::hello(const DashboardSummary &summary)
{
    auto *text = new QWidget;
    auto *lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    QString heading = selam(m_now);
    const QString first = firstWord(m_user.name());
    if (!first.isEmpty())
        heading += QStringLiteral(", ") + first;
    auto *title = new LmLabel(heading, LmText::heading(30, LmRole::ink));
    title->setObjectName(QStringLiteral("helloTitle"));
    lines->addWidget(title);

    QString agenda;
    if (summary.dueToday + summary.overdue == 0) {
        agenda = QStringLiteral("Bugün teslim edilecek iş yok.");
    } else {
        agenda = QString::number(summary.dueToday) + QStringLiteral(" iş bugün teslim");
        if (summary.overdue >= 1)
            agenda += QStringLiteral(", ") + QString::number(summary.overdue) + QStringLiteral(" iş gecikmiş");
        agenda += QLatin1Char('.');
    }
    auto *line = new LmLabel(uzunTarih(m_now) + QStringLiteral(" · ") + agenda,
                             LmText::style(14.5, 400, LmRole::inkMuted, 1.45));
    line->setObjectName(QStringLiteral("helloAgenda"));
    lines->addWidget(line);
    text->setSizePolicy(hfwPolicy(QSizePolicy::Expanding));

    QWidget *buttons = nullptr;
    const bool customers = m_user.can(QStringLiteral("musteriler"));
    const bool works = m_user.can(QStringLiteral("isler"));
    if (customers || works) {
        buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto open = [onOpen = m_onOpen](const QString &id) {
            return [onOpen, id] {
                if (onOpen)
                    onOpen(id);
            };
        };
        if (customers) {
            auto *b = new LmButton(QStringLiteral("Müşteriler"), QStringLiteral("users"), open(section::musteriler),
                                   LmButtonKind::ghost, 42);
            b->setObjectName(QStringLiteral("customersButton"));
            row->addWidget(b);
        }
        if (works) {
            auto *b = new LmButton(QStringLiteral("Tüm işler"), QStringLiteral("scissors"), open(section::isler),
                                   LmButtonKind::ghost, 42);
            b->setObjectName(QStringLiteral("allWorksButton"));
            row->addWidget(b);
        }
    }
    return dashboardHello(text, buttons);
}

QWidget *DashboardPage::stats(const DashboardSummary &summary)
{
    std::vector<QWidget *> cards;
    const bool late = summary.overdue != 0;
    cards.push_back(dashboardStat(
        QStringLiteral("statInProgress"), QStringLiteral("scissors"), QStringLiteral("İşlemde"),
        QString::number(summary.inProgress),
        late ? QString::number(summary.overdue) + QStringLiteral(" gecikmiş") : QStringLiteral("gecikme yok"),
        late ? LmInk(LmRole::errFg) : LmInk(LmRole::inkMuted),
        QStringLiteral(" · bugün teslim: ") + QString::number(summary.dueToday), std::nullopt, LmColors::brand));
    cards.push_back(dashboardStat(QStringLiteral("statReady"), QStringLiteral("package"),
                                  QStringLiteral("Hazır, teslim bekliyor"), QString::number(summary.ready),
                                  QStringLiteral("müşterinin gelip alması bekleniyor"), LmRole::inkMuted, {},
                                  LmInk(LmRole::accentBg), kPeach));
    if (showsMoney(summary)) {
        const MoneySummary &money = *summary.money;
        const std::optional<double> change = money.change();
        QString colored;
        QString suffix;
        LmInk ink = LmRole::inkMuted;
        if (change) {
            colored = (*change >= 0 ? QStringLiteral("▲") : QStringLiteral("▼")) + QStringLiteral(" %")
                + QString::number(std::llround(std::abs(*change)));
            suffix = QStringLiteral(" geçen ayın aynı dönemine göre");
            ink = *change >= 0 ? LmRole::okFg : LmRole::errFg;
        } else {
            colored = QStringLiteral("geçen ay aynı dönem: ") + para(money.lastMonthSamePeriod);
        }
        cards.push_back(dashboardStat(QStringLiteral("statMonth"), QStringLiteral("chart"),
                                      QStringLiteral("Bu ay tahsilat"), para(money.monthCollected), colored, ink,
                                      suffix, LmInk(LmRole::okBg), kGreen));
        const bool owed = money.receivableTotal > 0;
        cards.push_back(dashboardStat(QStringLiteral("statReceivable"), QStringLiteral("wallet"),
                                      QStringLiteral("Bekleyen alacak"), para(money.receivableTotal),
                                      QString::number(money.receivableCount) + QStringLiteral(" işte ödeme eksik"),
                                      LmRole::inkMuted, {}, owed ? LmInk(LmRole::errBg) : LmInk(LmRole::okBg),
                                      owed ? LmInk(LmRole::errFg) : LmInk(kGreen)));
    }
    auto *row = new LmStatRow(std::move(cards), LmStatBreakpoints{wideWidth, kNarrowStats});
    row->setObjectName(QStringLiteral("stats"));
    return row;
}

QWidget *DashboardPage::chartPanel(const MoneySummary &money)
{
    double sum = 0;
    for (const MonthTotal &m : money.chart)
        sum += m.total;
    return dashboardPanel(QStringLiteral("chartPanel"), QStringLiteral("Tahsilat"),
                          QStringLiteral("Son 12 ay · toplam ") + para(sum), {}, new DashboardChart(money.chart));
}

QWidget *DashboardPage::readyPanel(const DashboardSummary &summary)
{
    QWidget *body;
    if (summary.readyWorks.isEmpty()) {
        body = new LmEmpty(QStringLiteral("check"), QStringLiteral("Bekleyen teslim yok"),
                           QStringLiteral("Hazır olup alınmayan iş görünmüyor."));
    } else {
        QList<QWidget *> list;
        for (const WorkSummary &work : summary.readyWorks) {
            QWidget *pill = nullptr;
            if (showsMoney(summary)) {
                const double left = work.total - work.paid;
                pill = left > 0.004 ? new LmPill(para(left) + QStringLiteral(" kalan"), LmTone::err)
                                    : new LmPill(QStringLiteral("Ödendi"), LmTone::ok);
                pill->setObjectName(QStringLiteral("workPill"));
            }
            list << dashboardWorkRow(
                work, QStringLiteral("Fiş ") + work.receiptNo + QStringLiteral(" · hazır: ") + tarih(work.readyAt),
                false, pill, m_onOpenWork);
        }
        body = dashboardRows(QStringLiteral("readyRows"), list);
    }
    return dashboardPanel(QStringLiteral("readyPanel"), QStringLiteral("Hazır, teslim bekleyenler"), {}, worksLink(),
                          body);
}

QWidget *DashboardPage::upcomingPanel(const DashboardSummary &summary)
{
    QWidget *body;
    if (summary.upcomingWorks.isEmpty()) {
        body = new LmEmpty(QStringLiteral("scissors"), QStringLiteral("İşlemde iş yok"),
                           QStringLiteral("Yeni bir iş eklediğinizde burada görünür."));
    } else {
        // A work's amount shows to everyone, with or without the money block.
        QList<QWidget *> list;
        for (const WorkSummary &work : summary.upcomingWorks) {
            const bool late = work.dueDate && kalanGun(*work.dueDate, m_now) < 0;
            auto *amount = new LmLabel(para(work.total), LmText::style(14.5, 700, LmRole::ink));
            amount->setWrap(false);
            amount->setObjectName(QStringLiteral("workAmount"));
            list << dashboardWorkRow(
                work, QStringLiteral("Fiş ") + work.receiptNo + QStringLiteral(" · ") + due(work.dueDate), late, amount,
                m_onOpenWork);
        }
        body = dashboardRows(QStringLiteral("upcomingRows"), list);
    }
    return dashboardPanel(QStringLiteral("upcomingPanel"), QStringLiteral("Teslimi yaklaşan işler"),
                          QStringLiteral("İşlemdeki işler, teslim tarihine göre"), worksLink(), body);
}

QString DashboardPage::due(const std::optional<QDateTime> &date) const
{
    if (!date)
        return QStringLiteral("teslim tarihi yok");
    const std::int64_t d = kalanGun(*date, m_now);
    QString when;
    if (d < 0)
        when = QString::number(-d) + QStringLiteral(" gün gecikti");
    else if (d == 0)
        when = QStringLiteral("bugün");
    else
        when = QString::number(d) + QStringLiteral(" gün kaldı");
    return tarih(date) + QStringLiteral(" · ") + when;
}

} // namespace lumora
