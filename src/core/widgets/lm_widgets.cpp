/*
 * Implements the kit's ready-made widgets, from texts, icons and buttons to cards, chips, form
 * fields, dialog frames and snack bars. Colours given as roles are resolved against the palette
 * that LmContext returns for the widget, so they follow the theme. Larger widgets are built from
 * the smaller ones, while text layouts and icon pixmaps are cached to keep repaints cheap. Setters
 * store the new value and then ask for a repaint, and for a new layout where the size may change.
 * The code touches widgets and unguarded static caches, so it belongs on the GUI thread.
 */
#include "core/widgets/lm_widgets.h"

#include "core/format/format.h"
#include "core/widgets/lm_item_layout.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QHash>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QTextLayout>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <QElapsedTimer>

#include <cmath>
#include <numbers>

namespace lumora {

namespace {

QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

// Blends each channel linearly, alpha included: t 0 gives a, t 1 gives b. t is not clamped, so
// callers keep it between 0 and 1.
QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

QSizePolicy hfwPolicy(QSizePolicy::Policy h = QSizePolicy::Preferred, QSizePolicy::Policy v = QSizePolicy::Preferred)
{
    QSizePolicy p(h, v);
    p.setHeightForWidth(true);
    return p;
}

} // namespace

// --- pointer rule ----------------------------------------------------------------------------

namespace {
// Follows one widget's enabled state and sets the cursor to match. It is installed only on the
// widget that is also its parent, which makes the cast below valid and ties its lifetime to the
// widget. It returns false, so the event still reaches the widget.
class ClickCursorKeeper : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::EnabledChange)
            LmClickCursor::update(static_cast<QWidget *>(watched));
        return false;
    }
};
} // namespace

void LmClickCursor::apply(QWidget *widget)
{
    // The dynamic property marks widgets already handled, so a second call does not stack another
    // filter. Buttons get the cursor once here but no filter; LmButton, for one, calls update()
    // itself when it refreshes its enabled state.
    if (!widget || widget->property("lmClickCursor").toBool())
        return;
    widget->setProperty("lmClickCursor", true);
    if (!qobject_cast<QAbstractButton *>(widget))
        widget->installEventFilter(new ClickCursorKeeper(widget));
    update(widget);
}

void LmClickCursor::update(QWidget *widget)
{
    if (widget)
        widget->setCursor(widget->isEnabled() ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

// --- LmLabel ---------------------------------------------------------------------------------

struct LmLabel::Layout
{
    double width = -1;
    QSizeF size;
    bool elided = false;
    QString elidedText;
    double naturalWidth = 0;
    std::unique_ptr<QTextLayout> text;
    std::vector<double> baselines; // per line
};

LmLabel::LmLabel(const QString &text, const LmTextStyle &style, QWidget *parent) : QWidget(parent)
{
    // m_spans must not become empty, because the style of the whole label is read from its first
    // span. The constructor, setText() and setSpans() each leave at least one.
    m_spans.push_back({text, style});
    setSizePolicy(hfwPolicy());
    setAttribute(Qt::WA_TranslucentBackground);
}

LmLabel::~LmLabel() = default;

QString LmLabel::text() const
{
    QString all;
    for (const LmSpan &s : m_spans)
        all += s.text;
    return all;
}

void LmLabel::setText(const QString &text)
{
    // An unchanged single-span text costs no new layout. A label with several spans is rebuilt
    // even when the joined text is equal, because it collapses to one span in the first span's
    // style.
    if (m_spans.size() == 1 && m_spans.front().text == text)
        return;
    const LmTextStyle style = m_spans.front().style;
    m_spans.clear();
    m_spans.push_back({text, style});
    invalidate();
}

void LmLabel::setSpans(std::vector<LmSpan> spans)
{
    // An empty list is replaced by one empty span in the current base style, read before m_spans
    // is overwritten, so the base style survives.
    if (spans.empty())
        spans.push_back({QString(), m_spans.front().style});
    m_spans = std::move(spans);
    invalidate();
}

void LmLabel::setTextStyle(const LmTextStyle &style)
{
    // Changes the first span only; further spans keep their own styles. The base font, the line
    // box and the colour for spans without one come from this span.
    m_spans.front().style = style;
    invalidate();
}

void LmLabel::setColor(LmInk ink)
{
    for (LmSpan &s : m_spans)
        s.style.color = ink;
    // Colours are baked into the layout's formats, so it has to be rebuilt, but no size changes
    // and updateGeometry() is not needed.
    m_layout.reset();
    update();
}

void LmLabel::setWrap(bool wrap)
{
    // Wrapping, cutting and shrinking exclude each other, so each of the three setters clears the
    // other two flags when switched on. Switching wrapping off gives the label a fixed height and
    // leaves the other flags alone.
    m_wrap = wrap;
    if (wrap) {
        m_elide = false;
        m_shrink = false;
    }
    setSizePolicy(wrap ? hfwPolicy() : QSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed));
    invalidate();
}

void LmLabel::setElide(bool elide)
{
    m_elide = elide;
    if (elide) {
        m_wrap = false;
        m_shrink = false;
        // Ignored lets a layout make the label narrower than its text, which is what makes cutting
        // possible; minimumSizeHint() returns width 0 for the same reason.
        setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed));
    }
    invalidate();
}

void LmLabel::setShrinkToFit(bool shrink)
{
    m_shrink = shrink;
    if (shrink) {
        m_wrap = false;
        m_elide = false;
        setSizePolicy(QSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed));
    }
    invalidate();
}

void LmLabel::setAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    invalidate();
}

bool LmLabel::isElided() const
{
    return layoutFor(width()).elided;
}

void LmLabel::invalidate()
{
    // Drops the layout, tells the parent's layout that the size hints may differ, and asks for a
    // repaint. layoutFor() makes the new layout when one is next needed.
    m_layout.reset();
    updateGeometry();
    update();
}

