#pragma once

// Win32 pieces of the host, kept free of Qt so that the mingw cross build compiles them on their own.
#ifdef _WIN32

#include <optional>
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace lumora::host {

// Attaches to the console of the parent process or, with a debugger but no parent console, opens a
// new one; either way stdout/stderr that lead nowhere are pointed at it. Returns true when output
// reaches a console.
bool attachConsole();

// The program icon (group 101) as the window's big and small icon: title bar, taskbar, Alt+Tab.
bool applyWindowIcon(HWND window);

// COM for the main thread as a single-threaded apartment, for the life of the object.
class ComApartment
{
public:
    ComApartment();
    ~ComApartment();
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// The process's command line split by the system's rules, without the program path, as UTF-8.
// An argument that does not convert becomes the empty text.
std::vector<std::string> utf8Arguments();
std::string toUtf8(const std::wstring &text);

// "AppsUseLightTheme" under HKCU\...\Themes\Personalize; nothing when it cannot be read.
std::optional<DWORD> appsUseLightTheme();
// Dark title bar when the apps theme is dark (value 0); unchanged when the value is missing.
// Returns false when nothing was applied.
bool applyTitleBarTheme(HWND window);
// Messages after which the title bar theme must be applied again.
bool isThemeChangeMessage(UINT message, WPARAM wParam, LPARAM lParam);

} // namespace lumora::host

#endif
