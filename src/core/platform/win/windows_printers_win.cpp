// Printer listing through the Windows spooler. Built only for Windows.
#ifdef _WIN32

#include "core/platform/windows_printers.h"

#include <windows.h>
#include <winspool.h>

#include <string>
#include <vector>

namespace lumora::winprint {

bool isAvailable(unsigned long status, unsigned long attributes)
{
    // One of these bits is enough to rule a printer out. States outside the mask, such as printing
    // or busy, still count as available.
    const unsigned long down = PRINTER_STATUS_ERROR | PRINTER_STATUS_OFFLINE | PRINTER_STATUS_PAUSED
        | PRINTER_STATUS_NOT_AVAILABLE | PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PENDING_DELETION
        | PRINTER_STATUS_USER_INTERVENTION | PRINTER_STATUS_DOOR_OPEN | PRINTER_STATUS_NO_TONER;
    // Work-offline is an attribute, not a status bit, so a printer with status 0 can still be
    // unavailable.
    return (status & down) == 0 && (attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) == 0;
}

std::vector<PrinterEntry> listPrinters()
{
    const DWORD flags = PRINTER_ENUM_LOCAL | PRINTER_ENUM_CONNECTIONS;
    DWORD needed = 0;
    DWORD count = 0;
    std::vector<BYTE> buffer;
    // The list can grow between the two calls: ask again while the buffer is too small.
    for (int attempt = 0; attempt < 4; ++attempt) {
        // The first pass offers no buffer and learns the size through needed. With no printers it
        // succeeds at once, leaving count at 0 and the buffer empty.
        if (EnumPrintersW(flags, nullptr, 2, buffer.empty() ? nullptr : buffer.data(),
                          static_cast<DWORD>(buffer.size()), &needed, &count))
            break;
        const DWORD error = GetLastError();
        // The fourth failure is final even if the buffer was merely too small again.
        if (error != ERROR_INSUFFICIENT_BUFFER || attempt == 3)
            throw std::runtime_error("Yazıcılar listelenemedi (" + std::to_string(error) + ").");
        buffer.assign(needed, 0);
        count = 0;
    }

    std::wstring defaultName;
    DWORD length = 0;
    // Asks only for the length, terminator included; it stays 0 when there is no default printer.
    GetDefaultPrinterW(nullptr, &length);
    if (length > 0) {
        std::wstring name(length, L'\0');
        // Assigning through c_str() drops the terminator counted in length, which would otherwise
        // make the name comparison below fail.
        if (GetDefaultPrinterW(name.data(), &length))
            defaultName = name.c_str();
    }

    std::vector<PrinterEntry> out;
    // The names these records point to lie in the same buffer, so it must outlive the loop; each
    // entry takes its own copy.
    const auto *infos = reinterpret_cast<const PRINTER_INFO_2W *>(buffer.data());
    for (DWORD i = 0; i < count && !buffer.empty(); ++i) {
        const PRINTER_INFO_2W &info = infos[i];
        if (!info.pPrinterName)
            continue;
        PrinterEntry entry;
        entry.name = info.pPrinterName;
        entry.isDefault = !defaultName.empty() && entry.name == defaultName;
        entry.available = isAvailable(info.Status, info.Attributes);
        out.push_back(std::move(entry));
    }
    return out;
}

} // namespace lumora::winprint

#endif
