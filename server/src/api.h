#pragma once
#include "http_server.h"

#include <string>

namespace lumora::server {

struct ApiOptions
{
    std::string updatesDir; // empty: no update files served
};

// Every route of the API (below /lumora/v1) and the update files. Throws when the updates
// folder is missing.
HttpRouter apiRouter(const ApiOptions &options);

// Shared by the API and the seeding code.
std::string defaultSmsTemplate();
std::string permissionsJsonAll();

} // namespace lumora::server