const LmLabel::Layout &LmLabel::layoutFor(double width) const
{
    // One layout is kept, for the last width asked. A returned reference is valid only until a
    // call with another width replaces it or a setter drops it, so no caller may hold two layouts
    // at once.
    if (m_layout && m_layout->width == width)
        return *m_layout;
    auto laid = std::make_unique<Layout>();
    laid->width = width;
    const LmTextStyle &base = m_spans.front().style;
    const QFont baseFont = base.font();
    const QString all = text();
    const double lineBox = base.lineHeight();

    auto text = std::make_unique<QTextLayout>(all, baseFont);
    // Colours are part of the layout; a theme change (PaletteChange) lays the text out again.
    const LmPalette &pal = LmContext::lm(this);
    const QColor baseColor = base.color ? base.color->resolve(pal) : palette().color(QPalette::WindowText);
    QList<QTextLayout::FormatRange> formats;
    int start = 0;
    for (const LmSpan &s : m_spans) {
        QTextLayout::FormatRange r;
        r.start = start;
        r.length = int(s.text.size());
        r.format.setFont(s.style.font());
        r.format.setForeground(withAlpha(s.style.color ? s.style.color->resolve(pal) : baseColor, s.opacity));
        formats << r;
        start += int(s.text.size());
    }
    text->setFormats(formats);
    QTextOption option;
    option.setWrapMode(m_wrap ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setAlignment(m_wrap && width > 0 ? (m_alignment & Qt::AlignHorizontal_Mask) : Qt::AlignLeft);
    option.setUseDesignMetrics(true);
    text->setTextOption(option);
    text->beginLayout();
    double y = 0;
    double natural = 0;
    // Without wrapping, or without a positive width, lines get a practically endless width and
    // left alignment, since centring in 1e6 pixels would push the text out of sight; paintEvent()
    // aligns one-line text itself.
    const double lineWidth = m_wrap && width > 0 ? width : 1e6;
    while (true) {
        QTextLine line = text->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        const double ascent = line.ascent();
        const double descent = line.descent();
        // With an explicit line height the line box is fixed, otherwise the font decides. A box of
        // 20, ascent 12 and descent 4 leave 4 spare pixels, half of them above, so the first
        // baseline falls at 2 + 12 = 14.
        const double box = base.height ? lineBox : line.height();
        // Half-leading on both sides, as the line-height factor of the style asks.
        const double baseline = y + (box - (ascent + descent)) / 2 + ascent;
        line.setPosition(QPointF(0, baseline - ascent));
        laid->baselines.push_back(baseline);
        natural = std::max(natural, line.naturalTextWidth());
        y += box;
    }
    text->endLayout();
    if (laid->baselines.empty())
        y = lineBox;
    laid->naturalWidth = natural;
    laid->size = QSizeF(m_wrap ? std::min(natural, std::max(0.0, width)) : natural, y);
    // Half a pixel of tolerance keeps rounding from cutting a text that fits: at width 100, a
    // natural width of 100.4 stays whole and 100.6 is cut. The cut text is measured and later
    // painted in the base font, so it loses the styles of further spans.
    if (m_elide && width >= 0 && natural > width + 0.5) {
        laid->elided = true;
        laid->elidedText = QFontMetricsF(baseFont).elidedText(all, Qt::ElideRight, width);
    }
    laid->text = std::move(text);
    m_layout = std::move(laid);
    return *m_layout;
}

QSize LmLabel::sizeHint() const
{
    // naturalWidth is used because for a wrapping label size.width() is capped at zero when the
    // width is -1. Rounding up avoids losing a fraction of a pixel, which could force a wrap or a
    // cut.
    const Layout &l = layoutFor(-1);
    return QSize(int(std::ceil(l.naturalWidth)), int(std::ceil(l.size.height())));
}

QSize LmLabel::minimumSizeHint() const
{
    const Layout &l = layoutFor(-1);
    const int h = int(std::ceil(m_spans.front().style.lineHeight()));
    // A cut or shrunk label may go down to nothing; a wrapping one asks for at most 24 pixels, so
    // it can become narrow and tall; a plain line needs its full width.
    if (m_elide || m_shrink)
        return QSize(0, h);
    if (m_wrap)
        return QSize(std::min(int(std::ceil(l.naturalWidth)), 24), h);
    return QSize(int(std::ceil(l.naturalWidth)), h);
}

bool LmLabel::hasHeightForWidth() const { return m_wrap; }

int LmLabel::heightForWidth(int width) const
{
    if (!m_wrap)
        return sizeHint().height();
    // Fills the single cache slot with the layout for this width, so painting at that width right
    // afterwards reuses it.
    return int(std::ceil(layoutFor(width).size.height()));
}

void LmLabel::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::FontChange || event->type() == QEvent::PaletteChange) {
        m_layout.reset();
        update();
    }
    QWidget::changeEvent(event);
}

void LmLabel::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    const QColor fallback = palette().color(QPalette::WindowText);
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setRenderHint(QPainter::Antialiasing);
    const LmTextStyle &base = m_spans.front().style;
    const QColor baseColor = base.color ? base.color->resolve(pal) : fallback;
    const double w = width();

    if (!m_wrap) {
        const Layout &l = layoutFor(w);
        const QString shown = l.elided ? l.elidedText : text();
        const QFont font = base.font();
        const QFontMetricsF fm(font);
        double scale = 1.0;
        // Only ever shrinks: a width of 100 for a natural width of 125 gives 0.8, while a text
        // that fits stays at 1.
        if (m_shrink && l.naturalWidth > w && l.naturalWidth > 0)
            scale = w / l.naturalWidth;
        const double drawnWidth = (l.elided ? fm.horizontalAdvance(shown) : l.naturalWidth) * scale;
        double x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (w - drawnWidth) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = w - drawnWidth;
        const double lineBox = base.lineHeight();
        double top = m_shrink ? (height() - lineBox * scale) / 2 : 0;
        // Same half-leading formula as in the layout, but scaled, so one-line text sits where the
        // text layout would put it. When shrinking, a line box of 30 at 0.8 in a height of 38
        // starts at (38 - 24) / 2 = 7.
        const double baseline = top + ((lineBox - (fm.ascent() + fm.descent())) / 2 + fm.ascent()) * scale;
        // Cut text and single spans are drawn directly. Several uncut spans need the layout's
        // formats, so the painter is moved and scaled and the code falls through to the layout
        // draw.
        if (l.elided || m_spans.size() == 1) {
            p.translate(x, baseline);
            p.scale(scale, scale);
            p.setFont(font);
            p.setPen(baseColor);
            p.drawText(QPointF(0, 0), shown);
            return;
        }
        p.translate(x, top);
        p.scale(scale, scale);
        x = 0;
        top = 0;
    }

    // Wrapped (or multi-span one-line) text through the text layout.
    const Layout &l = layoutFor(m_wrap ? w : -1);
    // The layout is fetched again rather than kept from the block above, because asking for
    // another width replaces the cached one. With wrapping, its lines are already aligned inside
    // the width; one-line text relies on the painter's translation.
    l.text->draw(&p, QPointF(0, 0));
}

// --- icons -----------------------------------------------------------------------------------

const QStringList &LmIcon::names()
{
    static const QStringList all = {
        QStringLiteral("scissors"), QStringLiteral("users"), QStringLiteral("user"), QStringLiteral("message"),
        QStringLiteral("shield"), QStringLiteral("settings"), QStringLiteral("grid"), QStringLiteral("arrow-right"),
        QStringLiteral("printer"), QStringLiteral("log-out"), QStringLiteral("sun"), QStringLiteral("moon"),
        QStringLiteral("search"), QStringLiteral("calendar"), QStringLiteral("clock"), QStringLiteral("x"),
        QStringLiteral("check"), QStringLiteral("plus"), QStringLiteral("trash"), QStringLiteral("wallet"),
        QStringLiteral("receipt"), QStringLiteral("package"), QStringLiteral("phone"), QStringLiteral("lock"),
        QStringLiteral("eye"), QStringLiteral("eye-off"), QStringLiteral("chart"), QStringLiteral("refresh"),
        QStringLiteral("alert"), QStringLiteral("chevron-down"), QStringLiteral("menu"), QStringLiteral("sparkles"),
    };
    return all;
}

bool LmIcon::isKnown(const QString &name) { return names().contains(name); }

QString LmIcon::resolvedName(const QString &name)
{
    // Unknown names fall back to an icon instead of drawing nothing. Resolving before the cache
    // lookup lets all unknown names share one pixmap.
    return isKnown(name) ? name : QStringLiteral("sparkles");
}

namespace {
QSvgRenderer *rendererFor(const QString &resolved)
{
    // Each SVG is loaded once. The renderers belong to the application object, which deletes them
    // at exit; entries are never removed from the map.
    static QHash<QString, QSvgRenderer *> renderers;
    auto it = renderers.find(resolved);
    if (it != renderers.end())
        return *it;
    auto *r = new QSvgRenderer(QStringLiteral(":/icons/%1.svg").arg(resolved), qApp);
    renderers.insert(resolved, r);
    return r;
}
} // namespace

