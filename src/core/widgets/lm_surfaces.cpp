#include "core/widgets/lm_surfaces.h"

#include "core/widgets/lm_icons.h"
#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_paint.h"
#include "core/widgets/lm_text.h"

#include <QEvent>
#include <QHash>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace lumora {

// --- LmCard ----------------------------------------------------------------------------------

namespace {
// The shadow's rounded rects around `card`: offset 0 x 2, blur 8, made of a few widening, fading
// layers. They reach 4 beyond the card's sides, 1 above and 6 below.
constexpr int shadowSteps = 4;

void paintCardShadowLayers(QPainter &p, const QRectF &card, double radius)
{
    p.setPen(Qt::NoPen);
    const QRectF base = card.translated(0, 2);
    for (int i = shadowSteps; i >= 1; --i) {
        const double spread = i * 1.0;
        QColor c = LmColors::shadow;
        c.setAlphaF(LmColors::shadow.alphaF() * 0.45 * (shadowSteps + 1 - i) / shadowSteps);
        p.setBrush(c);
        p.drawRoundedRect(base.adjusted(-spread, -spread + 1, spread, spread), radius + spread, radius + spread);
    }
}

// The shadow of a small card, cut into nine pieces: its corners hold every curve, and between
// them each row (or column) repeats. One per radius, colour and device pixel ratio.
struct ShadowPatch
{
    QPixmap pixmap;
    int edge = 0; // logical size of each corner piece, from the shadow's outer edge
    QSize card; // the small card it was drawn around
};

constexpr int shadowLeft = shadowSteps, shadowTop = shadowSteps - 3, shadowBottom = shadowSteps + 2;

const ShadowPatch &shadowPatch(int radius, double dpr)
{
    static QHash<QString, ShadowPatch> cache;
    const QString key = QStringLiteral("%1|%2|%3").arg(radius).arg(dpr).arg(LmColors::shadow.rgba());
    auto it = cache.find(key);
    if (it != cache.end())
        return *it;
    ShadowPatch patch;
    // A corner piece covers the widest layer's curve and one spare pixel.
    patch.edge = radius + shadowSteps + 1;
    patch.card = QSize(2 * patch.edge + 1 - 2 * shadowLeft, 2 * patch.edge + 1 - shadowTop - shadowBottom);
    const QSize logical(patch.card.width() + 2 * shadowLeft, patch.card.height() + shadowTop + shadowBottom);
    patch.pixmap = QPixmap((QSizeF(logical) * dpr).toSize());
    patch.pixmap.setDevicePixelRatio(dpr);
    patch.pixmap.fill(Qt::transparent);
    {
        QPainter p(&patch.pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paintCardShadowLayers(p, QRectF(QPointF(shadowLeft, shadowTop), QSizeF(patch.card)), radius);
    }
    return *cache.insert(key, patch);
}

void paintCardShadow(QPainter &p, const QRect &card, int radius, double dpr)
{
    const ShadowPatch &patch = shadowPatch(radius, dpr);
    if (card.width() < patch.card.width() || card.height() < patch.card.height()) {
        p.setRenderHint(QPainter::Antialiasing);
        paintCardShadowLayers(p, QRectF(card), radius);
        return;
    }
    // Only the ring outside the card's face is painted: the face is opaque and covers the rest.
    // Each edge piece reaches 1 px into the card, under its border.
    const int e = patch.edge;
    const QRect outer = card.adjusted(-shadowLeft, -shadowTop, shadowLeft, shadowBottom);
    const int pw = patch.card.width() + 2 * shadowLeft, ph = patch.card.height() + shadowTop + shadowBottom;
    const auto piece = [&](const QRect &target, const QRect &source) {
        if (!target.isEmpty())
            p.drawPixmap(QRectF(target), patch.pixmap,
                         QRectF(QRectF(source).topLeft() * dpr, QSizeF(source.size()) * dpr));
    };
    const int midW = outer.width() - 2 * e, midH = outer.height() - 2 * e;
    // Corners.
    piece(QRect(outer.left(), outer.top(), e, e), QRect(0, 0, e, e));
    piece(QRect(outer.right() + 1 - e, outer.top(), e, e), QRect(pw - e, 0, e, e));
    piece(QRect(outer.left(), outer.bottom() + 1 - e, e, e), QRect(0, ph - e, e, e));
    piece(QRect(outer.right() + 1 - e, outer.bottom() + 1 - e, e, e), QRect(pw - e, ph - e, e, e));
    // Edges, stretched from the one repeating middle row or column.
    const int top = shadowTop + 1, bottom = shadowBottom + 1, side = shadowLeft + 1;
    piece(QRect(outer.left() + e, outer.top(), midW, top), QRect(e, 0, 1, top));
    piece(QRect(outer.left() + e, outer.bottom() + 1 - bottom, midW, bottom), QRect(e, ph - bottom, 1, bottom));
    piece(QRect(outer.left(), outer.top() + e, side, midH), QRect(0, e, side, 1));
    piece(QRect(outer.right() + 1 - side, outer.top() + e, side, midH), QRect(pw - side, e, side, 1));
}

// Paints the area outside a card's rounded rect in the page colour, and the border again, above
// the card's children, so that bodies running to the edges look clipped to the corners.
class CornerMask : public QWidget
{
public:
    explicit CornerMask(QWidget *card)
        : QWidget(card)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        setProperty("lmOverlay", true); // drawn over the card's content on purpose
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
        inside.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), LmMetrics::card.radius,
                              LmMetrics::card.radius);
        p.fillPath(outside.subtracted(inside), pal.background);
        p.setPen(QPen(pal.line, 1));
        p.setBrush(Qt::NoBrush);
        p.drawPath(inside);
    }
};
} // namespace

