#pragma once

// For the start screen: a spinner that holds its first frame still for a while after showing, so
// that a wait that ends quickly paints once instead of animating.

class QWidget;

namespace lumora {

class LmSpinner;

void lmHoldSpinnerStart(LmSpinner *spinner, int ms);

} // namespace lumora
