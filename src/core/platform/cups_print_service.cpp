#include "core/platform/cups_print_service.h"

#ifndef _WIN32

#include "core/platform/worker_task.h"

#include <cups/cups.h>

#include <dlfcn.h>

#include <optional>

namespace lumora {

namespace {

const QString unreachableText = QStringLiteral("Yazdırma sistemine (CUPS) bağlanılamadı.");

// libcups is opened at the first print or printer listing, not at start: it pulls in a dozen
// libraries (TLS, mDNS, Kerberos) that most runs never use.
// clang-format off
#define LUMORA_CUPS_FUNCTIONS(X)                                                                   \
    X(cupsSetPasswordCB2) X(httpConnect2) X(cupsServer) X(ippPort) X(cupsEncryption)               \
    X(cupsGetDests2) X(cupsLastError) X(httpClose) X(cupsFreeDests) X(cupsGetOption)               \
    X(cupsCopyDestInfo) X(cupsGetDestMediaDefault) X(cupsFreeDestInfo) X(cupsGetDest)              \
    X(cupsCreateDestJob) X(cupsStartDestDocument) X(cupsWriteRequestData)                          \
    X(cupsFinishDestDocument) X(cupsCancelDestJob)
// clang-format on

struct CupsApi
{
#define LUMORA_CUPS_MEMBER(name) decltype(&::name) name = nullptr;
    LUMORA_CUPS_FUNCTIONS(LUMORA_CUPS_MEMBER)
#undef LUMORA_CUPS_MEMBER
    bool loaded = false;
};

// Null when libcups cannot be opened; the callers then report the print system as unreachable.
const CupsApi *loadCups()
{
    static const CupsApi api = [] {
        CupsApi a;
        void *library = dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return a;
        a.loaded = true;
#define LUMORA_CUPS_RESOLVE(name)                                                                                      \
    a.name = reinterpret_cast<decltype(a.name)>(dlsym(library, #name));                                                \
    a.loaded = a.loaded && a.name;
        LUMORA_CUPS_FUNCTIONS(LUMORA_CUPS_RESOLVE)
#undef LUMORA_CUPS_RESOLVE
        return a;
    }();
    return api.loaded ? &api : nullptr;
}

const CupsApi &cups()
{
    const CupsApi *api = loadCups();
    if (!api)
        throw PrinterError(unreachableText);
    return *api;
}

struct Connection
{
    http_t *http = nullptr;
    cups_dest_t *dests = nullptr;
    int count = 0;

    Connection()
    {
        // Never ask for a password on the terminal; libcups keeps this per thread.
        cups().cupsSetPasswordCB2(
            [](const char *, http_t *, const char *, const char *, void *) -> const char * { return nullptr; },
            nullptr);
        const CupsApi &api = cups();
        http = api.httpConnect2(api.cupsServer(), api.ippPort(), nullptr, AF_UNSPEC, api.cupsEncryption(), 1, 30000,
                                nullptr);
        if (!http)
            throw PrinterError(unreachableText);
        count = cups().cupsGetDests2(http, &dests);
        if (count == 0 && cups().cupsLastError() > IPP_STATUS_OK_CONFLICTING
            && cups().cupsLastError() != IPP_STATUS_ERROR_NOT_FOUND) {
            cups().httpClose(http);
            throw PrinterError(unreachableText);
        }
    }
    ~Connection()
    {
        cups().cupsFreeDests(count, dests);
        cups().httpClose(http);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
};

QString option(const cups_dest_t &dest, const char *name)
{
    return QString::fromUtf8(cups().cupsGetOption(name, dest.num_options, dest.options));
}

QString urlOf(const cups_dest_t &dest)
{
    const QString uri = option(dest, "printer-uri-supported");
    if (!uri.isEmpty())
        return uri;
    return QStringLiteral("ipp://localhost/printers/") + QString::fromUtf8(dest.name);
}

Printer printerOf(const cups_dest_t &dest)
{
    Printer p;
    p.url = urlOf(dest);
    p.name = option(dest, "printer-info").trimmed();
    if (p.name.isEmpty())
        p.name = QString::fromUtf8(dest.name);
    p.isDefault = dest.is_default != 0;
    // printer-state 5 is "stopped" (cupsdisable); a queue under cupsreject is not accepting.
    p.available = option(dest, "printer-state") != QLatin1String("5")
        && option(dest, "printer-is-accepting-jobs") != QLatin1String("false");
    return p;
}

struct Target
{
    QString queue;
    std::optional<PageFormat> paper;
};

Target findTarget(const QString &url)
{
    Connection c;
    for (int i = 0; i < c.count; ++i) {
        cups_dest_t &dest = c.dests[i];
        if (dest.instance || urlOf(dest) != url)
            continue;
        Target target{QString::fromUtf8(dest.name), std::nullopt};
        if (cups_dinfo_t *info = cups().cupsCopyDestInfo(c.http, &dest)) {
            cups_size_t size{};
            if (cups().cupsGetDestMediaDefault(c.http, &dest, info, CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
                // CUPS sizes are in hundredths of a millimetre.
                const double k = PageFormat::mm / 100.0;
                target.paper = PageFormat{size.width * k, size.length * k, size.left * k,
                                          size.top * k,   size.right * k,  size.bottom * k};
            }
            cups().cupsFreeDestInfo(info);
        }
        return target;
    }
    return {};
}

// True when CUPS took the whole document; false when it refused the job at any step.
bool submit(const QString &queue, const QString &name, const QByteArray &pdf)
{
    Connection c;
    cups_dest_t *dest = cups().cupsGetDest(queue.toUtf8().constData(), nullptr, c.count, c.dests);
    if (!dest)
        throw PrinterError(QStringLiteral("Yazıcı bulunamadı."));
    cups_dinfo_t *info = cups().cupsCopyDestInfo(c.http, dest);
    if (!info)
        return false;
    int jobId = 0;
    bool printed = false;
    const QByteArray title = name.toUtf8();
    if (cups().cupsCreateDestJob(c.http, dest, info, &jobId, title.constData(), 0, nullptr) <= IPP_STATUS_OK_CONFLICTING
        && jobId > 0) {
        bool sent
            = cups().cupsStartDestDocument(c.http, dest, info, jobId, title.constData(), CUPS_FORMAT_PDF, 0, nullptr, 1)
            == HTTP_STATUS_CONTINUE;
        if (sent)
            sent = cups().cupsWriteRequestData(c.http, pdf.constData(), static_cast<size_t>(pdf.size()))
                == HTTP_STATUS_CONTINUE;
        // Finish even after a failed write, so the request is read back and the job closed.
        const ipp_status_t finished = cups().cupsFinishDestDocument(c.http, dest, info);
        printed = sent && finished <= IPP_STATUS_OK_CONFLICTING;
        if (!printed)
            cups().cupsCancelDestJob(c.http, dest, jobId);
    }
    cups().cupsFreeDestInfo(info);
    return printed;
}

} // namespace

QCoro::Task<QList<Printer>> CupsPrintService::printers()
{
    // Tasks and lambdas are named locals throughout: GCC 12 mishandles temporaries that live
    // across a co_await inside a larger expression.
    auto listing = [] {
        Connection c;
        QList<Printer> list;
        for (int i = 0; i < c.count; ++i) {
            if (!c.dests[i].instance)
                list.append(printerOf(c.dests[i]));
        }
        return list;
    };
    QCoro::Task<QList<Printer>> task = onWorker(std::move(listing));
    QList<Printer> list = co_await std::move(task);
    co_return list;
}

QCoro::Task<bool> CupsPrintService::print(Printer printer, PrintJob job)
{
    const QString url = printer.url;
    auto find = [url] { return findTarget(url); };
    QCoro::Task<Target> finding = onWorker(std::move(find));
    const Target target = co_await std::move(finding);
    if (target.queue.isEmpty())
        throw PrinterError(QStringLiteral("Yazıcı bulunamadı: %1").arg(printer.name));
    // The document is laid out here, on the caller's thread; only the transfer runs aside.
    // A document that cannot be laid out is our failure, not a refusal of the printer.
    const QByteArray pdf = job.pdf(paperFor(job.format, target.paper));
    if (pdf.isEmpty())
        throw PrinterError(QStringLiteral("Fiş hazırlanamadı: belge boş."));
    auto send = [queue = target.queue, name = job.name, pdf] { return submit(queue, name, pdf); };
    QCoro::Task<bool> sending = onWorker(std::move(send));
    const bool printed = co_await std::move(sending);
    co_return printed;
}

} // namespace lumora

#endif
