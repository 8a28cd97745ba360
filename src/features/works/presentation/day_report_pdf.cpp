/*
 * Lays a day report out on a receipt roll and either returns it as PDF bytes or sends it to the
 * receipt printer. layOut() alone decides the content; the PDF and the painted pages both run it,
 * so they carry the same lines. print() first resolves a printer, then hands over a job with one
 * callback for each of the two forms. A missing setup, no printer and a refused job all end in a
 * PrinterError.
 */
#include "features/works/presentation/day_report_pdf.h"

#include "core/format/format.h"
#include "features/works/presentation/receipt_pdf.h"
#include "features/works/presentation/roll_layout.h"

namespace lumora {

namespace {

// Writes the heading and one row per entry, the count in brackets after the label: a label "Nakit"
// with count 3 gives "Nakit (3)" and its sum. An empty list gets a short line instead, so the
// heading never stands alone.
void lines(RollLayout &l, const QString &heading, const QList<DayReportLine> &list)
{
    l.left(heading, 10, 0, true);
    l.space(2);
    if (list.isEmpty())
        l.left(QStringLiteral("Ödeme yok"), 9, 8);
    for (const DayReportLine &line : list)
        l.row(line.label + QStringLiteral(" (") + sayi(line.count) + QStringLiteral(")"), para(line.total));
}

void layOut(RollLayout &l, const DayReport &report, const QString &shopName, const QDateTime &printedAt)
{
    l.centred(QStringLiteral("GÜN SONU"), true, 9);
    l.space(4);
    l.centred(shopName, true, 14);
    // Noon stays clear of the clock changes that skip midnight in some time zones.
    l.centred(uzunTarih(QDateTime(report.date, QTime(12, 0))), false, 10);
    l.rule();
    l.row(QStringLiteral("Toplam tahsilat"), para(report.total), true, 12.5);
    l.row(QStringLiteral("Ödeme sayısı"), sayi(report.paymentCount));
    l.row(QStringLiteral("Alınan iş"), sayi(report.worksTakenIn));
    // The row appears only when something was cancelled, so an ordinary day has no zero line.
    if (report.cancelledCount > 0)
        l.row(QStringLiteral("İptal edilen işlere ait (") + sayi(report.cancelledCount) + QStringLiteral(")"),
              para(report.cancelledTotal));
    l.rule();
    lines(l, QStringLiteral("Ödeme yöntemine göre"), report.byMethod);
    l.rule();
    lines(l, QStringLiteral("Kullanıcıya göre"), report.byUser);
    l.rule();
    l.centred(QStringLiteral("Yazdırıldı: ") + tarihSaat(printedAt), false, 8.5);
}

// Report and shop name come by value, as the coroutine may still be suspended when the caller's
// own are gone. The setup is copied into print()'s parameter, so the pointer is not used after
// that call.
QCoro::Task<> printOn(DayReport report, QString shopName, ReceiptPrinterSetup *setup)
{
    if (!setup)
        throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
    QCoro::Task<> printing = DayReportPdf::print(std::move(report), std::move(shopName), *setup);
    co_await std::move(printing);
}

} // namespace

std::function<QCoro::Task<>(DayReport)> DayReportPdf::printer(ReceiptPrinterSetup *setup, QString shopName)
{
    // The lambda is no coroutine itself: printOn() gets its own copies, so the function object may
    // go away during a print. The setup is not owned and must still exist whenever the function is
    // called.
    return [setup, shopName](DayReport report) { return printOn(std::move(report), shopName, setup); };
}

QByteArray DayReportPdf::build(const DayReport &report, const QString &shopName, const QDateTime &printedAt,
                               const PageFormat &format)
{
    // The layout callback refers to build()'s parameters, so it must not be kept beyond this call.
    return rollPdf(
        jobName(report), shopName, format, [&](RollLayout &l) { layOut(l, report, shopName, printedAt); },
        QStringLiteral("Gün sonu hazırlanamadı: PDF belgesi oluşturulamadı."));
}

QString DayReportPdf::jobName(const DayReport &report)
{
    return QStringLiteral("Gün sonu ") + report.date.toString(Qt::ISODate);
}

QCoro::Task<> DayReportPdf::print(DayReport report, QString shopName, ReceiptPrinterSetup printers)
{
    RollLayout::loadFonts();
    QCoro::Task<std::optional<Printer>> resolving = printers.resolve();
    const std::optional<Printer> printer = co_await std::move(resolving);
    if (!printer)
        throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
    // Taken once, so both callbacks of the job print the same time.
    const QDateTime printedAt = QDateTime::currentDateTime();
    PrintJob job;
    job.name = jobName(report);
    job.format = ReceiptPdf::format();
    // Both callbacks hold copies, since the job is moved away and must not depend on this
    // coroutine's locals. Each fits the paper it is given to the receipt format before laying out.
    job.pdf = [report, shopName, printedAt](const PageFormat &paper) {
        return build(report, shopName, printedAt, ReceiptPdf::fitTo(paper));
    };
    job.paint = [report, shopName, printedAt](QPagedPaintDevice &device, const PageFormat &paper) {
        return paintRoll(device, ReceiptPdf::fitTo(paper),
                         [&](RollLayout &l) { layOut(l, report, shopName, printedAt); });
    };
    QCoro::Task<bool> printing = printers.service().print(*printer, std::move(job));
    // A false result is turned into an exception, so callers have one way of learning that a print
    // failed.
    const bool printed = co_await std::move(printing);
    if (!printed)
        throw PrinterError(QStringLiteral("Yazdırma yazıcı tarafından iptal edildi."));
}

} // namespace lumora
