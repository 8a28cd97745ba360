/*
 * Shows one short message over the bottom of a window and removes it without help from the caller.
 * LmSnackBar::show() first retires a bar already in that window, then creates a new one as the
 * window's child. From then on the bar runs itself: its timer starts the fade, the end of the fade
 * deletes it, and an event filter keeps it in place as the window resizes.
 */
#include "core/widgets/lm_snack_bar.h"

#include "core/widgets/lm_metrics.h"
#include "core/widgets/lm_text.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>
#include <QTimer>
#include <QWidget>

namespace lumora {

// --- snack bar -------------------------------------------------------------------------------

namespace {
class SnackBar : public QWidget
{
public:
    SnackBar(QWidget *window, const LmMessage &message)
        : QWidget(window)
        , m_window(window)
    {
        constexpr const LmSnackMetrics &m = LmMetrics::snack;
        setObjectName(QStringLiteral("snackBar"));
        setProperty("lmOverlay", true); // floats over the window's bottom
        setAttribute(Qt::WA_TranslucentBackground);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(m.paddingX, m.paddingY, m.paddingX, m.paddingY);
        row->setSpacing(m.gap);
        m_text = new LmLabel(message.text, m.text(), this);
        m_text->setObjectName(QStringLiteral("snackText"));
        row->addWidget(m_text, 1);
        // A child gets no event when its parent resizes, so the bar listens to the window's own.
        window->installEventFilter(this);
        m_timer.setSingleShot(true);
        m_timer.setInterval(m.shownMs);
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
        p.drawRoundedRect(QRectF(rect()), LmMetrics::snack.radius, LmMetrics::snack.radius);
    }

private:
    void place()
    {
        constexpr const LmSnackMetrics &m = LmMetrics::snack;
        // The width is capped but leaves `side` free left and right: if maxWidth were 400 and side
        // 16, a window 360 wide would give 328 at x 16, and one 1000 wide would give 400 at x 300.
        // The height follows from this width, as narrower text may need more lines.
        const int width = std::min(m.maxWidth, m_window->width() - 2 * m.side);
        const int height
            = layout()->hasHeightForWidth() ? layout()->totalHeightForWidth(width) : layout()->totalSizeHint().height();
        setGeometry((m_window->width() - width) / 2, m_window->height() - height - m.bottom, width, height);
    }

    void fadeOut()
    {
        // The effect fades the bar together with its label. It and the animation belong to the bar
        // and go with it.
        auto *effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
        auto *fade = new QPropertyAnimation(effect, "opacity", this);
        fade->setDuration(LmMetrics::snack.fadeMs);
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
        // deleteLater() leaves the old bar among the children until the event loop runs, so its
        // name is cleared to keep later lookups from finding it.
        old->setObjectName(QString());
        old->deleteLater();
    }
    new SnackBar(window, message);
}

} // namespace lumora
