/*
 * Talks to Win32 directly for the host: console output, window icons, COM, the command line and
 * the title bar colour. The theme path starts in the registry, whose value applyTitleBarTheme
 * turns into a window attribute; isThemeChangeMessage tells a message filter when to run that
 * again. Most functions report failure through their result instead of throwing, so a caller can
 * go on without the icon, console or theme.
 */
#include "windows_host.h"

#ifdef _WIN32

#include <cstdio>
#include <cwchar>
#include <iostream>

#include <io.h>

#include <dwmapi.h>
#include <objbase.h>
#include <shellapi.h>

namespace lumora::host {

namespace {
constexpr DWORD kImmersiveDarkMode = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr UINT kColorizationChanged = 0x0320; // WM_DWMCOLORIZATIONCOLORCHANGED
constexpr int kProgramIcon = 101; // icon group of lumora.rc

// A GUI program starts with stdout and stderr connected to nothing. A stream the parent gave us
// (a redirection to a file or pipe) is kept; only an unconnected one is pointed at the console.
void reopenOnConsole(FILE *stream)
{
    const int fd = _fileno(stream);
    if (fd >= 0) {
        // _get_osfhandle gives -1 for a bad descriptor and -2 for a stream tied to nothing; any
        // other value is a real handle and is kept.
        const intptr_t handle = _get_osfhandle(fd);
        if (handle != -1 && handle != -2)
            return;
    }
    FILE *unused = nullptr;
    // Reopens the same FILE object, so code that already uses stdout or stderr writes to the
    // console from here on.
    freopen_s(&unused, "CONOUT$", "w", stream);
}

void useConsole()
{
    reopenOnConsole(stdout);
    reopenOnConsole(stderr);
    std::ios::sync_with_stdio();
    // Output tried before the console existed may have left an error state, in which the C++
    // streams drop everything written to them.
    std::cout.clear();
    std::cerr.clear();
}
} // namespace

bool attachConsole()
{
    // Attached to the prompt that started us: its console is only useful once the streams use it.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        useConsole();
        return true;
    }
    // The order matters: without a debugger AllocConsole is not even called, so an ordinary start
    // opens no console window.
    if (!IsDebuggerPresent() || !AllocConsole())
        return false;
    useConsole();
    return true;
}

bool applyWindowIcon(HWND window)
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    // LR_SHARED leaves the icons owned by the system, so they must not be destroyed here.
    const auto load = [module](int width, int height) {
        return static_cast<HICON>(
            LoadImageW(module, MAKEINTRESOURCEW(kProgramIcon), IMAGE_ICON, width, height, LR_DEFAULTCOLOR | LR_SHARED));
    };
    HICON bigIcon = load(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON));
    HICON smallIcon = load(GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON));
    if (bigIcon)
        SendMessageW(window, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(bigIcon));
    if (smallIcon)
        SendMessageW(window, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(smallIcon));
    return bigIcon || smallIcon;
}

// S_FALSE, meaning COM was already initialised on this thread, counts as success and also needs
// its CoUninitialize. A failed call must not be balanced, hence m_ok.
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
    // The first call only measures. The explicit length leaves out the terminating null, so "ş"
    // gives size 2. An unpaired surrogate makes the result 0 and the text empty.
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
    // Starts at 1 to skip the program path. A failed conversion still adds an entry, so later
    // arguments keep their positions.
    for (int i = 1; i < count; ++i)
        out.push_back(toUtf8(argv[i]));
    LocalFree(argv);
    return out;
}

std::optional<DWORD> appsUseLightTheme()
{
    DWORD value = 0;
    DWORD size = sizeof(value);
    // The type filter makes a value that is not a DWORD fail like a missing one.
    const LSTATUS status
        = RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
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
    // The registry value says "light" and the attribute says "dark", so the sense flips: 0 becomes
    // TRUE, 1 becomes FALSE.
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
