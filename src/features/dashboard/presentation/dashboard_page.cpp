/*
 * Builds the start page from one fetched summary and shows one of three bodies: a spinner, a
 * failure with a retry button, or the content. The constructor puts up the spinner, the first show
 * starts the fetch, and the result goes through setBody, which swaps the whole body; a refresh
 * repeats that path. The content is built anew for each summary from cards and rows whose layouts
 * adapt to the width. Its builders share m_now, which has to be set before they run. Permissions
 * and the presence of money figures decide which parts appear.
 */
#include "features/dashboard/presentation/dashboard_page.h"
#include "core/config/waiting_days.h"
#include "features/dashboard/presentation/waiting_panel.h"

#include "core/format/format.h"
#include "core/navigation/section.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_item_layout.h"
#include "core/widgets/lm_layout.h"
#include "core/widgets/lm_screen_task.h"
#include "core/widgets/lm_widgets.h"
#include "features/dashboard/presentation/dashboard_chart.h"

#include <QAbstractButton>
#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

#include <cmath>

namespace lumora {

namespace {

constexpr int kSectionGap = 20; // between the page's blocks
constexpr int kCardGap = 12; // between the figures
constexpr int kNarrowStats = 320; // from here two figures per row
constexpr int kPageChrome = 48; // the page frame's space above and below its content

const QColor kGreen{0x12, 0xB8, 0x86};
const QColor kPeach{0xE2, 0x73, 0x3B};

// Lets a widget take extra width and declares that its height depends on that width, as wrapping
// text and the layouts below require.
QSizePolicy hfwPolicy()
{
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    p.setHeightForWidth(true);
    return p;
}

int itemHeight(QLayoutItem *item, int width)
{
    // An item whose height depends on its width is asked for the height at exactly this width;
    // others give their size hint. The minimum height wins when it is larger, so a part with a
    // fixed height is not squeezed.
    const int h = item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
    return std::max(h, item->minimumSize().height());
}

// Left edge and width of cell i of n equal cells with `gap` between them.
std::pair<int, int> cell(int x0, int width, int n, int gap, int i)
{
    // Both edges are rounded from the exact position, so rounding errors do not add up along the
    // row. For a width of 401, two cells and a gap of 12, a cell is 194.5 wide: the first covers 0
    // to 195, the second 207 to 401, and the row ends exactly at its right edge.
    const double w = double(width - (n - 1) * gap) / n;
    const int left = x0 + int(std::round(i * (w + gap)));
    const int right = x0 + int(std::round(i * (w + gap) + w));
    return {left, right - left};
}

// Common base of the three layouts below, which differ in arrange(). That method returns the
// height needed and moves the items only when apply is true, so both modes have to compute the
// same numbers. The zero minimum size lets the page become narrower than the hint, which leads to
// another arrangement instead of a width limit.
class ArrangeLayout : public LmItemLayout
{
public:
    using LmItemLayout::LmItemLayout;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override { return {DashboardPage::wideWidth, heightForWidth(DashboardPage::wideWidth)}; }
    QSize minimumSize() const override { return {0, 0}; }
};

// The figures: all in one row from 860 wide, two per row from 320, else one; rows as high as their
// tallest card, a short last row keeping the cell width.
class StatGridLayout : public ArrangeLayout
{
public:
    using ArrangeLayout::ArrangeLayout;

protected:
    int arrange(const QRect &rect, bool apply) const override
    {
        const int n = int(m_items.size());
        if (n == 0)
            return 0;
        // Four cards at a width of 500 make two rows of two, each card 244 wide. The same cards
        // share a single row once the wide limit is reached, however many there are.
        const int perRow = rect.width() >= DashboardPage::wideWidth ? n : rect.width() >= kNarrowStats ? 2 : 1;
        int y = rect.y();
        for (int first = 0; first < n; first += perRow) {
            if (first > 0)
                y += kCardGap;
            const int last = std::min(n, first + perRow);
            // The whole row is measured before a card is placed, because each card gets the height
            // of the tallest. The measuring call starts at 0 instead of rect.x(), which is fine as
            // only the cell's width is used.
            int rowHeight = 0;
            for (int i = first; i < last; ++i)
                rowHeight = std::max(rowHeight,
                                     itemHeight(m_items[i], cell(0, rect.width(), perRow, kCardGap, i - first).second));
            if (apply) {
                for (int i = first; i < last; ++i) {
                    const auto [x, w] = cell(rect.x(), rect.width(), perRow, kCardGap, i - first);
                    m_items[i]->setGeometry(QRect(x, y, w, rowHeight));
                }
            }
            y += rowHeight;
        }
        return y - rect.y();
    }
};

// The chart beside the ready works (8 to 5 parts) from 860 wide, else one above the other.
class ChartRowLayout : public ArrangeLayout
{
public:
    using ArrangeLayout::ArrangeLayout;

protected:
    int arrange(const QRect &rect, bool apply) const override
    {
        // Without money figures the row holds the ready works alone; the test on the item count
        // then sends it to the stacked branch, where it gets the full width.
        if (m_items.size() == 2 && rect.width() >= DashboardPage::wideWidth) {
            // At a width of 860 the chart gets 840 * 8 / 13, rounded to 517, and the second card
            // the remaining 323. Taking the rest by subtraction keeps the right edge exact.
            const int chartWidth = int(std::round((rect.width() - kSectionGap) * 8.0 / 13.0));
            const QRect first(rect.x(), rect.y(), chartWidth, 0);
            const QRect second(rect.x() + chartWidth + kSectionGap, rect.y(), rect.width() - chartWidth - kSectionGap,
                               0);
            const int h1 = itemHeight(m_items[0], first.width());
            const int h2 = itemHeight(m_items[1], second.width());
            // Each card keeps its own height, so the shorter one leaves space below it instead of
            // being stretched.
            if (apply) {
                m_items[0]->setGeometry(first.adjusted(0, 0, 0, h1));
                m_items[1]->setGeometry(second.adjusted(0, 0, 0, h2));
            }
            return std::max(h1, h2);
        }
        int y = rect.y();
        for (int i = 0; i < m_items.size(); ++i) {
            if (i > 0)
                y += kSectionGap;
            const int h = itemHeight(m_items[i], rect.width());
            if (apply)
                m_items[i]->setGeometry(QRect(rect.x(), y, rect.width(), h));
            y += h;
        }
        return y - rect.y();
    }
};

// The greeting with its buttons at the right end; the buttons wrap under the text when the text
// would be left too little room.
class HelloLayout : public ArrangeLayout
{
public:
    using ArrangeLayout::ArrangeLayout;
    static constexpr int minTextWidth = 320;
    static constexpr int gap = 16;

protected:
    int arrange(const QRect &rect, bool apply) const override
    {
        if (m_items.isEmpty())
            return 0;
        QLayoutItem *text = m_items[0];
        QLayoutItem *buttons = m_items.size() > 1 ? m_items[1] : nullptr;
        // A user without any of the buttons gets no second item, and a hidden one counts as empty;
        // the text then takes the whole width.
        if (!buttons || buttons->isEmpty()) {
            const int h = itemHeight(text, rect.width());
            if (apply)
                text->setGeometry(QRect(rect.x(), rect.y(), rect.width(), h));
            return h;
        }
        const QSize b = buttons->sizeHint();
        const int textWidth = rect.width() - b.width() - gap;
        // With buttons 250 wide the text is left with the width less 266, so they stay beside it
        // from 586 on and wrap under it below that.
        if (textWidth >= minTextWidth) {
            const int th = itemHeight(text, textWidth);
            const int h = std::max(th, b.height());
            if (apply) {
                text->setGeometry(QRect(rect.x(), rect.y() + (h - th) / 2, textWidth, th));
                // QRect::right() is the last column inside the rectangle, so 1 is added to line
                // the buttons up with the real edge. The text and the buttons are both centred on
                // the taller of the two.
                buttons->setGeometry(
                    QRect(rect.right() + 1 - b.width(), rect.y() + (h - b.height()) / 2, b.width(), b.height()));
            }
            return h;
        }
        const int th = itemHeight(text, rect.width());
        if (apply) {
            text->setGeometry(QRect(rect.x(), rect.y(), rect.width(), th));
            // The wrapped buttons start 14 below the text and get no more than the available
            // width. The height returned below counts the same 14, so the two must change
            // together.
            buttons->setGeometry(QRect(rect.x(), rect.y() + th + 14, std::min(b.width(), rect.width()), b.height()));
        }
        return th + 14 + b.height();
    }
};

// Puts the children into a new box with the given layout, which makes the box their parent. The
// caller has to place the box somewhere, as it has no parent yet.
template <typename Layout> QWidget *arranged(const QString &name, std::initializer_list<QWidget *> children)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *layout = new Layout(box);
    for (QWidget *child : children) {
        // Callers pass null for a part this user does not get. Skipping it here lets the layouts
        // decide by their item count.
        if (child)
            layout->addWidget(child);
    }
    box->setSizePolicy(hfwPolicy());
    return box;
}

// A flat text button in the brand colour ("Tümü →").
class TextLink : public QAbstractButton
{
public:
    TextLink(const QString &text, std::function<void()> action, QWidget *parent = nullptr)
        : QAbstractButton(parent)
    {
        setText(text);
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_Hover);
        LmClickCursor::apply(this);
        // The action is called without a test, so it must not be empty; Panel makes a link only
        // when it was given a function.
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
    }
    QSize sizeHint() const override
    {
        const QFontMetrics fm(style().font());
        // Leaves 12 on each side of the text for the rounded background.
        return {fm.horizontalAdvance(text()) + 24, 34};
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(pal.infoBg);
            p.drawRoundedRect(QRectF(rect()), 10, 10);
        }
        p.setFont(style().font());
        // The brand colour is too dark to read on the dark surface; its light tone stands in.
        p.setPen(pal.isDark() ? pal.infoFg : LmColors::brand);
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    // This hides QWidget::style() within the class, so a plain style() here means the text style
    // and not the widget style.
    static LmTextStyle style() { return LmText::style(14, 600); }
};

