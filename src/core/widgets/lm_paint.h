#pragma once

// Painting helpers of the kit, for screens that paint their own rows and tiles too.

#include <QColor>
#include <QSizePolicy>

class QPainter;
class QRectF;

namespace lumora {

inline QColor withAlpha(QColor c, double alpha)
{
    c.setAlphaF(c.alphaF() * alpha);
    return c;
}

inline QColor mix(const QColor &a, const QColor &b, double t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

inline QSizePolicy hfwPolicy(QSizePolicy::Policy h = QSizePolicy::Preferred,
                             QSizePolicy::Policy v = QSizePolicy::Preferred)
{
    QSizePolicy p(h, v);
    p.setHeightForWidth(true);
    return p;
}

// Milliseconds on the one clock every spinner turns by, so that all spinners turn together.
int lmSpinnerPhase();

// A button's rounded face: `fill`, a 1 px `border` when valid, and a `veil` over it when valid.
void lmPaintButtonFace(QPainter &painter, const QRectF &rect, const QColor &fill, const QColor &border,
                       const QColor &veil);

} // namespace lumora
