// Secret Service backend of the token store (GNOME Keyring, KWallet and others, through
// libsecret). Not built for Windows, which has its own backend in win/. There is deliberately no
// plain-file fallback: without a Secret Service every call fails with the store's error text.
#ifndef _WIN32

#include "core/storage/credential_store.h"

#include <libsecret/secret.h>

namespace lumora::credential {

namespace {

const SecretSchema *schema()
{
    static const SecretSchema s = {
        "app.lumora.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"target", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SecretSchemaAttributeType(0)},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &s;
}

Status failure(GError *error)
{
    const long code = error ? error->code : -1;
    if (error)
        g_error_free(error);
    return Status::failed(code);
}

class SecretServiceBackend final : public Backend
{
public:
    // These block on D-Bus; SecureTokenStorage calls them from its own worker thread.
    Status write(const std::string &blob) override
    {
        GError *error = nullptr;
        SecretValue *value = secret_value_new(blob.data(), gssize(blob.size()), "application/json");
        const gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, targetName,
                                                                  value, nullptr, &error, "target", targetName,
                                                                  nullptr);
        secret_value_unref(value);
        if (!stored || error)
            return failure(error);
        return Status::ok();
    }

    Status read(std::string &blob) override
    {
        GError *error = nullptr;
        SecretValue *value = secret_password_lookup_binary_sync(schema(), nullptr, &error, "target", targetName,
                                                                nullptr);
        if (error)
            return failure(error);
        if (!value)
            return Status::notFound();
        gsize length = 0;
        const gchar *bytes = secret_value_get(value, &length);
        blob.assign(bytes ? bytes : "", bytes ? length : 0);
        secret_value_unref(value);
        return Status::ok();
    }

    Status remove() override
    {
        GError *error = nullptr;
        const gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "target", targetName, nullptr);
        if (error)
            return failure(error);
        return removed ? Status::ok() : Status::notFound();
    }
};

} // namespace

std::unique_ptr<Backend> makePlatformBackend() { return std::make_unique<SecretServiceBackend>(); }

} // namespace lumora::credential

#endif // !_WIN32
