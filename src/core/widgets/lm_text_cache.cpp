/*
 * Draws short texts fast by remembering, for each font, how wide a text is, how it is cut or
 * wrapped and how its glyphs are shaped. A rectangle draw first cuts and aligns the text, then
 * goes through the baseline draw, which hands it to the piece code below. That code renders a text
 * once on an image filled with the background colour, keeps the changed pixels, and later copies
 * them wherever the target still shows that colour. When a condition for copying fails, it paints
 * directly instead. The caches and flags are unguarded statics, so calls belong on one thread.
 */
#include "core/widgets/lm_text_cache.h"

#include <QColor>
#include <QHash>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace lumora {

LmTextCache::LmTextCache(const QFont &font, int capacity)
    : m_font(font)
    , m_metrics(font)
    , m_shaped(capacity)
    , m_advances(capacity)
    , m_fitted(capacity)
{
}

LmTextCache &LmTextCache::of(const QFont &font)
{
    // Keyed by the font itself: its key() text costs more to make than the lookup it serves.
    static QHash<QFont, std::shared_ptr<LmTextCache>> caches;
    // operator[] adds an empty pointer for a font seen for the first time, and the reference lets
    // the next lines fill that same slot. The map holds shared pointers, so a rehash moves only
    // the pointers and references handed out earlier stay valid.
    std::shared_ptr<LmTextCache> &cache = caches[font];
    if (!cache)
        cache = std::make_shared<LmTextCache>(font);
    return *cache;
}

double LmTextCache::advance(const QString &text) const
{
    if (const double *known = m_advances.object(text))
        return *known;
    const double width = m_metrics.horizontalAdvance(text);
    m_advances.insert(text, new double(width));
    return width;
}

QString LmTextCache::elided(const QString &text, double width) const
{
    // Negative widths count as zero. A text that already fits comes back unchanged and takes no
    // room in m_fitted.
    width = std::max(0.0, width);
    if (advance(text) <= width)
        return text;
    // The width is keyed in whole 64ths of a pixel, so 100.25 becomes 6416 and tiny floating-point
    // differences share an entry. The line count 0 keeps these entries apart from those of
    // wrapped(), which start at 1.
    const SizedKey key{text, qint64(std::llround(width * 64)), 0};
    if (const QStringList *known = m_fitted.object(key))
        return known->value(0);
    const QString shown = m_metrics.elidedText(text, Qt::ElideRight, width);
    m_fitted.insert(key, new QStringList{shown});
    return shown;
}

