/*
 * Both operations pack their blocking work into a lambda, hand it to onWorker and await the
 * outcome, so an exception thrown on the worker surfaces in the awaiting coroutine. Listing is
 * delegated to the injected Lister. Printing opens the device, reads its page geometry, lets
 * paperFor settle the page and leaves the drawing to the job's paint callback.
 */
#include "core/platform/qprinter_print_service.h"

#include "core/platform/worker_task.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

namespace lumora {

QPrinterPrintService::QPrinterPrintService(Lister lister)
    : m_lister(std::move(lister))
{
}

QCoro::Task<QList<Printer>> QPrinterPrintService::printers()
{
    // Named locals: GCC 12 mishandles temporaries that live across a co_await in an expression.
    auto listing = [lister = m_lister] {
        try {
            return lister();
        } catch (const PrinterError &) {
            // Caught first because PrinterError is itself a std::exception; the next handler would
            // wrap it a second time.
            throw;
        } catch (const std::exception &e) {
            throw PrinterError(QString::fromUtf8(e.what()));
        }
    };
    QCoro::Task<QList<Printer>> task = onWorker(std::move(listing));
    QList<Printer> list = co_await std::move(task);
    co_return list;
}

QCoro::Task<bool> QPrinterPrintService::print(Printer printer, PrintJob job)
{
    // Holds copies instead of this or references, since the worker thread can outlive the
    // coroutine.
    auto printing = [printer, job = std::move(job)] {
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
        const PageFormat reported{full.width(),  full.height(),   margins.left(),
                                  margins.top(), margins.right(), margins.bottom()};
        return job.paint(device, paperFor(job.format, reported));
    };
    QCoro::Task<bool> task = onWorker(std::move(printing));
    const bool printed = co_await std::move(task);
    co_return printed;
}

} // namespace lumora
