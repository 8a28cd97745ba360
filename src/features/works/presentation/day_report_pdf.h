#pragma once

#include "core/platform/print_service.h"
#include "core/platform/receipt_printer.h"
#include "features/works/domain/day_report.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>

namespace lumora {

// The day's takings on the receipt roll: the total, the counts, the payments by method and by
// user, printed like the receipt (one job, straight to the receipt printer).
class DayReportPdf
{
public:
    static QByteArray build(const DayReport &report, const QString &shopName, const QDateTime &printedAt,
                            const PageFormat &format);
    // "Gün sonu 2026-12-18".
    static QString jobName(const DayReport &report);
    // PrinterError when no printer is available or the job is refused.
    static QCoro::Task<> print(DayReport report, QString shopName, ReceiptPrinterSetup printers);
    // The print operation the works screen hands its dialog; without a setup every print fails.
    static std::function<QCoro::Task<>(DayReport)> printer(ReceiptPrinterSetup *setup, QString shopName);
};

} // namespace lumora