// A card of the page: its title, an optional muted subtitle, an optional "Tümü →" on the right,
// then its content.
class Panel : public LmCard
{
public:
    // Takes over the body, which must not be null. An empty subtitle or an empty link leaves out
    // that part of the header.
    Panel(const QString &name, const QString &title, const QString &subtitle, std::function<void()> link, QWidget *body)
        : LmCard(nullptr, 22)
    {
        setObjectName(name);
        auto *header = new QHBoxLayout;
        header->setContentsMargins(0, 0, 0, 0);
        header->setSpacing(10);
        auto *titles = new QVBoxLayout;
        titles->setSpacing(0);
        auto *titleText = new LmLabel(title, LmText::heading(18, LmRole::ink), this);
        titleText->setObjectName(QStringLiteral("panelTitle"));
        titles->addWidget(titleText);
        if (!subtitle.isEmpty()) {
            titles->addSpacing(2);
            auto *sub = new LmLabel(subtitle, LmText::style(13.5, 400, LmRole::inkMuted), this);
            sub->setObjectName(QStringLiteral("panelSubtitle"));
            titles->addWidget(sub);
        }
        header->addLayout(titles, 1);
        if (link) {
            auto *all = new TextLink(QStringLiteral("Tümü →"), std::move(link), this);
            all->setObjectName(QStringLiteral("worksLink"));
            header->addWidget(all, 0, Qt::AlignTop);
        }
        contentLayout()->addLayout(header);
        contentLayout()->addSpacing(14);
        body->setParent(this);
        contentLayout()->addWidget(body);
        setSizePolicy(hfwPolicy());
    }
};

