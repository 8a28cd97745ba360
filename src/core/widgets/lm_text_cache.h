#pragma once

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>

#include <functional>

class QColor;
class QPainter;

namespace lumora {

// Painted lists draw the same names, dates and amounts on every frame, and shaping text is most of
// what a row costs. A cache per font keeps each text's shaped glyphs, widths and elided forms.
// GUI thread only.
class LmTextCache
{
public:
    explicit LmTextCache(const QFont &font, int capacity = 1024);

    // The cache of `font`, shared by every painter of that font; kept for the program's life.
    static LmTextCache &of(const QFont &font);

    const QFont &font() const { return m_font; }
    const QFontMetricsF &metrics() const { return m_metrics; }

    double advance(const QString &text) const;
    QString elided(const QString &text, double width) const;
    // Up to `maxLines` lines of `text` wrapped at `width`, the last one elided.
    QStringList wrapped(const QString &text, double width, int maxLines) const;

    // `text` with the left end of its baseline at `baseline` (through LmPieces).
    void draw(QPainter &p, const QColor &color, QPointF baseline, const QString &text) const;
    // `text` on one line, elided to the rectangle's width and aligned in it like QPainter::drawText.
    void draw(QPainter &p, const QColor &color, const QRectF &rect, const QString &text, Qt::Alignment align) const;

private:
    void drawShaped(QPainter &p, const QColor &color, QPointF topLeft, const QString &text) const;

    struct SizedKey
    {
        QString text;
        qint64 width; // in 1/64 px
        int lines;
        friend bool operator==(const SizedKey &a, const SizedKey &b)
        {
            return a.width == b.width && a.lines == b.lines && a.text == b.text;
        }
        friend size_t qHash(const SizedKey &k, size_t seed = 0) { return qHashMulti(seed, k.text, k.width, k.lines); }
    };

    QFont m_font;
    QFontMetricsF m_metrics;
    mutable QCache<QString, QStaticText> m_shaped;
    mutable QCache<QString, double> m_advances;
    mutable QCache<SizedKey, QStringList> m_fitted;
};

// Pieces that lists paint again and again on a plain background (a row's texts, its pills, its
// avatar) are kept as the pixels they left on that background. Where the device under a piece still
// shows that one colour, those pixels are copied back: exactly the pixels painting would leave
// (the same glyphs at the same sub-pixel offsets, blended on the same colour), without blending
// glyphs again, which is most of what a row costs. Anywhere else the piece is painted as usual.
// GUI thread only.
class LmPieces
{
public:
    struct Look
    {
        const void *owner = nullptr; // who paints it (a text cache, a kind of piece)
        QString what; // its text
        quint64 colors = 0; // its colours
        QSizeF size; // its size
    };

    // Paints through `paint(painter, origin)`, which draws around `origin` inside `extent` and sets
    // every painter state it uses. `look` tells every piece that looks different apart, never its
    // position.
    static void paint(QPainter &p, QPointF origin, const QRectF &extent, const Look &look,
                      const std::function<void(QPainter &, QPointF)> &paint);
    // Forgets every kept piece (a screen was left).
    static void clear();
    static qsizetype keptBytes();
    // Test use: paint every piece as usual (true: keep them again).
    static void setKeeping(bool keeping);
};

// Once a screen is left: its kept pieces are forgotten and the heap's free pages go back to the
// system (the next screen was built from the freed memory of the last; what is left over would
// otherwise stay resident for the program's life).
void lmLetGoOfFreedMemory();

} // namespace lumora
