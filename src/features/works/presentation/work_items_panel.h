#pragma once

#include "features/works/domain/work.h"

class QWidget;

namespace lumora {

// The items of a work as a table in a panel ("İşlemler"): name, quantity, unit price and amount,
// the total under them and the work's note last. `compact` lists each item on two lines without
// the table's head, for narrow screens.
QWidget *workItemsPanel(const WorkDetail &work, bool compact);

} // namespace lumora
