/*
 * Decides which printer gets a receipt by combining a listing from the print service with the URL
 * kept in QSettings. Both coroutines pass the listing through sorted(), and resolve() hands the
 * result to choose(), whose first-match search relies on that order for its last fallback.
 */
#include "core/platform/receipt_printer.h"

#include <QSettings>

#include <algorithm>

namespace lumora {

ReceiptPrinterSetup::ReceiptPrinterSetup(PrintService &service)
    : m_service(&service)
{
}

QList<Printer> ReceiptPrinterSetup::sorted(QList<Printer> printers)
{
    // Stable, so printers whose names differ only in case keep the order in which the service
    // listed them.
    std::stable_sort(printers.begin(), printers.end(), [](const Printer &a, const Printer &b) {
        if (a.isDefault != b.isDefault)
            return a.isDefault;
        return a.name.toLower() < b.name.toLower();
    });
    return printers;
}

std::optional<Printer> ReceiptPrinterSetup::choose(const QList<Printer> &sortedPrinters,
                                                   const std::optional<QString> &storedUrl)
{
    // Returns the first match in list order; an unavailable printer is passed over even when it is
    // the stored or default one.
    const auto pick = [&](auto &&wanted) -> std::optional<Printer> {
        const auto it = std::find_if(sortedPrinters.begin(), sortedPrinters.end(),
                                     [&](const Printer &p) { return p.available && wanted(p); });
        if (it == sortedPrinters.end())
            return std::nullopt;
        return *it;
    };
    // With A (default) offline, B and C available and C stored, C is returned; if C goes offline
    // too, the answer is B.
    if (storedUrl) {
        if (auto stored = pick([&](const Printer &p) { return p.url == *storedUrl; }))
            return stored;
    }
    if (auto byDefault = pick([](const Printer &p) { return p.isDefault; }))
        return byDefault;
    return pick([](const Printer &) { return true; });
}

QCoro::Task<QList<Printer>> ReceiptPrinterSetup::list() const
{
    // Copied into the coroutine frame so that nothing after the suspension needs this object to be
    // alive.
    PrintService *service = m_service;
    QList<Printer> printers = co_await service->printers();
    co_return sorted(std::move(printers));
}

std::optional<QString> ReceiptPrinterSetup::selectedUrl() const
{
    // A missing key reads as an empty string, so unset and empty both count as no choice.
    const QString url = QSettings().value(settingsKey).toString();
    if (url.isEmpty())
        return std::nullopt;
    return url;
}

void ReceiptPrinterSetup::select(const std::optional<QString> &url) const
{
    QSettings settings;
    if (url && !url->isEmpty())
        settings.setValue(settingsKey, *url);
    else
        settings.remove(settingsKey);
}

QCoro::Task<std::optional<Printer>> ReceiptPrinterSetup::resolve() const
{
    // Read afresh on every print, so a change on the settings screen applies at once.
    const std::optional<QString> stored = selectedUrl();
    PrintService *service = m_service;
    // Kept out of nested calls: GCC 12 mishandles temporaries around a co_await in arguments.
    QList<Printer> printers = co_await service->printers();
    co_return choose(sorted(std::move(printers)), stored);
}

} // namespace lumora
