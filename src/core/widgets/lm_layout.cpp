/*
 * Provides the scrolling page with pull-to-refresh, and the two responsive arrangements that go
 * inside it. The page sizes its canvas and column by hand: resizes and layout requests lead to
 * relayout(), which measures the column at the content width and announces a changed width.
 * Dragging, the wheel and F5 all end in refresh(), which runs one refresh coroutine at a time
 * behind the m_refreshing flag. The arrangements are thin widgets around layouts that choose their
 * columns from the width they are given, so their height depends on that width.
 */
#include "core/widgets/lm_layout.h"

#include "core/theme/lm_theme.h"
#include "core/widgets/lm_item_layout.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_widgets.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <qcoro/qcorotask.h>

#include <cmath>

namespace lumora {

namespace {

constexpr int kPageTop = 8;
constexpr int kPageBottom = 40;
constexpr double kPullToRefresh = 72; // logical pixels of pull that start a refresh
constexpr double kPullMax = 110;

// Base of the responsive arrangements: they grow sideways, natural width from preferredWidth().
class ArrangeLayout : public LmItemLayout
{
public:
    using LmItemLayout::LmItemLayout;
    Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
    QSize sizeHint() const override
    {
        const int w = preferredWidth();
        return {w, heightForWidth(w)};
    }
    // No minimum, so a parent can shrink the arrangement below its breakpoints and make it stack
    // instead of being held at the children's widths.
    QSize minimumSize() const override { return {0, 0}; }

protected:
    virtual int preferredWidth() const = 0;
    QList<QLayoutItem *> visibleItems() const
    {
        // Leaves out hidden widgets, so the remaining ones close up and take no gap for them.
        QList<QLayoutItem *> items;
        for (QLayoutItem *item : m_items) {
            if (!item->isEmpty())
                items << item;
        }
        return items;
    }
};

// Left edge and width of cell `i` of `n` equal cells with `gap` between them, without drift.
std::pair<int, int> cell(int x0, int width, int n, int gap, int i)
{
    // Both edges are rounded from the exact position, not summed from rounded widths. Width 100,
    // three cells and gap 10 give 26.67 each: the cells start at 0, 37 and 73 with widths 27, 26
    // and 27, and the last ends exactly at 100.
    const double w = double(width - (n - 1) * gap) / n;
    const int left = x0 + int(std::round(i * (w + gap)));
    const int right = x0 + int(std::round(i * (w + gap) + w));
    return {left, right - left};
}

class StatRowLayout : public ArrangeLayout
{
public:
    StatRowLayout(QWidget *parent, LmStatBreakpoints breakpoints)
        : ArrangeLayout(parent)
        , m_breakpoints(breakpoints)
    {
    }

protected:
    // The natural width is the narrowest at which all cards share one row.
    int preferredWidth() const override { return m_breakpoints.all; }
    int arrange(const QRect &rect, bool apply) const override
    {
        const QList<QLayoutItem *> items = visibleItems();
        const int n = int(items.size());
        if (n == 0)
            return 0;
        const int perRow = LmStatRow::perRowFor(rect.width(), n, m_breakpoints);
        int y = rect.y();
        // perRowFor() returns at least 1 here, which keeps this loop advancing. Cells are cut by
        // perRow and not by the cards left, so with two per row a third card keeps its half width
        // on the second row.
        for (int first = 0; first < n; first += perRow) {
            if (first > 0)
                y += LmSize::gap;
            const int last = std::min(n, first + perRow);
            int rowHeight = 0;
            for (int i = first; i < last; ++i)
                rowHeight = std::max(
                    rowHeight, itemHeight(items[i], cell(0, rect.width(), perRow, LmSize::gap, i - first).second));
            if (apply) {
                for (int i = first; i < last; ++i) {
                    const auto [x, w] = cell(rect.x(), rect.width(), perRow, LmSize::gap, i - first);
                    items[i]->setGeometry(QRect(x, y, w, rowHeight));
                }
            }
            y += rowHeight;
        }
        return y - rect.y();
    }

private:
    LmStatBreakpoints m_breakpoints;
};

class TwoColumnsLayout : public ArrangeLayout
{
public:
    TwoColumnsLayout(QWidget *parent, int breakpoint, double firstShare)
        : ArrangeLayout(parent)
        , m_breakpoint(breakpoint)
        , m_firstShare(firstShare)
    {
    }
    bool sideBySide(int width) const { return width >= m_breakpoint; }

protected:
    int preferredWidth() const override { return m_breakpoint; }
    int arrange(const QRect &rect, bool apply) const override
    {
        const QList<QLayoutItem *> items = visibleItems();
        if (items.isEmpty())
            return 0;
        // With one column hidden, the other falls through to the stacked branch and gets the full
        // width.
        if (sideBySide(rect.width()) && items.size() >= 2) {
            // The first column's share rounded once; the second takes the rest, so nothing drifts.
            const int firstWidth = int(std::round((rect.width() - LmSize::columnGap) * m_firstShare));
            const int secondLeft = firstWidth + LmSize::columnGap;
            const QRect cells[2] = {QRect(rect.x(), rect.y(), firstWidth, 0),
                                    QRect(rect.x() + secondLeft, rect.y(), rect.width() - secondLeft, 0)};
            int height = 0;
            for (int i = 0; i < 2; ++i) {
                const int h = itemHeight(items[i], cells[i].width());
                height = std::max(height, h);
                if (apply)
                    items[i]->setGeometry(cells[i].adjusted(0, 0, 0, h)); // both aligned to the top
            }
            return height;
        }
        int y = rect.y();
        for (int i = 0; i < items.size(); ++i) {
            if (i > 0)
                y += LmSize::columnGap;
            const int h = itemHeight(items[i], rect.width());
            if (apply)
                items[i]->setGeometry(QRect(rect.x(), y, rect.width(), h));
            y += h;
        }
        return y - rect.y();
    }

private:
    int m_breakpoint;
    double m_firstShare;
};

QSizePolicy hfwExpanding()
{
    QSizePolicy p(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Tells a parent layout to ask for the height at the actual width, since stacking makes a
    // narrow arrangement taller.
    p.setHeightForWidth(true);
    return p;
}

} // namespace

// --- LmPage ----------------------------------------------------------------------------------

// The round refresh indicator that slides down while pulling and spins while refreshing.
class LmPage::Indicator : public QWidget
{
public:
    explicit Indicator(QWidget *parent)
        : QWidget(parent)
        , m_timer(new QTimer(this))
    {
        // Mouse events pass through to what lies beneath, so the indicator does not interrupt the
        // drag that moves it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(40, 40);
        setObjectName(QStringLiteral("refreshIndicator"));
        setProperty("lmOverlay", true); // over the page's top while pulled
        m_timer->setInterval(33);
        connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
        hide();
    }
    // The repaint timer runs only while spinning; a pull repaints on each change of progress
    // instead. The caller has to pass false at the end to stop the timer.
    void setProgress(double progress, bool spinning)
    {
        m_progress = progress;
        m_spinning = spinning;
        if (spinning)
            m_timer->start();
        else
            m_timer->stop();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF disc = QRectF(rect()).adjusted(2, 2, -2, -2);
        p.setPen(QPen(pal.line, 1));
        p.setBrush(pal.surface);
        p.drawEllipse(disc);
        const QRectF ring = disc.adjusted(9, 9, -9, -9);
        if (m_spinning) {
            LmSpinner::paint(p, ring, 2.5, LmColors::brand, lmSpinnerPhase());
        } else {
            QPen pen(LmColors::brand, 2.5);
            pen.setCapStyle(Qt::SquareCap);
            p.setPen(pen);
            // Qt counts arc angles in sixteenths of a degree: the arc starts at the top and the
            // negative span runs clockwise, up to 300 degrees. Half progress is a span of -2400.
            // The pull can exceed the threshold, hence the cap at 1. The 1.25 inset is half the
            // pen width and keeps the stroke inside the ring.
            p.drawArc(ring.adjusted(1.25, 1.25, -1.25, -1.25), 90 * 16, -int(std::min(1.0, m_progress) * 300 * 16));
        }
    }

private:
    QTimer *m_timer;
    double m_progress = 0;
    bool m_spinning = false;
};

// Members are initialised in declaration order, so m_canvas has to be declared before m_column,
// and m_column before m_columnLayout.
LmPage::LmPage(QWidget *parent)
    : QWidget(parent)
    , m_scroll(new QScrollArea(this))
    , m_canvas(new QWidget)
    , m_column(new QWidget(m_canvas))
    , m_columnLayout(new QVBoxLayout(m_column))
    , m_indicator(new Indicator(this))
    , m_wheelReset(new QTimer(this))
{
    m_scroll->setFrameShape(QFrame::NoFrame);
    // relayout() sets the canvas size itself; a resizable scroll area would override it.
    m_scroll->setWidgetResizable(false);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidget(m_canvas);
    m_canvas->setAutoFillBackground(false);
    lmSeeThrough(m_scroll);
    m_scroll->viewport()->installEventFilter(this);
    m_columnLayout->setContentsMargins(0, 0, 0, 0);
    m_columnLayout->setSpacing(0);
    m_column->setObjectName(QStringLiteral("pageContent"));
    m_column->installEventFilter(this);

    m_wheelReset->setSingleShot(true);
    m_wheelReset->setInterval(350);
    // Wheel events have no release, so a pause of 350 ms ends a wheel pull. A held drag or a
    // running refresh keeps its indicator.
    connect(m_wheelReset, &QTimer::timeout, this, [this] {
        if (!m_refreshing && !m_dragStart)
            setPull(0);
    });
    auto *f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // F5 works only while the focus is in this page or one of its children.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    connect(f5, &QShortcut::activated, this, &LmPage::refresh);
    setFocusPolicy(Qt::ClickFocus);
}

int LmPage::marginFor(int availableWidth)
{
    // The step in margin makes the content narrower at the threshold: 599 leaves 567, while 600
    // leaves 536.
    return availableWidth >= 600 ? 32 : 16;
}

int LmPage::contentWidthFor(int availableWidth)
{
    return std::clamp(availableWidth - 2 * marginFor(availableWidth), 0, LmSize::pageMaxWidth);
}

void LmPage::addWidget(QWidget *widget)
{
    m_columnLayout->addWidget(widget);
}

void LmPage::addSpacing(int space)
{
    m_columnLayout->addSpacing(space);
}

void LmPage::setRefreshAction(std::function<QCoro::Task<>()> action)
{
    // An empty action turns off pulling, the wheel gesture and F5. A refresh already running keeps
    // its own copy, so a replacement counts from the next one.
    m_refresh = std::move(action);
}

void LmPage::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scroll area has to be resized first, because relayout() reads the width of its viewport.
    m_scroll->setGeometry(rect());
    m_indicator->move((width() - m_indicator->width()) / 2, m_indicator->y());
    relayout();
}

void LmPage::relayout()
{
    // Guards against re-entry while the resizing below triggers further layout work.
    if (m_relayouting)
        return;
    m_relayouting = true;
    const int available = m_scroll->viewport()->width();
    const int margin = marginFor(available);
    const int content = contentWidthFor(available);
    m_columnLayout->activate();
    // A negative height means that nothing in the column depends on its width, so the size hint is
    // used.
    int columnHeight = m_column->heightForWidth(content);
    if (columnHeight < 0)
        columnHeight = m_column->sizeHint().height();
    columnHeight = std::max(columnHeight, m_columnLayout->totalMinimumSize().height());
    // The canvas fills at least the viewport: a column of 500 needs 548 with the page's top and
    // bottom space, but gets 700 in a viewport 700 high.
    const int canvasHeight = std::max(m_scroll->viewport()->height(), kPageTop + columnHeight + kPageBottom);
    m_canvas->resize(available, canvasHeight);
    // The column starts at the margin, so beyond the maximum content width the spare room stays on
    // the right.
    m_column->setGeometry(margin, kPageTop, content, columnHeight);
    const bool widthChanged = content != m_contentWidth;
    m_margin = margin;
    m_contentWidth = content;
    m_relayouting = false;
    // Emitted last, when the new width is stored and the guard is cleared, so that a slot may
    // cause another relayout.
    if (widthChanged)
        Q_EMIT contentWidthChanged(content);
}

bool LmPage::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_column && event->type() == QEvent::LayoutRequest) {
        // The filter runs before the column handles the event, so the work waits for the event
        // loop. With `this` as context, it is dropped if the page is destroyed first.
        QTimer::singleShot(0, this, [this] { relayout(); });
        return false;
    }
    if (watched != m_scroll->viewport())
        return false;
    const bool atTop = m_scroll->verticalScrollBar()->value() <= m_scroll->verticalScrollBar()->minimum();
    switch (event->type()) {
    case QEvent::Resize:
        QTimer::singleShot(0, this, [this] { relayout(); });
        break;
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        // A drag can start only at the top of the page; elsewhere the press leaves m_dragStart
        // unset and later moves are ignored.
        if (e->button() == Qt::LeftButton && atTop && m_refresh && !m_refreshing)
            m_dragStart = e->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (m_dragStart && (e->buttons() & Qt::LeftButton)) {
            const double dy = e->position().y() - m_dragStart->y();
            // The pull follows at 0.6 of the drag, so 120 pixels of movement reach the threshold
            // of 72. Upward movement counts as 0.
            setPull(std::max(0.0, dy * 0.6));
        }
        break;
    }
    case QEvent::MouseButtonRelease:
        if (m_dragStart) {
            m_dragStart.reset();
            if (m_pull >= kPullToRefresh)
                refresh();
            else if (!m_refreshing)
                setPull(0);
        }
        break;
    case QEvent::Wheel: {
        auto *e = static_cast<QWheelEvent *>(event);
        // Without pixel deltas, a common wheel notch of 120 becomes 30 and adds 18 to the pull, so
        // four notches start a refresh if no pause between them lets the reset timer fire.
        const int dy = !e->pixelDelta().isNull() ? e->pixelDelta().y() : e->angleDelta().y() / 4;
        if (atTop && dy > 0 && m_refresh && !m_refreshing) {
            setPull(m_pull + dy * 0.6);
            m_wheelReset->start();
            if (m_pull >= kPullToRefresh)
                refresh();
            // Consumes the event, so the scroll area does not handle the same step as well.
            return true;
        }
        break;
    }
    default:
        break;
    }
    return false;
}

