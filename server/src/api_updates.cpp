// Update manifests and packages: plain files, no envelope.
#include "api_context.h"

#include <httplib.h>

#include <stdexcept>

namespace lumora::server::api {

void installUpdateFiles(httplib::Server &svr, const std::string &dir)
{
    if (!svr.set_mount_point("/lumora/update/desktop", dir))
        throw std::runtime_error("updates folder not found: " + dir);
    svr.set_file_extension_and_mimetype_mapping("json", "application/json");
}

} // namespace lumora::server::api
