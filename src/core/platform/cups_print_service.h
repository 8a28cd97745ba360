#pragma once

#include "core/platform/print_service.h"

#ifndef _WIN32

namespace lumora {

// Printing through the CUPS server that libcups finds (CUPS_SERVER, client.conf, or the local
// scheduler). The PDF goes to CUPS as it is, so a job the queue refuses is reported as refused
// instead of disappearing. The blocking libcups calls run on a short-lived worker thread.
class CupsPrintService : public PrintService
{
public:
    QCoro::Task<QList<Printer>> printers() override;
    QCoro::Task<bool> print(Printer printer, PrintJob job) override;
};

} // namespace lumora

#endif
