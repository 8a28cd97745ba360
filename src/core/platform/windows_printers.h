#pragma once

// The printers of this Windows computer, read with the spooler's own calls (no Qt), so the list
// can be taken on a worker thread. Plain C++; the Linux build compiles it to nothing.

#include <stdexcept>
#include <string>
#include <vector>

namespace lumora::winprint {

struct PrinterEntry
{
    std::wstring name; // the spooler's printer name: what a job is sent to
    bool isDefault = false;
    bool available = false; // not offline, paused, in error or out of paper
};

// Fails with std::runtime_error (UTF-8 Turkish text) when the spooler cannot be asked.
std::vector<PrinterEntry> listPrinters();

// The availability of a printer from its PRINTER_INFO_2 status and attribute bits.
bool isAvailable(unsigned long status, unsigned long attributes);

} // namespace lumora::winprint
