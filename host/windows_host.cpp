#include "windows_host.h"

#ifdef _WIN32

#include <cstdio>
#include <cwchar>
#include <iostream>

#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

namespace lumora::host {

namespace {
constexpr DWORD kImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr UINT kColorizationChanged = 0x0320; // WM_DWMCOLORIZATIONCOLORCHANGED
} // namespace

bool attachConsole()
{
    if (AttachConsole(ATTACH_PARENT_PROCESS))
        return true;
    if (!IsDebuggerPresent() || !AllocConsole())
        return false;
    FILE *unused = nullptr;
    freopen_s(&unused, "CONOUT$", "w", stdout);
    freopen_s(&unused, "CONOUT$", "w", stderr);
    std::ios::sync_with_stdio();
    return true;
}

ComApartment::ComApartment()
    : m_ok(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
{
}

ComApartment::~ComApartment()
{
    if (m_ok)
        CoUninitialize();
}

std::string toUtf8(const std::wstring &text)
{
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    if (size <= 0)
        return {};
    std::string out(static_cast<size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

std::vector<std::string> utf8Arguments()
{
    std::vector<std::string> out;
    int count = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return out;
    for (int i = 1; i < count; ++i)
        out.push_back(toUtf8(argv[i]));
    LocalFree(argv);
    return out;
}

std::optional<DWORD> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    const LSTATUS status = RegGetValueW(HKEY_CURRENT_USER,
                                        L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                        L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return value;
}

bool applyTitleBarTheme(HWND window)
{
    const std::optional<DWORD> light = appsUseLightTheme();
    if (!light || !window)
        return false;
    const BOOL dark = *light == 0 ? TRUE : FALSE;
    return SUCCEEDED(DwmSetWindowAttribute(window, kImmersiveDarkMode, &dark, sizeof(dark)));
}

bool isThemeChangeMessage(UINT message, WPARAM, LPARAM lParam)
{
    if (message == kColorizationChanged)
        return true;
    // Switching the apps between light and dark arrives as a settings change named "ImmersiveColorSet".
    if (message == WM_SETTINGCHANGE && lParam)
        return std::wcscmp(reinterpret_cast<const wchar_t *>(lParam), L"ImmersiveColorSet") == 0;
    return false;
}

} // namespace lumora::host

#endif