void LmPage::setPull(double pull)
{
    m_pull = std::min(pull, kPullMax);
    // During a refresh the indicator belongs to runRefresh(), so only the stored value changes.
    if (m_refreshing)
        return;
    if (m_pull <= 0) {
        m_indicator->hide();
        return;
    }
    // The indicator slides in from above the page: a pull of 32 puts its top edge at 0, and 72
    // puts it at 40.
    m_indicator->move((width() - m_indicator->width()) / 2, int(m_pull) - m_indicator->height() + 8);
    m_indicator->setProgress(m_pull / kPullToRefresh, false);
    m_indicator->show();
    m_indicator->raise();
}

void LmPage::refresh()
{
    if (!m_refresh || m_refreshing)
        return;
    // The task runs at once up to its first suspension, so m_refreshing is already set when this
    // returns and a second call does nothing.
    QCoro::connect(runRefresh(), this, [] {});
}

QCoro::Task<> LmPage::runRefresh()
{
    m_refreshing = true;
    m_pull = 0;
    m_indicator->move((width() - m_indicator->width()) / 2, 16);
    m_indicator->setProgress(1, true);
    m_indicator->show();
    m_indicator->raise();
    // The page may be deleted while the action is suspended; after the wait, no member may be
    // touched until this pointer has been checked.
    QPointer<LmPage> self(this);
    // The copy keeps the callable and its captures alive across the wait, even if the member is
    // replaced or the page goes away.
    auto action = m_refresh;
    try {
        co_await action();
    } catch (...) {
        // The screen reports its own failures; the indicator only has to stop.
    }
    if (!self)
        co_return;
    // Reached after a failure too; otherwise the flag would stay set and block every later
    // refresh.
    m_refreshing = false;
    m_indicator->setProgress(0, false);
    m_indicator->hide();
    Q_EMIT refreshFinished();
}

