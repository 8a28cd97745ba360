// Update manifests and packages: plain files, no envelope.
#include "api_handlers.h"

#include <filesystem>

namespace lumora::server::api {

HttpAnswer updateFile(const std::string &dir, const std::string &relative)
{
    namespace fs = std::filesystem;
    HttpAnswer missing;
    missing.status = 404;
    // Only names below the folder: no way up, no absolute or hidden names.
    if (relative.empty() || relative.find('\0') != std::string::npos || relative.find('\\') != std::string::npos)
        return missing;
    fs::path rel(relative);
    if (rel.is_absolute())
        return missing;
    for (const auto &part : rel)
        if (part.empty() || part.string().front() == '.')
            return missing;
    fs::path file = fs::path(dir) / rel;
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        return missing;
    HttpAnswer a;
    a.file = file.string();
    return a;
}

} // namespace lumora::server::api
