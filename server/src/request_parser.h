#pragma once
// Reading one request with Beast, within the limits of a request head and body.
#include "http_request.h"

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace lumora::server::request_parsing {

namespace beast = boost::beast;
namespace http = beast::http;

// Limits of a request, after nginx's defaults: the request line and each header line at most
// 8 KiB, the whole head at most 32 KiB and 100 headers, the body at most 1 MiB.
constexpr size_t kMaxLine = 8 * 1024;
constexpr uint32_t kMaxHead = 32 * 1024;
constexpr size_t kMaxFields = 100;
constexpr uint64_t kMaxBody = 1 << 20;

// Takes the request's head and body as the parser meets them. Headers are counted and measured
// before one is stored, so that a head of a million headers costs no more than its first 100.
class RequestParser : public http::basic_parser<true>
{
public:
    RequestParser()
        : request(std::make_shared<HttpRequest>())
    {
        header_limit(kMaxHead);
        body_limit(kMaxBody);
    }

    std::shared_ptr<HttpRequest> request;
    int refused = 0; // the status our own limits refused the head with

private:
    void on_request_impl(http::verb, beast::string_view method, beast::string_view target, int,
                         beast::error_code &ec) override
    {
        if (target.size() > kMaxLine) {
            refused = 414;
            ec = http::error::header_limit;
            return;
        }
        request->method.assign(method.data(), method.size());
        request->target.assign(target.data(), target.size());
    }
    void on_response_impl(int, beast::string_view, int, beast::error_code &) override { }
    void on_field_impl(http::field, beast::string_view name, beast::string_view value, beast::error_code &ec) override
    {
        if (request->headers.size() >= kMaxFields || name.size() + value.size() + 4 > kMaxLine) {
            refused = 431;
            ec = http::error::header_limit;
            return;
        }
        request->headers.emplace_back(std::string(name.data(), name.size()), std::string(value.data(), value.size()));
    }
    void on_header_impl(beast::error_code &) override { }
    void on_body_init_impl(const boost::optional<std::uint64_t> &length, beast::error_code &) override
    {
        if (length)
            request->body.reserve(static_cast<size_t>(*length));
    }
    size_t on_body_impl(beast::string_view data, beast::error_code &ec) override { return take(data, ec); }
    void on_chunk_header_impl(std::uint64_t, beast::string_view, beast::error_code &) override { }
    size_t on_chunk_body_impl(std::uint64_t, beast::string_view data, beast::error_code &ec) override
    {
        return take(data, ec);
    }
    void on_finish_impl(beast::error_code &) override { }

    size_t take(beast::string_view data, beast::error_code &ec)
    {
        if (request->body.size() + data.size() > kMaxBody) {
            ec = http::error::body_limit;
            return 0;
        }
        request->body.append(data.data(), data.size());
        return data.size();
    }
};

inline bool isParseError(const beast::error_code &ec)
{
    return ec.category() == beast::error_code(http::error::bad_method).category() && ec != http::error::end_of_stream
        && ec != http::error::partial_message;
}

} // namespace lumora::server::request_parsing