QPixmap LmIcon::pixmap(const QString &name, int size, const QColor &color, qreal devicePixelRatio)
{
    static QHash<QString, QPixmap> cache;
    const QString resolved = resolvedName(name);
    const QString key = QStringLiteral("%1|%2|%3|%4").arg(resolved).arg(size).arg(color.name(QColor::HexArgb)).arg(devicePixelRatio);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // Rounds up to whole device pixels and never down to zero: size 17 at ratio 1.5 is 25.5, so
    // the image is 26 pixels wide.
    const int px = std::max(1, int(std::ceil(size * devicePixelRatio)));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        rendererFor(resolved)->render(&p, QRectF(0, 0, px, px));
        // Every drawn pixel takes the colour; QtSvg draws currentColor black anyway.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(image.rect(), color);
    }
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A simple bound on memory: past 2000 entries the whole cache is dropped and refilled on
    // demand. Pixmaps already handed out stay valid, as QPixmap shares its data.
    if (cache.size() > 2000)
        cache.clear();
    cache.insert(key, pm);
    return pm;
}

void LmIcon::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    // The pixmap is made for the painter's own device ratio so that it stays sharp. It is a square
    // with the side of the shorter edge, centred: a 20 by 30 rectangle gets a 20 pixel icon, 5
    // pixels from the top.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int size = int(std::round(std::min(rect.width(), rect.height())));
    painter.drawPixmap(QRectF(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0, size, size),
                       pixmap(name, size, color, dpr), QRectF());
}

LmIcon::LmIcon(const QString &name, int size, std::optional<LmInk> color, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_color(color)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LmIcon::setName(const QString &name)
{
    m_name = name;
    update();
}

void LmIcon::setColor(std::optional<LmInk> color)
{
    m_color = color;
    update();
}

void LmIcon::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    paint(p, rect(), m_name, m_color ? m_color->resolve(pal) : pal.ink);
}

LmIconBox::LmIconBox(const QString &icon, int size, std::optional<LmInk> fill, std::optional<LmInk> iconColor,
                     QWidget *parent)
    : QWidget(parent), m_icon(icon), m_size(size), m_fill(fill), m_iconColor(iconColor)
{
    setFixedSize(size, size);
}

void LmIconBox::setIcon(const QString &icon)
{
    m_icon = icon;
    update();
}

void LmIconBox::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill ? m_fill->resolve(pal) : pal.infoBg);
    p.drawRoundedRect(QRectF(rect()), LmSize::iconBoxRadius, LmSize::iconBoxRadius);
    // The icon is half the box's side and centred: a box of 42 gives a 21 pixel icon starting at
    // 10.5.
    const double half = m_size / 2.0;
    LmIcon::paint(p, QRectF(half / 2, half / 2, half, half), m_icon, m_iconColor ? m_iconColor->resolve(pal) : pal.ink);
}

LmIconButton::LmIconButton(const QString &icon, int iconSize, const QString &tooltip, std::optional<LmInk> color,
                           QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_iconSize(iconSize), m_color(color)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void LmIconButton::setIconName(const QString &icon)
{
    m_icon = icon;
    update();
}

QSize LmIconButton::sizeHint() const
{
    // Adds 8 pixels on each side for the round highlight, so a 16 pixel icon gives a 32 pixel
    // button. The constructor fixes the widget at this size.
    const int side = m_iconSize + 16;
    return {side, side};
}

void LmIconButton::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_color ? m_color->resolve(pal) : pal.ink;
    // Disabled buttons show no highlight. Keyboard focus gets the same circle as hover, so tabbing
    // is visible, and pressing makes it stronger.
    if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(pal.ink, isDown() ? 0.12 : 0.07));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const double s = m_iconSize;
    LmIcon::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), m_icon,
                  isEnabled() ? c : withAlpha(c, 0.45));
}

// --- spinner ---------------------------------------------------------------------------------

void LmSpinner::paint(QPainter &painter, const QRectF &rect, double stroke, const QColor &color, int phaseMs)
{
    // Saving and restoring keeps the pen, brush and hints from leaking, because LmButton calls
    // this in the middle of its own painting.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const QRectF r = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // The arc turns once a second and breathes between a short and a long sweep.
    const double turn = (phaseMs % 1333) / 1333.0;
    // sin runs from -1 to 1, so breathe runs from 0 to 1 and the arc from 40 to 270 degrees; at
    // phase 0 it is 155. drawArc() counts in sixteenths of a degree, counter-clockwise from three
    // o'clock: adding 90 starts at the top, and the negative angles make it turn clockwise.
    const double breathe = (std::sin(phaseMs / 1333.0 * 2 * std::numbers::pi) + 1) / 2;
    const int start = int(-turn * 360 * 16);
    const int span = int((40 + 230 * breathe) * 16);
    painter.drawArc(r, start + 90 * 16, -span);
    painter.restore();
}

LmSpinner::LmSpinner(int size, double stroke, std::optional<LmInk> color, QWidget *parent)
    : QWidget(parent), m_size(size), m_stroke(stroke), m_color(color), m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    // About 30 frames a second. The timer is only set up here; showEvent() and hideEvent() start
    // and stop it, so a hidden spinner asks for no repaints.
    m_timer->setInterval(33);
    connect(m_timer, &QTimer::timeout, this, qOverload<>(&QWidget::update));
}

void LmSpinner::setColor(std::optional<LmInk> color)
{
    m_color = color;
    update();
}

namespace {
// One clock for every spinner, plain or inside a button, so they turn in step and none has to keep
// a phase. The modulo keeps the milliseconds within int.
int spinnerPhase()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return int(clock.elapsed() % 1000000);
}
} // namespace

void LmSpinner::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    paint(p, rect(), m_stroke, m_color ? m_color->resolve(pal) : LmColors::brand, spinnerPhase());
}

void LmSpinner::showEvent(QShowEvent *event)
{
    m_timer->start();
    QWidget::showEvent(event);
}

void LmSpinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

// --- LmButton --------------------------------------------------------------------------------

namespace {
constexpr int kButtonInset = 18;
constexpr int kButtonIcon = 17;
constexpr int kButtonGap = 8;
constexpr int kButtonRadius = 14;

LmTextStyle buttonText() { return LmText::style(14.5, 600); }
} // namespace

LmButton::LmButton(const QString &label, const QString &icon, std::function<void()> onPressed, LmButtonKind kind,
                   int height, QWidget *parent)
    : QAbstractButton(parent), m_icon(icon), m_onPressed(std::move(onPressed)), m_kind(kind), m_height(height),
      m_spin(new QTimer(this))
{
    setText(label);
    setAccessibleName(label);
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setFixedHeight(height);
    m_spin->setInterval(33);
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
    if (m_busy == busy)
        return;
    m_busy = busy;
    if (busy)
        m_spin->start();
    else
        m_spin->stop();
    refreshEnabled();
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
    // The enabled state is derived: there must be an action and the button must not be busy. A
    // setEnabled() call from outside is therefore overwritten by the next setOnPressed() or change
    // of the busy state. The cursor is updated here because LmClickCursor installs no filter on
    // buttons.
    setEnabled(m_onPressed && !m_busy);
    LmClickCursor::update(this);
}

QSize LmButton::sizeHint() const
{
    const QFontMetricsF fm(buttonText().font());
    // A busy button shows the spinner in place of the icon, one pixel narrower: with a 60 pixel
    // label the hint is 36 + 60 + 25 = 121 with an icon and 120 when busy, hence updateGeometry()
    // in setBusy().
    double w = kButtonInset * 2 + fm.horizontalAdvance(text());
    if (m_busy)
        w += 16 + kButtonGap;
    else if (!m_icon.isEmpty())
        w += kButtonIcon + kButtonGap;
    return QSize(int(std::ceil(w)), m_height);
}