// One figure: icon in its box, label, the value large, and a coloured text with a muted suffix.
class Stat : public LmCard
{
public:
    Stat(const QString &name, const QString &icon, const QString &label, const QString &value, const QString &colored,
         LmInk coloredInk, const QString &suffix, std::optional<LmInk> boxFill, LmInk iconColor)
        : LmCard(nullptr, 16)
    {
        setObjectName(name);
        auto *l = contentLayout();
        l->addWidget(new LmIconBox(icon, 42, boxFill, iconColor, this), 0, Qt::AlignLeft);
        l->addSpacing(14);
        l->addWidget(new LmLabel(label, LmText::style(13.5, 500, LmRole::inkMuted), this));
        l->addSpacing(2);
        auto *valueText = new LmLabel(value, LmText::heading(30, LmRole::ink), this);
        valueText->setObjectName(QStringLiteral("statValue"));
        // A long amount gets smaller letters instead of a second line, and the fixed height keeps
        // the captions of neighbouring cards level.
        valueText->setShrinkToFit(true);
        valueText->setFixedHeight(38);
        l->addWidget(valueText);
        l->addSpacing(4);
        const LmTextStyle caption = LmText::style(13, 400, LmRole::inkMuted, 1.45);
        auto *captionText = new LmLabel({}, caption, this);
        captionText->setObjectName(QStringLiteral("statCaption"));
        // Both parts go into one label as spans, so they flow and wrap as a single text although
        // their colours differ.
        std::vector<LmSpan> spans{{colored, caption.withColor(coloredInk)}};
        if (!suffix.isEmpty())
            spans.push_back({suffix, caption});
        captionText->setSpans(std::move(spans));
        l->addWidget(captionText);
        // The grid makes all cards of a row equally high; the stretch takes the extra height, so
        // the content stays at the top.
        l->addStretch(1);
        setSizePolicy(hfwPolicy());
    }
};

