// XDG autostart backend of WindowsStartup: the desktop session starts whatever has an entry in
// $XDG_CONFIG_HOME/autostart that is not switched off. Not built for Windows.
#ifndef _WIN32

#include "core/platform/startup_backend.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace lumora::startup {

namespace {

std::string folderOf(const std::string &configHome)
{
    return configHome + "/autostart";
}
std::string entryOf(const std::string &configHome)
{
    return folderOf(configHome) + "/lumora.desktop";
}

std::string trimmed(const std::string &s)
{
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return {};
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// mkdir -p; the errno of the first failure, 0 when the folder is there.
int makeFolders(const std::string &path)
{
    for (std::size_t i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/')
            continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return errno;
    }
    struct stat st
    {
    };
    if (::stat(path.c_str(), &st) != 0)
        return errno;
    return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

// Writes the whole file under a temporary name and renames it over the entry, so a failure never
// leaves half an entry behind. The errno of the failure, 0 on success.
int writeAtomically(const std::string &path, const std::string &content)
{
    const std::string temporary = path + ".tmp";
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return errno;
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            return error;
        }
        done += std::size_t(n);
    }
    if (::close(fd) != 0 || ::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return error;
    }
    return 0;
}

} // namespace

std::string desktopExecValue(const std::string &executablePath)
{
    // Quoted as one argument (", `, $ and \ escaped inside the quotes; % doubled for the field
    // codes), then the value itself escaped as a desktop-file string.
    std::string argument = "\"";
    for (char c : executablePath) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            argument += '\\';
        if (c == '%')
            argument += '%';
        argument += c;
    }
    argument += '"';
    std::string value;
    for (char c : argument) {
        if (c == '\\')
            value += "\\\\";
        else if (c == '\n')
            value += "\\n";
        else if (c == '\r')
            value += "\\r";
        else if (c == '\t')
            value += "\\t";
        else
            value += c;
    }
    return value;
}

bool xdgIsEnabled(const std::string &configHome)
{
    struct stat st
    {
    };
    if (::stat(entryOf(configHome).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    std::ifstream in(entryOf(configHome));
    if (!in)
        return false;
    bool inEntryGroup = false;
    std::string line;
    while (std::getline(in, line)) {
        line = trimmed(line);
        if (line.empty() || line[0] == '#')
            continue;
        if (line[0] == '[') {
            inEntryGroup = line == "[Desktop Entry]";
            continue;
        }
        const auto eq = line.find('=');
        if (!inEntryGroup || eq == std::string::npos)
            continue;
        const std::string key = trimmed(line.substr(0, eq));
        const std::string value = trimmed(line.substr(eq + 1));
        if ((key == "Hidden" && value == "true") || (key == "X-GNOME-Autostart-enabled" && value == "false"))
            return false; // switched off by the user in the desktop's start-up settings
    }
    return true;
}

void xdgSetEnabled(bool enabled, const std::string &configHome, const std::string &executablePath)
{
    if (!enabled) {
        if (::unlink(entryOf(configHome).c_str()) != 0 && errno != ENOENT && errno != ENOTDIR)
            throw StartupError(removeFailed(errno));
        return;
    }
    if (const int error = makeFolders(folderOf(configHome)))
        throw StartupError(writeFailed(error));
    const std::string content = "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Lumora\n"
                                "Exec="
        + desktopExecValue(executablePath)
        + "\n"
          "Terminal=false\n"
          "X-GNOME-Autostart-enabled=true\n";
    if (const int error = writeAtomically(entryOf(configHome), content))
        throw StartupError(writeFailed(error));
}

} // namespace lumora::startup

#endif // !_WIN32