QStringList LmTextCache::wrapped(const QString &text, double width, int maxLines) const
{
    if (text.isEmpty() || width <= 0 || maxLines < 1)
        return {};
    const SizedKey key{text, qint64(std::llround(width * 64)), maxLines};
    if (const QStringList *known = m_fitted.object(key))
        return *known;
    QStringList lines;
    QTextLayout layout(text, m_font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // The last allowed line takes all the remaining text, not just what the break gave it, so
        // an ellipsis appears only when that rest does not fit. With maxLines 1 this happens on
        // the first pass. simplified() turns inner line breaks and runs of spaces into single
        // spaces.
        if (lines.size() == maxLines - 1) {
            lines << m_metrics.elidedText(text.mid(line.textStart()).simplified(), Qt::ElideRight, width);
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    m_fitted.insert(key, new QStringList(lines));
    return lines;
}

void LmTextCache::draw(QPainter &p, const QColor &color, QPointF baseline, const QString &text) const
{
    if (text.isEmpty())
        return;
    // Room for accents above and below and for glyphs reaching past their advance.
    const double h = m_metrics.height();
    // The extent is relative to the text's top left, not its baseline. With a height of 20 and an
    // advance of 100 it spans -10 to 110 across and -10 to 30 down.
    const QRectF extent(-h / 2, -h / 2, advance(text) + h, 2 * h);
    const LmPieces::Look look{this, text, color.rgba64(), {}};
    LmPieces::paint(p, QPointF(baseline.x(), baseline.y() - m_metrics.ascent()), extent, look,
                    [&](QPainter &q, QPointF at) { drawShaped(q, color, at, text); });
}

void LmTextCache::drawShaped(QPainter &p, const QColor &color, QPointF topLeft, const QString &text) const
{
    QStaticText *shaped = m_shaped.object(text);
    if (!shaped) {
        shaped = new QStaticText(text);
        // Plain text stops QStaticText from treating a text with tags as rich text. The colour is
        // not part of the prepared glyphs; it comes from the pen, so one entry serves every
        // colour.
        shaped->setTextFormat(Qt::PlainText);
        shaped->setPerformanceHint(QStaticText::AggressiveCaching);
        shaped->prepare(QTransform(), m_font);
        m_shaped.insert(text, shaped);
    }
    p.setFont(m_font);
    p.setPen(color);
    p.drawStaticText(topLeft, *shaped);
}

void LmTextCache::draw(QPainter &p, const QColor &color, const QRectF &rect, const QString &text,
                       Qt::Alignment align) const
{
    if (rect.width() <= 0)
        return;
    const QString shown = elided(text, rect.width());
    double x = rect.left();
    if (align & Qt::AlignRight)
        x = rect.right() - advance(shown);
    else if (align & Qt::AlignHCenter)
        x = rect.left() + (rect.width() - advance(shown)) / 2;
    double y;
    if (align & Qt::AlignTop)
        y = rect.top() + m_metrics.ascent();
    else if (align & Qt::AlignBottom)
        y = rect.bottom() - m_metrics.descent();
    else
        y = rect.top() + (rect.height() - m_metrics.height()) / 2 + m_metrics.ascent();
    draw(p, color, QPointF(x, y), shown);
}

// --- LmPieces --------------------------------------------------------------------------------

namespace {

// Holds what decides a kept piece's pixels: the look, the sub-pixel offset, and the target's
// background, hints, format and dpi. qHash leaves out hints, format and dpi; keys differing only
// there collide, but operator== still tells them apart.
struct PieceKey
{
    LmPieces::Look look;
    qint64 fx, fy; // the origin's place inside its device pixel, in 2^-24 px
    QRgb background;
    int hints;
    int format;
    int dpi;

    friend bool operator==(const PieceKey &a, const PieceKey &b)
    {
        return a.look.owner == b.look.owner && a.fx == b.fx && a.fy == b.fy && a.background == b.background
            && a.look.colors == b.look.colors && a.hints == b.hints && a.format == b.format && a.dpi == b.dpi
            && a.look.size == b.look.size && a.look.what == b.look.what;
    }
    friend size_t qHash(const PieceKey &k, size_t seed = 0)
    {
        return qHashMulti(seed, k.look.owner, k.look.what, k.look.colors, k.fx, k.fy, k.background, k.look.size.width(),
                          k.look.size.height());
    }
};

struct Piece
{
    QImage pixels; // what the piece changed on its background; null: nothing
    QPoint at; // where, from the top left of the padded extent
};

// A screen's pieces take a few hundred kB; a 50-row page at most about 2.5 MB.
constexpr qsizetype kPieceBytes = 3 << 20;
constexpr double kSteps = 1 << 24;

QCache<PieceKey, Piece> &pieces()
{
    static QCache<PieceKey, Piece> kept(kPieceBytes);
    return kept;
}

bool g_inPiece = false; // a piece being painted for keeping: its parts are painted as usual
bool g_keeping = true;

// The image the painter really writes to (a widget paints into its window's backing store).
QImage *targetImage(QPainter &p)
{
    QPaintEngine *engine = p.paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster)
        return nullptr;
    QPaintDevice *device = engine->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    auto *image = static_cast<QImage *>(device);
    if (image->format() != QImage::Format_ARGB32_Premultiplied && image->format() != QImage::Format_RGB32)
        return nullptr;
    return image;
}

bool plainUnder(const QImage &target, const QRect &r, QRgb background)
{
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(target.constScanLine(y)) + r.left();
        for (int x = 0; x < r.width(); ++x) {
            if (line[x] != background)
                return false;
        }
    }
    return true;
}

// The pixels of `image` that differ from `background`, cropped; null when none do.
Piece cropped(const QImage &image, QRgb background)
{
    // The bounds start inverted, so a right edge still at -1 means no pixel changed. Both ends are
    // inclusive: changes from (3,5) to (10,9) give an 8 by 5 copy.
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (line[x] != background) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    Piece piece;
    if (right < 0)
        return piece;
    const QRect changed(QPoint(left, top), QPoint(right, bottom));
    piece.pixels = image.copy(changed);
    // Every pixel is opaque (opaque background, source-over): copied without blending.
    piece.pixels.reinterpretAsFormat(QImage::Format_RGB32);
    piece.at = changed.topLeft();
    return piece;
}

} // namespace

