#include "core/network/api_client.h"

#include <QCoroNetworkReply>
#include <QCoroTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSysInfo>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>

namespace lumora {

namespace {

struct Attempt
{
    bool answered = false; // a complete HTTP answer arrived
    int status = 0;
    QByteArray body;
    QByteArray etag;
};

bool isGatewayError(int status)
{
    return status == 502 || status == 503 || status == 504;
}

// Failures where no complete answer reached us. Qt also reports HTTP statuses as errors (400 as
// ProtocolInvalidOperationError, 404 as ContentNotFoundError, ...): those are answers.
bool isTransportError(QNetworkReply::NetworkError e)
{
    switch (e) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ContentReSendError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return false;
    }
}

// Qt accepts a body that ends early when the server closes the connection; the declared length
// tells. (A compressed body is checked by the decompressor instead.)
bool bodyIsComplete(QNetworkReply *reply, const QByteArray &body)
{
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    if (!encoding.isEmpty() && encoding != "identity")
        return true;
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    return !length.isValid() || body.size() >= length.toLongLong();
}

// A request body that can be read once only. When a connection drops after the request went out,
// Qt quietly sends the request again on a new one; with a body it cannot rewind it fails with
// ContentReSendError instead, so a change is never sent twice. Qt seeks only to send again.
class OneShotBody : public QIODevice
{
public:
    explicit OneShotBody(QByteArray data)
        : m_data(std::move(data))
    {
        open(QIODevice::ReadOnly);
    }
    qint64 size() const override { return m_data.size(); }
    bool seek(qint64) override { return false; }
    bool reset() override { return false; }

protected:
    qint64 readData(char *out, qint64 max) override
    {
        const qint64 n = qMin(max, qint64(m_data.size()) - m_read);
        if (n <= 0)
            return n == 0 ? 0 : -1;
        std::memcpy(out, m_data.constData() + m_read, size_t(n));
        m_read += n;
        return n;
    }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    QByteArray m_data;
    qint64 m_read = 0;
};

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

QCoro::Task<ApiClient::Answer> ApiClient::getAnswer(QString path, Token token)
{
    co_return co_await exchange("GET", std::move(path), std::move(token), std::nullopt);
}

QCoro::Task<Json> ApiClient::send(QByteArray method, QString path, Token token, Body body)
{
    const Answer answer = co_await exchange(std::move(method), std::move(path), std::move(token), std::move(body));
    co_return unwrap(answer.status, answer.body);
}

QCoro::Task<ApiClient::Answer> ApiClient::exchange(QByteArray method, QString path, Token token, Body body)
{
    const bool isGet = method == "GET";
    const int attempts = isGet ? 3 : 1;
    const QByteArray payload = body ? json::dump(*body) : QByteArray();

    KeptAnswers::Ticket ticket;
    if (isGet)
        ticket = m_kept.before(resolve(path).toString(QUrl::FullyEncoded), token);

    for (int attempt = 1;; ++attempt) {
        const bool last = attempt >= attempts;

        QNetworkRequest request(resolve(path));
        request.setRawHeader("Accept", "application/json");
        request.setRawHeader("Content-Type", "application/json; charset=utf-8");
        request.setRawHeader("User-Agent", "Lumora/" + QSysInfo::productType().toUtf8());
        if (token)
            request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        if (!ticket.sent.etag.isEmpty())
            request.setRawHeader("If-None-Match", ticket.sent.etag);
        request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
        request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
        // The API never redirects: a 3xx is answered like any other status, so the token is
        // never sent on to another host.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

        QNetworkReply *reply = nullptr;
        if (attempts == 1) {
            auto *device = new OneShotBody(payload);
            reply = m_http->sendCustomRequest(request, method, device);
            device->setParent(reply);
        } else {
            reply = m_http->sendCustomRequest(request, method);
        }
        std::unique_ptr<QNetworkReply, void (*)(QNetworkReply *)> guard(reply,
                                                                        [](QNetworkReply *r) { r->deleteLater(); });
        // One limit for the attempt as a whole, from sending to the last byte of the body.
        QTimer::singleShot(m_timeout, reply, [reply] { reply->abort(); });
        co_await reply;

        Attempt result;
        const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (statusAttr.isValid() && !isTransportError(reply->error())) {
            result.body = reply->readAll();
            result.answered = bodyIsComplete(reply, result.body);
            result.status = statusAttr.toInt();
            result.etag = reply->rawHeader("ETag").trimmed();
        } else if (reply->error() == QNetworkReply::ContentReSendError && statusAttr.toInt() >= 300
                   && statusAttr.toInt() <= 399) {
            // A 307/308 to a change: Qt wants to send the body again and cannot. The redirect
            // is the answer; its body does not matter.
            result.answered = true;
            result.status = statusAttr.toInt();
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
        if (isGet) {
            KeptAnswers::Answer settled
                = m_kept.after(std::move(ticket), {result.status, std::move(result.body)}, result.etag);
            co_return Answer{settled.status, std::move(settled.body)};
        }
        co_return Answer{result.status, std::move(result.body)};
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