// Width 0 lets a layout squeeze the button; paintEvent() then cuts the label.
QSize LmButton::minimumSizeHint() const { return QSize(0, m_height); }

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
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const bool enabled = isEnabled();
    QColor fill, ink, border;
    switch (m_kind) {
    case LmButtonKind::brand:
        fill = enabled ? LmColors::brand : withAlpha(LmColors::brand, 0.6);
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
    // Brand buttons show the disabled state through their fill, and a busy button keeps its full
    // ink so that the spinner and label stay readable.
    if (!enabled && m_kind != LmButtonKind::brand && !m_busy)
        ink = withAlpha(ink, 0.5);
    // Half a pixel in from each edge puts the 1 pixel outline on whole pixels, so antialiasing
    // does not blur it.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.setPen(border.isValid() ? QPen(border, 1) : Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(r, kButtonRadius, kButtonRadius);
    if (enabled && (m_hover || isDown() || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(m_kind == LmButtonKind::brand ? QColor(Qt::white) : ink, isDown() ? 0.14 : 0.08));
        p.drawRoundedRect(r, kButtonRadius, kButtonRadius);
    }

    // Contents centred on one line; the label gives way (ellipsis) when space is short.
    const QFont font = buttonText().font();
    const QFontMetricsF fm(font);
    const bool hasLead = m_busy || !m_icon.isEmpty();
    const double lead = m_busy ? 16 : kButtonIcon;
    // At width 120 with an icon, 120 - 36 - 25 leaves 59 pixels for the label. The result can fall
    // below zero and is clamped in the next step, since the icon or spinner keeps its room even
    // when no label fits.
    const double available = width() - kButtonInset * 2 - (hasLead ? lead + kButtonGap : 0);
    const QString label = fm.elidedText(text(), Qt::ElideRight, std::max(0.0, available));
    const double textWidth = fm.horizontalAdvance(label);
    const double total = (hasLead ? lead + kButtonGap : 0) + textWidth;
    double x = std::max<double>(kButtonInset, (width() - total) / 2);
    const double cy = height() / 2.0;
    if (m_busy) {
        LmSpinner::paint(p, QRectF(x, cy - 8, 16, 16), 2, ink, spinnerPhase());
        x += 16 + kButtonGap;
    } else if (!m_icon.isEmpty()) {
        LmIcon::paint(p, QRectF(x, cy - kButtonIcon / 2.0, kButtonIcon, kButtonIcon), m_icon, ink);
        x += kButtonIcon + kButtonGap;
    }
    p.setFont(font);
    p.setPen(ink);
    // Adding half of ascent minus descent centres the text on cy: ascent 14, descent 4 and cy 24
    // put the baseline at 29.
    p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), label);
}

// --- LmCard ----------------------------------------------------------------------------------

namespace {
constexpr int kShadowReach = 8;

void paintCardShadow(QPainter &p, const QRectF &card, double radius)
{
    // One soft shadow (offset 0 x 2, blur 8) built from a few widening, fading rounded rects.
    p.setPen(Qt::NoPen);
    const QRectF base = card.translated(0, 2);
    constexpr int steps = 4;
    // Widest first, so the layers pile up towards the card. The alpha factor (steps + 1 - i) /
    // steps goes from 0.25 at spread 4 to 1 at spread 1. With the offset of 2 the widest layer
    // ends 6 pixels under the card, inside kShadowReach.
    for (int i = steps; i >= 1; --i) {
        const double spread = i * 1.0;
        QColor c = LmColors::shadow;
        c.setAlphaF(LmColors::shadow.alphaF() * 0.45 * (steps + 1 - i) / steps);
        p.setBrush(c);
        p.drawRoundedRect(base.adjusted(-spread, -spread + 1, spread, spread), radius + spread, radius + spread);
    }
}

// Paints the area outside a card's rounded rect in the page colour, and the border again, above
// the card's children, so that bodies running to the edges look clipped to the corners.
class CornerMask : public QWidget
{
public:
    explicit CornerMask(QWidget *card) : QWidget(card)
    {
        // The mask covers the whole card and lies above its children, so without this flag it
        // would swallow their clicks.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath outside;
        outside.addRect(QRectF(rect()));
        QPainterPath inside;
        inside.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), LmSize::cardRadius, LmSize::cardRadius);
        // Subtracting the rounded path leaves just the corners and a half-pixel rim. They are
        // filled with the page background, so a clipped card has to stand on that colour to look
        // right.
        p.fillPath(outside.subtracted(inside), pal.background);
        p.setPen(QPen(pal.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(inside);
    }
};
} // namespace

LmCard::LmCard(QWidget *child, int inset, QWidget *parent) : QWidget(parent)
{
    m_layout = new QVBoxLayout(this);
    m_layout->setContentsMargins(inset, inset, inset, inset);
    m_layout->setSpacing(0);
    if (child)
        m_layout->addWidget(child);
    setAttribute(Qt::WA_TranslucentBackground);
}

void LmCard::setChild(QWidget *child)
{
    // Empties the whole layout, not just the last child. takeAt() gives up ownership of the item,
    // which is deleted at once, while its widget goes through deleteLater() because the call may
    // come from inside one of its own signals.
    while (QLayoutItem *item = m_layout->takeAt(0)) {
        if (QWidget *w = item->widget())
            w->deleteLater();
        delete item;
    }
    if (child)
        m_layout->addWidget(child);
    if (m_cornerMask)
        m_cornerMask->raise();
}

void LmCard::setInset(int inset) { m_layout->setContentsMargins(inset, inset, inset, inset); }

void LmCard::setClipsChildren(bool clip)
{
    // The mask is created or deleted only on a real change, so repeated calls do nothing. It is
    // sized and shown by hand because it is not in the layout; event() resizes it along with the
    // card.
    if (clip && !m_cornerMask) {
        m_cornerMask = new CornerMask(this);
        m_cornerMask->setGeometry(rect());
        m_cornerMask->show();
        m_cornerMask->raise();
    } else if (!clip && m_cornerMask) {
        delete m_cornerMask;
        m_cornerMask = nullptr;
    }
}

