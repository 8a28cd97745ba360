#pragma once

#include <QString>
#include <QUrl>

namespace lumora {

// The two server addresses. Built from the LUMORA_API_BASE_URL build setting, which the
// environment variable of the same name overrides at run time.
class AppConfig
{
public:
    static const QUrl &apiBaseUri();
    static const QUrl &updateManifestUri();

    // Empty when the address is acceptable (HTTPS, or plain HTTP on a loopback host);
    // otherwise a Turkish reason.
    static QString validate(const QUrl &uri);
    // The configured base, before validation (environment first, then the build setting).
    static QUrl configuredBase();
    // The manifest address on the same host as `apiBase`.
    static QUrl manifestFor(const QUrl &apiBase);
    // The same for the given platform folder ("windows" or "linux").
    static QUrl manifestFor(const QUrl &apiBase, const QString &platform);
    static bool isLoopbackHost(const QString &host);
    // The platform folder of the update manifest this build reads.
    static QString updatePlatform();
};

} // namespace lumora
