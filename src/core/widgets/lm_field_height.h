#pragma once

// One-line fields at a height below their natural one.

class QLineEdit;

namespace lumora {

// A one-line field at a height below its natural one (44 for the search boxes). Its vertical inset
// gives way, so Turkish dots and tails (İ, ş, ğ, y, the comma) stay whole.
void lmSetFieldHeight(QLineEdit *field, int height);

} // namespace lumora
