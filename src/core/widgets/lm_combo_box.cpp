#include "core/widgets/lm_combo_box.h"

#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QWheelEvent>

namespace lumora {

LmComboBox::LmComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // The wheel must not take the focus either.
    setFocusPolicy(Qt::StrongFocus);
}

void LmComboBox::showPopup()
{
    // The list's window shows only the rounded card the style sheet draws: no square corners, no
    // platform frame or shadow around it.
    QWidget *popup = view()->window();
    if (!popup->testAttribute(Qt::WA_TranslucentBackground)) {
        popup->setWindowFlag(Qt::FramelessWindowHint);
        popup->setWindowFlag(Qt::NoDropShadowWindowHint);
        popup->setAttribute(Qt::WA_TranslucentBackground);
    }
    QComboBox::showPopup();
}

namespace {

bool turnsByWheel(const QWidget *w)
{
    return qobject_cast<const QComboBox *>(w) || qobject_cast<const QAbstractSpinBox *>(w);
}

class WheelRule : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Wheel || !watched->isWidgetType())
            return false;
        auto *target = static_cast<QWidget *>(watched);
        QWidget *control = target;
        // A spin box's (or an editable drop-down's) text box is part of the control.
        if (!turnsByWheel(control)) {
            QWidget *parent = target->isWindow() ? nullptr : target->parentWidget();
            if (!parent || !turnsByWheel(parent))
                return false;
            control = parent;
        }
        QAbstractScrollArea *area = nullptr;
        for (QWidget *w = control->parentWidget(); w && !area; w = w->isWindow() ? nullptr : w->parentWidget())
            area = qobject_cast<QAbstractScrollArea *>(w);
        if (!area)
            return true; // nothing to scroll: the control keeps its value all the same
        auto *wheel = static_cast<QWheelEvent *>(event);
        QWidget *viewport = area->viewport();
        const QPointF at = target->mapTo(viewport, wheel->position().toPoint());
        QWheelEvent passed(at, wheel->globalPosition(), wheel->pixelDelta(), wheel->angleDelta(), wheel->buttons(),
                           wheel->modifiers(), wheel->phase(), wheel->inverted(), wheel->source());
        QCoreApplication::sendEvent(viewport, &passed);
        return true;
    }
};

} // namespace

void lmInstallWheelRule()
{
    static bool installed = false;
    if (installed || !QCoreApplication::instance())
        return;
    installed = true;
    QCoreApplication::instance()->installEventFilter(new WheelRule(QCoreApplication::instance()));
}

} // namespace lumora
