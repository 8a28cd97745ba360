#include "core/widgets/lm_combo_box.h"

#include <QWheelEvent>

namespace lumora {

LmComboBox::LmComboBox(QWidget *parent)
    : QComboBox(parent)
{
    // The wheel must not take the focus either, or the next notch would turn it.
    setFocusPolicy(Qt::StrongFocus);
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
