/*
 * Draws initials avatars, a centred empty state with an optional action, and the brand logo. The
 * avatar widget only keeps a name, size and style; its drawing sits in a static function, so item
 * views can paint the same picture without a widget. The solid avatar's fill and the logo file are
 * chosen from the theme at each paint, so a theme change needs no more than a repaint. The logo's
 * size is fixed at construction, and its decoded pixmaps stay in Qt's shared pixmap cache.
 */
#include "core/widgets/lm_pictures.h"

#include "core/format/format.h"
#include "core/widgets/lm_icons.h"
#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_text.h"
#include "core/widgets/lm_text_cache.h"

#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmapCache>
#include <QVBoxLayout>

#include <cmath>

namespace lumora {

// --- LmAvatar --------------------------------------------------------------------------------

LmAvatar::LmAvatar(const QString &name, int size, bool solid, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
    , m_solid(solid)
{
    setFixedSize(size, size);
}

void LmAvatar::setName(const QString &name)
{
    m_name = name;
    update();
}

QString LmAvatar::initials() const
{
    return basHarfler(m_name);
}

void LmAvatar::paint(QPainter &p, const QRectF &r, const QString &name, bool solid)
{
    // #0E1116 would vanish into a dark card (#15171D); there a slate stays apart from the card
    // (3.8 : 1) and keeps the white initials readable (4.7 : 1).
    static const QColor solidOnDark{0x6E, 0x73, 0x85};
    // The theme comes from the widget painted on; the cast gives null when the painter draws on a
    // pixmap or image. The gradient avatar doesn't ask for the theme.
    const QColor solidFill = solid && LmContext::lm(dynamic_cast<const QWidget *>(p.device())).isDark()
        ? solidOnDark
        : LmColors::solidAvatar;
    const QString initials = basHarfler(name);
    static const char kind = 0;
    // The look holds what the drawing below depends on: initials, fill and size, with the address
    // of `kind` as the avatar's own mark. 0 stands for the gradient; the slate, 0xFF6E7385, can't
    // be taken for it. Whatever else comes to change the picture belongs in here too.
    const LmPieces::Look look{&kind, initials, solid ? quint64(solidFill.rgba()) : 0, r.size()};
    LmPieces::paint(p, r.topLeft(), QRectF(QPointF(0, 0), r.size()), look, [&](QPainter &q, QPointF at) {
        // Everything below is placed from `at`, which the helper passes in, not from `r`.
        const QRectF rect(at, r.size());
        q.save();
        q.setRenderHint(QPainter::Antialiasing);
        q.setRenderHint(QPainter::TextAntialiasing);
        if (solid) {
            q.setBrush(solidFill);
        } else {
            QLinearGradient g(rect.topLeft(), rect.bottomRight());
            g.setColorAt(0, LmColors::brand);
            g.setColorAt(1, LmColors::brandEnd);
            q.setBrush(g);
        }
        q.setPen(Qt::NoPen);
        // A side of 40 gives a radius of 13.3 and initials of 14.4.
        const double radius = rect.width() * LmMetrics::avatar.radius;
        q.drawRoundedRect(rect, radius, radius);
        // Keyed by size: lists paint the same few avatar sizes row after row.
        LmTextCache::of(LmMetrics::avatar.initials(rect.width()).font())
            .draw(q, Qt::white, rect, initials, Qt::AlignCenter);
        q.restore();
    });
}

void LmAvatar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paint(p, QRectF(rect()), m_name, m_solid);
}

// --- LmEmpty ---------------------------------------------------------------------------------

LmEmpty::LmEmpty(const QString &icon, const QString &title, const QString &message, QWidget *action, QWidget *parent)
    : QWidget(parent)
{
    constexpr const LmEmptyMetrics &m = LmMetrics::empty;
    setObjectName(QStringLiteral("emptyState"));
    auto *l = new QVBoxLayout(this);
    l->setContentsMargins(m.paddingX, m.paddingY, m.paddingX, m.paddingY);
    l->setSpacing(0);
    l->addWidget(new LmIconBox(icon, m.box, LmInk(LmRole::infoBg), LmInk(LmColors::brand), this), 0, Qt::AlignHCenter);
    l->addSpacing(m.boxGap);
    auto *titleText = new LmLabel(title, m.title(), this);
    titleText->setAlignment(Qt::AlignHCenter);
    titleText->setObjectName(QStringLiteral("emptyTitle"));
    l->addWidget(titleText);
    l->addSpacing(m.titleGap);
    auto *messageText = new LmLabel(message, m.message(), this);
    messageText->setAlignment(Qt::AlignHCenter);
    messageText->setObjectName(QStringLiteral("emptyMessage"));
    l->addWidget(messageText);
    if (action) {
        l->addSpacing(m.actionGap);
        // From here on the empty state owns the action and deletes it with itself.
        action->setParent(this);
        l->addWidget(action, 0, Qt::AlignHCenter);
    }
    setSizePolicy(hfwPolicy(QSizePolicy::Preferred, QSizePolicy::Preferred));
}

// --- LmLogo ----------------------------------------------------------------------------------

LmLogo::LmLogo(int height, QWidget *parent)
    : QWidget(parent)
    , m_height(height)
{
    setFixedSize(sizeHint());
}

QString LmLogo::resourcePath() const
{
    return LmContext::lm(this).isDark() ? QStringLiteral(":/branding/logo-dark.png")
                                        : QStringLiteral(":/branding/logo-light.png");
}

namespace {
// A PNG read by Qt's own reader alone: QPixmap(file) would first load every image plugin to ask
// whether one of them reads PNG better, which the start screen would pay for.
struct PngReader : QImageReader
{
    explicit PngReader(const QString &file)
        : QImageReader(file, "png")
    {
        setAutoDetectImageFormat(false);
    }
};

QPixmap logoPixmap(const QString &path, qreal dpr)
{
    QString file = path;
    if (dpr > 1.0) {
        QString twice = path;
        twice.replace(QStringLiteral(".png"), QStringLiteral("@2x.png"));
        if (QFile::exists(twice))
            file = twice;
    }
    QPixmap pm;
    // The key is the file's path, so each theme and each resolution has its own entry.
    if (QPixmapCache::find(file, &pm))
        return pm;
    PngReader reader(file);
    pm = QPixmap::fromImageReader(&reader);
    // A failed read isn't cached, so the next paint tries again.
    if (!pm.isNull())
        QPixmapCache::insert(file, pm);
    return pm;
}
} // namespace

QSize LmLogo::sizeHint() const
{
    // The light picture sets the size in both themes, so the widget keeps its place when the theme
    // changes.
    const QSize size = PngReader(QStringLiteral(":/branding/logo-light.png")).size();
    // A picture that can't be read, or has no height to divide by, falls back to 4 : 1: 128 x 32
    // at height 32.
    if (!size.isValid() || size.height() == 0)
        return QSize(m_height * 4, m_height);
    return QSize(int(std::round(double(size.width()) * m_height / size.height())), m_height);
}

void LmLogo::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The screen's ratio is weighed by the height against 40: a logo 32 high gives 1.0 at ratio
    // 1.25 and keeps the plain file, but 1.2 at ratio 1.5 and takes the @2x one if it exists.
    const QPixmap pm = logoPixmap(resourcePath(), devicePixelRatioF() * m_height / 40.0);
    if (pm.isNull())
        return;
    p.drawPixmap(QRectF(rect()), pm, QRectF(pm.rect()));
}

} // namespace lumora