// A work in one of the two lists. Clicking opens the work only when the page was given a way to.
class WorkRow : public QAbstractButton
{
public:
    WorkRow(const WorkSummary &work, const QString &subtitle, bool late, QWidget *trailing,
            std::function<void(std::int64_t)> onOpen)
        : m_clickable(static_cast<bool>(onOpen))
    {
        setObjectName(QStringLiteral("dashboardWork-%1").arg(work.id));
        setAttribute(Qt::WA_Hover, m_clickable);
        if (m_clickable) {
            setFocusPolicy(Qt::StrongFocus);
            LmClickCursor::apply(this);
            // The id is copied into the handler because work is only a reference, valid for
            // certain just during the constructor.
            connect(this, &QAbstractButton::clicked, this, [onOpen = std::move(onOpen), id = work.id] { onOpen(id); });
        } else {
            setFocusPolicy(Qt::NoFocus);
        }
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 10, 10, 10);
        row->setSpacing(12);
        row->addWidget(new LmAvatar(work.customerName, 34, false, this), 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *name = new LmLabel(work.customerName, LmText::style(14.5, 600, LmRole::ink), this);
        name->setElide(true);
        name->setObjectName(QStringLiteral("workName"));
        texts->addWidget(name);
        const LmTextStyle subStyle = LmText::style(13, 400, late ? LmInk(LmRole::errFg) : LmInk(LmRole::inkMuted));
        auto *sub = new LmLabel(subtitle, subStyle, this);
        sub->setObjectName(late ? QStringLiteral("workSubtitleLate") : QStringLiteral("workSubtitle"));
        sub->setMaximumHeight(int(std::ceil(2 * subStyle.lineHeight())) + 1); // two lines at most
        texts->addWidget(sub);
        row->addLayout(texts, 1);
        // The trailing widget, a pill or an amount, may be null; otherwise the row becomes its
        // parent.
        if (trailing) {
            row->addSpacing(10 - row->spacing());
            trailing->setParent(this);
            row->addWidget(trailing, 0, Qt::AlignVCenter);
        }
        setSizePolicy(hfwPolicy());
    }
    bool isClickable() const { return m_clickable; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // At rest the row paints nothing of its own, and a row that cannot be clicked never shows
        // hover, focus or press feedback.
        if (!m_clickable || !(underMouse() || hasFocus() || isDown()))
            return;
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(hasFocus() ? QPen(LmColors::brand, 1.5) : Qt::NoPen);
        p.setBrush(isDown() ? pal.line : pal.mutedBg);
        // The inset is half the 1.5 wide pen, so the focus outline lies fully inside the widget
        // and is not clipped.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75), 14, 14);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Adds Return and Enter as keys that open the work; the rest, such as Space, is left to
        // the base class.
        if (m_clickable && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }
    // With false here the base class ignores the press, so a row that cannot be clicked passes it
    // on to its parent.
    bool hitButton(const QPoint &pos) const override { return m_clickable && rect().contains(pos); }

private:
    bool m_clickable;
};

// Stacks the given rows in a new box that becomes their parent; the order of the list is the order
// on screen.
QWidget *rows(const QString &name, const QList<QWidget *> &children)
{
    auto *box = new QWidget;
    box->setObjectName(name);
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (QWidget *child : children)
        column->addWidget(child);
    box->setSizePolicy(hfwPolicy());
    return box;
}

// A block of the page's own height, so the spinner and the failure sit in its middle.
class CentredBlock : public QWidget
{
public:
    explicit CentredBlock(QWidget *child, const QString &name)
    {
        setObjectName(name);
        auto *l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        // The two equal stretches share the height left over by the child. That height comes from
        // the minimum that setBody and resizeEvent give the block.
        l->addStretch(1);
        l->addWidget(child, 0, Qt::AlignHCenter);
        l->addStretch(1);
    }
};

QString firstWord(const QString &name)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    // "  ab  cd " gives "ab". A name that is empty or only blanks gives an empty text, since
    // value(0) does not fail on an empty list.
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
        // The action may be started after the page is gone, so the page is held through a
        // QPointer, which is null by then.
        if (self)
            self->refresh();
        // Ends the coroutine without waiting for the fetch; the result arrives later through
        // load().
        co_return;
    });
    // The task gets the logout callback wrapped in a test, so a page built without one does
    // nothing at that point.
    m_load = new LmScreenTask(this, [this] {
        if (m_onLogout)
            m_onLogout();
    });
    // Gives the page a body from the start. The fetch itself waits for the first showEvent, so
    // building the page does not yet ask the server.
    showLoading();
}

