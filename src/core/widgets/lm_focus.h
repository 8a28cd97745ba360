#pragma once

// Where the keyboard focus goes when its control goes away.

class QWidget;

namespace lumora {

// Moves the focus to a place where Space and Enter change nothing: the page around `near` (or the
// first page inside it), whose scroll area only scrolls; without a page, the window. Used when a
// focused control is disabled or hidden by its own action, and when a screen is shown in place of
// another, so that Qt does not hand the focus to the next control (a theme switch, "Vazgeç", a
// filled payment field).
void lmRestFocus(QWidget *near);

} // namespace lumora
