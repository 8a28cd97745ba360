/*
 * Provides a sideways scrolling row of selectable chips and a small status pill. The row builds
 * one chip per option on a track inside the scroll area; a click is only reported, and the look
 * follows when setSelected is called. New options discard the chips and build them again from the
 * stored options and selection. The pill does its drawing in a static routine that needs no
 * widget, and its own paintEvent uses the same routine.
 */
#include "core/widgets/lm_chips.h"

#include "core/format/format.h"
#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_surfaces.h"
#include "core/widgets/lm_text_cache.h"

#include <QAbstractButton>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <cmath>

namespace lumora {

// --- LmChips ---------------------------------------------------------------------------------

class LmChip : public QAbstractButton
{
public:
    LmChip(const LmChipOption &option, QWidget *parent)
        : QAbstractButton(parent)
        , m_option(option)
    {
        setText(option.label);
        // Tab only: a mouse click does not leave the focus, and with it the focus veil, on the
        // chip.
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(LmMetrics::chip.animationMs);
        m_anim->setEasingCurve(QEasingCurve::OutCubic);
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_fill = v.toDouble();
            update();
        });
    }

    const LmChipOption &option() const { return m_option; }
    double fill() const { return m_fill; }

    // Moves the chip towards the selected (1) or plain (0) look. paintEvent derives both the
    // background and the text colour from m_fill, so this one number drives the whole change.
    void setSelectedLook(bool selected, bool animate)
    {
        const double target = selected ? 1.0 : 0.0;
        // Nothing to do when the chip is already there or on its way. Without this, setting the
        // same selection again would restart a running animation.
        if (m_target == target && (m_anim->state() == QAbstractAnimation::Running || m_fill == target))
            return;
        m_target = target;
        m_anim->stop();
        // A chip that is not visible jumps straight to its final look; so does a freshly built
        // one, for which rebuild passes animate as false.
        if (!animate || !isVisible()) {
            m_fill = target;
            update();
            return;
        }
        // Starts from the current fill, not from the opposite end: a chip deselected at 0.4 fades
        // from 0.4 to 0 without a jump.
        m_anim->setStartValue(m_fill);
        m_anim->setEndValue(target);
        m_anim->start();
    }

    QSize sizeHint() const override
    {
        constexpr const LmChipMetrics &m = LmMetrics::chip;
        const QFontMetricsF fm(m.label().font());
        // Mirrors paintEvent: the label and two spaces are measured in the label font, the number
        // in the count font. A change in one place needs the same in the other.
        double w = m.paddingX * 2 + fm.horizontalAdvance(m_option.label);
        if (m_option.count)
            w += fm.horizontalAdvance(QStringLiteral("  "))
                + QFontMetricsF(m.count().font()).horizontalAdvance(countText());
        return QSize(int(std::ceil(w)), int(std::ceil(m.paddingY * 2 + m.label().lineHeight())));
    }

protected:
    // Thousands grouped with a dot, as every number on screen.
    QString countText() const { return m_option.count ? sayi(*m_option.count) : QString(); }

    void paintEvent(QPaintEvent *) override
    {
        constexpr const LmChipMetrics &m = LmMetrics::chip;
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // On a dark palette the selected chip is white with dark ink; on a light one it takes the
        // ink colour and white text.
        const QColor selFill = pal.isDark() ? QColor(Qt::white) : pal.ink;
        const QColor selInk = pal.isDark() ? LmColors::chipInkDark : QColor(Qt::white);
        // Any fill at all suppresses the hover and focus veil, so a selected chip looks the same
        // under the mouse.
        if (m_fill > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(selFill, m_fill));
            p.drawRoundedRect(QRectF(rect()), m.radius, m.radius);
        } else if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(pal.ink, m.hoverVeil));
            p.drawRoundedRect(QRectF(rect()), m.radius, m.radius);
        }
        const QColor ink = mix(pal.inkMuted, selInk, m_fill);
        // Shaped once: the chips repaint on every hover and every step of their fill.
        const LmTextCache &label = LmTextCache::of(m.label().font());
        const QFontMetricsF &fm = label.metrics();
        const double cy = height() / 2.0;
        const double baseline = cy + (fm.ascent() - fm.descent()) / 2;
        label.draw(p, ink, QPointF(m.paddingX, baseline), m_option.label);
        if (m_option.count) {
            // The count has its own font but sits on the label's baseline, so the two read as one
            // line.
            const double x = m.paddingX + label.advance(m_option.label + QStringLiteral("  "));
            LmTextCache::of(m.count().font()).draw(p, withAlpha(ink, m.countInk), QPointF(x, baseline), countText());
        }
    }