DashboardPage::~DashboardPage() = default;

void DashboardPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A widget gets a show event each time it reappears. The flag limits the first load and the
    // focus change to one time, so coming back to the page keeps what it shows.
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
    // Only the spinner and the failure follow the page's height to stay centred. Loaded content
    // takes the height it needs and scrolls.
    if (m_body && m_state != State::loaded)
        m_body->setMinimumHeight(std::max(200, height() - kPageChrome));
}

void DashboardPage::load()
{
    // The fetch holds its own shared pointer to the repository, so the repository stays alive
    // until the call is over even if the page is deleted first.
    auto repository = m_repository;
    m_load->run([repository] { return repository->fetch(); },
                [this](DashboardSummary summary) {
                    // Whoever listens gets the summary before the page is rebuilt from it. A
                    // failed fetch does not reach this callback.
                    if (m_onSummary)
                        m_onSummary(summary);
                    showSummary(summary);
                },
                [this](const LmTaskError &error) { showFailure(error.message); });
}

void DashboardPage::refresh()
{
    // The old figures give way to the spinner before the new fetch begins, so outdated numbers are
    // not on screen while it runs.
    showLoading();
    load();
}

void DashboardPage::setBody(QWidget *body, State state)
{
    // Has to be read before the old body is hidden, because hiding the widget that has the focus
    // moves the focus elsewhere.
    const bool hadFocus = QApplication::focusWidget() && m_page->isAncestorOf(QApplication::focusWidget());
    if (m_body) {
        // Out of the page at once (its button may be the one being clicked), deleted later.
        m_body->hide();
        m_page->contentLayout()->removeWidget(m_body);
        m_body->setParent(nullptr);
        m_body->deleteLater();
    }
    // The state changes together with the body, as resizeEvent uses it to decide whether this body
    // gets a minimum height.
    m_state = state;
    m_body = body;
    // A page 700 high gives the block 652; one of 230 gives 200, the lower bound that keeps the
    // message readable. Later changes of size are handled in resizeEvent.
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
    setBody(new CentredBlock(spinner, QStringLiteral("loadingState")), State::loading);
}

void DashboardPage::showFailure(const QString &message)
{
    // The button leads back through refresh(), which replaces the very block the button sits in.
    // That works because setBody deletes the old body later and not during the click.
    auto *retry = new LmButton(
        QStringLiteral("Tekrar dene"), QStringLiteral("refresh"), [this] { refresh(); }, LmButtonKind::brand, 46);
    retry->setObjectName(QStringLiteral("retryButton"));
    auto *empty = new LmEmpty(QStringLiteral("alert"), QStringLiteral("Veriler alınamadı"), message, retry);
    setBody(new CentredBlock(empty, QStringLiteral("failedState")), State::failed);
}

