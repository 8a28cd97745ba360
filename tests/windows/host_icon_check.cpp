// The host's icon under Wine: the resource Qt's Windows back end loads for its window class
// ("IDI_ICON1") is there, and the main window is given the program icon (group 101) big and small.
#include "windows_host.h"

#include <cstdio>

int main()
{
    HINSTANCE module = GetModuleHandleW(nullptr);
    const bool named = LoadImageW(module, L"IDI_ICON1", IMAGE_ICON, 0, 0, LR_DEFAULTSIZE) != nullptr;
    const bool numbered = LoadImageW(module, MAKEINTRESOURCEW(101), IMAGE_ICON, 0, 0, LR_DEFAULTSIZE) != nullptr;
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DefWindowProcW;
    windowClass.hInstance = module;
    windowClass.lpszClassName = L"LumoraIconCheck";
    RegisterClassW(&windowClass);
    // A message-only window: no display is needed for it.
    HWND window
        = CreateWindowExW(0, L"LumoraIconCheck", L"Lumora", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, module, nullptr);
    const bool applied = window && lumora::host::applyWindowIcon(window);
    const bool big = window && SendMessageW(window, WM_GETICON, ICON_BIG, 0) != 0;
    const bool smallIcon = window && SendMessageW(window, WM_GETICON, ICON_SMALL, 0) != 0;
    std::printf("IDI_ICON1 %d, 101 %d, applied %d, big %d, small %d\n", named, numbered, applied, big, smallIcon);
    return named && numbered && applied && big && smallIcon ? 0 : 1;
}
