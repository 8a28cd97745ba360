/*
 * Draws monthly totals as rounded bars with month names and shows a small tip window for one bar
 * at a time. setMonths fills the data; slotRect divides the width evenly, and the bar, label, ring
 * and hit test build on the same division. Mouse and keyboard handlers choose a bar and pass
 * through showTip, which alone shows or hides the tip. m_focused is the chosen bar, m_tipBar the
 * bar whose tip is up, and m_keyboard decides whether the focus ring is drawn.
 */
#include "features/dashboard/presentation/dashboard_chart.h"

#include "core/format/format.h"
#include "core/theme/lm_theme.h"

#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace lumora {

namespace {

constexpr double kLabelGap = 8;
constexpr double kLabelHeight = 16;
constexpr double kBarGap = 10; // between two bars
constexpr double kTopRadius = 10;
constexpr double kBottomRadius = 4;
constexpr double kLabelSize = 12;

// The bar colours are the same in both themes; only the labels and the tip take theirs from the
// palette.
const QColor kCurrentTop{0x8F, 0x84, 0xFF};
const QColor kCurrentBottom{0x5B, 0x4B, 0xFF};
const QColor kPastTop{0xCF, 0xC9, 0xFF};
const QColor kPastBottom{0xA7, 0x9D, 0xFF};

// "Oca" … "Ara": the short month name of the date format, so the two never disagree.
QString shortMonth(int month)
{
    // Formats the first day of the month and takes the second word of the result; the year plays
    // no part. The clamp keeps the date valid for a month outside 1–12, so 13 is shown as 12.
    return tarih(QDateTime(QDate(2000, std::clamp(month, 1, 12), 1), QTime())).section(QLatin1Char(' '), 1, 1);
}

// A bar with rounder top corners than bottom ones; the radii shrink with a bar too small for them.
QPainterPath barPath(const QRectF &r)
{
    // A bar 30 wide and 1.7 high has a limit of 0.85, so all its corners get that radius and the
    // arcs never overlap.
    const double limit = std::min(r.width() / 2, r.height() / 2);
    const double top = std::min(kTopRadius, limit);
    const double bottom = std::min(kBottomRadius, limit);
    QPainterPath path;
    // The outline runs clockwise from the lower left. Qt counts angles counter-clockwise from
    // three o'clock, hence the negative sweep of each corner.
    path.moveTo(r.left(), r.bottom() - bottom);
    path.lineTo(r.left(), r.top() + top);
    path.arcTo(QRectF(r.left(), r.top(), 2 * top, 2 * top), 180, -90);
    path.lineTo(r.right() - top, r.top());
    path.arcTo(QRectF(r.right() - 2 * top, r.top(), 2 * top, 2 * top), 90, -90);
    path.lineTo(r.right(), r.bottom() - bottom);
    path.arcTo(QRectF(r.right() - 2 * bottom, r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 0, -90);
    path.lineTo(r.left() + bottom, r.bottom());
    path.arcTo(QRectF(r.left(), r.bottom() - 2 * bottom, 2 * bottom, 2 * bottom), 270, -90);
    path.closeSubpath();
    return path;
}

} // namespace

// The chart's own tip window. Qt's tool tip closes on every click and key press, which is exactly
// when this one has to appear.
class DashboardChart::Tip : public QWidget
{
public:
    // The window neither takes the focus nor activates; otherwise showing it would set off the
    // chart's focusOutEvent, which hides it again. As a child of the chart it is deleted with it.
    explicit Tip(DashboardChart *owner)
        : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint)
        , m_owner(owner)
    {
        setObjectName(QStringLiteral("chartTip"));
        setAttribute(Qt::WA_TranslucentBackground);
        setAttribute(Qt::WA_ShowWithoutActivating);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    QString text() const { return m_text; }
    void showAt(const QString &text, const QPoint &barTop)
    {
        m_text = text;
        const QStringList lines = text.split(QLatin1Char('\n'));
        const QFontMetrics first(firstFont());
        const QFontMetrics second(secondFont());
        const int w
            = std::max(first.horizontalAdvance(lines.value(0)), second.horizontalAdvance(lines.value(1))) + 2 * kPadX;
        const int h = first.height() + second.height() + 2 + 2 * kPadY;
        resize(w, h);
        // barTop is in screen coordinates. A tip of 100 by 50 for a bar top at (300, 400) goes to
        // (250, 344): centred over the bar, 6 above it.
        move(barTop.x() - w / 2, barTop.y() - h - 6);
        update();
        show();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        // The palette is looked up through the chart, so the tip follows the theme of the widget
        // it belongs to.
        const LmPalette &pal = LmContext::lm(m_owner);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.ink); // dark on the light theme, light on the dark one
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        const QStringList lines = m_text.split(QLatin1Char('\n'));
        p.setPen(pal.surface);
        const QFontMetrics fm(firstFont());
        p.setFont(firstFont());
        p.drawText(QRect(kPadX, kPadY, width() - 2 * kPadX, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   lines.value(0));
        p.setFont(secondFont());
        // The offsets repeat the sums in showAt, with 2 between the lines; change both together or
        // the second line is cut.
        p.drawText(QRect(kPadX, kPadY + fm.height() + 2, width() - 2 * kPadX, height() - fm.height() - 2 - 2 * kPadY),
                   Qt::AlignLeft | Qt::AlignVCenter, lines.value(1));
    }

private:
    static constexpr int kPadX = 12;
    static constexpr int kPadY = 8;
    static QFont firstFont() { return LmText::style(13.5, 700).font(); }
    static QFont secondFont() { return LmText::style(12.5, 400).font(); }
    DashboardChart *m_owner;
    QString m_text;
};

DashboardChart::DashboardChart(QList<MonthTotal> months, QWidget *parent)
    : QWidget(parent)
    , m_tip(new Tip(this))
{
    setObjectName(QStringLiteral("collectionChart"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setFixedHeight(rowHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAccessibleName(QStringLiteral("Tahsilat"));
    setMonths(std::move(months));
}

DashboardChart::~DashboardChart() = default;

void DashboardChart::setMonths(QList<MonthTotal> months)
{
    m_months = std::move(months);
    // New data puts the selection back on the last month, or on -1 when there is none.
    m_focused = m_months.isEmpty() ? -1 : int(m_months.size()) - 1;
    // Forgetting the bar makes the next pointer move build the tip again from the new figures.
    m_tipBar = -1;
    update();
}

double DashboardChart::scale() const
{
    // Starting at 1 keeps the division in fraction() valid when the list is empty or every total
    // is 0.
    double largest = 1;
    for (const MonthTotal &m : m_months)
        largest = std::max(largest, m.total);
    return largest;
}

double DashboardChart::fraction(int i) const
{
    if (i < 0 || i >= m_months.size())
        return 0;
    const double f = m_months[i].total / scale();
    // With totals 500 and 2000 the first gives 0.25. A negative or non-finite result ends at
    // minFraction, so the bar still shows.
    return std::clamp(std::isfinite(f) ? f : 0.0, minFraction, 1.0);
}

QRectF DashboardChart::slotRect(int i) const
{
    const double slot = double(width()) / std::max<qsizetype>(1, m_months.size());
    return {i * slot, 0, slot, double(height())};
}

QRectF DashboardChart::barRect(int i) const
{
    const QRectF slot = slotRect(i);
    // A slot of 60 keeps the gap of 10 and a bar of 50; a slot of 24 gets a gap of 8, so a narrow
    // chart never yields a negative bar width.
    const double gap = std::min(kBarGap, slot.width() / 3);
    // At the fixed height of 240 this leaves 216 for the bars. They stand on its lower edge, so a
    // taller bar starts at a smaller y.
    const double area = height() - kLabelGap - kLabelHeight;
    const double h = area * fraction(i);
    return {slot.left() + gap / 2, area - h, slot.width() - gap, h};
}

QRectF DashboardChart::labelRect(int i) const
{
    const QRectF slot = slotRect(i);
    return {slot.left(), height() - kLabelHeight, slot.width(), kLabelHeight};
}

QString DashboardChart::tipText(int i) const
{
    if (i < 0 || i >= m_months.size())
        return {};
    return para(m_months[i].total) + QLatin1Char('\n') + QString::number(m_months[i].count) + QStringLiteral(" ödeme");
}

int DashboardChart::barAt(const QPoint &pos) const
{
    if (m_months.isEmpty() || !rect().contains(pos))
        return -1;
    // The whole column counts as the bar, with its gap and label: at 600 wide with 12 months, x =
    // 130 falls in slot 2. The clamp guards the right edge against rounding.
    const double slot = double(width()) / m_months.size();
    return std::clamp(int(pos.x() / slot), 0, int(m_months.size()) - 1);
}

QSize DashboardChart::sizeHint() const
{
    return {int(m_months.size()) * 48, rowHeight};
}

QSize DashboardChart::minimumSizeHint() const
{
    return {0, rowHeight};
}

void DashboardChart::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int last = int(m_months.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        const bool current = i == last;
        const QRectF bar = barRect(i);
        QLinearGradient fill(bar.topLeft(), bar.bottomLeft());
        fill.setColorAt(0, current ? kCurrentTop : kPastTop);
        fill.setColorAt(1, current ? kCurrentBottom : kPastBottom);
        p.fillPath(barPath(bar), fill);

        LmTextStyle style = LmText::style(kLabelSize, current ? 700 : 400);
        QFont font = style.font();
        const QString name = shortMonth(m_months[i].month);
        const QRectF label = labelRect(i);
        const double natural = QFontMetricsF(font).horizontalAdvance(name);
        // A name too wide for its slot is scaled down: 30 wide in a slot of 20 gives 8 pixels. The
        // size stays at least 1, as Qt rejects a pixel size of 0.
        if (natural > label.width() && natural > 0)
            font.setPixelSize(std::max(1, int(kLabelSize * label.width() / natural)));
        p.setFont(font);
        p.setPen(current ? pal.ink : pal.inkMuted);
        p.drawText(label, Qt::AlignHCenter | Qt::AlignVCenter, name);
    }
    // The keyboard's bar carries a ring, so arrow keys show where they are.
    if (hasFocus() && m_keyboard && m_focused >= 0 && m_focused <= last) {
        QPen ring(LmColors::brand, 2);
        p.setPen(ring);
        p.setBrush(Qt::NoBrush);
        // The ring goes around the whole slot, so it is visible even around the thin line of an
        // empty month.
        const QRectF slot = slotRect(m_focused);
        p.drawRoundedRect(QRectF(slot.left() + 2, 1, slot.width() - 4, height() - 2), 10, 10);
    }
}

void DashboardChart::showTip(int i)
{
    // An index out of range means hide, which is why callers pass -1. A hidden chart shows no tip
    // either.
    if (i < 0 || i >= m_months.size() || !isVisible()) {
        m_tipBar = -1;
        m_tip->hide();
        return;
    }
    m_tipBar = i;
    const QRectF bar = barRect(i);
    m_tip->showAt(tipText(i), mapToGlobal(QPoint(int(bar.center().x()), int(bar.top()))));
}

QString DashboardChart::shownTip() const
{
    return m_tip->isVisible() ? m_tip->text() : QString();
}

void DashboardChart::setFocusedBar(int i)
{
    if (m_months.isEmpty())
        return;
    m_keyboard = true;
    // The clamp stops the arrow keys at both ends instead of wrapping around.
    m_focused = std::clamp(i, 0, int(m_months.size()) - 1);
    update();
    showTip(m_focused);
}

void DashboardChart::hideEvent(QHideEvent *event)
{
    // The tip is a window of its own and would not be hidden along with the chart.
    showTip(-1);
    QWidget::hideEvent(event);
}

void DashboardChart::mousePressEvent(QMouseEvent *event)
{
    const int i = barAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && i >= 0) {
        // A click removes the keyboard ring but moves the selection, so the arrow keys go on from
        // the clicked bar.
        m_keyboard = false;
        m_focused = i;
        update();
        showTip(i);
        return;
    }
    QWidget::mousePressEvent(event);
}

void DashboardChart::mouseMoveEvent(QMouseEvent *event)
{
    const int i = barAt(event->position().toPoint());
    // The tip is rebuilt only when the pointer reaches another bar, not on every move.
    if (i >= 0 && i != m_tipBar)
        showTip(i);
    QWidget::mouseMoveEvent(event);
}

void DashboardChart::leaveEvent(QEvent *event)
{
    // Back to the keyboard's month while the keyboard is on the chart.
    showTip(hasFocus() && m_keyboard ? m_focused : -1);
    QWidget::leaveEvent(event);
}

void DashboardChart::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        setFocusedBar(m_focused - 1);
        return;
    case Qt::Key_Right:
        setFocusedBar(m_focused + 1);
        return;
    case Qt::Key_Home:
        setFocusedBar(0);
        return;
    case Qt::Key_End:
        setFocusedBar(int(m_months.size()) - 1);
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void DashboardChart::focusInEvent(QFocusEvent *event)
{
    QWidget::focusInEvent(event);
    // Only Tab and Shift+Tab bring up the ring and tip here; a click does its own selection in
    // mousePressEvent.
    if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) {
        m_keyboard = true;
        setFocusedBar(m_focused);
    }
    update();
}

void DashboardChart::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    // m_keyboard is kept, so the ring returns if the window regains focus, while the tip waits for
    // the next key or pointer move.
    showTip(-1);
    update();
}

} // namespace lumora