private:
    LmChipOption m_option;
    QVariantAnimation *m_anim;
    // Share of the selected look now on screen, 0 to 1. It trails m_target while the animation
    // runs.
    double m_fill = 0;
    double m_target = 0;
};

namespace {
class ChipTrack : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { LmCard::paintFace(this, LmMetrics::chip.trackRadius); }
};
} // namespace

LmChips::LmChips(std::vector<LmChipOption> options, const QString &selected,
                 std::function<void(const QString &)> onChanged, const QString &keyPrefix, QWidget *parent)
    : QScrollArea(parent)
    , m_options(std::move(options))
    , m_selected(selected)
    , m_onChanged(std::move(onChanged))
    , m_keyPrefix(keyPrefix)
{
    setFrameShape(QFrame::NoFrame);
    // The track takes its size from its own layout (SetFixedSize below), not from the viewport. It
    // can therefore be wider than the viewport, which is what brings up the scroll bar.
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAutoFillBackground(false);
    lmSeeThrough(this);
    m_track = new ChipTrack;
    m_trackLayout = new QHBoxLayout(m_track);
    const int pad = LmMetrics::chip.trackPadding;
    m_trackLayout->setContentsMargins(pad, pad, pad, pad);
    m_trackLayout->setSpacing(0);
    m_trackLayout->setSizeConstraint(QLayout::SetFixedSize);
    // The layout is already in place, as QScrollArea asks. The call also makes the scroll area the
    // track's owner.
    setWidget(m_track);
    // Has to follow setWidget, which switches background filling on for the widget it is given.
    m_track->setAutoFillBackground(false);
    // sizeHint grows by the scroll bar's height when there is something to scroll, so a changed
    // range needs a new layout pass.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
    rebuild();
}

void LmChips::rebuild()
{
    // Deleted later, not at once: a click handler may call setOptions, and the clicked chip must
    // outlive its own signal.
    for (LmChip *chip : m_chips)
        chip->deleteLater();
    m_chips.clear();
    // Deleting a layout item frees only the item, not the chip widget it refers to.
    while (QLayoutItem *item = m_trackLayout->takeAt(0))
        delete item;
    for (const LmChipOption &option : m_options) {
        auto *chip = new LmChip(option, m_track);
        chip->setObjectName(m_keyPrefix + QLatin1Char('-') + option.value);
        chip->setSelectedLook(option.value == m_selected, false);
        // The value is copied into the handler, so it does not depend on m_options. The callback
        // runs before the signal.
        connect(chip, &QAbstractButton::clicked, this, [this, value = option.value] {
            if (m_onChanged)
                m_onChanged(value);
            Q_EMIT changed(value);
        });
        // Space goes on both sides of each chip, so neighbours stand twice this distance apart and
        // the two ends once.
        m_trackLayout->addSpacing(LmMetrics::chip.around);
        m_trackLayout->addWidget(chip);
        m_trackLayout->addSpacing(LmMetrics::chip.around);
        m_chips.push_back(chip);
    }
    m_track->adjustSize();
    updateGeometry();
}

void LmChips::setOptions(std::vector<LmChipOption> options)
{
    // m_selected is kept. If no new option has that value, no chip is lit, until options that
    // contain it are set again.
    m_options = std::move(options);
    rebuild();
}

void LmChips::setSelected(const QString &value)
{
    m_selected = value;
    for (LmChip *chip : m_chips) {
        // Options that share a value light up together; an unknown value turns all of them off.
        const bool on = chip->option().value == value;
        chip->setSelectedLook(on, true);
        if (on)
            ensureWidgetVisible(chip, 8, 0);
    }
}

void LmChips::setOnChanged(std::function<void(const QString &)> onChanged)
{
    m_onChanged = std::move(onChanged);
}

QSize LmChips::sizeHint() const
{
    QSize s = m_track->sizeHint();
    // A range above zero means the track is wider than the viewport. With a 40 high track and an 8
    // high bar the hint is 48, so the bar does not cover the chips.
    if (horizontalScrollBar()->maximum() > 0)
        s.rheight() += horizontalScrollBar()->sizeHint().height();
    return s;
}

