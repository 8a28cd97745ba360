#pragma once

#include "core/platform/print_service.h"

#include <functional>

namespace lumora {

// Printing through Qt's own printer support (the Windows spooler on Windows): the job is painted
// onto a QPrinter bound to the chosen printer. Both the printer list and the painting, which
// opens the printer and spools the job, run on a worker thread, so a slow or offline printer
// never freezes the window. The printer must exist (QPrinter silently falls back to the default
// printer for an unknown name); a device that refuses to begin or to finish is a refusal.
class QPrinterPrintService : public PrintService
{
public:
    // Reads the printers of the system; runs on the worker and may throw.
    using Lister = std::function<QList<Printer>()>;

    explicit QPrinterPrintService(Lister lister);

    QCoro::Task<QList<Printer>> printers() override;
    QCoro::Task<bool> print(Printer printer, PrintJob job) override;

private:
    Lister m_lister;
};

} // namespace lumora
