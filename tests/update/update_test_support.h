#pragma once

#include "core/update/update_info.h"
#include "core/update/update_service.h"

#include "support/test_await.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace lumora::test {

inline QByteArray randomBytes(int size, quint32 seed = 7)
{
    QRandomGenerator gen(seed);
    QByteArray out(size, Qt::Uninitialized);
    for (char &c : out)
        c = char(gen.bounded(256));
    return out;
}

inline QString sha256Of(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// A package update for `bytes` served at `uri`.
inline UpdateInfo packageUpdate(const QUrl &uri, const QByteArray &bytes,
                                const QString &version = QStringLiteral("1.4.2"), int build = 37)
{
    UpdateInfo info;
    info.version = AppVersion::parse(version, build);
    info.downloadUri = uri;
    info.sha256 = sha256Of(bytes);
    info.size = bytes.size();
    info.delivery = UpdateDelivery::package;
    return info;
}

// Limits short enough for tests and far enough apart to tell which one ended a transfer.
inline UpdateLimits shortLimits()
{
    UpdateLimits limits;
    limits.check = std::chrono::milliseconds(1500);
    limits.head = std::chrono::milliseconds(1500);
    limits.gap = std::chrono::milliseconds(1000);
    return limits;
}

inline QByteArray manifestJson(const QUrl &download, const QByteArray &package,
                               const QString &version = QStringLiteral("1.4.2"), int build = 37)
{
    Json m{{"version", version.toStdString()},
           {"build", build},
           {"downloadUrl", download.toString().toStdString()},
           {"sha256", sha256Of(package).toStdString()},
           {"size", package.size()},
           {"notes", Json::array({"Yeni"})}};
    return QByteArray::fromStdString(m.dump());
}

// The UpdateException text of a failed outcome, or a marker for another error or none.
template <typename T> QString failureText(const Outcome<T> &outcome)
{
    if (const auto e = outcome.template errorAs<UpdateException>())
        return e->message();
    if (outcome.error)
        return QStringLiteral("<other error>");
    return QStringLiteral("<no error>");
}

inline QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes `bytes` to `path` (making its folder), adding `extra` permissions.
inline bool writeFile(const QString &path, const QByteArray &bytes, QFileDevice::Permissions extra = {})
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        return false;
    f.close();
    return !extra || f.setPermissions(f.permissions() | extra);
}

} // namespace lumora::test