void DashboardPage::showSummary(const DashboardSummary &summary)
{
    // The moment is taken once per summary, before content() runs. Greeting, date, late marks and
    // remaining days all use it, so they agree even when the page is built around midnight.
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
    // Without the permission or without a way to open a section the result is an empty function,
    // which makes Panel leave out its link.
    if (!m_user.can(QStringLiteral("isler")) || !m_onOpen)
        return {};
    // The handler keeps its own copy of the callback and does not refer to the page.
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
    // A null chart is skipped by arranged(), which leaves the ready works alone in the row. The
    // money block may be read only after this test, as it is empty for some users.
    QWidget *chart = showsMoney(summary) ? chartPanel(*summary.money) : nullptr;
    column->addWidget(arranged<ChartRowLayout>(QStringLiteral("chartRow"), {chart, readyPanel(summary)}));
    // Our server's extension; hidden by itself against a server without it.
    if (m_user.can(QStringLiteral("isler")))
        column->addWidget(new WaitingPanel(m_repository, WaitingDays::read(), m_onLogout, m_onOpenWork));
    column->addWidget(upcomingPanel(summary));
    box->setSizePolicy(hfwPolicy());
    return box;
}

QWidget *DashboardPage::hello(const DashboardSummary &summary)
{
    auto *text = new QWidget;
    auto *lines = new QVBoxLayout(text);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(4);
    // The name is added only when there is one, so a user with a blank name is greeted without a
    // trailing comma.
    QString heading = selam(m_now);
    const QString first = firstWord(m_user.name());
    if (!first.isEmpty())
        heading += QStringLiteral(", ") + first;
    auto *title = new LmLabel(heading, LmText::heading(30, LmRole::ink));
    title->setObjectName(QStringLiteral("helloTitle"));
    lines->addWidget(title);

    QString agenda;
    // The short sentence needs both counts to be 0. With 2 due today and 1 overdue the text is "2
    // iş bugün teslim, 1 iş gecikmiş."; with 0 and 3 it starts with "0 iş bugün teslim", as the
    // first count is kept.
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
    text->setSizePolicy(hfwPolicy());

    QWidget *buttons = nullptr;
    const bool customers = m_user.can(QStringLiteral("musteriler"));
    const bool works = m_user.can(QStringLiteral("isler"));
    // The box is made only if it will hold at least one button; a null box tells the layout to
    // give the text the full width.
    if (customers || works) {
        buttons = new QWidget;
        auto *row = new QHBoxLayout(buttons);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        // Takes a section id and returns the click handler for it. The handler owns copies of the
        // id and the callback, and a click does nothing when no callback was given.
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
    return arranged<HelloLayout>(QStringLiteral("hello"), {text, buttons});
}

QWidget *DashboardPage::stats(const DashboardSummary &summary)
{
    std::vector<QWidget *> cards;
    // One flag picks both the words and their colour: 3 overdue and 2 due today read "3 gecikmiş ·
    // bugün teslim: 2", with the first part in the error colour.
    const bool late = summary.overdue != 0;
    cards.push_back(new Stat(
        QStringLiteral("statInProgress"), QStringLiteral("scissors"), QStringLiteral("İşlemde"),
        QString::number(summary.inProgress),
        late ? QString::number(summary.overdue) + QStringLiteral(" gecikmiş") : QStringLiteral("gecikme yok"),
        late ? LmInk(LmRole::errFg) : LmInk(LmRole::inkMuted),
        QStringLiteral(" · bugün teslim: ") + QString::number(summary.dueToday), std::nullopt, LmColors::brand));
    cards.push_back(new Stat(QStringLiteral("statReady"), QStringLiteral("package"),
                             QStringLiteral("Hazır, teslim bekliyor"), QString::number(summary.ready),
                             QStringLiteral("müşterinin gelip alması bekleniyor"), LmRole::inkMuted, {},
                             LmInk(LmRole::accentBg), kPeach));
    // The two money cards come last, so a user without these figures gets a grid of two cards
    // instead of four.
    if (showsMoney(summary)) {
        const MoneySummary &money = *summary.money;
        const std::optional<double> change = money.change();
        QString colored;
        QString suffix;
        LmInk ink = LmRole::inkMuted;
        if (change) {
            // The arrow carries the sign and the number is the rounded absolute value: 12.6
            // becomes "▲ %13" and -12.5 becomes "▼ %13", as llround rounds halves away from zero.
            // No change at all counts as a rise.
            colored = (*change >= 0 ? QStringLiteral("▲") : QStringLiteral("▼")) + QStringLiteral(" %")
                + QString::number(std::llround(std::abs(*change)));
            suffix = QStringLiteral(" geçen ayın aynı dönemine göre");
            ink = *change >= 0 ? LmRole::okFg : LmRole::errFg;
        } else {
            // Without a base a percentage makes no sense, so the card shows the earlier amount
            // itself, in the muted colour and without a suffix.
            colored = QStringLiteral("geçen ay aynı dönem: ") + para(money.lastMonthSamePeriod);
        }
        cards.push_back(new Stat(QStringLiteral("statMonth"), QStringLiteral("chart"), QStringLiteral("Bu ay tahsilat"),
                                 para(money.monthCollected), colored, ink, suffix, LmInk(LmRole::okBg), kGreen));
        // An outstanding amount turns the icon and its box to the error colours; nothing owed
        // keeps them green.
        const bool owed = money.receivableTotal > 0;
        cards.push_back(new Stat(QStringLiteral("statReceivable"), QStringLiteral("wallet"),
                                 QStringLiteral("Bekleyen alacak"), para(money.receivableTotal),
                                 QString::number(money.receivableCount) + QStringLiteral(" işte ödeme eksik"),
                                 LmRole::inkMuted, {}, owed ? LmInk(LmRole::errBg) : LmInk(LmRole::okBg),
                                 owed ? LmInk(LmRole::errFg) : LmInk(kGreen)));
    }
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("stats"));
    auto *layout = new StatGridLayout(box);
    for (QWidget *card : cards)
        layout->addWidget(card);
    box->setSizePolicy(hfwPolicy());
    return box;
}

