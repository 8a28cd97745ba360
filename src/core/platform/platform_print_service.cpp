#include "core/platform/platform_print_service.h"

#ifdef _WIN32
#include "core/platform/qprinter_print_service.h"
#include "core/platform/windows_printers.h"
#else
#include "core/platform/cups_print_service.h"
#endif

namespace lumora {

std::unique_ptr<PrintService> createPlatformPrintService()
{
#ifdef _WIN32
    // The spooler's list, not QPrinterInfo's: that one opens every printer to read its details.
    return std::make_unique<QPrinterPrintService>([] {
        QList<Printer> list;
        for (const winprint::PrinterEntry &entry : winprint::listPrinters()) {
            const QString name = QString::fromStdWString(entry.name);
            list.append(Printer{name, name, entry.isDefault, entry.available});
        }
        return list;
    });
#else
    return std::make_unique<CupsPrintService>();
#endif
}

} // namespace lumora
