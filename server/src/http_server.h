#pragma once
// The HTTP transport: connections, TLS, request heads and bodies with their limits and
// deadlines, the log line of every request. Handlers run on a bounded pool of worker threads;
// the event loop only moves bytes.
#include "http_request.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumora::server {

struct HttpAnswer
{
    int status = 200;
    std::string contentType; // empty: no Content-Type
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    // When set, the body is `shared` instead, kept alive by `owner` until it is sent.
    std::shared_ptr<const void> owner;
    std::string_view shared;
    std::string file; // when set, that file is the body
    bool close = false; // the connection ends after this answer

    void set_header(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
};

// The envelope of a failure: {"success":false,"message":…}.
HttpAnswer failureAnswer(int status, const std::string &message);

// What to do with a request once its head has been read.
struct HttpPlan
{
    // Answered at once; a body the request may have is never read.
    std::optional<HttpAnswer> now;
    // Otherwise run on a worker once the body is in.
    std::function<HttpAnswer(HttpRequest &)> work;
};
// Called on the event loop with the request's head (no body yet): must not block.
using HttpRouter = std::function<HttpPlan(HttpRequest &)>;

struct HttpServerOptions
{
    std::string host = "127.0.0.1";
    int port = 8787; // 0: any free one
    std::string certFile, keyFile; // both set: HTTPS
    size_t workers = 16; // threads that run handlers
    size_t maxQueued = 1024; // requests waiting for a worker; beyond that 503
    size_t maxConnections = 8192; // beyond that new connections wait in the listen queue
    std::chrono::seconds headerTimeout{60}; // a request's head must arrive whole within this
    std::chrono::seconds bodyTimeout{60}; // and its body within this, from the end of its head
    std::chrono::seconds keepAlive{10}; // an idle connection is closed after this
    bool logRequests = true;
};

class HttpServer
{
public:
    HttpServer(HttpServerOptions options, HttpRouter router);
    ~HttpServer();
    HttpServer(const HttpServer &) = delete;
    HttpServer &operator=(const HttpServer &) = delete;

    // Binds and listens; returns the port. Throws on failure (address taken, bad certificate).
    int listen();
    // Serves until stop(): then stops taking connections, lets the answers under way finish
    // (10 s at most) and returns.
    void run();
    // From any thread.
    void stop();

    struct Impl;

private:
    std::unique_ptr<Impl> m;
};

// How many requests have been answered (read or not), and when the last one was.
uint64_t requestsAnswered();
std::chrono::steady_clock::time_point lastAnswerAt();

// Control characters, spaces and backslashes written as \xNN, so that nothing a client sends
// can write a log line of its own or split a field; "-" for an empty one.
std::string loggedField(std::string_view raw);

} // namespace lumora::server