// Static and given the widget, so that ChipTrack can draw the same surface and border without
// being a card. It must be called from that widget's paint event, since it opens a painter on it.
void LmCard::paintFace(QWidget *widget, double radius)
{
    const LmPalette &pal = LmContext::lm(widget);
    QPainter p(widget);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(pal.line, 1));
    p.setBrush(pal.surface);
    p.drawRoundedRect(QRectF(widget->rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
}

void LmCard::paintEvent(QPaintEvent *)
{
    paintFace(this, LmSize::cardRadius);
}

bool LmCard::event(QEvent *event)
{
    // The shadow lies in the parent's pixels, so a change to the card's place, size or visibility
    // must repaint the parent around it. A new parent first needs the event filter that does the
    // painting.
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Show:
        watchParent();
        updateShadow();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        updateShadow();
        if (m_cornerMask && event->type() == QEvent::Resize)
            m_cornerMask->setGeometry(rect());
        break;
    case QEvent::ChildAdded:
        // ChildAdded can arrive while the child is still being built, so raising waits for the
        // next turn of the event loop. The mask is the timer's context object, so the call is
        // dropped if the mask is deleted before then.
        if (m_cornerMask)
            QTimer::singleShot(0, m_cornerMask, [mask = m_cornerMask] { mask->raise(); });
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void LmCard::watchParent()
{
    // The filter follows the card to its present parent and is taken off the old one;
    // eventFilter() accepts only the parent recorded here.
    QWidget *parent = parentWidget();
    if (parent == m_watchedParent)
        return;
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = parent;
    if (parent)
        parent->installEventFilter(this);
}

void LmCard::updateShadow()
{
    // The repaint area is the card grown by the shadow's reach, with 2 more below for its downward
    // offset. Without a parent there is nothing to paint on.
    if (QWidget *parent = parentWidget())
        parent->update(geometry().adjusted(-kShadowReach, -kShadowReach, kShadowReach, kShadowReach + 2));
}

bool LmCard::eventFilter(QObject *watched, QEvent *event)
{
    // The shadow lies outside the card, so it is painted on the parent before the parent's own
    // content (containers of the kit paint nothing themselves).
    if (watched == m_watchedParent && event->type() == QEvent::Paint && isVisible()) {
        // Opening a painter on another widget works here because that widget's paint event is just
        // being delivered.
        QPainter p(m_watchedParent);
        p.setRenderHint(QPainter::Antialiasing);
        paintCardShadow(p, QRectF(geometry()), LmSize::cardRadius);
    }
    // Returning false lets the parent paint itself and lets the filters of other cards run, each
    // adding its own shadow.
    return false;
}

// --- LmPanel ---------------------------------------------------------------------------------

LmPanel::LmPanel(const QString &title, QWidget *body, const QString &subtitle, bool flush, QWidget *parent)
    : LmCard(nullptr, flush ? 0 : 22, parent)
{
    // A flush panel has no card inset, so that its body can run to the edges; the header then
    // brings its own margins. The other form leaves the margins to the card's inset and adds a gap
    // of 14 before the body.
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(0);
    headerLayout->setContentsMargins(flush ? 20 : 0, flush ? 18 : 0, flush ? 20 : 0, flush ? 12 : 0);
    m_title = new LmLabel(title, LmText::heading(18, LmRole::ink), header);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    headerLayout->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        headerLayout->addSpacing(2);
        headerLayout->addWidget(new LmLabel(subtitle, LmText::style(13.5, 400, LmRole::inkMuted), header));
    }
    contentLayout()->addWidget(header);
    if (!flush)
        contentLayout()->addSpacing(14);
    m_bodySlot = new QVBoxLayout;
    m_bodySlot->setContentsMargins(0, 0, 0, 0);
    m_bodySlot->setSpacing(0);
    contentLayout()->addLayout(m_bodySlot);
    if (flush)
        setClipsChildren(true);
    setBody(body);
}

void LmPanel::setBody(QWidget *body)
{
    // The old body leaves the layout at once but is deleted later, so it may be the sender of the
    // signal that led here. The panel takes over what it is given; null leaves the slot empty.
    if (m_body) {
        m_bodySlot->removeWidget(m_body);
        m_body->deleteLater();
    }
    m_body = body;
    if (body)
        m_bodySlot->addWidget(body);
}

// --- LmStat ----------------------------------------------------------------------------------

LmStat::LmStat(const QString &icon, const QString &label, const QString &value, const QString &caption,
               std::optional<LmInk> boxFill, std::optional<LmInk> iconColor, QWidget *parent)
    : LmCard(nullptr, 16, parent)
{
    auto *l = contentLayout();
    l->addWidget(new LmIconBox(icon, 42, boxFill, iconColor, this), 0, Qt::AlignLeft);
    l->addSpacing(14);
    auto *labelText = new LmLabel(label, LmText::style(13.5, 500, LmRole::inkMuted), this);
    l->addWidget(labelText);
    l->addSpacing(2);
    m_value = new LmLabel(value, LmText::heading(30, LmRole::ink), this);
    // A long value is scaled down rather than wrapped, and the fixed height keeps the caption in
    // the same place whatever the scale.
    m_value->setShrinkToFit(true);
    m_value->setFixedHeight(38);
    m_value->setObjectName(QStringLiteral("statValue"));
    l->addWidget(m_value);
    l->addSpacing(4);
    m_caption = new LmLabel(caption, LmText::style(13, 400, LmRole::inkMuted, 1.45), this);
    l->addWidget(m_caption);
    setSizePolicy(hfwPolicy());
}

void LmStat::setValue(const QString &value) { m_value->setText(value); }
void LmStat::setCaption(const QString &caption) { m_caption->setText(caption); }

// --- LmChips ---------------------------------------------------------------------------------

class LmChip : public QAbstractButton
{
public:
    LmChip(const LmChipOption &option, QWidget *parent) : QAbstractButton(parent), m_option(option)
    {
        setText(option.label);
        setFocusPolicy(Qt::TabFocus);
        setAttribute(Qt::WA_Hover);
        m_anim = new QVariantAnimation(this);
        m_anim->setDuration(200);
        m_anim->setEasingCurve(QEasingCurve::OutCubic);
        // m_fill is the animated state, from 0 (not selected) to 1 (selected). Painting reads this
        // value and not the target, so the fill and the text colour change together.
        connect(m_anim, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_fill = v.toDouble();
            update();
        });
    }

    const LmChipOption &option() const { return m_option; }
    double fill() const { return m_fill; }

    void setSelectedLook(bool selected, bool animate)
    {
        const double target = selected ? 1.0 : 0.0;
        // Nothing to do when the chip already shows this state or is on its way to it. Without
        // this test a repeated setSelected() would restart the animation.
        if (m_target == target && (m_anim->state() == QAbstractAnimation::Running || m_fill == target))
            return;
        m_target = target;
        m_anim->stop();
        // A hidden chip jumps straight to the end, and rebuild() asks for that too, so new chips
        // do not fade in.
        if (!animate || !isVisible()) {
            m_fill = target;
            update();
            return;
        }
        // Starts from the current fill, so a change in mid-animation turns back smoothly: at 0.4,
        // deselecting runs from 0.4 to 0.
        m_anim->setStartValue(m_fill);
        m_anim->setEndValue(target);
        m_anim->start();
    }

    QSize sizeHint() const override
    {
        const QFontMetricsF fm(LmText::style(14, 500).font());
        // Mirrors paintEvent(): 13 pixels on each side, the label, then two spaces and the smaller
        // count. Both must change together, or the count no longer fits.
        double w = 13 * 2 + fm.horizontalAdvance(m_option.label);
        if (m_option.count)
            w += fm.horizontalAdvance(QStringLiteral("  "))
                 + QFontMetricsF(countStyle().font()).horizontalAdvance(QString::number(*m_option.count));
        return QSize(int(std::ceil(w)), int(std::ceil(7 * 2 + LmText::style(14, 500).lineHeight())));
    }

protected:
    static LmTextStyle countStyle() { return LmText::style(11.5, 600); }

    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        const QColor selFill = pal.isDark() ? QColor(Qt::white) : pal.ink;
        const QColor selInk = pal.isDark() ? LmColors::chipInkDark : QColor(Qt::white);
        if (m_fill > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(selFill, m_fill));
            p.drawRoundedRect(QRectF(rect()), LmSize::chipRadius, LmSize::chipRadius);
        } else if (underMouse() || hasFocus()) {
            p.setPen(Qt::NoPen);
            p.setBrush(withAlpha(pal.ink, 0.05));
            p.drawRoundedRect(QRectF(rect()), LmSize::chipRadius, LmSize::chipRadius);
        }
        const QColor ink = mix(pal.inkMuted, selInk, m_fill);
        const QFont font = LmText::style(14, 500).font();
        const QFontMetricsF fm(font);
        const double cy = height() / 2.0;
        const double baseline = cy + (fm.ascent() - fm.descent()) / 2;
        p.setFont(font);
        p.setPen(ink);
        p.drawText(QPointF(13, baseline), m_option.label);
        if (m_option.count) {
            const double x = 13 + fm.horizontalAdvance(m_option.label + QStringLiteral("  "));
            p.setFont(countStyle().font());
            p.setPen(withAlpha(ink, 0.7));
            p.drawText(QPointF(x, baseline), QString::number(*m_option.count));
        }
    }

private:
    LmChipOption m_option;
    QVariantAnimation *m_anim;
    double m_fill = 0;
    double m_target = 0;
};

namespace {
class ChipTrack : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override { LmCard::paintFace(this, LmSize::chipTrackRadius); }
};
} // namespace

