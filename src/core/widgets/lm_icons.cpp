/*
 * Draws the kit's icons, icon boxes, icon buttons, spinners and progress bars. The icon widgets
 * end in LmIcon::paint(), which takes a tinted pixmap from a cache; a miss renders the SVG through
 * a renderer kept per name. Colours are stored as optional inks and resolved against the palette
 * at paint time, so a widget without its own colour uses the default for its kind. The spinner and
 * the progress bar run their timer or animation from the show event and stop it on hide.
 */
#include "core/widgets/lm_icons.h"

#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_spinner_hold.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QPainter>
#include <QSvgRenderer>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace lumora {

namespace {
// How long a spinner holds its first frame after showing (lmHoldSpinnerStart); none when unset.
constexpr const char *holdProperty = "lmHoldStartMs";
} // namespace

// --- icons -----------------------------------------------------------------------------------

const QStringList &LmIcon::names()
{
    static const QStringList all = {
        QStringLiteral("scissors"), QStringLiteral("users"),       QStringLiteral("user"),
        QStringLiteral("message"),  QStringLiteral("shield"),      QStringLiteral("settings"),
        QStringLiteral("grid"),     QStringLiteral("arrow-right"), QStringLiteral("printer"),
        QStringLiteral("log-out"),  QStringLiteral("sun"),         QStringLiteral("moon"),
        QStringLiteral("search"),   QStringLiteral("calendar"),    QStringLiteral("clock"),
        QStringLiteral("x"),        QStringLiteral("check"),       QStringLiteral("plus"),
        QStringLiteral("trash"),    QStringLiteral("wallet"),      QStringLiteral("receipt"),
        QStringLiteral("package"),  QStringLiteral("phone"),       QStringLiteral("lock"),
        QStringLiteral("eye"),      QStringLiteral("eye-off"),     QStringLiteral("chart"),
        QStringLiteral("refresh"),  QStringLiteral("alert"),       QStringLiteral("chevron-down"),
        QStringLiteral("menu"),     QStringLiteral("sparkles"),
    };
    return all;
}

bool LmIcon::isKnown(const QString &name)
{
    return names().contains(name);
}

// Maps an unknown name to an icon that is in the list, so the file path built from it in
// rendererFor() comes only from known names.
QString LmIcon::resolvedName(const QString &name)
{
    return isKnown(name) ? name : QStringLiteral("sparkles");
}

namespace {
// Parses an SVG once per name and keeps the renderer. The application object owns the renderers,
// while the static table holds plain pointers to them.
QSvgRenderer *rendererFor(const QString &resolved)
{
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
    // Everything that changes the pixels is in the key, including alpha and pixel ratio; leaving
    // one out would return a pixmap made for another size, colour or screen.
    const QString key
        = QStringLiteral("%1|%2|%3|%4").arg(resolved).arg(size).arg(color.name(QColor::HexArgb)).arg(devicePixelRatio);
    auto it = cache.constFind(key);
    if (it != cache.constEnd())
        return *it;
    // Rounded up so that a fractional scale does not lose pixels: size 21 at ratio 1.25 is 26.25,
    // so the image gets 27. The lower bound keeps a size of zero from giving an empty image.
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
    // The whole cache is dropped once it holds more than 2000 entries. Pixmaps already handed out
    // stay valid because QPixmap shares its data by reference count.
    if (cache.size() > 2000)
        cache.clear();
    cache.insert(key, pm);
    return pm;
}

// Draws the icon as a centred square with the shorter side of the rectangle: 20 by 24 gives a 20
// px icon with 2 px free above and below. The empty source rectangle means the whole pixmap.
void LmIcon::paint(QPainter &painter, const QRectF &rect, const QString &name, const QColor &color)
{
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const int size = int(std::round(std::min(rect.width(), rect.height())));
    painter.drawPixmap(QRectF(rect.center().x() - size / 2.0, rect.center().y() - size / 2.0, size, size),
                       pixmap(name, size, color, dpr), QRectF());
}

LmIcon::LmIcon(const QString &name, int size, std::optional<LmInk> color, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_color(color)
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
    // Resolved here rather than stored, so a repaint picks up the current palette.
    paint(p, rect(), m_name, m_color ? m_color->resolve(pal) : pal.ink);
}

LmIconBox::LmIconBox(const QString &icon, int size, std::optional<LmInk> fill, std::optional<LmInk> iconColor,
                     QWidget *parent)
    : QWidget(parent)
    , m_icon(icon)
    , m_size(size)
    , m_fill(fill)
    , m_iconColor(iconColor)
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
    p.drawRoundedRect(QRectF(rect()), LmMetrics::icon.boxRadius, LmMetrics::icon.boxRadius);
    // The icon takes half the box and is centred by a quarter on each side: a box of 40 holds a 20
    // px icon at (10, 10).
    const double half = m_size / 2.0;
    LmIcon::paint(p, QRectF(half / 2, half / 2, half, half), m_icon, m_iconColor ? m_iconColor->resolve(pal) : pal.ink);
}

