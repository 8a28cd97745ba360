#pragma once

#include "core/platform/print_service.h"
#include "core/platform/receipt_printer.h"
#include "features/works/domain/work.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

class QPagedPaintDevice;

namespace lumora {

// The receipt of a work on a thermal roll: one page as long as its content, printed in two
// copies (customer, shop) straight to the receipt printer.
class ReceiptPdf
{
public:
    // The 80 mm roll, unbounded height, passed through fitTo: 2 mm left, 10 mm right, 3 mm top
    // and bottom.
    static const PageFormat &format();

    // The receipt's page format for the page a printer reports (top and bottom are ignored).
    static PageFormat fitTo(const PageFormat &reported);

    // One copy as PDF bytes. No label: no label line. PrinterError when it cannot be laid out.
    static QByteArray build(const WorkDetail &work, const std::optional<QString> &copyLabel, const PageFormat &format);

    // The one layout routine: sets the device's page to the format's width and the content's
    // height, then paints one copy. False when the device refuses to begin or to finish.
    static bool paint(QPagedPaintDevice &device, const WorkDetail &work, const std::optional<QString> &copyLabel,
                      const PageFormat &format);

    // Both copies, in order, on the printer that `printers` resolves. Fails with PrinterError
    // when no printer is available or a copy is refused (the next copy is then not printed).
    static QCoro::Task<> print(WorkDetail work, ReceiptPrinterSetup printers);
    // The same with other copy labels, one job each (the settings page prints a single test copy).
    static QCoro::Task<> print(WorkDetail work, ReceiptPrinterSetup printers, QStringList copies);

    // "MÜŞTERİ NÜSHASI", "İŞYERİ NÜSHASI": the copies in print order.
    static const QStringList &copyLabels();
    static QString jobName(const WorkDetail &work, const QString &copyLabel);

    // Loads the receipt fonts once; PrinterError when an asset cannot be loaded.
    static void loadFonts();
};

} // namespace lumora
