#pragma once

// A scripted print service: a fixed printer list, one answer per print in order (true when the
// list runs out), and a record of every job with the PDF it laid out.

#include "core/platform/print_service.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace lumora::test {

class FakePrintService : public PrintService
{
public:
    struct Job
    {
        Printer printer;
        QString name;
        PageFormat requested;
        PageFormat paper;
        QByteArray pdf;
    };

    QList<Printer> printerList;
    QList<bool> answers; // taken from the front, one per print
    std::optional<PageFormat> paper; // the printer's own paper; none: the format asked for
    bool failListing = false;
    QList<Job> jobs;
    int listCalls = 0;

    QCoro::Task<QList<Printer>> printers() override
    {
        ++listCalls;
        if (failListing)
            throw PrinterError(QStringLiteral("Yazdırma sistemine (CUPS) bağlanılamadı."));
        // A copy: QCoro 0.8 moves from an lvalue given to co_return.
        co_return QList<Printer>(printerList);
    }

    QCoro::Task<bool> print(Printer printer, PrintJob job) override
    {
        const PageFormat used = paper.value_or(job.format);
        jobs.append(Job{printer, job.name, job.format, used, job.pdf(used)});
        co_return answers.isEmpty() ? true : answers.takeFirst();
    }
};

} // namespace lumora::test
