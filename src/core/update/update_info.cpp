/*
 * Turns the JSON manifest of a release into an UpdateInfo, or throws ParseError at the first
 * broken rule. fromJson() tests presence and types first, then the download address against the
 * manifest's own address, then digest and size, and last the build number and version text. The
 * address rule is a separate function because the service applies it to redirects too.
 */
#include "core/update/update_info.h"

#include <QRegularExpression>

#include <climits>
#include <cstdint>
#include <optional>

namespace lumora {

namespace {

[[noreturn]] void reject(const char *reason)
{
    throw ParseError(reason);
}

// An integer member as a signed 64-bit value; nothing when it does not fit.
std::optional<std::int64_t> int64Of(const Json &value)
{
    // The value must already be known to be an integer. One above INT64_MAX would otherwise turn
    // into a different, negative number.
    if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(INT64_MAX))
        return std::nullopt;
    return value.get<std::int64_t>();
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    return host == QLatin1String("localhost") || host == QLatin1String("127.0.0.1");
}

bool isTrustedUpdateUri(const QUrl &download, UpdateDelivery delivery, const QUrl &manifestUri)
{
    if (!download.isValid() || download.host().isEmpty())
        return false;
    const QString scheme = download.scheme().toLower();
    const QString host = download.host().toLower();

    // The store's hosts have nothing to do with the manifest's, so this case is decided before the
    // same-host test.
    if (delivery == UpdateDelivery::appStore)
        return scheme == QLatin1String("https") && updatesettings::appStoreHosts.contains(host);

    if (host != manifestUri.host().toLower())
        return false;
    if (scheme == QLatin1String("https"))
        return true;
    // An HTTPS manifest cannot lead to a plain HTTP download. The hosts are equal by now, so one
    // loopback test covers both.
    return scheme == QLatin1String("http") && manifestUri.scheme().toLower() == QLatin1String("http")
        && isLoopbackHost(host);
}

UpdateInfo UpdateInfo::fromJson(const Json &manifest, const QUrl &manifestUri)
{
    const Json *version = json::member(manifest, "version");
    const Json *build = json::member(manifest, "build");
    const Json *downloadUrl = json::member(manifest, "downloadUrl");
    const Json *sha = json::member(manifest, "sha256");
    const Json *size = json::member(manifest, "size");
    const Json *delivery = json::member(manifest, "delivery");

    // A missing, non-text or unknown value means package, the kind that must also bring a digest
    // and a size.
    const UpdateDelivery kind = delivery && delivery->is_string() && delivery->get<std::string>() == "app_store"
        ? UpdateDelivery::appStore
        : UpdateDelivery::package;
    const bool isPackage = kind == UpdateDelivery::package;
    const bool sizeIsInteger = size && size->is_number_integer();

    if (!version || !version->is_string() || !build || !build->is_number_integer() || !downloadUrl
        || !downloadUrl->is_string() || (isPackage && !sizeIsInteger))
        reject("Güncelleme manifesti eksik.");

    const QUrl uri(json::qs(downloadUrl->get<std::string>()), QUrl::StrictMode);
    if (!uri.isValid() || uri.isRelative() || !isTrustedUpdateUri(uri, kind, manifestUri))
        reject("Güncelleme adresi güvenilir değil.");

    // Lower case matters later: the service compares this text with the output of toHex().
    const QString digest = sha && sha->is_string() ? json::qs(sha->get<std::string>()).toLower() : QString();
    // A size beyond what a signed 64-bit count holds is as invalid as one below the minimum.
    const qint64 bytes = sizeIsInteger ? int64Of(*size).value_or(-1) : 0;
    if (isPackage) {
        static const QRegularExpression hex64(QStringLiteral("^[a-f0-9]{64}$"));
        if (!hex64.match(digest).hasMatch())
            reject("Güncelleme özeti geçersiz.");
        // A size too large for 64 bits arrives here as -1 and fails too; 1023 is refused, 1024
        // passes.
        if (bytes < updatesettings::minimumPackageSize)
            reject("Güncelleme paketi boyutu geçersiz.");
    }

    UpdateInfo info;
    if (const Json *notes = json::member(manifest, "notes"); notes && notes->is_array()) {
        // Entries that are not text or are blank are skipped without failing the manifest; the
        // others are kept untrimmed.
        for (const Json &item : *notes) {
            if (!item.is_string())
                continue;
            const QString note = json::qs(item.get<std::string>());
            if (!note.trimmed().isEmpty())
                info.notes.append(note);
        }
    }
    const Json *mandatory = json::member(manifest, "mandatory");
    info.mandatory = mandatory && mandatory->is_boolean() && mandatory->get<bool>();

    const std::optional<std::int64_t> buildNumber = int64Of(*build);
    // AppVersion stores the build as an int, so 2147483648 is rejected rather than narrowed to
    // another number.
    if (!buildNumber || *buildNumber < INT_MIN || *buildNumber > INT_MAX)
        reject("Sürüm numarası geçersiz.");
    info.version = AppVersion::parse(json::qs(version->get<std::string>()), int(*buildNumber));
    info.downloadUri = uri;
    info.sha256 = isPackage ? digest : QString();
    // Only an appStore size can still be negative here.
    info.size = bytes < 0 ? 0 : bytes;
    info.delivery = kind;
    return info;
}

} // namespace lumora
