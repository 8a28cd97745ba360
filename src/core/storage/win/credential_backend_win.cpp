// Windows Credential Manager backend of the token store. Plain Win32, built only for Windows (the
// Linux build of lumora_core picks this file up too and compiles it to nothing).
#ifdef _WIN32

#include "core/storage/credential_store.h"

// windows.h first: the other Windows headers need its types.
#include <windows.h>

#include <wincred.h>

#include <cstddef>
#include <cstring>
#include <vector>

namespace lumora::credential {

namespace {

constexpr DWORD errorNotFound = 1168; // ERROR_NOT_FOUND

// One scratch area per call for the record, its two wide strings and the blob.
class Scratch
{
public:
    explicit Scratch(std::size_t bytes)
        : m_memory(bytes)
    {
    }
    template <typename T> T *take(std::size_t count)
    {
        m_used = (m_used + alignof(T) - 1) / alignof(T) * alignof(T);
        T *p = reinterpret_cast<T *>(m_memory.data() + m_used);
        m_used += sizeof(T) * count;
        return p;
    }

private:
    std::vector<std::byte> m_memory;
    std::size_t m_used = 0;
};

std::size_t wideLength(const char *ascii)
{
    return std::strlen(ascii) + 1;
}

wchar_t *wideCopy(Scratch &scratch, const char *ascii)
{
    const std::size_t n = wideLength(ascii);
    wchar_t *w = scratch.take<wchar_t>(n);
    for (std::size_t i = 0; i < n; ++i)
        w[i] = static_cast<wchar_t>(ascii[i]); // the two names are plain ASCII
    return w;
}

const wchar_t *target()
{
    static const std::wstring name(targetName, targetName + std::strlen(targetName));
    return name.c_str();
}

class WinBackend final : public Backend
{
public:
    Status write(const std::string &blob) override
    {
        const std::size_t bytes = sizeof(CREDENTIALW) + alignof(CREDENTIALW)
            + (wideLength(targetName) + wideLength(userName)) * sizeof(wchar_t) + blob.size() + 16;
        Scratch scratch(bytes);
        CREDENTIALW *credential = scratch.take<CREDENTIALW>(1);
        std::memset(credential, 0, sizeof *credential); // flags, comment, attributes, alias: none
        credential->Type = CRED_TYPE_GENERIC;
        credential->TargetName = wideCopy(scratch, targetName);
        credential->UserName = wideCopy(scratch, userName);
        credential->Persist = CRED_PERSIST_LOCAL_MACHINE;
        // The blob is the UTF-8 text itself, its size in bytes, without a terminating zero.
        BYTE *data = scratch.take<BYTE>(blob.size());
        if (!blob.empty())
            std::memcpy(data, blob.data(), blob.size());
        credential->CredentialBlob = data;
        credential->CredentialBlobSize = static_cast<DWORD>(blob.size());
        if (CredWriteW(credential, 0))
            return Status::ok();
        return Status::failed(static_cast<long>(GetLastError()));
    }

    Status read(std::string &blob) override
    {
        PCREDENTIALW credential = nullptr;
        if (!CredReadW(target(), CRED_TYPE_GENERIC, 0, &credential)) {
            const DWORD error = GetLastError();
            if (error == errorNotFound)
                return Status::notFound();
            return Status::failed(static_cast<long>(error));
        }
        try {
            blob.assign(reinterpret_cast<const char *>(credential->CredentialBlob), credential->CredentialBlobSize);
        } catch (...) {
            CredFree(credential);
            throw;
        }
        CredFree(credential);
        return Status::ok();
    }

    Status remove() override
    {
        if (CredDeleteW(target(), CRED_TYPE_GENERIC, 0))
            return Status::ok();
        const DWORD error = GetLastError();
        if (error == errorNotFound)
            return Status::notFound();
        return Status::failed(static_cast<long>(error));
    }
};

} // namespace

std::unique_ptr<Backend> makePlatformBackend()
{
    return std::make_unique<WinBackend>();
}

} // namespace lumora::credential

#endif // _WIN32
