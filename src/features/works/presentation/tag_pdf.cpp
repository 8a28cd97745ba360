/*
 * Expands the items of a work into numbered garment tags and draws them as one strip, as PDF
 * bytes, on a paint device or as a single print job. The tags are derived from the work again on
 * each layout pass, so measuring and drawing see the same strip. Pages reported by the printer go
 * through the receipt's fitting rule, which gives tags and receipts the same margins.
 */
#include "features/works/presentation/tag_pdf.h"

#include "core/format/format.h"
#include "features/works/presentation/receipt_pdf.h"
#include "features/works/presentation/roll_layout.h"

#include <algorithm>

namespace lumora {

namespace {

constexpr double mm = PageFormat::mm;

void layOut(RollLayout &l, const WorkDetail &work)
{
    const QList<GarmentTag> all = TagPdf::tags(work);
    for (const GarmentTag &tag : all) {
        // The mark goes before each tag but the first, so three tags get two marks and the strip
        // has none at its ends.
        if (tag.number > 1)
            l.cutMark();
        l.centred(work.receiptNo, true, 15);
        l.barcode(work.receiptNo, 8 * mm);
        l.centred(work.customerName, true, 12);
        l.space(3);
        l.row(tag.itemName, QStringLiteral("%1/%2").arg(tag.number).arg(tag.count), true, 10);
        if (tag.note) {
            l.space(1);
            l.left(*tag.note, 8.5, 8);
        }
        l.row(QStringLiteral("Teslim"), tarih(work.dueDate), false, 10);
    }
}

} // namespace

QList<GarmentTag> TagPdf::tags(const WorkDetail &work)
{
    QList<GarmentTag> out;
    for (const WorkItem &item : work.items) {
        // At most the 999 pieces an item can be taken in with.
        const std::int64_t pieces = std::clamp<std::int64_t>(item.qty, 1, 999);
        // The list's size before the append gives a number that runs on across items: quantities 2
        // and 1 give tags 1, 2 and 3. The count stays 0 until the total is known.
        for (std::int64_t i = 0; i < pieces; ++i)
            out.append(GarmentTag{item.name, item.note, int(out.size()) + 1, 0});
    }
    for (GarmentTag &tag : out)
        tag.count = int(out.size());
    return out;
}

int TagPdf::tagCount(const WorkDetail &work)
{
    int n = 0;
    // Must clamp exactly as tags() does, or the number shown would differ from the tags printed.
    // Quantities 0, 3 and 1500 count as 1 + 3 + 999 = 1003.
    for (const WorkItem &item : work.items)
        n += int(std::clamp<std::int64_t>(item.qty, 1, 999));
    return n;
}

QString TagPdf::jobName(const WorkDetail &work)
{
    return QStringLiteral("Etiket ") + work.receiptNo;
}

bool TagPdf::paint(QPagedPaintDevice &device, const WorkDetail &work, const PageFormat &format)
{
    return paintRoll(device, format, [&](RollLayout &l) { layOut(l, work); });
}

QByteArray TagPdf::build(const WorkDetail &work, const PageFormat &format)
{
    return rollPdf(
        QStringLiteral("Etiket ") + work.receiptNo, work.shop.name, format, [&](RollLayout &l) { layOut(l, work); },
        QStringLiteral("Etiketler hazırlanamadı: PDF belgesi oluşturulamadı."));
}

QCoro::Task<> TagPdf::print(WorkDetail work, ReceiptPrinterSetup printers)
{
    // Without items the layout would draw nothing, so this stops before a printer is even looked
    // for.
    if (work.items.isEmpty())
        throw PrinterError(QStringLiteral("Bu işte etiketi basılacak kalem yok."));
    RollLayout::loadFonts(); // a missing font fails the print before anything reaches the printer
    QCoro::Task<std::optional<Printer>> resolving = printers.resolve();
    const std::optional<Printer> printer = co_await std::move(resolving);
    if (!printer)
        throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
    PrintJob job;
    job.name = jobName(work);
    job.format = ReceiptPdf::format();
    // The callbacks own copies of the work, so they stay valid independently of this frame.
    job.pdf = [work](const PageFormat &paper) { return build(work, ReceiptPdf::fitTo(paper)); };
    job.paint = [work](QPagedPaintDevice &device, const PageFormat &paper) {
        return paint(device, work, ReceiptPdf::fitTo(paper));
    };
    QCoro::Task<bool> printing = printers.service().print(*printer, std::move(job));
    const bool printed = co_await std::move(printing);
    if (!printed)
        throw PrinterError(QStringLiteral("Yazdırma yazıcı tarafından iptal edildi."));
}

} // namespace lumora