LmIconButton::LmIconButton(const QString &icon, int iconSize, const QString &tooltip, std::optional<LmInk> color,
                           QWidget *parent)
    : QAbstractButton(parent)
    , m_icon(icon)
    , m_iconSize(iconSize)
    , m_color(color)
{
    setToolTip(tooltip);
    setAccessibleName(tooltip);
    // Reachable with Tab, but a click does not pull the focus away from the control that has it.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
}

void LmIconButton::setIconName(const QString &icon)
{
    m_icon = icon;
    update();
}

void LmIconButton::setColor(std::optional<LmInk> color)
{
    m_color = color;
    update();
}

QSize LmIconButton::sizeHint() const
{
    // The padding enlarges the clickable area around the icon; the constructor fixes the button to
    // this size.
    const int side = m_iconSize + 2 * LmMetrics::icon.buttonPadding;
    return {side, side};
}

void LmIconButton::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = m_color ? m_color->resolve(pal) : pal.ink;
    // The round veil marks hover, press and keyboard focus alike, with a different strength while
    // pressed. A disabled button gets none and a fainter icon instead.
    if (isEnabled() && (underMouse() || isDown() || hasFocus())) {
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(pal.ink, isDown() ? LmMetrics::icon.pressVeil : LmMetrics::icon.hoverVeil));
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
    const double s = m_iconSize;
    LmIcon::paint(p, QRectF((width() - s) / 2, (height() - s) / 2, s, s), m_icon,
                  isEnabled() ? c : withAlpha(c, LmMetrics::icon.disabledInk));
}

// --- spinner ---------------------------------------------------------------------------------

void LmSpinner::paint(QPainter &painter, const QRectF &rect, double stroke, const QColor &color, int phaseMs)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the arc's path, so half its width is taken off each side to keep the
    // line inside the rectangle.
    const QRectF r = rect.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    // The arc turns once a second and breathes between a short and a long sweep.
    const double turn = (phaseMs % 1333) / 1333.0;
    const double breathe = (std::sin(phaseMs / 1333.0 * 2 * std::numbers::pi) + 1) / 2;
    // Qt counts arc angles in sixteenths of a degree from three o'clock, with negative spans
    // clockwise. At phase 0 `breathe` is 0.5, so the arc starts at twelve o'clock (90 * 16) and
    // sweeps 40 + 115 = 155 degrees; over a cycle the sweep stays between 40 and 270.
    const int start = int(-turn * 360 * 16);
    const int span = int((40 + 230 * breathe) * 16);
    painter.drawArc(r, start + 90 * 16, -span);
    painter.restore();
}

LmSpinner::LmSpinner(int size, double stroke, std::optional<LmInk> color, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_stroke(stroke)
    , m_color(color)
    , m_timer(new QTimer(this))
{
    setFixedSize(size, size);
    m_timer->setInterval(LmMetrics::icon.spinnerFrameMs);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // showEvent() may have started the timer with a longer first interval; from the first tick
        // on it runs at the frame rate.
        m_timer->setInterval(LmMetrics::icon.spinnerFrameMs); // after a start delay
        update();
    });
}

