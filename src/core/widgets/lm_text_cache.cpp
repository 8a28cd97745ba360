#include "core/widgets/lm_text_cache.h"

#include <QColor>
#include <QHash>
#include <QPainter>
#include <QTextLayout>

#include <cmath>
#include <memory>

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
    static QHash<QString, std::shared_ptr<LmTextCache>> caches;
    std::shared_ptr<LmTextCache> &cache = caches[font.key()];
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
    width = std::max(0.0, width);
    if (advance(text) <= width)
        return text;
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
    QStaticText *shaped = m_shaped.object(text);
    if (!shaped) {
        shaped = new QStaticText(text);
        shaped->setTextFormat(Qt::PlainText);
        shaped->setPerformanceHint(QStaticText::AggressiveCaching);
        shaped->prepare(QTransform(), m_font);
        m_shaped.insert(text, shaped);
    }
    p.setFont(m_font);
    p.setPen(color);
    p.drawStaticText(QPointF(baseline.x(), baseline.y() - m_metrics.ascent()), *shaped);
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

} // namespace lumora
