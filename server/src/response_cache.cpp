/*
 * Keeps finished answers in memory per shop and holds the HTTP helpers that go with them: entity
 * tags, gzip and the matching of two request headers. A reader looks an answer up under the shop's
 * current write counter, and on a miss builds one with makeAnswer and hands it to storeAnswer
 * under the counter it read before the data. One mutex guards the map, the limit and the byte
 * count. Answers are shared and const, so one being sent outlives its removal from the cache.
 */
#include "response_cache.h"

#include <libdeflate.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <unordered_map>

namespace lumora::server {

namespace {

// Answers that all belong to one value of the shop's write counter; they are dropped together when
// a newer counter arrives.
struct ShopAnswers
{
    uint64_t writeGen = 0;
    std::unordered_map<std::string, std::shared_ptr<const CachedAnswer>> answers;
};

constexpr size_t kFastGzipFrom = 64 * 1024;

std::mutex g_mutex;
std::unordered_map<int64_t, ShopAnswers> g_shops;
size_t g_limit = 64u << 20;
// Sum of sizeOf over g_shops, so whatever removes answers must lower it too.
size_t g_used = 0;

// Counts keys and plain bodies; the gzipped copies come on top of the limit.
size_t sizeOf(const ShopAnswers &s)
{
    size_t n = 0;
    for (auto &[k, a] : s.answers)
        n += k.size() + a->body.size();
    return n;
}

std::string_view trimmed(std::string_view s)
{
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t'))
        s.remove_suffix(1);
    return s;
}

} // namespace

// Compresses outside g_mutex, once even when several requests ask together. If gzip throws, the
// flag stays unset and the next caller tries again.
const std::string &CachedAnswer::gzipped() const
{
    std::call_once(m_gzOnce, [this] { m_gz = gzip(body); });
    return m_gz;
}

std::shared_ptr<const CachedAnswer> makeAnswer(std::string body)
{
    auto a = std::make_shared<CachedAnswer>();
    char tag[48];
    // Hash and length are taken before the body is moved away below.
    std::snprintf(tag, sizeof tag, "\"%016zx-%zx\"", std::hash<std::string>{}(body), body.size());
    a->etag = tag;
    a->body = std::move(body);
    return a;
}

void setResponseCacheLimit(size_t bytes)
{
    std::lock_guard lock(g_mutex);
    g_limit = bytes;
    g_shops.clear();
    g_used = 0;
}

bool responseCacheEnabled()
{
    std::lock_guard lock(g_mutex);
    return g_limit > 0;
}

std::shared_ptr<const CachedAnswer> findAnswer(int64_t shop, uint64_t writeGen, const std::string &key)
{
    std::lock_guard lock(g_mutex);
    auto s = g_shops.find(shop);
    // A counter that differs either way is a miss; stale answers stay until storeAnswer replaces
    // them.
    if (s == g_shops.end() || s->second.writeGen != writeGen)
        return nullptr;
    auto a = s->second.answers.find(key);
    return a == s->second.answers.end() ? nullptr : a->second;
}

void storeAnswer(int64_t shop, uint64_t writeGen, const std::string &key, std::shared_ptr<const CachedAnswer> answer)
{
    size_t size = key.size() + answer->body.size();
    std::lock_guard lock(g_mutex);
    // One answer may take a quarter of the limit: with 64 MiB, anything above 16 MiB is not kept.
    if (size > g_limit / 4)
        return;
    ShopAnswers &s = g_shops[shop];
    if (writeGen < s.writeGen)
        return; // built before a newer write: its readers are already past it
    if (writeGen > s.writeGen) {
        g_used -= sizeOf(s);
        s.answers.clear();
        s.writeGen = writeGen;
    }
    if (g_used + size > g_limit) {
        // Rarely reached: forget everything rather than track ages.
        for (auto &[id, other] : g_shops)
            other.answers.clear();
        // The shops' entries and counters stay, so the reference s is still valid here.
        g_used = 0;
    }
    // When two requests built the same answer, the first one stays and its size is counted once.
    auto [it, added] = s.answers.emplace(key, std::move(answer));
    if (added)
        g_used += size;
}

std::string gzip(std::string_view data)
{
    // A large answer is gzipped by the first request after each write, so its cost counts:
    // libdeflate's level 1 packs a 1.8 MB customer list in half the time zlib's fastest level
    // takes, and smaller. Small answers take the usual level; they are cheap either way.
    std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(
        libdeflate_alloc_compressor(data.size() >= kFastGzipFrom ? 1 : 6), &libdeflate_free_compressor);
    if (!c)
        throw std::runtime_error("libdeflate_alloc_compressor failed");
    std::string out;
    // The bound is the worst case for this length, so the output fits; it is cut to the real size
    // afterwards.
    out.resize(libdeflate_gzip_compress_bound(c.get(), data.size()));
    size_t n = libdeflate_gzip_compress(c.get(), data.data(), data.size(), out.data(), out.size());
    if (n == 0)
        throw std::runtime_error("gzip failed");
    out.resize(n);
    return out;
}

// "gzip;q=0, *" gives gzip 0 and star 1, hence false; "*;q=0.5" alone gives true.
bool acceptsGzip(std::string_view value)
{
    // gzip when named with a q above 0, or when "*" is and gzip is not named.
    int gzip = -1, star = -1;
    while (!value.empty()) {
        size_t comma = value.find(',');
        std::string_view item = value.substr(0, comma);
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        size_t semi = item.find(';');
        std::string_view coding = trimmed(item.substr(0, semi));
        bool gz = coding.size() == 4 && (coding[0] | 0x20) == 'g' && (coding[1] | 0x20) == 'z'
            && (coding[2] | 0x20) == 'i' && (coding[3] | 0x20) == 'p';
        if (!gz && coding != "*")
            continue;
        bool allowed = true;
        if (semi != std::string_view::npos) {
            std::string_view params = trimmed(item.substr(semi + 1));
            if (params.size() >= 3 && (params[0] | 0x20) == 'q' && params[1] == '=') {
                allowed = false;
                // Any non-zero digit makes q positive, without parsing a number: "0.001" passes,
                // "0.000" does not.
                for (char ch : params.substr(2))
                    if (ch >= '1' && ch <= '9')
                        allowed = true;
            }
        }
        (gz ? gzip : star) = allowed ? 1 : 0;
    }
    return gzip >= 0 ? gzip == 1 : star == 1;
}

// Tags are compared with their quotes on. Splitting at commas suits makeAnswer's tags, which hold
// just hex digits and a dash.
bool etagMatches(std::string_view value, std::string_view etag)
{
    while (!value.empty()) {
        size_t comma = value.find(',');
        std::string_view tag = trimmed(value.substr(0, comma));
        value = comma == std::string_view::npos ? std::string_view() : value.substr(comma + 1);
        if (tag == "*")
            return true;
        if (tag.substr(0, 2) == "W/")
            tag.remove_prefix(2); // weak comparison, as for GET
        if (tag == etag)
            return true;
    }
    return false;
}

} // namespace lumora::server
