#pragma once

#include "core/update/app_version.h"
#include "core/update/update_info.h"

#include <QCoroTask>
#include <QString>
#include <QUrl>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;

namespace lumora {

// A self-update failure whose message is meant for the user as it is.
class UpdateException : public std::exception
{
public:
    explicit UpdateException(QString message)
        : m_message(std::move(message))
        , m_utf8(m_message.toStdString())
    {
    }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

namespace updatetext {
inline const QString checkTimeout = QStringLiteral("Güncelleme denetimi zaman aşımına uğradı.");
inline const QString serverUnreachable = QStringLiteral("Güncelleme sunucusuna ulaşılamadı.");
inline const QString connectionFailed = QStringLiteral("Güncelleme bağlantısı kurulamadı.");
inline const QString serverNoAnswer = QStringLiteral("Güncelleme sunucusu yanıt vermedi.");
inline const QString manifestInvalid = QStringLiteral("Güncelleme bilgisi doğrulanamadı.");
inline const QString manifestShape = QStringLiteral("Beklenmeyen manifest biçimi.");
inline const QString appStoreOnly = QStringLiteral("Bu sürüm App Store üzerinden güncellenir.");
inline const QString downloadFailed = QStringLiteral("Güncelleme paketi indirilemedi.");
inline const QString packageTooLarge = QStringLiteral("Güncelleme paketi beklenenden büyük.");
inline const QString packageIncomplete = QStringLiteral("Güncelleme paketi eksik indirildi.");
inline const QString packageUnverified = QStringLiteral("Güncelleme paketi doğrulanamadı.");
inline const QString downloadTimeout = QStringLiteral("Güncelleme indirmesi zaman aşımına uğradı.");
inline const QString connectionLost = QStringLiteral("İndirme sırasında bağlantı koptu.");
inline const QString noStorageFolder = QStringLiteral("Uygulama güncelleme klasörü bulunamadı.");
} // namespace updatetext

namespace updatepaths {
// The per-user local application data folder: LOCALAPPDATA on Windows; elsewhere XDG_DATA_HOME,
// else ~/.local/share. Nothing when the environment names none.
std::optional<QString> localAppData();
} // namespace updatepaths

// Time limits of the update server exchanges; tests shorten them.
struct UpdateLimits
{
    std::chrono::milliseconds check{15000}; // the whole manifest exchange
    std::chrono::milliseconds head{30000}; // until the package answer's head arrives
    std::chrono::milliseconds gap{30000}; // longest pause between package chunks
    std::chrono::milliseconds progressInterval{120}; // least time between two progress reports
};

// Fetches the update manifest and downloads packages, checking size and SHA-256.
class UpdateService
{
public:
    using ProgressCallback = std::function<void(double)>;

    explicit UpdateService(QUrl manifestUri, QNetworkAccessManager *httpClient = nullptr);
    ~UpdateService();
    UpdateService(const UpdateService &) = delete;
    UpdateService &operator=(const UpdateService &) = delete;

    const QUrl &manifestUri() const { return m_manifestUri; }
    const PackageAppVersionProvider &versionProvider() const { return *m_versionProvider; }
    // For tests: another source of the running version.
    void setVersionProvider(std::unique_ptr<PackageAppVersionProvider> provider);

    const UpdateLimits &limits() const { return m_limits; }
    void setLimits(UpdateLimits limits) { m_limits = limits; }

    // The update when the manifest offers a strictly newer version than `current`, else nothing.
    // Fails with UpdateException carrying the user's text.
    QCoro::Task<std::optional<UpdateInfo>> checkForUpdate(AppVersion current);

    // Downloads the package into its version folder and returns the verified file. A rejected or
    // partial file is deleted. `onProgress` gets the fraction done, at the end exactly 1.0.
    QCoro::Task<QString> download(UpdateInfo update, ProgressCallback onProgress = {});

    // <local app data>/Lumora/updates; throws UpdateException when there is no such folder.
    static QString defaultStorageRoot();
    // The root used for downloads: the one set for tests, else the default.
    QString storageRoot() const;
    void setStorageRoot(QString root) { m_storageRoot = std::move(root); }

    // "1.4.2-37"
    static QString packageFolderName(const AppVersion &version);
    // The manifest address with "current", "build" and "t" set and other parameters kept.
    static QUrl checkUri(const QUrl &manifestUri, const AppVersion &current, qint64 nowMs);

private:
    QCoro::Task<std::optional<UpdateInfo>> fetchManifest(AppVersion current);
    QCoro::Task<void> fetchPackage(UpdateInfo update, QString filePath, ProgressCallback onProgress);

    QUrl m_manifestUri;
    QNetworkAccessManager *m_http;
    bool m_ownsHttp;
    std::unique_ptr<PackageAppVersionProvider> m_versionProvider;
    UpdateLimits m_limits;
    QString m_storageRoot;
};

} // namespace lumora