LmChips::LmChips(std::vector<LmChipOption> options, const QString &selected,
                 std::function<void(const QString &)> onChanged, const QString &keyPrefix, QWidget *parent)
    : QScrollArea(parent), m_options(std::move(options)), m_selected(selected), m_onChanged(std::move(onChanged)),
      m_keyPrefix(keyPrefix)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(false);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_track = new ChipTrack;
    m_trackLayout = new QHBoxLayout(m_track);
    m_trackLayout->setContentsMargins(4, 4, 4, 4);
    m_trackLayout->setSpacing(0);
    // SetFixedSize makes the track follow its chips, while the scroll area leaves its size alone;
    // a track wider than the viewport then gets the scroll bar.
    m_trackLayout->setSizeConstraint(QLayout::SetFixedSize);
    setWidget(m_track);
    // setWidget() turns the background fill on, so it has to be switched off afterwards.
    m_track->setAutoFillBackground(false);
    // The size hint grows when the scroll bar is needed, so layouts must be told when its range
    // changes.
    connect(horizontalScrollBar(), &QScrollBar::rangeChanged, this, [this] { updateGeometry(); });
    rebuild();
}

void LmChips::rebuild()
{
    // Chips are deleted later because a click handler may replace the options while the clicked
    // chip is still emitting. The layout's items, spacers included, are deleted at once; that does
    // not touch the widgets.
    for (LmChip *chip : m_chips)
        chip->deleteLater();
    m_chips.clear();
    while (QLayoutItem *item = m_trackLayout->takeAt(0))
        delete item;
    for (const LmChipOption &option : m_options) {
        auto *chip = new LmChip(option, m_track);
        chip->setObjectName(m_keyPrefix + QLatin1Char('-') + option.value);
        chip->setSelectedLook(option.value == m_selected, false);
        // A click only reports: m_onChanged first, then the signal. The look changes when
        // setSelected() is called. The value is captured by copy, so it survives a handler that
        // replaces m_options through setOptions().
        connect(chip, &QAbstractButton::clicked, this, [this, value = option.value] {
            if (m_onChanged)
                m_onChanged(value);
            Q_EMIT changed(value);
        });
        m_trackLayout->addSpacing(1);
        m_trackLayout->addWidget(chip);
        m_trackLayout->addSpacing(1);
        m_chips.push_back(chip);
    }
    m_track->adjustSize();
    updateGeometry();
}

void LmChips::setOptions(std::vector<LmChipOption> options)
{
    m_options = std::move(options);
    // m_selected is kept, so a new option with the same value is selected again, without
    // animation.
    rebuild();
}

void LmChips::setSelected(const QString &value)
{
    m_selected = value;
    // Every chip is told, so the old one fades out as the new one fades in. An unknown value
    // leaves none selected. Neither m_onChanged nor changed() is called, so a handler can call
    // this without starting a loop.
    for (LmChip *chip : m_chips) {
        const bool on = chip->option().value == value;
        chip->setSelectedLook(on, true);
        if (on)
            ensureWidgetVisible(chip, 8, 0);
    }
}

void LmChips::setOnChanged(std::function<void(const QString &)> onChanged) { m_onChanged = std::move(onChanged); }

QSize LmChips::sizeHint() const
{
    QSize s = m_track->sizeHint();
    // Without the extra height the scroll bar would take its room from the chips.
    if (horizontalScrollBar()->maximum() > 0)
        s.rheight() += horizontalScrollBar()->sizeHint().height();
    return s;
}

QSize LmChips::minimumSizeHint() const { return QSize(40, sizeHint().height()); }

void LmChips::wheelEvent(QWheelEvent *event)
{
    // A plain mouse wheel scrolls the track sideways.
    QScrollBar *bar = horizontalScrollBar();
    if (bar->maximum() > 0) {
        // A sideways delta wins over the vertical one. Wheel steps come in eighths of a degree,
        // usually 120 per notch, so one notch down (-120) scrolls 60 pixels to the right.
        const int delta = event->angleDelta().x() != 0 ? event->angleDelta().x() : event->angleDelta().y();
        bar->setValue(bar->value() - delta / 2);
        event->accept();
        return;
    }
    // With nothing to scroll, the event goes on to the parent, so a page around the chips keeps
    // scrolling.
    event->ignore();
}

// --- LmNotice --------------------------------------------------------------------------------

namespace {
QString noticeIcon(LmTone tone)
{
    switch (tone) {
    case LmTone::warn:
    case LmTone::err: return QStringLiteral("alert");
    case LmTone::ok: return QStringLiteral("check");
    case LmTone::info:
    case LmTone::muted: break;
    }
    return QStringLiteral("message");
}

// A theme-following colour for a tone's foreground.
LmInk noticeInk(LmTone tone)
{
    switch (tone) {
    case LmTone::warn: return LmRole::warnFg;
    case LmTone::ok: return LmRole::okFg;
    case LmTone::err: return LmRole::errFg;
    case LmTone::info:
    case LmTone::muted: break;
    }
    return LmRole::infoFg;
}
} // namespace

LmNotice::LmNotice(const LmMessage &message, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_message(message)
{
    setObjectName(QStringLiteral("noticeBar"));
    setMinimumHeight(48);
    auto *row = new QHBoxLayout(this);
    // The close button has padding of its own, so the right margin drops from 16 to 6 beside it.
    row->setContentsMargins(16, 10, onClose ? 6 : 16, 10);
    row->setSpacing(0);
    m_icon = new LmIcon(noticeIcon(message.tone), 18, noticeInk(message.tone), this);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addSpacing(10);
    m_text = new LmLabel(message.text, LmText::style(14, 600, noticeInk(message.tone)), this);
    m_text->setObjectName(QStringLiteral("noticeText"));
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    if (onClose) {
        m_close = new LmIconButton(QStringLiteral("x"), 16, QStringLiteral("Kapat"), noticeInk(message.tone), this);
        m_close->setObjectName(QStringLiteral("noticeClose"));
        connect(m_close, &QAbstractButton::clicked, this, [onClose] { onClose(); });
        row->addSpacing(4);
        row->addWidget(m_close, 0, Qt::AlignVCenter);
    }
    setSizePolicy(hfwPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
}

void LmNotice::setMessage(const LmMessage &message)
{
    // paintEvent() picks the background from the stored tone, while the icon and the text have to
    // be given the tone's colour themselves.
    m_message = message;
    m_icon->setName(noticeIcon(message.tone));
    m_icon->setColor(noticeInk(message.tone));
    m_text->setText(message.text);
    m_text->setColor(noticeInk(message.tone));
    if (m_close)
        m_close->setToolTip(QStringLiteral("Kapat"));
    update();
}

void LmNotice::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.noticeBg(m_message.tone));
    p.drawRoundedRect(QRectF(rect()), LmSize::noticeRadius, LmSize::noticeRadius);
}

// --- LmField ---------------------------------------------------------------------------------

LmField::LmField(const QString &label, QWidget *control, const QString &hint, const QString &help, QWidget *parent)
    : QWidget(parent), m_control(control)
{
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(0, 0, 0, 14);
    l->setSpacing(0);
    auto *labelText = new LmLabel(QString(), LmText::style(13, 600, LmRole::inkSoft), this);
    labelText->setObjectName(QStringLiteral("fieldLabel"));
    std::vector<LmSpan> spans{{label, LmText::style(13, 600, LmRole::inkSoft)}};
    if (!hint.isEmpty())
        spans.push_back({QStringLiteral("  ") + hint, LmText::style(12, 400, LmRole::inkMuted)});
    // Label and hint are two spans of one text, so they share a baseline and wrap together.
    labelText->setSpans(std::move(spans));
    l->addWidget(labelText);
    l->addSpacing(6);
    // A null control leaves the field with just its label and help. Otherwise the field becomes
    // the control's parent and so deletes it along with itself.
    if (control) {
        control->setParent(this);
        l->addWidget(control);
    }
    m_help = new LmLabel(help, LmText::style(12.5, 400, LmRole::inkMuted), this);
    m_help->setObjectName(QStringLiteral("fieldHelp"));
    l->addSpacing(6);
    l->addWidget(m_help);
    // The spacing before the help belongs to the help: both come and go together.
    setHelp(help);
}

