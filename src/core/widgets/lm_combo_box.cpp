#include "core/widgets/lm_combo_box.h"

#include <QAbstractItemView>
#include <QWheelEvent>

namespace lumora {

LmComboBox::LmComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // The wheel must not take the focus either, or the next notch would turn it.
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

void LmComboBox::wheelEvent(QWheelEvent *event)
{
    if (!hasFocus()) {
        event->ignore(); // on to the scrolling page
        return;
    }
    QComboBox::wheelEvent(event);
}

} // namespace lumora