QWidget *DashboardPage::chartPanel(const MoneySummary &money)
{
    // The sum is taken from the same list the chart draws, so the subtitle and the bars always
    // match. The new chart has no parent until the panel takes it over.
    double sum = 0;
    for (const MonthTotal &m : money.chart)
        sum += m.total;
    return new Panel(QStringLiteral("chartPanel"), QStringLiteral("Tahsilat"),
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
            // Stays null when the user may not see money figures, and the row then ends with its
            // texts.
            QWidget *pill = nullptr;
            if (showsMoney(summary)) {
                const double left = work.total - work.paid;
                // The amounts are doubles, so a paid work can leave a tiny remainder. The limit of
                // 0.004 ignores it, while a real rest of 0.01 still shows as owed. A work paid
                // beyond its total gives a negative rest and counts as paid.
                pill = left > 0.004 ? new LmPill(para(left) + QStringLiteral(" kalan"), LmTone::err)
                                    : new LmPill(QStringLiteral("Ödendi"), LmTone::ok);
                pill->setObjectName(QStringLiteral("workPill"));
            }
            list << new WorkRow(
                work, QStringLiteral("Fiş ") + work.receiptNo + QStringLiteral(" · hazır: ") + tarih(work.readyAt),
                false, pill, m_onOpenWork);
        }
        body = rows(QStringLiteral("readyRows"), list);
    }
    return new Panel(QStringLiteral("readyPanel"), QStringLiteral("Hazır, teslim bekleyenler"), {}, worksLink(), body);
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
            // Uses the same day count and the same moment as due(), so the red colour and the
            // words about the delay cannot disagree. A work without a due date is never late.
            const bool late = work.dueDate && kalanGun(*work.dueDate, m_now) < 0;
            auto *amount = new LmLabel(para(work.total), LmText::style(14.5, 700, LmRole::ink));
            // The amount stays on one line, and the name and subtitle give up width for it.
            amount->setWrap(false);
            amount->setObjectName(QStringLiteral("workAmount"));
            list << new WorkRow(work,
                                QStringLiteral("Fiş ") + work.receiptNo + QStringLiteral(" · ") + due(work.dueDate),
                                late, amount, m_onOpenWork);
        }
        body = rows(QStringLiteral("upcomingRows"), list);
    }
    return new Panel(QStringLiteral("upcomingPanel"), QStringLiteral("Teslimi yaklaşan işler"),
                     QStringLiteral("İşlemdeki işler, teslim tarihine göre"), worksLink(), body);
}

QString DashboardPage::due(const std::optional<QDateTime> &date) const
{
    if (!date)
        return QStringLiteral("teslim tarihi yok");
    // The count is negative once the date has passed: -3 reads "3 gün gecikti", 0 reads "bugün"
    // and 2 reads "2 gün kaldı". The minus sign is dropped because the words already express the
    // delay.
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
