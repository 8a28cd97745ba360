/*
 * Parks the keyboard focus on the scroll area of a page, searching from the given widget upwards
 * first and then among its descendants.
 */
#include "core/widgets/lm_focus.h"

#include "core/widgets/lm_layout.h"

#include <QScrollArea>

namespace lumora {

void lmRestFocus(QWidget *near)
{
    if (!near)
        return;
    LmPage *page = nullptr;
    for (QWidget *w = near; w && !page; w = w->parentWidget())
        page = qobject_cast<LmPage *>(w);
    if (!page) {
        for (LmPage *inside : near->findChildren<LmPage *>()) {
            // Skips pages hidden inside the window, yet accepts one whose window is not shown yet.
            if (inside->isVisibleTo(near->window())) {
                page = inside;
                break;
            }
        }
    }
    if (page)
        page->scrollArea()->setFocus(Qt::OtherFocusReason);
    else
        near->window()->setFocus(Qt::OtherFocusReason);
}

} // namespace lumora
