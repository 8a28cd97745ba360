#include "core/platform/platform_print_service.h"

#ifdef _WIN32
#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>
#else
#include "core/platform/cups_print_service.h"
#endif

namespace lumora {

std::unique_ptr<PrintService> createPlatformPrintService()
{
#ifdef _WIN32
    return std::make_unique<WindowsPrintService>();
#else
    return std::make_unique<CupsPrintService>();
#endif
}

#ifdef _WIN32

QCoro::Task<QList<Printer>> WindowsPrintService::printers()
{
    QList<Printer> list;
    for (const QPrinterInfo &info : QPrinterInfo::availablePrinters()) {
        Printer p;
        p.url = info.printerName();
        p.name = info.description().trimmed().isEmpty() ? info.printerName() : info.description();
        p.isDefault = info.isDefault();
        p.available = info.state() != QPrinter::Error && info.state() != QPrinter::Aborted;
        list.append(p);
    }
    co_return list;
}

QCoro::Task<bool> WindowsPrintService::print(Printer printer, PrintJob job)
{
    const QPrinterInfo info = QPrinterInfo::printerInfo(printer.url);
    if (info.isNull())
        throw PrinterError(QStringLiteral("Yazıcı bulunamadı: %1").arg(printer.name));
    QPrinter device(info, QPrinter::HighResolution);
    device.setDocName(job.name);
    device.setFullPage(true);
    device.setCopyCount(1);
    const QPageLayout layout = device.pageLayout();
    const QRectF full = layout.fullRectPoints();
    const QMarginsF margins = layout.marginsPoints();
    const PageFormat reported{full.width(), full.height(), margins.left(), margins.top(),
                              margins.right(), margins.bottom()};
    co_return job.paint(device, paperFor(job.format, reported));
}

#endif

} // namespace lumora
