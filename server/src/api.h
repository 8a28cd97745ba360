#pragma once
#include <chrono>
#include <cstdint>
#include <string>

namespace httplib {
class Server;
}

namespace lumora::server {

struct ApiOptions
{
    std::string updatesDir; // empty: no update files served
    bool logRequests = true;
    int bodyTimeoutSeconds = 60; // a request body must have arrived whole within this time
};

// Registers every route of the API (below /lumora/v1) and the update files.
void installRoutes(httplib::Server &server, const ApiOptions &options);

// Called on a connection's thread before its first request is read: a request the library
// cannot read is timed from here (or from the end of the previous answer).
void connectionOpened();

// How many requests have been answered (read or not), and when the last one was.
uint64_t requestsAnswered();
std::chrono::steady_clock::time_point lastAnswerAt();

// Shared by the API and the seeding code.
std::string defaultSmsTemplate();
std::string permissionsJsonAll();

} // namespace lumora::server
