/*
 * Lays out and paints a label of one or more styled spans as wrapped, elided, shrunk or plain
 * one-line text. Size hints, height for width and painting go through layoutFor(), which keeps a
 * single layout for the last width asked for. Setters that change text, style or mode drop that
 * layout and have the parent measure again. The first span is the base: its style gives the line
 * height, the fallback colour and the font of elided text, so m_spans must not be empty.
 */
#include "core/widgets/lm_text.h"

#include "core/widgets/lm_paint.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>

#include <cmath>

namespace lumora {

// --- LmLabel ---------------------------------------------------------------------------------

struct LmLabel::Layout
{
    // Cache key: the width asked for, with -1 meaning no limit, as the size hints use.
    double width = -1;
    QSizeF size;
    bool elided = false;
    QString elidedText;
    double naturalWidth = 0;
    std::unique_ptr<QTextLayout> text;
    std::vector<double> baselines; // per line
};

LmLabel::LmLabel(const QString &text, const LmTextStyle &style, QWidget *parent)
    : QWidget(parent)
{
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
    // Several spans are replaced even when their joined text equals `text`, because they must
    // collapse into one span of the first style.
    if (m_spans.size() == 1 && m_spans.front().text == text)
        return;
    const LmTextStyle style = m_spans.front().style;
    m_spans.clear();
    m_spans.push_back({text, style});
    invalidate();
}

void LmLabel::setSpans(std::vector<LmSpan> spans)
{
    // An empty list becomes one empty span with the old base style, as front() is used without a
    // check elsewhere.
    if (spans.empty())
        spans.push_back({QString(), m_spans.front().style});
    m_spans = std::move(spans);
    invalidate();
}

void LmLabel::setTextStyle(const LmTextStyle &style)
{
    m_spans.front().style = style;
    invalidate();
}

void LmLabel::setColor(LmInk ink)
{
    for (LmSpan &s : m_spans)
        s.style.color = ink;
    // Colours are held in the cached layout but do not change its size, so the parent need not
    // measure again.
    m_layout.reset();
    update();
}

void LmLabel::setWrap(bool wrap)
{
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
        // The Ignored policy lets a layout make the label narrower than its text, which is when
        // eliding applies.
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
    return layoutFor(contentsRect().width()).elided;
}

void LmLabel::invalidate()
{
    m_layout.reset();
    updateGeometry();
    update();
}

// The returned reference lasts only until the layout is dropped or another width is asked for,
// since one entry is kept.
const LmLabel::Layout &LmLabel::layoutFor(double width) const
{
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
        // Ranges are running offsets into the joined text: spans of 2 and 3 characters give start
        // 0 length 2, then start 2 length 3.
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
    const double lineWidth = m_wrap && width > 0 ? width : 1e6;
    while (true) {
        QTextLine line = text->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(lineWidth);
        const double ascent = line.ascent();
        const double descent = line.descent();
        // With a line box of 24, ascent 12 and descent 4, the first baseline is (24 - 16) / 2 + 12
        // = 16 and the line starts at y 4; the second baseline is 40. Without a height in the base
        // style, each line's own height is the box.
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
    // Half a pixel of tolerance: text 100.4 wide still fits in 100, text 100.6 is elided. Width -1
    // skips this, so the hints measure the full text.
    if (m_elide && width >= 0 && natural > width + 0.5) {
        laid->elided = true;
        laid->elidedText = QFontMetricsF(baseFont).elidedText(all, Qt::ElideRight, width);
    }
    laid->text = std::move(text);
    m_layout = std::move(laid);
    return *m_layout;
}

// The size hints count the contents margins (a key cap's inset, an empty text's air) on top of
// the text.
QSize LmLabel::sizeHint() const
{
    const Layout &l = layoutFor(-1);
    const QMargins m = contentsMargins();
    return QSize(int(std::ceil(l.naturalWidth)) + m.left() + m.right(),
                 int(std::ceil(l.size.height())) + m.top() + m.bottom());
}

QSize LmLabel::minimumSizeHint() const
{
    const Layout &l = layoutFor(-1);
    const QMargins m = contentsMargins();
    const int h = int(std::ceil(m_spans.front().style.lineHeight())) + m.top() + m.bottom();
    const int extra = m.left() + m.right();
    if (m_elide || m_shrink)
        return QSize(extra, h);
    // Wrapped text can break inside a word, so 24 px before margins is enough; a text only 10 wide
    // asks for 10.
    if (m_wrap)
        return QSize(std::min(int(std::ceil(l.naturalWidth)), 24) + extra, h);
    return QSize(int(std::ceil(l.naturalWidth)) + extra, h);
}

bool LmLabel::hasHeightForWidth() const
{
    return m_wrap;
}

int LmLabel::heightForWidth(int width) const
{
    if (!m_wrap)
        return sizeHint().height();
    const QMargins m = contentsMargins();
    return int(std::ceil(layoutFor(width - m.left() - m.right()).size.height())) + m.top() + m.bottom();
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
    const QRect inner = contentsRect();
    const double w = inner.width();
    p.translate(inner.topLeft());

    if (!m_wrap) {
        const Layout &l = layoutFor(w);
        const QString shown = l.elided ? l.elidedText : text();
        const QFont font = base.font();
        const QFontMetricsF fm(font);
        double scale = 1.0;
        // Shrinking does not enlarge: text 100 wide in a width of 80 gets scale 0.8, and a line
        // box of 20 then takes 16 and is centred in the height.
        if (m_shrink && l.naturalWidth > w && l.naturalWidth > 0)
            scale = w / l.naturalWidth;
        const double drawnWidth = (l.elided ? fm.horizontalAdvance(shown) : l.naturalWidth) * scale;
        double x = 0;
        if (m_alignment & Qt::AlignHCenter)
            x = (w - drawnWidth) / 2;
        else if (m_alignment & Qt::AlignRight)
            x = w - drawnWidth;
        const double lineBox = base.lineHeight();
        double top = m_shrink ? (inner.height() - lineBox * scale) / 2 : 0;
        const double baseline = top + ((lineBox - (fm.ascent() + fm.descent())) / 2 + fm.ascent()) * scale;
        // The text layout holds the full text, so an elided one is drawn directly, with the origin
        // on its baseline.
        if (l.elided || m_spans.size() == 1) {
            p.translate(x, baseline);
            p.scale(scale, scale);
            p.setFont(font);
            p.setPen(baseColor);
            p.drawText(QPointF(0, 0), shown);
            return;
        }
        // The layout already includes the leading above the line, so the origin here is the top of
        // the line box, not the baseline.
        p.translate(x, top);
        p.scale(scale, scale);
        x = 0;
        top = 0;
    }

    // Wrapped (or multi-span one-line) text through the text layout.
    const Layout &l = layoutFor(m_wrap ? w : -1);
    l.text->draw(&p, QPointF(0, 0));
}

} // namespace lumora