void LmField::setHelp(const QString &help)
{
    m_help->setText(help);
    m_help->setVisible(!help.isEmpty());
    auto *l = static_cast<QVBoxLayout *>(layout());
    // The spacer is the item just before the help: index 3 with a control, 2 without. changeSize()
    // alone does not refresh the layout's cached sizes, hence the invalidate().
    const int spacerIndex = l->indexOf(m_help) - 1;
    if (QLayoutItem *item = l->itemAt(spacerIndex); item && item->spacerItem()) {
        item->spacerItem()->changeSize(0, help.isEmpty() ? 0 : 6, QSizePolicy::Minimum, QSizePolicy::Fixed);
        l->invalidate();
    }
}

// --- LmPill ----------------------------------------------------------------------------------

namespace {
LmTextStyle pillText() { return LmText::style(12.5, 600); }
constexpr double kPillLeft = 9, kPillRight = 11, kPillV = 5, kPillDot = 7, kPillGap = 7;
} // namespace

LmPill::LmPill(const QString &text, LmTone tone, QWidget *parent) : QWidget(parent), m_text(text), m_tone(tone)
{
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
    update();
}

QSize LmPill::sizeHint() const
{
    const QFontMetricsF fm(pillText().font());
    // The fixed parts add up to 34 pixels, so a text 60 wide needs 94; a font height of 16 gives a
    // pill 26 high.
    const double w = kPillLeft + kPillDot + kPillGap + fm.horizontalAdvance(m_text) + kPillRight;
    const double h = kPillV * 2 + std::max<double>(fm.height(), kPillDot);
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

QSize LmPill::minimumSizeHint() const
{
    const QSize s = sizeHint();
    // Leaves 12 pixels for text beside the fixed 34, so 46 in all; paintEvent() cuts what does not
    // fit.
    return QSize(int(kPillLeft + kPillDot + kPillGap + kPillRight + 12), s.height());
}

void LmPill::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QColor fg = pal.pillFg(m_tone);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.pillBg(m_tone));
    const QRectF r(rect());
    p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    p.setBrush(fg);
    const double cy = r.height() / 2;
    p.drawEllipse(QRectF(kPillLeft, cy - kPillDot / 2, kPillDot, kPillDot));
    const QFont font = pillText().font();
    const QFontMetricsF fm(font);
    const double x = kPillLeft + kPillDot + kPillGap;
    const QString shown = fm.elidedText(m_text, Qt::ElideRight, std::max(0.0, width() - x - kPillRight));
    p.setFont(font);
    p.setPen(fg);
    p.drawText(QPointF(x, cy + (fm.ascent() - fm.descent()) / 2), shown);
}

// --- LmAvatar --------------------------------------------------------------------------------

LmAvatar::LmAvatar(const QString &name, int size, bool solid, QWidget *parent)
    : QWidget(parent), m_name(name), m_size(size), m_solid(solid)
{
    setFixedSize(size, size);
}

void LmAvatar::setName(const QString &name)
{
    m_name = name;
    update();
}

QString LmAvatar::initials() const { return basHarfler(m_name); }

void LmAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(rect());
    if (m_solid) {
        p.setBrush(LmColors::solidAvatar);
    } else {
        QLinearGradient g(r.topLeft(), r.bottomRight());
        g.setColorAt(0, LmColors::brand);
        g.setColorAt(1, LmColors::brandEnd);
        p.setBrush(g);
    }
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(r, m_size / 3.0, m_size / 3.0);
    // Text and corners scale with the avatar: size 40 gives 14.4 for the text and a radius of
    // about 13.3.
    LmTextStyle s = LmText::style(0.36 * m_size, 700);
    s.family = QStringLiteral("BricolageGrotesque");
    p.setFont(s.font());
    p.setPen(Qt::white);
    p.drawText(r, Qt::AlignCenter, initials());
}

// --- LmEmpty ---------------------------------------------------------------------------------

