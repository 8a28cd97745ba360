#pragma once

#include "core/platform/print_service.h"

#include <QList>
#include <QString>

#include <optional>

namespace lumora {

// The receipt printer of this computer: lists the printers, keeps the chosen one in the
// preferences ("receipt_printer_url") and decides where a receipt goes. A small value that only
// points at the long-lived print service, so it can be passed into coroutines by value.
class ReceiptPrinterSetup
{
public:
    static inline const QString settingsKey = QStringLiteral("receipt_printer_url");

    explicit ReceiptPrinterSetup(PrintService &service);

    // Every printer: the default one first, the others by name, ignoring case.
    QCoro::Task<QList<Printer>> list() const;
    std::optional<QString> selectedUrl() const;
    // No URL removes the key: back to the automatic choice.
    void select(const std::optional<QString> &url) const;
    // Where a receipt goes now: the stored printer when it is available, else the default
    // printer when available, else the first available one; none when nothing is available.
    QCoro::Task<std::optional<Printer>> resolve() const;

    PrintService &service() const { return *m_service; }

    static QList<Printer> sorted(QList<Printer> printers);
    static std::optional<Printer> choose(const QList<Printer> &sortedPrinters, const std::optional<QString> &storedUrl);

private:
    PrintService *m_service;
};

} // namespace lumora