// --- LmTwoColumns ----------------------------------------------------------------------------

LmTwoColumns::LmTwoColumns(QWidget *first, QWidget *second, QWidget *parent)
    : LmTwoColumns(first, second, breakpoint, 0.5, parent)
{
}

LmTwoColumns::LmTwoColumns(QWidget *first, QWidget *second, int sideBySideFrom, double firstShare, QWidget *parent)
    : QWidget(parent)
    , m_breakpoint(sideBySideFrom)
{
    auto *layout = new TwoColumnsLayout(this, sideBySideFrom, firstShare);
    if (first)
        layout->addWidget(first);
    if (second)
        layout->addWidget(second);
    setSizePolicy(hfwExpanding());
}

bool LmTwoColumns::isSideBySide() const
{
    // Repeats the width test of TwoColumnsLayout::sideBySide(), so the two have to change
    // together.
    return width() >= m_breakpoint;
}

// --- LmStatRow -------------------------------------------------------------------------------

LmStatRow::LmStatRow(std::vector<QWidget *> cards, QWidget *parent)
    : LmStatRow(std::move(cards), LmStatBreakpoints{}, parent)
{
}

LmStatRow::LmStatRow(std::vector<QWidget *> cards, LmStatBreakpoints breakpoints, QWidget *parent)
    : QWidget(parent)
{
    // The parent argument installs the layout on this widget, which has to happen before addCard()
    // calls layout().
    new StatRowLayout(this, breakpoints);
    for (QWidget *card : cards)
        addCard(card);
    setSizePolicy(hfwExpanding());
}