void LmPieces::paint(QPainter &p, QPointF origin, const QRectF &extent, const Look &look,
                     const std::function<void(QPainter &, QPointF)> &paint)
{
    QImage *target = g_inPiece || !g_keeping ? nullptr : targetImage(p);
    const QTransform t = target ? p.deviceTransform() : QTransform();
    // Copying needs a whole-pixel translation, full opacity and plain source-over, since the kept
    // pixels were made under those conditions. The negated size tests also turn away NaN.
    if (!target || t.type() > QTransform::TxTranslate || t.dx() != std::floor(t.dx()) || t.dy() != std::floor(t.dy())
        || p.opacity() != 1.0 || p.compositionMode() != QPainter::CompositionMode_SourceOver || !(extent.width() > 0)
        || !(extent.height() > 0) || extent.width() > 2048 || extent.height() > 512 || !p.device()) {
        paint(p, origin);
        return;
    }
    // Splits the device position into a whole pixel and a fraction: origin 12.25 with dx 100 gives
    // pixel 112 and fraction 0.25. Only the fraction enters the key, so the same text on another
    // row can find the same piece.
    const double ox = origin.x() + t.dx(), oy = origin.y() + t.dy();
    const double nx = std::floor(ox), ny = std::floor(oy);
    const double fx = ox - nx, fy = oy - ny;
    const int left = int(std::floor(extent.left())) - 1, top = int(std::floor(extent.top())) - 1;
    const int width = int(std::ceil(extent.right())) + 2 - left, height = int(std::ceil(extent.bottom())) + 2 - top;
    const double x0 = nx + left, y0 = ny + top; // device pixel of the padded extent's top left
    if (x0 < 0 || y0 < 0 || x0 + width > target->width() || y0 + height > target->height()) {
        paint(p, origin);
        return;
    }
    // The padded extent's corner pixel is taken as the background; plainUnder() later confirms
    // that the area to be overwritten has that colour.
    const QRgb background = reinterpret_cast<const QRgb *>(target->constScanLine(int(y0)))[int(x0)];
    const int dpi = p.device()->logicalDpiY();
    if (qAlpha(background) != 255 || p.device()->logicalDpiX() != dpi) {
        paint(p, origin);
        return;
    }
    const PieceKey key{
        look, qint64(fx * kSteps), qint64(fy * kSteps), background, int(p.renderHints()), int(target->format()), dpi};
    const Piece *piece = pieces().object(key);
    Piece made;
    if (!piece) {
        QImage image(width, height, target->format());
        // Fonts are sized for the painter's device.
        image.setDotsPerMeterX(qRound(dpi / 0.0254));
        image.setDotsPerMeterY(qRound(dpi / 0.0254));
        image.fill(background);
        if (image.logicalDpiX() != dpi || image.logicalDpiY() != dpi) {
            paint(p, origin);
            return;
        }
        {
            // The painter must be finished before the image is read. While it runs, g_inPiece
            // makes nested paint() calls draw directly instead of keeping pieces of a piece.
            QPainter q(&image);
            q.setRenderHints(p.renderHints());
            g_inPiece = true;
            paint(q, QPointF(fx - left, fy - top));
            g_inPiece = false;
        }
        made = cropped(image, background);
        const qsizetype bytes = std::max<qsizetype>(64, made.pixels.sizeInBytes());
        // QCache deletes an object whose cost exceeds the limit and returns false, so the local
        // copy serves this one draw. The floor of 64 bytes gives empty pieces a cost too.
        if (pieces().insert(key, new Piece(made), bytes))
            piece = pieces().object(key);
        else
            piece = &made;
    }
    // A piece that changes nothing on this background might show elsewhere: painted.
    if (piece->pixels.isNull()) {
        paint(p, origin);
        return;
    }
    const QRect at(QPoint(int(x0) + piece->at.x(), int(y0) + piece->at.y()), piece->pixels.size());
    if (!plainUnder(*target, at, background)) {
        paint(p, origin);
        return;
    }
    p.drawImage(QPointF(at.x() - t.dx(), at.y() - t.dy()), piece->pixels);
}

void LmPieces::clear()
{
    pieces().clear();
}

qsizetype LmPieces::keptBytes()
{
    return pieces().totalCost();
}

void LmPieces::setKeeping(bool keeping)
{
    g_keeping = keeping;
}

void lmLetGoOfFreedMemory()
{
    // Clearing comes first so that the pixel memory is already free when the heap is trimmed.
    LmPieces::clear();
#if defined(__GLIBC__)
    // Returns whole free pages inside the heap and its free top to the kernel; it only looks at
    // free chunks (under the arena locks), so it is safe at any time, and costs a walk of the heap.
    malloc_trim(0);
#endif
}

} // namespace lumora
