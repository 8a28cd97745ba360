/*
 * Draws and runs a push button whose enabled state is worked out rather than set by callers:
 * refreshEnabled derives it from the stored action and the busy flag whenever either changes. A
 * click goes through one lambda to the stored action. Painting combines the kind's colours with
 * the hover, pressed and focus states, lays down the face, then centres the spinner or icon
 * together with the label. The size hint and the painting count the same inset, lead and gap, so
 * they have to change together.
 */
#include "core/widgets/lm_buttons.h"

#include "core/widgets/lm_focus.h"
#include "core/widgets/lm_icons.h"
#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_paint.h"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QTimer>

#include <cmath>

namespace lumora {

// An invalid colour means "leave it out": a default QColor for border or veil draws no outline or
// no overlay. The veil goes on last, over the fill and the outline.
void lmPaintButtonFace(QPainter &p, const QRectF &r, const QColor &fill, const QColor &border, const QColor &veil)
{
    const double radius = LmMetrics::button.radius;
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, radius, radius);
    if (veil.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(veil);
        p.drawRoundedRect(r, radius, radius);
    }
}

LmButton::LmButton(const QString &label, const QString &icon, std::function<void()> onPressed, LmButtonKind kind,
                   int height, QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_onPressed(std::move(onPressed))
    , m_kind(kind)
    , m_height(height)
    , m_spin(new QTimer(this))
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(height);
    m_spin->setInterval(LmMetrics::icon.spinnerFrameMs);
    // The ticks carry no state. Each one only asks for a repaint, and paintEvent reads the current
    // phase from lmSpinnerPhase.
    connect(m_spin, &QTimer::timeout, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        // Guarded twice: a disabled button gets no clicks, and a busy one must never run its action.
        if (m_onPressed && !m_busy && isEnabled())
            m_onPressed();
    });
    refreshEnabled();
}

void LmButton::setLabel(const QString &label)
{
    setText(label);
    setAccessibleName(label);
    updateGeometry();
    update();
}

void LmButton::setIconName(const QString &icon)
{
    m_icon = icon;
    updateGeometry();
    update();
}

void LmButton::setOnPressed(std::function<void()> onPressed)
{
    m_onPressed = std::move(onPressed);
    refreshEnabled();
}

void LmButton::setKind(LmButtonKind kind)
{
    m_kind = kind;
    update();
}

void LmButton::setBusy(bool busy)
{
    // A repeated call must not restart the frame timer.
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    refreshEnabled();
    // The spinner may replace an icon of another width, or appear where there was no icon, so the
    // hint changes.
    updateGeometry();
    update();
}

void LmButton::setButtonHeight(int height)
{
    m_height = height;
    setFixedHeight(height);
    updateGeometry();
}

void LmButton::refreshEnabled()
{
    const bool enabled = m_onPressed && !m_busy;
    // Disabled with the focus, Qt would pass it on to the next control (often one that acts).
    if (!enabled && window()->focusWidget() == this)
        lmRestFocus(this);
    // This has to come after the focus has been moved away, because disabling is what makes Qt
    // pass the focus on.
    setEnabled(enabled);
    LmClickCursor::update(this);
}

QSize LmButton::sizeHint() const
{
    constexpr const LmButtonMetrics &m = LmMetrics::button;
    const QFontMetricsF fm(m.text().font());
    double w = m.inset * 2 + fm.horizontalAdvance(text());
    if (m_busy)
        w += m.spinner + m.gap;
    else if (!m_icon.isEmpty())
        w += m.icon + m.gap;
    // Rounded up: at 100.2 a width of 100 would already cut the label to an ellipsis.
    return QSize(int(std::ceil(w)), m_height);
}

QSize LmButton::minimumSizeHint() const
{
    // Zero width lets a layout squeeze the button; paintEvent then shortens the label.
    return QSize(0, m_height);
}

void LmButton::enterEvent(QEnterEvent *event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void LmButton::leaveEvent(QEvent *event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void LmButton::paintEvent(QPaintEvent *)
{
    constexpr const LmButtonMetrics &m = LmMetrics::button;
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool enabled = isEnabled();
    // The brand kind leaves border invalid and so gets no outline.
    QColor fill, ink, border;
    switch (m_kind) {
    case LmButtonKind::brand:
        fill = enabled ? LmColors::brand : withAlpha(LmColors::brand, m.disabledBrand);
        ink = Qt::white;
        break;
    case LmButtonKind::ghost:
        fill = pal.surface;
        ink = pal.ink;
        border = pal.lineStrong;
        break;
    case LmButtonKind::danger:
        fill = pal.surface;
        ink = pal.errFg;
        border = pal.lineStrong;
        break;
    }
    // A busy button is disabled too but keeps its full ink. A disabled brand button shows its
    // state through the faded fill instead.
    if (!enabled && m_kind != LmButtonKind::brand && !m_busy)
        ink = withAlpha(ink, m.disabledInk);
    QColor veil;
    if (enabled && (m_hover || isDown() || hasFocus()))
        veil = withAlpha(m_kind == LmButtonKind::brand ? QColor(Qt::white) : ink, isDown() ? m.pressVeil : m.hoverVeil);
    // Half a pixel in on each side keeps the 1-wide outline inside the widget: at width 100 the
    // path runs from 0.5 to 99.5 and the stroke covers 0 to 100.
    lmPaintButtonFace(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), fill, border, veil);

    // Contents centred on one line; the label gives way (ellipsis) when space is short.
    const QFont font = m.text().font();
    const QFontMetricsF fm(font);
    const bool hasLead = m_busy || !m_icon.isEmpty();
    const double lead = m_busy ? m.spinner : m.icon;
    const double available = width() - m.inset * 2 - (hasLead ? lead + m.gap : 0);
    const QString label = fm.elidedText(text(), Qt::ElideRight, std::max(0.0, available));
    const double textWidth = fm.horizontalAdvance(label);
    const double total = (hasLead ? lead + m.gap : 0) + textWidth;
    // With width 200 and total 80 the contents start at 60; they never start left of the inset.
    double x = std::max<double>(m.inset, (width() - total) / 2);
    const double cy = height() / 2.0;
    if (m_busy) {
        LmSpinner::paint(p, QRectF(x, cy - m.spinner / 2.0, m.spinner, m.spinner), 2, ink, lmSpinnerPhase());
        x += m.spinner + m.gap;
    } else if (!m_icon.isEmpty()) {
        LmIcon::paint(p, QRectF(x, cy - m.icon / 2.0, m.icon, m.icon), m_icon, ink);
        x += m.icon + m.gap;
    }
    p.setFont(font);
    p.setPen(ink);
    // drawText takes the baseline. At height 46, ascent 14 and descent 4 it lies at 23 + 5 = 28,
    // so the text spans 14 to 32, centred on 23.
    p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), label);
}

} // namespace lumora