void LmSpinner::setColor(std::optional<LmInk> color)
{
    m_color = color;
    update();
}

// One clock serves every spinner painted through paintEvent(), so those on screen together turn in
// step. The remainder keeps the value well inside an int however long the program runs.
int lmSpinnerPhase()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return int(clock.elapsed() % 1000000);
}

void LmSpinner::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    paint(p, rect(), m_stroke, m_color ? m_color->resolve(pal) : LmColors::brand, lmSpinnerPhase());
}

// Stores the delay as a property that showEvent() reads, so it must be set before the spinner is
// shown; on a running spinner it waits for the next show.
void lmHoldSpinnerStart(LmSpinner *spinner, int ms)
{
    spinner->setProperty(holdProperty, ms);
}

void LmSpinner::showEvent(QShowEvent *event)
{
    // An unset property converts to 0, which selects the normal frame interval.
    const int hold = property(holdProperty).toInt();
    m_timer->start(hold > 0 ? hold : LmMetrics::icon.spinnerFrameMs);
    QWidget::showEvent(event);
}

void LmSpinner::hideEvent(QHideEvent *event)
{
    m_timer->stop();
    QWidget::hideEvent(event);
}

LmProgressBar::LmProgressBar(Look look, QWidget *parent)
    : QWidget(parent)
    , m_look(look)
    , m_run(new QVariantAnimation(this))
{
    setFixedHeight(look == Look::thin ? 3 : 8);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_run->setStartValue(0.0);
    m_run->setEndValue(1.0);
    m_run->setDuration(1200);
    m_run->setLoopCount(-1);
    connect(m_run, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

// A value gives a bar filled to that fraction; no value gives the endless sweep.
void LmProgressBar::setValue(std::optional<double> value)
{
    m_value = value;
    animate();
    update();
}

// Keeps the animation running only while it can be seen and is needed. A sweep already under way
// is left alone, so setting an empty value again does not restart it.
void LmProgressBar::animate()
{
    const bool run = !m_value && isVisible();
    if (!run)
        m_run->stop();
    else if (m_run->state() != QAbstractAnimation::Running)
        m_run->start();
}

void LmProgressBar::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    animate();
}

void LmProgressBar::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_run->stop();
}

void LmProgressBar::paintEvent(QPaintEvent *)
{
    const LmPalette &pal = LmContext::lm(this);
    QPainter p(this);
    const QRectF track(rect());
    QRectF bar = track;
    if (m_value) {
        // Values outside 0 to 1 are accepted and drawn as an empty or a full bar.
        bar.setWidth(track.width() * std::clamp(*m_value, 0.0, 1.0));
    } else {
        const double part = track.width() * 0.3;
        const double t = m_run->currentValue().toDouble();
        // The sweep enters from beyond the left edge and leaves past the right. On a track 200
        // wide the part is 60: t = 0 puts it at -60, t = 0.5 at 70 and t = 1 at 200. Clipping to
        // the track leaves no width at both ends, so the loop restarts unseen.
        bar = QRectF(-part + (track.width() + part) * t, 0, part, track.height()).intersected(track);
    }
    if (m_look == Look::thin) {
        p.fillRect(track, withAlpha(LmColors::brand, 0.18));
        if (bar.width() > 0)
            p.fillRect(bar, LmColors::brand);
        return;
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.line);
    p.drawRoundedRect(track, 4, 4);
    if (bar.width() <= 0)
        return;
    p.setBrush(LmColors::brand);
    // Limited to half of either side, so a short bar keeps a proper round shape: 4 wide and 8 high
    // gives a radius of 2.
    const double radius = std::min({6.0, bar.width() / 2, bar.height() / 2});
    p.drawRoundedRect(bar, radius, radius);
}

} // namespace lumora
