#include "core/platform/print_service.h"

namespace lumora {

PageFormat paperFor(const PageFormat &requested, const std::optional<PageFormat> &reported)
{
    if (!reported || reported->width <= 0 || reported->printedWidth() <= 0)
        return requested;
    // A hundredth of a millimetre of slack: CUPS reports sizes in those units.
    if (reported->width > requested.width + 0.01 * PageFormat::mm)
        return requested;
    return *reported;
}

} // namespace lumora
