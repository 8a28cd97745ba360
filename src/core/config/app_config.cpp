/*
 * Settles which server the program talks to. The base address comes from the environment or the
 * build setting, is parsed strictly and then kept in a function-local static, and the manifest
 * address is derived from that kept base, so both stay fixed after their first use. Checking is a
 * separate step: the accessors return the address without running validate() on it.
 */
#include "core/config/app_config.h"

#include <QtGlobal>

namespace lumora {

namespace {

const char kEnvironmentKey[] = "LUMORA_API_BASE_URL";

} // namespace

QUrl AppConfig::configuredBase()
{
    // A variable that is unset or holds only blanks counts as not given, so the build setting
    // applies.
    const QString fromEnvironment = qEnvironmentVariable(kEnvironmentKey).trimmed();
    const QString text = fromEnvironment.isEmpty() ? QStringLiteral(LUMORA_API_BASE_URL) : fromEnvironment;
    return QUrl(text, QUrl::StrictMode);
}

const QUrl &AppConfig::apiBaseUri()
{
    static const QUrl base = configuredBase();
    return base;
}

const QUrl &AppConfig::updateManifestUri()
{
    static const QUrl manifest = manifestFor(apiBaseUri());
    return manifest;
}

bool AppConfig::isLoopbackHost(const QString &host)
{
    return host == QLatin1String("127.0.0.1") || host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0
        || host == QLatin1String("::1");
}

QString AppConfig::validate(const QUrl &uri)
{
    // A user name or password in the address is left out of the text that the messages quote.
    const QString shown = uri.toDisplayString(QUrl::RemoveUserInfo);
    if (!uri.isValid() || uri.isRelative() || uri.host().isEmpty())
        return QStringLiteral("API adresi geçersiz: \"%1\".").arg(shown);
    const QString scheme = uri.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return {};
    if (scheme == QLatin1String("http") && isLoopbackHost(uri.host()))
        return {};
    return QStringLiteral("API adresi HTTPS olmalı (şifresiz HTTP yalnızca bu bilgisayardaki sunucu için, "
                          "127.0.0.1, localhost ya da ::1 ile kabul edilir): \"%1\".")
        .arg(shown);
}

QString AppConfig::updatePlatform()
{
#ifdef Q_OS_WIN
    return QStringLiteral("windows");
#else
    return QStringLiteral("linux");
#endif
}

QUrl AppConfig::manifestFor(const QUrl &apiBase)
{
    return manifestFor(apiBase, updatePlatform());
}

QUrl AppConfig::manifestFor(const QUrl &apiBase, const QString &platform)
{
    // Starts from an empty address and takes over scheme, host and port alone, so a path, query or
    // user name in the base does not reach the manifest address.
    QUrl manifest;
    manifest.setScheme(apiBase.scheme());
    manifest.setHost(apiBase.host());
    manifest.setPort(apiBase.port());
    manifest.setPath(QStringLiteral("/lumora/update/desktop/%1/latest.json").arg(platform));
    return manifest;
}

} // namespace lumora
