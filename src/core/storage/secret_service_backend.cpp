// Secret Service backend of the token store (GNOME Keyring, KWallet and others, through
// libsecret). Not built for Windows, which has its own backend in win/. There is deliberately no
// plain-file fallback: without a Secret Service every call fails with the store's error text.
#ifndef _WIN32

#include "core/storage/credential_store.h"

#include <libsecret/secret.h>

#include <dlfcn.h>

namespace lumora::credential {

namespace {

// libsecret (and GLib under it) is opened at the first call, not at start: the token is read
// only after the first frame, and most of a run never needs these libraries again.
struct SecretApi
{
    decltype(&secret_value_new) valueNew = nullptr;
    decltype(&secret_value_get) valueGet = nullptr;
    decltype(&secret_value_unref) valueUnref = nullptr;
    decltype(&secret_password_store_binary_sync) store = nullptr;
    decltype(&secret_password_lookup_binary_sync) lookup = nullptr;
    decltype(&secret_password_clear_sync) clear = nullptr;
    decltype(&g_error_free) errorFree = nullptr;
    bool loaded = false;
};

template <typename F> bool resolve(void *library, const char *name, F &function)
{
    function = reinterpret_cast<F>(dlsym(library, name));
    return function != nullptr;
}

const SecretApi &secretApi()
{
    static const SecretApi api = [] {
        SecretApi a;
        void *library = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_LOCAL);
        if (!library)
            return a;
        a.loaded = resolve(library, "secret_value_new", a.valueNew) && resolve(library, "secret_value_get", a.valueGet)
            && resolve(library, "secret_value_unref", a.valueUnref)
            && resolve(library, "secret_password_store_binary_sync", a.store)
            && resolve(library, "secret_password_lookup_binary_sync", a.lookup)
            && resolve(library, "secret_password_clear_sync", a.clear) && resolve(library, "g_error_free", a.errorFree);
        return a;
    }();
    return api;
}

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "app.lumora.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &s;
}

Status failure(GError *error)
{
    const long code = error ? error->code : -1;
    if (error)
        secretApi().errorFree(error);
    return Status::failed(code);
}

class SecretServiceBackend final : public Backend
{
public:
    // These block on D-Bus; SecureTokenStorage calls them from its own worker thread.
    Status write(const std::string &blob) override
    {
        const SecretApi &api = secretApi();
        if (!api.loaded)
            return Status::failed(-1);
        GError *error = nullptr;
        SecretValue *value = api.valueNew(blob.data(), gssize(blob.size()), "application/json");
        const gboolean stored = api.store(schema(), SECRET_COLLECTION_DEFAULT, targetName, value, nullptr, &error,
                                          "target", targetName, nullptr);
        api.valueUnref(value);
        if (!stored || error)
            return failure(error);
        return Status::ok();
    }

    Status read(std::string &blob) override
    {
        const SecretApi &api = secretApi();
        if (!api.loaded)
            return Status::failed(-1);
        GError *error = nullptr;
        SecretValue *value = api.lookup(schema(), nullptr, &error, "target", targetName, nullptr);
        if (error)
            return failure(error);
        if (!value)
            return Status::notFound();
        gsize length = 0;
        const gchar *bytes = api.valueGet(value, &length);
        blob.assign(bytes ? bytes : "", bytes ? length : 0);
        api.valueUnref(value);
        return Status::ok();
    }

    Status remove() override
    {
        const SecretApi &api = secretApi();
        if (!api.loaded)
            return Status::failed(-1);
        GError *error = nullptr;
        const gboolean removed = api.clear(schema(), nullptr, &error, "target", targetName, nullptr);
        if (error)
            return failure(error);
        return removed ? Status::ok() : Status::notFound();
    }
};

} // namespace

std::unique_ptr<Backend> makePlatformBackend()
{
    return std::make_unique<SecretServiceBackend>();
}

} // namespace lumora::credential

#endif // !_WIN32
