#include "core/network/api_client.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <memory>

namespace lumora {

namespace {

struct Attempt
{
    bool answered = false; // a complete HTTP answer arrived
    int status = 0;
    QByteArray body;
};

bool isGatewayError(int status)
{
    return status == 502 || status == 503 || status == 504;
}

// Errors where no complete answer reached us: connection, proxy and protocol failures.
bool isTransportError(QNetworkReply::NetworkError e)
{
    const int code = static_cast<int>(e);
    return (code >= 1 && code < 200) || (code >= 300 && code < 400);
}

} // namespace

ApiClient::ApiClient(QUrl baseUri, std::chrono::milliseconds timeout, QNetworkAccessManager *httpClient)
    : m_baseUri(std::move(baseUri))
    , m_timeout(timeout)
    , m_http(httpClient ? httpClient : new QNetworkAccessManager())
    , m_ownsHttp(httpClient == nullptr)
{
    // No cookies and no cache: every call stands on its own.
    m_http->setCookieJar(nullptr);
}

ApiClient::~ApiClient()
{
    if (m_ownsHttp)
        delete m_http;
}

QUrl ApiClient::resolve(const QString &path) const
{
    QString base = m_baseUri.toString();
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return QUrl(base).resolved(QUrl(path));
}

QCoro::Task<Json> ApiClient::get(QString path, Token token)
{
    co_return co_await send("GET", std::move(path), std::move(token), std::nullopt);
}

QCoro::Task<Json> ApiClient::post(QString path, Body body, Token token)
{
    co_return co_await send("POST", std::move(path), std::move(token), std::move(body));
}

QCoro::Task<Json> ApiClient::put(QString path, Body body, Token token)
{
    co_return co_await send("PUT", std::move(path), std::move(token), std::move(body));
}

QCoro::Task<Json> ApiClient::del(QString path, Token token)
{
    co_return co_await send("DELETE", std::move(path), std::move(token), std::nullopt);
}

QCoro::Task<Json> ApiClient::send(QByteArray method, QString path, Token token, Body body)
{
    const int attempts = method == "GET" ? 3 : 1;
    const QByteArray payload = body ? json::dump(*body) : QByteArray();

    for (int attempt = 1;; ++attempt) {
        const bool last = attempt >= attempts;

        QNetworkRequest request(resolve(path));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        request.setRawHeader("User-Agent", "Lumora/" + QSysInfo::productType().toUtf8());
        if (token)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

        QNetworkReply *reply = body ? m_http->sendCustomRequest(request, method, payload)
                                    : m_http->sendCustomRequest(request, method);
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply,
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        // One limit for the attempt as a whole, from sending to the last byte of the body.
        QTimer::singleShot(m_timeout, reply, [reply] { reply->abort(); });
        co_await reply;

        Attempt result;
        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (statusAttr.isValid() && !isTransportError(reply->error())) {
            result.answered = true;
            result.status = statusAttr.toInt();
            result.body = reply->readAll();
        }
        guard.reset();

        if (!result.answered) {
            if (last)
                throw ApiException(apitext::unreachable, std::nullopt, true);
            co_await QCoro::sleepFor(std::chrono::milliseconds(attempt * 400));
            continue;
        }
        if (!last && isGatewayError(result.status)) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(attempt * 400));
            continue;
        }
        co_return unwrap(result.status, result.body);
    }
}

Json ApiClient::unwrap(int status, const QByteArray &body)
{
    const std::optional<Json> parsed = json::parse(body);
    const bool ok = status >= 200 && status <= 299;
    if (parsed && parsed->is_object()) {
        const Json &envelope = *parsed;
        const Json *success = json::member(envelope, "success");
        if (ok && success && success->is_boolean() && success->get<bool>()) {
            const Json *data = json::member(envelope, "data");
            return data && data->is_object() ? *data : Json::object();
        }
        const Json *message = json::member(envelope, "message");
        QString text = apitext::notDone;
        if (message && message->is_string() && !json::textForm(*message).trimmed().isEmpty())
            text = json::textForm(*message);
        throw ApiException(text, status, false);
    }
    throw ApiException(ok ? apitext::invalidAnswer : apitext::httpFailure(status), status, false);
}

} // namespace lumora
