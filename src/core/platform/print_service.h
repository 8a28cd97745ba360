#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <limits>
#include <optional>
#include <stdexcept>

class QPagedPaintDevice;

namespace lumora {

// A page in PostScript points (1/72 inch) with the margins that bound its printed area.
// An infinite height means the page is as long as its content.
struct PageFormat
{
    static constexpr double mm = 72.0 / 25.4;
    static constexpr double unbounded = std::numeric_limits<double>::infinity();

    double width = 0;
    double height = unbounded;
    double marginLeft = 0;
    double marginTop = 0;
    double marginRight = 0;
    double marginBottom = 0;

    double printedWidth() const { return width - marginLeft - marginRight; }
    bool isUnbounded() const { return height == unbounded; }
};

// A printer as the print service reports it. `url` identifies it: the CUPS queue URI on Linux,
// the printer name on Windows.
struct Printer
{
    QString url;
    QString name;
    bool isDefault = false;
    bool available = false;

    bool operator==(const Printer &) const = default;
};

// One job for the print service. The service asks for the document with the page format of the
// printer's actual paper: as PDF bytes (CUPS) or painted onto its own paged device (Windows; the
// painter sets the device's page size itself and reports whether begin/end succeeded).
struct PrintJob
{
    QString name;
    PageFormat format;
    std::function<QByteArray(const PageFormat &)> pdf;
    std::function<bool(QPagedPaintDevice &, const PageFormat &)> paint;
};

// An error of the printing path; what() is the Turkish text to show (UTF-8).
class PrinterError : public std::runtime_error
{
public:
    explicit PrinterError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    {
    }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// The platform's print service: lists printers and prints one job without any dialog.
class PrintService
{
public:
    virtual ~PrintService() = default;

    virtual QCoro::Task<QList<Printer>> printers() = 0;
    // True when the printer took the job, false when it was refused or cancelled.
    // Fails with PrinterError when the print system cannot be reached or the printer is gone.
    virtual QCoro::Task<bool> print(Printer printer, PrintJob job) = 0;
};

// The paper a job is laid out on: the printer's own paper when it is a roll no wider than the
// format asked for (a 58 mm printer gets a 58 mm page, with its margins); otherwise the format
// asked for, so a receipt never turns into a sheet of office paper.
PageFormat paperFor(const PageFormat &requested, const std::optional<PageFormat> &reported);

} // namespace lumora
