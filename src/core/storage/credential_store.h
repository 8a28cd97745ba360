#pragma once

// The token store's own logic in plain C++ (no Qt), so the Windows build and its Wine tests share
// it with Linux: the blob format, the checks on every read and the three error texts. The
// platform backends below it only move bytes in and out of the system's credential store.

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace lumora {

// A failure of the system's credential store; what() is the Turkish text shown to the user.
class CredentialError : public std::runtime_error
{
public:
    explicit CredentialError(const std::string &what)
        : std::runtime_error(what)
    {
    }
};

namespace credential {

using Clock = std::chrono::system_clock;
using Instant = std::chrono::sys_time<std::chrono::microseconds>;

inline constexpr const char *targetName = "Lumora.ApiToken";
inline constexpr const char *userName = "Lumora";

// Outcome of one backend call: done, nothing stored, or the system's error code.
struct Status
{
    enum Kind { Ok, NotFound, Failed };
    Kind kind = Ok;
    long code = 0;

    static Status ok() { return {Ok, 0}; }
    static Status notFound() { return {NotFound, 0}; }
    static Status failed(long code) { return {Failed, code}; }
};

// One secret of the current user under the target "Lumora.ApiToken".
class Backend
{
public:
    virtual ~Backend() = default;
    virtual Status write(const std::string &blob) = 0; // replaces what is stored
    virtual Status read(std::string &blob) = 0; // exactly the stored bytes
    virtual Status remove() = 0;
};

// The Windows Credential Manager on Windows, the Secret Service (libsecret) elsewhere.
std::unique_ptr<Backend> makePlatformBackend();

// {"token": token, "expiresAt": "2024-03-05T09:07:00.000Z"} as UTF-8 bytes.
std::string makeBlob(const std::string &token, Instant expiresAt);

// UTC, milliseconds always, six fraction digits when the microseconds are not zero.
std::string formatUtc(Instant value);

// Lenient ISO 8601 (the same rules as lumora::json::parseDateTime): a date with or without
// dashes, optionally "T" or a space and a time, optionally "Z" or a signed offset. Without a zone
// the value is local time. Anything else gives no value.
std::optional<Instant> parseIso8601(const std::string &text);

// The token of a stored blob when it is a non-empty text whose expiry lies strictly after `now`.
std::optional<std::string> validToken(const std::string &blob, Instant now);

// The store as the rest of the program sees it. Throws CredentialError with the fixed texts.
class TokenStore
{
public:
    explicit TokenStore(std::unique_ptr<Backend> backend)
        : m_backend(std::move(backend))
    {
    }

    void write(const std::string &token, Instant expiresAt);
    // A valid, unexpired token; anything else stored is deleted and gives no value.
    std::optional<std::string> read(Instant now);
    // Nothing stored counts as done.
    void remove();

    Backend &backend() { return *m_backend; }

private:
    std::unique_ptr<Backend> m_backend;
};

Instant now();

} // namespace credential
} // namespace lumora