void LmStatRow::addCard(QWidget *card)
{
    layout()->addWidget(card);
}

int LmStatRow::perRowFor(int width, int cards, LmStatBreakpoints breakpoints)
{
    // The result is never 0, because the layout steps through its cards by it. With `all` at 900
    // and `two` at 500, four cards stand four to a row at 1000, two at 600 and one at 400.
    if (cards <= 0)
        return 1;
    if (width >= breakpoints.all)
        return cards;
    if (width >= breakpoints.two)
        return 2;
    return 1;
}

void lmBringIntoView(QWidget *widget)
{
    const auto bring = [guard = QPointer<QWidget>(widget)] {
        if (!guard || !guard->isVisibleTo(guard->window()))
            return;
        // Climbs to the nearest scroll area and stops at the window, so an area outside a dialog
        // is not scrolled for a widget inside it.
        for (QWidget *w = guard->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget()) {
            if (auto *area = qobject_cast<QScrollArea *>(w)) {
                if (QWidget *content = area->widget(); content && content->layout())
                    content->layout()->activate();
                area->ensureWidgetVisible(guard, 0, 0);
                return;
            }
        }
    };
    bring();
    // The second pass comes from the event loop, when layout work queued earlier may have moved
    // the widget. It is dropped if the widget is destroyed before then.
    QTimer::singleShot(0, widget, bring);
}

} // namespace lumora
