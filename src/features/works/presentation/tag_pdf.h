#pragma once

#include "core/platform/print_service.h"
#include "core/platform/receipt_printer.h"
#include "features/works/domain/work.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

class QPagedPaintDevice;

namespace lumora {

// One garment tag: a piece of one item of the work.
struct GarmentTag
{
    QString itemName;
    std::optional<QString> note;
    int number = 1; // of all the work's tags, from 1
    int count = 1;
};

// The garment tags of a work: one small tag per piece (an item of quantity 3 gives three), each
// with the receipt number as Code 128 and as text, so scanning it at the works search opens the
// work. All tags go on one strip of the receipt roll, with a cut mark between two tags, in one job
// to the receipt printer.
class TagPdf
{
public:
    // One tag per piece, in the order of the items; an item whose quantity is below 1 still
    // counts as one piece.
    static QList<GarmentTag> tags(const WorkDetail &work);
    static int tagCount(const WorkDetail &work);

    // The strip as PDF bytes. PrinterError when it cannot be laid out.
    static QByteArray build(const WorkDetail &work, const PageFormat &format);
    static bool paint(QPagedPaintDevice &device, const WorkDetail &work, const PageFormat &format);

    // "Etiket 2612-0001".
    static QString jobName(const WorkDetail &work);

    // One job on the printer that `printers` resolves, like the receipt. PrinterError when the
    // work has no item, no printer is available or the job is refused.
    static QCoro::Task<> print(WorkDetail work, ReceiptPrinterSetup printers);
};

} // namespace lumora
