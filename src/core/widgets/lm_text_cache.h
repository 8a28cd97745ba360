#pragma once

#include <QCache>
#include <QFont>
#include <QFontMetricsF>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <QStringList>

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

    // `text` with the left end of its baseline at `baseline`.
    void draw(QPainter &p, const QColor &color, QPointF baseline, const QString &text) const;
    // `text` on one line, elided to the rectangle's width and aligned in it like QPainter::drawText.
    void draw(QPainter &p, const QColor &color, const QRectF &rect, const QString &text, Qt::Alignment align) const;

private:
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

} // namespace lumora
