#pragma once

#include "core/json/json.h"
#include "core/update/app_version.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace lumora {

// How an update reaches the user.
enum class UpdateDelivery {
    package, // a zip downloaded from the manifest's address and installed by the updater script
    appStore, // delivered by Apple's App Store; this build cannot install it itself
};

namespace updatesettings {
// Web hosts of Apple's App Store: the app listing host and the older iTunes host.
inline const QStringList appStoreHosts{QStringLiteral("apps.apple.com"), QStringLiteral("itunes.apple.com")};
// Smallest package a manifest may announce.
inline constexpr qint64 minimumPackageSize = 1024;
} // namespace updatesettings

// A manifest that passed every check.
struct UpdateInfo
{
    AppVersion version;
    QUrl downloadUri;
    QString sha256; // 64 lower-case hex digits; empty for appStore
    qint64 size = 0; // exact package size in bytes; 0 for appStore when absent
    QStringList notes;
    bool mandatory = false;
    UpdateDelivery delivery = UpdateDelivery::package;

    QString displayVersion() const { return version.displayVersion(); }

    // Throws ParseError with a Turkish reason when a rule is broken.
    static UpdateInfo fromJson(const Json &manifest, const QUrl &manifestUri);
};

// Whether `download` may be used for an update of kind `delivery` announced by the manifest at
// `manifestUri`: App Store updates only on the store's HTTPS hosts; packages only from the
// manifest's own host, over HTTPS, or plain HTTP when manifest and package are both on loopback.
// Ports are not compared.
bool isTrustedUpdateUri(const QUrl &download, UpdateDelivery delivery, const QUrl &manifestUri);

// True exactly for "localhost" and "127.0.0.1".
bool isLoopbackHost(const QString &host);

} // namespace lumora
