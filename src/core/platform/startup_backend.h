#pragma once

// The two auto-start backends in plain C++ (no Qt), so the Windows one builds with the mingw
// cross compiler and is tested under Wine. WindowsStartup (startup_setting.h) wraps them.

#include <stdexcept>
#include <string>

namespace lumora {

// Writing or removing the auto-start entry failed; what() is the Turkish text to show.
class StartupError : public std::runtime_error
{
public:
    explicit StartupError(const std::string &what)
        : std::runtime_error(what)
    {
    }
};

namespace startup {

inline std::string removeFailed(long code)
{
    return "Windows açılış kaydı silinemedi (" + std::to_string(code) + ").";
}
inline std::string writeFailed(long code)
{
    return "Windows açılış kaydı yazılamadı (" + std::to_string(code) + ").";
}

#ifdef _WIN32
// The "Lumora" values under HKCU ...\Run and ...\Explorer\StartupApproved\Run.
bool registryIsEnabled();
void registrySetEnabled(bool enabled, const std::wstring &executablePath);
#else
// `configHome`/autostart/lumora.desktop.
bool xdgIsEnabled(const std::string &configHome);
void xdgSetEnabled(bool enabled, const std::string &configHome, const std::string &executablePath);
// The Exec= value that starts `executablePath` with no arguments.
std::string desktopExecValue(const std::string &executablePath);
#endif

} // namespace startup
} // namespace lumora
