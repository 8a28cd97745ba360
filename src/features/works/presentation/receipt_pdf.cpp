/*
 * Lays out a work's receipt as a series of calls on a RollLayout and turns it into PDF bytes, a
 * painted page or print jobs. One layout function serves them all, and it runs twice per document,
 * first to measure and then to draw, so it must make the same calls both times. Printing loads the
 * fonts, resolves one printer, then sends a job per copy label and waits for it before starting
 * the next. The page a printer reports is fitted inside the job's callbacks, while build and paint
 * use the format they are given.
 */
#include "features/works/presentation/receipt_pdf.h"

#include "core/format/format.h"
#include "features/works/presentation/roll_layout.h"

namespace lumora {

namespace {

constexpr double mm = PageFormat::mm;

// The optional parts of the work add their lines only when present, so the length of the receipt
// follows from the data. Changing state in here would make the measured height differ from the
// drawn one.
void layOut(RollLayout &l, const WorkDetail &work, const std::optional<QString> &copyLabel)
{
    if (copyLabel) {
        l.centred(*copyLabel, true, 9);
        l.space(4);
    }
    l.centred(work.shop.name, true, 14);
    if (work.shop.address)
        l.centred(*work.shop.address, false, 9);
    if (work.shop.phone)
        l.centred(QStringLiteral("Tel: ") + *work.shop.phone, false, 9);
    l.rule();

    l.labelled(QStringLiteral("Müşteri"), work.customerName, 15);
    l.row(QStringLiteral("Fiş No"), work.receiptNo, true);
    // A number that Code 128 cannot carry leaves no gap here; the row above still shows it as
    // text.
    l.barcode(work.receiptNo, 10 * mm);
    l.row(QStringLiteral("Tarih"), tarihSaat(work.createdAt));
    l.row(QStringLiteral("Teslim"), tarih(work.dueDate), true);
    l.rule();

    for (const WorkItem &item : work.items) {
        l.row(QString::number(item.qty) + QStringLiteral(" × ") + item.name, para(item.lineAmount()));
        if (item.note) {
            l.space(1);
            l.left(*item.note, 8.5, 8);
        }
    }
    l.rule();

    l.row(QStringLiteral("TOPLAM"), para(work.total), true, 12.5);
    // Without a paid amount the remaining sum is left out too, so the total stands alone.
    if (work.paid) {
        l.row(QStringLiteral("Ödenen"), para(*work.paid));
        l.row(QStringLiteral("Kalan"), para(work.remaining()), true);
    }
    if (work.note) {
        l.rule();
        l.left(QStringLiteral("Not: ") + *work.note, 8.5);
    }
    l.rule();

    l.centred(QStringLiteral("Teslim alırken bu fişi ibraz ediniz."), false, 8.5);
    l.centred(QStringLiteral("Bizi tercih ettiğiniz için teşekkürler."), false, 8.5);
    if (work.shop.hours)
        l.centred(*work.shop.hours, false, 8.5);
    l.rule();

    l.centred(QStringLiteral("Lütfen ürünlerinizi bilgilendirme sonrası en yakın zamanda geri alın. "
                             "30 gün boyunca teslim alınmayan ürünlerin sorumluluğu bize ait değildir."),
              false, 8.5);
}

} // namespace

const PageFormat &ReceiptPdf::format()
{
    static const PageFormat roll = fitTo(PageFormat{80 * mm, PageFormat::unbounded, 0, 0, 0, 0});
    return roll;
}

// Print ends at most 70 mm from the reported left margin and at least 2 mm inside the right one.
// An 80 mm page without margins gets left 2 and right edge min(70, 78) = 70, so a right margin of
// 10. Pass the reported page, not a fitted one: fitting that result again gives min(72, 68) = 68
// and a right margin of 12.
PageFormat ReceiptPdf::fitTo(const PageFormat &reported)
{
    const double w = reported.width;
    const double left = std::max(reported.marginLeft, 2 * mm);
    const double rightEdge = std::min(reported.marginLeft + 70 * mm, w - reported.marginRight - 2 * mm);
    return PageFormat{w, PageFormat::unbounded, left, 3 * mm, w - rightEdge, 3 * mm};
}

const QStringList &ReceiptPdf::copyLabels()
{
    static const QStringList labels{QStringLiteral("MÜŞTERİ NÜSHASI"), QStringLiteral("İŞYERİ NÜSHASI")};
    return labels;
}

QString ReceiptPdf::jobName(const WorkDetail &work, const QString &copyLabel)
{
    return QStringLiteral("Fiş ") + work.receiptNo + QStringLiteral(" - ") + copyLabel;
}

void ReceiptPdf::loadFonts()
{
    RollLayout::loadFonts();
}

bool ReceiptPdf::paint(QPagedPaintDevice &device, const WorkDetail &work, const std::optional<QString> &copyLabel,
                       const PageFormat &format)
{
    return paintRoll(device, format, [&](RollLayout &l) { layOut(l, work, copyLabel); });
}

QByteArray ReceiptPdf::build(const WorkDetail &work, const std::optional<QString> &copyLabel, const PageFormat &format)
{
    return rollPdf(
        QStringLiteral("Fiş ") + work.receiptNo, work.shop.name, format,
        [&](RollLayout &l) { layOut(l, work, copyLabel); },
        QStringLiteral("Fiş hazırlanamadı: PDF belgesi oluşturulamadı."));
}

QCoro::Task<> ReceiptPdf::print(WorkDetail work, ReceiptPrinterSetup printers)
{
    return print(std::move(work), printers, copyLabels());
}

// A refused copy ends the loop with an exception, but the copies before it are already printed.
QCoro::Task<> ReceiptPdf::print(WorkDetail work, ReceiptPrinterSetup printers, QStringList copies)
{
    loadFonts(); // a missing font fails the print before anything reaches the printer
    // Tasks are named locals: GCC 12 mishandles temporaries across a co_await in an expression.
    QCoro::Task<std::optional<Printer>> resolving = printers.resolve();
    const std::optional<Printer> printer = co_await std::move(resolving);
    if (!printer)
        throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
    for (const QString &label : copies) {
        PrintJob job;
        job.name = jobName(work, label);
        job.format = format();
        // Both callbacks hold their own copies of the work and the label, so they do not depend on
        // the loop variable or on this coroutine's frame.
        job.pdf = [work, label](const PageFormat &paper) { return build(work, label, fitTo(paper)); };
        job.paint = [work, label](QPagedPaintDevice &device, const PageFormat &paper) {
            return paint(device, work, label, fitTo(paper));
        };
        QCoro::Task<bool> printing = printers.service().print(*printer, std::move(job));
        const bool printed = co_await std::move(printing);
        if (!printed)
            throw PrinterError(QStringLiteral("Yazdırma yazıcı tarafından iptal edildi."));
    }
}

} // namespace lumora
