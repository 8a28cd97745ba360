#pragma once

#include "core/platform/print_service.h"

#include <memory>

namespace lumora {

// The print service of this platform: CUPS through libcups on Linux, the Windows spooler through
// QPrinterPrintService on Windows. Made once by the program and kept for its life.
std::unique_ptr<PrintService> createPlatformPrintService();

} // namespace lumora
