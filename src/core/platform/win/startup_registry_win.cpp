// Registry backend of WindowsStartup. Plain Win32, built only for Windows (the Linux build of
// lumora_core picks this file up too and compiles it to nothing).
#ifdef _WIN32

#include "core/platform/startup_backend.h"

#include <windows.h>

namespace lumora::startup {

namespace {

constexpr const wchar_t *runKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const wchar_t *approvalKey = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\StartupApproved\\Run";
constexpr const wchar_t *valueName = L"Lumora";

void removeValue(const wchar_t *subkey)
{
    const LSTATUS s = RegDeleteKeyValueW(HKEY_CURRENT_USER, subkey, valueName);
    if (s != ERROR_SUCCESS && s != ERROR_FILE_NOT_FOUND)
        throw StartupError(removeFailed(s));
}

} // namespace

bool registryIsEnabled()
{
    if (RegGetValueW(HKEY_CURRENT_USER, runKey, valueName, RRF_RT_REG_SZ, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return false;
    // Task Manager marks an entry the user switched off with bit 0 of the first byte.
    BYTE approval[64] = {};
    DWORD size = sizeof approval;
    if (RegGetValueW(HKEY_CURRENT_USER, approvalKey, valueName, RRF_RT_REG_BINARY, nullptr, approval, &size)
        != ERROR_SUCCESS)
        return true;
    return size == 0 || (approval[0] & 0x01) == 0;
}

void registrySetEnabled(bool enabled, const std::wstring &executablePath)
{
    // An earlier "off" from Task Manager must not outlive the user's new choice.
    removeValue(approvalKey);
    if (!enabled) {
        removeValue(runKey);
        return;
    }
    const std::wstring data = L"\"" + executablePath + L"\"";
    const DWORD bytes = static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t));
    const LSTATUS s = RegSetKeyValueW(HKEY_CURRENT_USER, runKey, valueName, REG_SZ, data.c_str(), bytes);
    if (s != ERROR_SUCCESS)
        throw StartupError(writeFailed(s));
}

} // namespace lumora::startup

#endif // _WIN32
