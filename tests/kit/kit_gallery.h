#pragma once

class QWidget;

namespace lumora::gallery {

// Every component of the kit on one page.
QWidget *components();
// A composed page as screens use the kit: stat row, two panels with fields, chips, pills,
// buttons, a notice and an empty state.
QWidget *samplePage();

} // namespace lumora::gallery
