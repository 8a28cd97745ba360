/*
 * Talks to the update server: checkForUpdate() fetches the manifest and yields a release only if
 * it is newer than the running one, and download() stores a release's package and returns its
 * path. Both follow a redirect only when the address rule allows it, and timers can cut either
 * request short. Handlers connected to a reply write into locals of the waiting coroutine, so
 * failures are noted there and thrown once the wait is over. A package is accepted only when the
 * HTTP status, the length and the SHA-256 of the file on disk are right; otherwise download()
 * deletes the file.
 */
#include "core/update/update_service.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrlQuery>

#include <stdexcept>

namespace lumora {

namespace {

// Errors of the connection itself: refused, closed, unknown host, lost network.
bool isSocketError(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
        return true;
    default:
        return false;
    }
}

// Errors that Qt derives from an HTTP status (a complete answer arrived).
bool isHttpStatusError(QNetworkReply::NetworkError e)
{
    const int code = static_cast<int>(e);
    // These are Qt's enum values, not HTTP codes: 201 to 299 are content errors, such as 203 for a
    // 404 answer, and 401 to 499 are server errors.
    return (code >= 201 && code < 300) || (code >= 401 && code < 500);
}

// Lets a unique_ptr own a reply, so that leaving the coroutine by any route, a throw included,
// ends the transfer.
struct ReplyDeleter
{
    void operator()(QNetworkReply *reply) const
    {
        // Our handlers point into the coroutine frame that is about to end.
        QObject::disconnect(reply, nullptr, nullptr, nullptr);
        // Aborting can emit signals, which is why the handlers are cut first. Deletion waits for
        // the event loop, so reply code still on the stack can return.
        reply->abort();
        reply->deleteLater();
    }
};
using ReplyPtr = std::unique_ptr<QNetworkReply, ReplyDeleter>;

// Aborting from inside one of the reply's or a timer's handlers would resume the waiting
// coroutine right there, and its end would destroy the objects still emitting. So the abort runs
// from the event loop.
void abortLater(QNetworkReply *reply)
{
    // The reply is the receiver, so the queued call is dropped if the reply is destroyed first.
    QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
}

QNetworkRequest baseRequest(const QUrl &uri, const QByteArray &accept)
{
    QNetworkRequest request(uri);
    request.setRawHeader("Accept", accept);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Redirects are followed only where the trust rule would let a download go.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    // Under this policy a redirect goes on only after redirectAllowed() is emitted, so whoever
    // sends this request must handle redirected().
    return request;
}

int statusOf(QNetworkReply *reply)
{
    // The attribute is missing until response headers arrive, or when the connection fails before
    // that; 0 stands for both.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    return status.isValid() ? status.toInt() : 0;
}

} // namespace