QSize LmChips::minimumSizeHint() const
{
    // The small width lets a layout make the row narrower than its track; the rest is reached by
    // scrolling.
    return QSize(40, sizeHint().height());
}

void LmChips::wheelEvent(QWheelEvent *event)
{
    // A plain mouse wheel scrolls the track sideways.
    QScrollBar *bar = horizontalScrollBar();
    if (bar->maximum() > 0) {
        // A sideways movement takes precedence over a vertical one. A usual wheel notch of 120
        // moves the track by 60 pixels, and turning the wheel up goes towards the start.
        const int delta = event->angleDelta().x() != 0 ? event->angleDelta().x() : event->angleDelta().y();
        bar->setValue(bar->value() - delta / 2);
        // Accepted even at either end of the track, so the page around it does not start to scroll
        // mid-gesture.
        event->accept();
        return;
    }
    // With nothing to scroll, the event is left to the parent widgets.
    event->ignore();
}

// --- LmPill ----------------------------------------------------------------------------------

LmPill::LmPill(const QString &text, LmTone tone, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_tone(tone)
{
    // A layout may shrink the pill down to its minimum hint but not stretch it past its text.
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void LmPill::setText(const QString &text)
{
    m_text = text;
    updateGeometry();
    update();
}

void LmPill::setTone(LmTone tone)
{
    m_tone = tone;
    // A tone changes only the colours, so the geometry stays as it is.
    update();
}

namespace {

// Lists paint a pill or two per row: the few texts they carry keep their shaped glyphs.
const LmTextCache &pillTexts()
{
    return LmTextCache::of(LmMetrics::pill.text().font());
}

} // namespace

QSizeF LmPill::sizeFor(const QString &text)
{
    constexpr const LmPillMetrics &m = LmMetrics::pill;
    const LmTextCache &texts = pillTexts();
    const QFontMetricsF &fm = texts.metrics();
    // The widths are added in the order paint lays them out, so text given exactly this size fits
    // without an ellipsis.
    return QSizeF(m.left + m.dot + m.gap + texts.advance(text) + m.right,
                  m.vertical * 2 + std::max<double>(fm.height(), m.dot));
}

QSize LmPill::sizeHint() const
{
    const QSizeF size = sizeFor(m_text);
    return QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
}

QSize LmPill::minimumSizeHint() const
{
    constexpr const LmPillMetrics &m = LmMetrics::pill;
    return QSize(int(m.left + m.dot + m.gap + m.right + m.minText), sizeHint().height());
}

void LmPill::paint(QPainter &p, const QRectF &r, const QString &text, LmTone tone, const LmPalette &palette)
{
    const QColor fg = palette.pillFg(tone), bg = palette.pillBg(tone);
    // Only the address is used, as a key that tells pills apart from other kinds of look.
    static const char kind = 0;
    // Text, size and both colours describe the picture. The foreground takes the upper 32 bits and
    // the background the lower; the tone counts only through these colours.
    const LmPieces::Look look{&kind, text, quint64(fg.rgba()) << 32 | bg.rgba(), r.size()};
    // The drawing must use the painter and origin handed to it, not p and r.
    LmPieces::paint(p, r.topLeft(), QRectF(QPointF(0, 0), r.size()), look, [&](QPainter &q, QPointF at) {
        constexpr const LmPillMetrics &m = LmMetrics::pill;
        const QRectF rect(at, r.size());
        q.save();
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        q.setPen(Qt::NoPen);
        q.setBrush(bg);
        // Half the height as radius gives fully round ends.
        q.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
        q.setBrush(fg);
        const double cy = rect.center().y();
        q.drawEllipse(QRectF(rect.left() + m.left, cy - m.dot / 2, m.dot, m.dot));
        const LmTextCache &texts = pillTexts();
        const QFontMetricsF &fm = texts.metrics();
        // The text gets what lies between here and the right padding and is shortened to fit,
        // which matters when the pill is narrower than sizeFor.
        const double x = rect.left() + m.left + m.dot + m.gap;
        texts.draw(q, fg, QPointF(x, cy + (fm.ascent() - fm.descent()) / 2),
                   texts.elided(text, rect.right() - x - m.right));
        q.restore();
    });
}

void LmPill::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_text, m_tone, LmContext::lm(this));
}

} // namespace lumora
