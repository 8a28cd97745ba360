#pragma once

#include "features/shell/section_screens.h"

namespace lumora {

// The real screens of every section and detail: the one place that knows them all (tests register
// fakes on a table of their own).
SectionScreens standardSections();

} // namespace lumora
