#pragma once

#include "core/json/json.h"
#include "core/network/api_exception.h"
#include "core/network/kept_answers.h"

#include <QCoroTask>
#include <QHash>
#include <QString>
#include <QUrl>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace lumora {

// Sends one JSON request to the API server, retries GETs on gateway errors and lost connections,
// checks the response envelope and turns every failure into an ApiException. GETs go through
// KeptAnswers, so an unchanged answer comes back as a bodiless 304.
class ApiClient
{
public:
    using Token = std::optional<QString>;
    using Body = std::optional<Json>;

    explicit ApiClient(QUrl baseUri, std::chrono::milliseconds timeout = std::chrono::seconds(15),
                       QNetworkAccessManager *httpClient = nullptr);
    ~ApiClient();
    ApiClient(const ApiClient &) = delete;
    ApiClient &operator=(const ApiClient &) = delete;

    QCoro::Task<Json> get(QString path, Token token = std::nullopt);
    QCoro::Task<Json> post(QString path, Body body = std::nullopt, Token token = std::nullopt);
    QCoro::Task<Json> put(QString path, Body body = std::nullopt, Token token = std::nullopt);
    QCoro::Task<Json> del(QString path, Token token = std::nullopt);

    // A complete HTTP answer, not yet checked.
    struct Answer
    {
        int status = 0;
        QByteArray body;
    };
    // GET with the retries of get(), but the answer is handed over unread: callers with large
    // answers read it (unwrap and their record parser) off the UI thread.
    QCoro::Task<Answer> getAnswer(QString path, Token token = std::nullopt);

    const QUrl &baseUri() const { return m_baseUri; }
    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

    // Forgets every kept answer (at sign-out; a GET under another token does it too).
    void forgetAnswers() { m_kept.forget(); }
    // At most this many body bytes are kept, the least recently used go first.
    void setKeptAnswerLimit(qsizetype bytes) { m_kept.setLimit(bytes); }
    qsizetype keptAnswerBytes() const { return m_kept.bytes(); }
    // How many answers came as a 304 and were handed on from the kept ones.
    int reusedAnswers() const { return m_kept.reused(); }

    // The full URL a path resolves to (the base always ends in "/" first).
    QUrl resolve(const QString &path) const;
    // Checks the envelope of one answer; public so the rules can be tested without a server.
    static Json unwrap(int status, const QByteArray &body);

private:
    QCoro::Task<Json> send(QByteArray method, QString path, Token token, Body body);
    QCoro::Task<Answer> exchange(QByteArray method, QString path, Token token, Body body);

    QUrl m_baseUri;
    std::chrono::milliseconds m_timeout;
    QNetworkAccessManager *m_http;
    bool m_ownsHttp;

    KeptAnswers m_kept;
};

} // namespace lumora