LmEmpty::LmEmpty(const QString &icon, const QString &title, const QString &message, QWidget *action, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("emptyState"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(12, 24, 12, 24);
    l->setSpacing(0);
    l->addWidget(new LmIconBox(icon, 48, LmInk(LmRole::infoBg), LmInk(LmColors::brand), this), 0, Qt::AlignHCenter);
    l->addSpacing(14);
    auto *titleText = new LmLabel(title, LmText::style(16, 600, LmRole::ink), this);
    titleText->setAlignment(Qt::AlignHCenter);
    titleText->setObjectName(QStringLiteral("emptyTitle"));
    l->addWidget(titleText);
    l->addSpacing(6);
    auto *messageText = new LmLabel(message, LmText::style(14.5, 400, LmRole::inkMuted, 1.5), this);
    messageText->setAlignment(Qt::AlignHCenter);
    messageText->setObjectName(QStringLiteral("emptyMessage"));
    l->addWidget(messageText);
    if (action) {
        l->addSpacing(16);
        action->setParent(this);
        l->addWidget(action, 0, Qt::AlignHCenter);
    }
    setSizePolicy(hfwPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
}

// --- LmLogo ----------------------------------------------------------------------------------

LmLogo::LmLogo(int height, QWidget *parent) : QWidget(parent), m_height(height)
{
    setFixedSize(sizeHint());
}

QString LmLogo::resourcePath() const
{
    return LmContext::lm(this).isDark() ? QStringLiteral(":/branding/logo-dark.png")
                                        : QStringLiteral(":/branding/logo-light.png");
}

namespace {
QPixmap logoPixmap(const QString &path, qreal dpr)
{
    QString file = path;
    // The double-size file is used above a ratio of 1, if it exists; otherwise the normal one is
    // scaled.
    if (dpr > 1.0) {
        QString twice = path;
        twice.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
        if (QFile::exists(twice))
            file = twice;
    }
    QPixmap pm(file);
    return pm;
}
} // namespace

QSize LmLogo::sizeHint() const
{
    // Measured on the light logo in either theme, so a theme change does not resize the widget. A
    // 200 by 50 image at height 40 gives 160 by 40; an image that cannot be loaded counts as 4 to
    // 1.
    const QPixmap pm(QStringLiteral(":/branding/logo-light.png"));
    if (pm.isNull() || pm.height() == 0)
        return QSize(m_height * 4, m_height);
    return QSize(int(std::round(double(pm.width()) * m_height / pm.height())), m_height);
}

void LmLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The ratio counts the logo's height too: 60 high on a screen of ratio 1 gives 1.5, which
    // already picks the larger file.
    const QPixmap pm = logoPixmap(resourcePath(), devicePixelRatioF() * m_height / 40.0);
    if (pm.isNull())
        return;
    p.drawPixmap(QRectF(rect()), pm, QRectF(pm.rect()));
}

// --- LmDialogFrame ---------------------------------------------------------------------------

namespace {
// Lays actions out from the right end, wrapping onto further lines.
class WrapRightLayout : public LmItemLayout
{
public:
    explicit WrapRightLayout(QWidget *parent, int spacing) : LmItemLayout(parent), m_gap(spacing) {}
    Qt::Orientations expandingDirections() const override { return {}; }
    // Asks for one line with all actions side by side; minimumSize() asks only for the widest one,
    // as the rest can wrap.
    QSize sizeHint() const override
    {
        int w = 0, h = 0;
        for (QLayoutItem *item : m_items) {
            w += item->sizeHint().width() + (w ? m_gap : 0);
            h = std::max(h, item->sizeHint().height());
        }
        return {w, h};
    }
    QSize minimumSize() const override
    {
        int w = 0, h = 0;
        for (QLayoutItem *item : m_items) {
            w = std::max(w, item->minimumSize().width());
            h = std::max(h, item->sizeHint().height());
        }
        return {w, h};
    }

private:
    int arrange(const QRect &rect, bool apply) const override
    {
        // Fill lines from the right: the last item sits at the right end of the first line.
        std::vector<std::vector<QLayoutItem *>> lines(1);
        int used = 0;
        for (int i = int(m_items.size()) - 1; i >= 0; --i) {
            QLayoutItem *item = m_items[i];
            if (item->isEmpty())
                continue;
            const int w = std::min(item->sizeHint().width(), rect.width());
            // Three actions of 100 in a width of 250 with a gap of 8: the last two take 208, the
            // remaining one would need 316 and opens a second line below. The first action of a
            // line is accepted whatever its width, so one that is too wide leaves no empty line
            // before it.
            if (!lines.back().empty() && used + m_gap + w > rect.width()) {
                lines.emplace_back();
                used = 0;
            }
            used += (lines.back().empty() ? 0 : m_gap) + w;
            lines.back().push_back(item);
        }
        int y = rect.y();
        for (const auto &line : lines) {
            if (line.empty())
                continue;
            int lineHeight = 0;
            for (QLayoutItem *item : line)
                lineHeight = std::max(lineHeight, item->sizeHint().height());
            // QRect::right() is the last pixel inside the rectangle, so 1 is added to get its
            // edge.
            int x = rect.right() + 1;
            for (QLayoutItem *item : line) {
                const int w = std::min(item->sizeHint().width(), rect.width());
                x -= w;
                // With apply false nothing is moved and only the height is worked out, so
                // measuring and placing cannot disagree.
                if (apply)
                    item->setGeometry(QRect(x, y, w, lineHeight));
                x -= m_gap;
            }
            y += lineHeight + m_gap;
        }
        // Each line adds a gap after itself, and the last one is taken off here. Two lines of 40
        // give 96 - 8 = 88, and no items give 0.
        return y - rect.y() - (y > rect.y() ? m_gap : 0);
    }
    int m_gap;
};
} // namespace

LmDialogFrame::LmDialogFrame(QWidget *parent, const QString &title, const QString &subtitle, int maxWidth)
    : LmDialog(parent, maxWidth, 16)
{
    auto *outer = new QVBoxLayout(card());
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    auto *header = new QWidget(card());
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(24, 20, 10, 8);
    headerRow->setSpacing(8);
    auto *titles = new QVBoxLayout;
    titles->setSpacing(0);
    auto *titleText = new LmLabel(title, LmText::heading(21, LmRole::ink), header);
    titleText->setObjectName(QStringLiteral("dialogTitle"));
    titles->addWidget(titleText);
    if (!subtitle.isEmpty())
        titles->addWidget(new LmLabel(subtitle, LmText::style(13.5, 400, LmRole::inkMuted), header));
    headerRow->addLayout(titles, 1);
    m_closeButton = new LmIconButton(QStringLiteral("x"), 18, QStringLiteral("Kapat"), LmInk(LmRole::inkMuted), header);
    m_closeButton->setObjectName(QStringLiteral("dialogClose"));
    connect(m_closeButton, &QAbstractButton::clicked, this, &QDialog::reject);
    headerRow->addWidget(m_closeButton, 0, Qt::AlignTop);
    outer->addWidget(header);

    auto *scroll = new QScrollArea(card());
    scroll->setObjectName(QStringLiteral("dialogBodyScroll"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    auto *bodyWidget = new QWidget;
    bodyWidget->setAutoFillBackground(false);
    m_body = new QVBoxLayout(bodyWidget);
    m_body->setContentsMargins(24, 8, 24, 8);
    m_body->setSpacing(0);
    scroll->setWidget(bodyWidget);
    // Header and actions keep their height; the body takes the rest and scrolls when it is too
    // tall.
    outer->addWidget(scroll, 1);

    m_actions = new QWidget(card());
    m_actions->setObjectName(QStringLiteral("dialogActions"));
    auto *actionsBox = new QVBoxLayout(m_actions);
    actionsBox->setContentsMargins(24, 8, 24, 20);
    auto *wrap = new QWidget(m_actions);
    new WrapRightLayout(wrap, 8);
    wrap->setSizePolicy(hfwPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
    actionsBox->addWidget(wrap);
    outer->addWidget(m_actions);
    // Hidden until addAction() brings the first button, so a dialog without actions shows no empty
    // strip.
    m_actions->hide();
}

void LmDialogFrame::addBody(QWidget *widget) { m_body->addWidget(widget); }

void LmDialogFrame::addAction(QWidget *action)
{
    // The wrapping container is not stored in a member; it is found as the direct child widget of
    // m_actions, so no other widget may be placed directly in there.
    QWidget *wrap = m_actions->findChild<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    action->setParent(wrap);
    wrap->layout()->addWidget(action);
    m_actions->show();
}

// --- snack bar -------------------------------------------------------------------------------

namespace {
class SnackBar : public QWidget
{
public:
    SnackBar(QWidget *window, const LmMessage &message) : QWidget(window), m_window(window)
    {
        setObjectName(QStringLiteral("snackBar"));
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(10);
        m_text = new LmLabel(message.text, LmText::style(14, 500, LmRole::background), this);
        m_text->setObjectName(QStringLiteral("snackText"));
        row->addWidget(m_text, 1);
        // The bar is a child of the window but in no layout, so it watches the window's resize
        // events and places itself.
        window->installEventFilter(this);
        m_timer.setSingleShot(true);
        m_timer.setInterval(4000);
        QObject::connect(&m_timer, &QTimer::timeout, this, [this] { fadeOut(); });
        m_timer.start();
        place();
        show();
        raise();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::Resize)
            place();
        return false;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const LmPalette &pal = LmContext::lm(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(pal.ink);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }

private:
    void place()
    {
        // At most 560 wide with 16 pixels free at each side: a window of 400 gives 368, one of
        // 1000 gives 560 starting at 220. The height follows from the width, since the message may
        // wrap.
        const int width = std::min(560, m_window->width() - 32);
        const int height = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width)
                                                          : layout()->totalSizeHint().height();
        setGeometry((m_window->width() - width) / 2, m_window->height() - height - 24, width, height);
    }

    void fadeOut()
    {
        // Window opacity applies only to top-level windows, so a graphics effect does the fading
        // for this child widget. The bar deletes itself when the animation ends, which also frees
        // the effect and the animation.
        auto *effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setDuration(180);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        QObject::connect(fade, &QPropertyAnimation::finished, this, &QObject::deleteLater);
        fade->start();
    }

    QWidget *m_window;
    LmLabel *m_text;
    QTimer m_timer;
};
} // namespace

void LmSnackBar::show(QWidget *anyWidgetInWindow, const QString &text)
{
    show(anyWidgetInWindow, LmMessage{text, LmTone::info});
}

void LmSnackBar::show(QWidget *anyWidgetInWindow, const LmMessage &message)
{
    if (!anyWidgetInWindow)
        return;
    QWidget *window = anyWidgetInWindow->window();
    for (QWidget *old : window->findChildren<QWidget *>(QStringLiteral("snackBar"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // deleteLater() leaves the old bar a child of the window for a while. Clearing its name
        // keeps later searches from finding it again, and hiding it at once keeps two bars from
        // overlapping.
        old->setObjectName(QString());
        old->deleteLater();
    }
    // No pointer is kept: the window owns the bar, which removes itself after 4 seconds and the
    // fade.
    new SnackBar(window, message);
}

} // namespace lumora