std::optional<QString> updatepaths::localAppData()
{
#ifdef Q_OS_WIN
    const QString dir = qEnvironmentVariable("LOCALAPPDATA");
    if (dir.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(dir);
#else
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME is ignored, as the XDG base directory rules demand, and the folder
    // under HOME is used.
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    const QString home = qEnvironmentVariable("HOME");
    if (home.isEmpty())
        return std::nullopt;
    return QDir::cleanPath(home + QStringLiteral("/.local/share"));
#endif
}

UpdateService::UpdateService(QUrl manifestUri, QNetworkAccessManager *httpClient)
    : m_manifestUri(std::move(manifestUri))
    , m_http(httpClient ? httpClient : new QNetworkAccessManager())
    , m_ownsHttp(httpClient == nullptr)
    , m_versionProvider(std::make_unique<PackageAppVersionProvider>())
{
}

UpdateService::~UpdateService()
{
    // A client passed to the constructor stays with its owner; only the one created there is
    // deleted.
    if (m_ownsHttp)
        delete m_http;
}

void UpdateService::setVersionProvider(std::unique_ptr<PackageAppVersionProvider> provider)
{
    if (provider)
        m_versionProvider = std::move(provider);
}

QString UpdateService::defaultStorageRoot()
{
    const std::optional<QString> base = updatepaths::localAppData();
    if (!base)
        throw UpdateException(updatetext::noStorageFolder);
    return *base + QStringLiteral("/Lumora/updates");
}

QString UpdateService::storageRoot() const
{
    return m_storageRoot.isEmpty() ? defaultStorageRoot() : m_storageRoot;
}

QString UpdateService::packageFolderName(const AppVersion &version)
{
    // The build is in the name because the displayed version omits it: 1.4.2 build 37 gives
    // "1.4.2-37" and shares no folder with build 38.
    return version.displayVersion() + QLatin1Char('-') + QString::number(version.build);
}

QUrl UpdateService::checkUri(const QUrl &manifestUri, const AppVersion &current, qint64 nowMs)
{
    QUrl uri(manifestUri);
    QUrlQuery query(uri);
    // Items of these names already in the manifest address are dropped, so each is sent once;
    // other query items stay.
    for (const char *name : {"current", "build", "t"})
        query.removeAllQueryItems(QString::fromLatin1(name));
    query.addQueryItem(QStringLiteral("current"), current.displayVersion());
    query.addQueryItem(QStringLiteral("build"), QString::number(current.build));
    query.addQueryItem(QStringLiteral("t"), QString::number(nowMs));
    uri.setQuery(query);
    return uri;
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::checkForUpdate(AppVersion current)
{
    // Format errors are only ours to read; the user sees one text for all of them.
    std::optional<UpdateInfo> answer;
    bool malformed = false;
    try {
        answer = co_await fetchManifest(current);
    } catch (const ParseError &) {
        malformed = true;
    }
    if (malformed)
        throw UpdateException(updatetext::manifestInvalid);
    co_return answer;
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::fetchManifest(AppVersion current)
{
    const QUrl uri = checkUri(m_manifestUri, current, QDateTime::currentMSecsSinceEpoch());
    ReplyPtr reply(m_http->get(baseRequest(uri, "application/json")));
    QNetworkReply *r = reply.get();

    // These flags are destroyed before the reply, but its deleter disconnects the handlers before
    // aborting, so none runs with a dangling reference.
    bool timedOut = false;
    bool redirectRefused = false;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, r, [&timedOut, r] {
        timedOut = true;
        abortLater(r);
    });
    QObject::connect(r, &QNetworkReply::redirected, r, [this, &redirectRefused, r](const QUrl &target) {
        if (isTrustedUpdateUri(target, UpdateDelivery::package, m_manifestUri)) {
            Q_EMIT r->redirectAllowed();
        } else {
            redirectRefused = true;
            abortLater(r);
        }
    });
    // Arriving data does not restart this timer: the whole answer, redirects included, must be in
    // within this limit.
    limit.start(m_limits.check);
    co_await r;
    limit.stop();

    const int status = statusOf(r);
    const QNetworkReply::NetworkError error = r->error();
    // Both flags stand for an abort of ours, which the reply reports as an error too, so they are
    // tested before the error code.
    if (timedOut)
        throw UpdateException(updatetext::checkTimeout);
    if (redirectRefused)
        throw UpdateException(updatetext::serverNoAnswer);
    // An HTTP error such as 404 also sets a Qt error. It passes here and ends at the status test,
    // so a server that did answer is not reported as unreachable.
    if (error != QNetworkReply::NoError && !(status != 0 && isHttpStatusError(error)))
        throw UpdateException(isSocketError(error) ? updatetext::serverUnreachable : updatetext::connectionFailed);
    if (status != 200)
        throw UpdateException(updatetext::serverNoAnswer);

    const std::optional<Json> manifest = json::parse(r->readAll());
    if (!manifest || !manifest->is_object())
        throw ParseError(json::ss(updatetext::manifestShape));
    UpdateInfo info = UpdateInfo::fromJson(*manifest, m_manifestUri);
    // The build takes part: 1.4.2+38 is offered to 1.4.2+37, while an equal or older release gives
    // no update.
    if (info.version.compare(current) <= 0)
        co_return std::nullopt;
    co_return info;
}

QCoro::Task<QString> UpdateService::download(UpdateInfo update, ProgressCallback onProgress)
{
    if (update.delivery == UpdateDelivery::appStore)
        throw UpdateException(updatetext::appStoreOnly);

    const QString folder = storageRoot() + QLatin1Char('/') + packageFolderName(update.version);
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot create the update folder " + folder.toStdString());
    const QString filePath = folder + QStringLiteral("/package.zip");
    if (QFile::exists(filePath) && !QFile::remove(filePath))
        throw std::runtime_error("cannot remove an old package " + filePath.toStdString());

    std::exception_ptr failure;
    try {
        co_await fetchPackage(update, filePath, std::move(onProgress));
    } catch (...) {
        failure = std::current_exception();
    }
    // fetchPackage() has ended by now and its files are closed, which Windows needs for the
    // removal. Rethrowing keeps the exception's type for the caller.
    if (failure) {
        // A package that failed any check must never be picked up later.
        QFile::remove(filePath);
        std::rethrow_exception(failure);
    }
    co_return filePath;
}

// Streams the package into filePath, then verifies the finished file. The parameters are taken by
// value, so they live in the coroutine frame across each suspension.
QCoro::Task<void> UpdateService::fetchPackage(UpdateInfo update, QString filePath, ProgressCallback onProgress)
{
    QFile file(filePath);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error("cannot write " + filePath.toStdString() + ": " + file.errorString().toStdString());

    QNetworkRequest request = baseRequest(update.downloadUri, "application/zip");
    ReplyPtr reply(m_http->get(request));
    QNetworkReply *r = reply.get();

    qint64 count = 0;
    bool timedOut = false;
    bool stopped = false;
    // failText holds a message for the user, failure an exception to pass on unchanged. After the
    // wait failure comes first, then failText, then the timeout.
    std::optional<QString> failText;
    std::exception_ptr failure;
    QElapsedTimer sinceReport;

    // One timer serves two limits: it starts with m_limits.head and is restarted with m_limits.gap
    // by headers and data. A slow but steady download therefore goes on, while a stalled one is
    // stopped.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    // The abort is queued, so more signals can arrive before it takes effect; the flag makes the
    // data handlers ignore them.
    const auto stop = [&stopped, r] {
        stopped = true;
        abortLater(r);
    };
    QObject::connect(&watchdog, &QTimer::timeout, r, [&timedOut, &stop] {
        timedOut = true;
        stop();
    });
    QObject::connect(r, &QNetworkReply::redirected, r, [this, &failText, &stop, r](const QUrl &target) {
        if (isTrustedUpdateUri(target, UpdateDelivery::package, m_manifestUri)) {
            Q_EMIT r->redirectAllowed();
        } else {
            failText = updatetext::downloadFailed;
            stop();
        }
    });
    // False once the answer is known to be anything but the package.
    const auto answerIsPackage = [&failText, &stop, r] {
        const int status = statusOf(r);
        if (status == 0 || (status >= 300 && status < 400))
            return true; // not yet known, or a redirect that is followed
        // Without this test the body of an error page would be written to disk as if it were the
        // package.
        if (status != 200) {
            failText = updatetext::downloadFailed;
            stop();
            return false;
        }
        return true;
    };
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [&, r] {
        if (stopped)
            return;
        watchdog.start(m_limits.gap);
        // Called only for its effect: a wrong status stops the transfer as soon as the headers
        // show it.
        answerIsPackage();
    });
    const auto takeChunk = [&, r] {
        if (stopped || !answerIsPackage())
            return;
        watchdog.start(m_limits.gap);
        const QByteArray chunk = r->readAll();
        if (chunk.isEmpty())
            return;
        count += chunk.size();
        // Tested before writing, so the file never outgrows the announced size. With size 5000 and
        // 4096 bytes counted, a chunk of 1000 makes 5096 and ends the download.
        if (count > update.size) {
            failText = updatetext::packageTooLarge;
            stop();
            return;
        }
        if (file.write(chunk) != chunk.size()) {
            failure = std::make_exception_ptr(
                std::runtime_error("cannot write " + filePath.toStdString() + ": " + file.errorString().toStdString()));
            stop();
            return;
        }
        // The first chunk is reported at once because the timer is not yet valid; later ones wait
        // for the interval, so listeners are not called for every chunk.
        if (!sinceReport.isValid() || sinceReport.elapsed() >= m_limits.progressInterval.count()) {
            sinceReport.start();
            if (onProgress) {
                // An exception must not escape through a Qt signal, so it is kept and rethrown
                // after the wait. The division is sound because 0 < count <= update.size holds
                // here.
                try {
                    onProgress(double(count) / double(update.size));
                } catch (...) {
                    failure = std::current_exception();
                    stop();
                }
            }
        }
    };
    QObject::connect(r, &QIODevice::readyRead, r, takeChunk);

    watchdog.start(m_limits.head);
    co_await r;
    if (!stopped && r->error() == QNetworkReply::NoError)
        takeChunk(); // anything that arrived with the end of the answer
    watchdog.stop();

    if (failure)
        std::rethrow_exception(failure);
    if (failText)
        throw UpdateException(*failText);
    if (timedOut)
        throw UpdateException(updatetext::downloadTimeout);
    const QNetworkReply::NetworkError error = r->error();
    const int status = statusOf(r);
    if (error != QNetworkReply::NoError && !(status != 0 && isHttpStatusError(error)))
        throw UpdateException(isSocketError(error) ? updatetext::connectionLost : updatetext::downloadFailed);
    if (status != 200)
        throw UpdateException(updatetext::downloadFailed);
    // Disconnects the handlers, so takeChunk() cannot run while the file is closed and checked. r
    // must not be used from here on.
    reply.reset();

    // QFile buffers its writes, so a full disk may show up only at this point.
    if (!file.flush())
        throw std::runtime_error("cannot write " + filePath.toStdString() + ": " + file.errorString().toStdString());
    file.close();
    // A surplus was stopped during the transfer, so a difference here means a short file.
    if (count != update.size)
        throw UpdateException(updatetext::packageIncomplete);

    // Hash what is on disk, not what was received, yielding between pieces so the window keeps
    // drawing while a large package is read.
    QFile written(filePath);
    if (!written.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read " + filePath.toStdString() + ": " + written.errorString().toStdString());
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // One mebibyte per round: a package of 50 MiB is hashed in 50 pieces, with the event loop
    // running between them.
    constexpr qint64 piece = 1 << 20;
    while (!written.atEnd()) {
        const QByteArray bytes = written.read(piece);
        if (bytes.isEmpty() && written.error() != QFileDevice::NoError)
            throw std::runtime_error("cannot read " + filePath.toStdString());
        hash.addData(bytes);
        if (!written.atEnd())
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    }
    written.close();
    if (QString::fromLatin1(hash.result().toHex()) != update.sha256)
        throw UpdateException(updatetext::packageUnverified);

    // The last chunk may have fallen inside the report interval, so the end is reported after the
    // digest has matched. An exception from the callback still makes download() delete the file.
    if (onProgress)
        onProgress(1.0);
}

} // namespace lumora
