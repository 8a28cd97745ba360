#pragma once
// Finished answers of reads, kept per shop until the shop's next write. A shop's write counter
// (businesses.write_gen, raised by triggers inside every writing transaction) is read before
// the answer's data, so an answer stored under a counter is never older than that counter.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace lumora::server {

struct CachedAnswer
{
    std::string body; // the envelope as sent
    std::string etag; // quoted strong tag of body

    // The body gzipped, made on first demand.
    const std::string &gzipped() const;

private:
    mutable std::once_flag m_gzOnce;
    mutable std::string m_gz;
};

std::shared_ptr<const CachedAnswer> makeAnswer(std::string body);

// At most `bytes` of bodies are kept; 0 turns the cache off.
void setResponseCacheLimit(size_t bytes);
bool responseCacheEnabled();
std::shared_ptr<const CachedAnswer> findAnswer(int64_t shop, uint64_t writeGen, const std::string &key);
void storeAnswer(int64_t shop, uint64_t writeGen, const std::string &key, std::shared_ptr<const CachedAnswer> answer);

// Gzip of `data` (RFC 1952).
std::string gzip(std::string_view data);
// Whether an Accept-Encoding value allows gzip.
bool acceptsGzip(std::string_view acceptEncoding);
// Whether an If-None-Match value names `etag` (or is "*").
bool etagMatches(std::string_view ifNoneMatch, std::string_view etag);

} // namespace lumora::server