LmCard::LmCard(QWidget *child, int inset, QWidget *parent)
    : QWidget(parent)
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

void LmCard::setInset(int inset)
{
    m_layout->setContentsMargins(inset, inset, inset, inset);
}

void LmCard::setClipsChildren(bool clip)
{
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
    paintFace(this, LmMetrics::card.radius);
}

bool LmCard::event(QEvent *event)
{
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
    const int reach = LmMetrics::card.shadowReach;
    if (QWidget *parent = parentWidget())
        parent->update(geometry().adjusted(-reach, -reach, reach, reach + 2));
}

bool LmCard::eventFilter(QObject *watched, QEvent *event)
{
    // The shadow lies outside the card, so it is painted on the parent before the parent's own
    // content (containers of the kit paint nothing themselves).
    if (watched == m_watchedParent && event->type() == QEvent::Paint && isVisible()) {
        QPainter p(m_watchedParent);
        paintCardShadow(p, geometry(), LmMetrics::card.radius, m_watchedParent->devicePixelRatioF());
    }
    return false;
}

// --- LmPanel ---------------------------------------------------------------------------------

LmPanel::LmPanel(const QString &title, QWidget *body, const QString &subtitle, bool flush, QWidget *parent)
    : LmCard(nullptr, flush ? 0 : LmMetrics::panel.inset, parent)
{
    constexpr const LmPanelMetrics &m = LmMetrics::panel;
    auto *header = new QWidget(this);
    auto *headerLayout = new QVBoxLayout(header);
    headerLayout->setSpacing(0);
    if (flush)
        headerLayout->setContentsMargins(m.flushLeft, m.flushTop, m.flushRight, m.flushBottom);
    else
        headerLayout->setContentsMargins(0, 0, 0, 0);
    m_title = new LmLabel(title, m.title(), header);
    m_title->setObjectName(QStringLiteral("panelTitle"));
    headerLayout->addWidget(m_title);
    if (!subtitle.isEmpty()) {
        headerLayout->addSpacing(m.subtitleGap);
        headerLayout->addWidget(new LmLabel(subtitle, m.subtitle(), header));
    }
    contentLayout()->addWidget(header);
    if (!flush)
        contentLayout()->addSpacing(m.bodyGap);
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
    : LmCard(nullptr, LmMetrics::stat.inset, parent)
{
    constexpr const LmStatMetrics &m = LmMetrics::stat;
    auto *l = contentLayout();
    l->addWidget(new LmIconBox(icon, m.box, boxFill, iconColor, this), 0, Qt::AlignLeft);
    l->addSpacing(m.boxGap);
    auto *labelText = new LmLabel(label, m.label(), this);
    l->addWidget(labelText);
    l->addSpacing(m.labelGap);
    m_value = new LmLabel(value, m.value(), this);
    m_value->setShrinkToFit(true);
    m_value->setFixedHeight(m.valueHeight);
    m_value->setObjectName(QStringLiteral("statValue"));
    l->addWidget(m_value);
    l->addSpacing(m.valueGap);
    m_caption = new LmLabel(caption, m.caption(), this);
    l->addWidget(m_caption);
    setSizePolicy(hfwPolicy());
}

void LmStat::setValue(const QString &value)
{
    m_value->setText(value);
}
void LmStat::setCaption(const QString &caption)
{
    m_caption->setText(caption);
}

// --- see-through scroll areas ----------------------------------------------------------------

void lmSeeThrough(QAbstractScrollArea *area)
{
    // The sheet names the class, so that it reaches no other kind of scroll area inside.
    area->setStyleSheet(QString::fromLatin1(qobject_cast<QListView *>(area) ? LmMetrics::seeThroughList
                                                                            : LmMetrics::seeThroughScrollArea));
    area->viewport()->setAutoFillBackground(false);
}

} // namespace lumora
