#pragma once

#include "core/platform/print_service.h"

#include <memory>

namespace lumora {

// The print service of this platform: CUPS through libcups on Linux, the Windows printers through
// QPrinter on Windows. Made once by the program and kept for its life.
std::unique_ptr<PrintService> createPlatformPrintService();

#ifdef _WIN32
// Windows: paints the job onto a QPrinter bound to the chosen printer. The printer must exist
// (QPrinter silently falls back to the default printer for an unknown name); a failed begin() or
// end() counts as a refusal.
class WindowsPrintService : public PrintService
{
public:
    QCoro::Task<QList<Printer>> printers() override;
    QCoro::Task<bool> print(Printer printer, PrintJob job) override;
};
#endif

} // namespace lumora
