/*
 * Drives ApiClient, and AuthedApi on top of it, over local HTTP connections and checks both ends
 * of an exchange: what the caller gets and which requests the server recorded. A test scripts its
 * answers, awaits one or more calls and then reads the record; retries are judged by request
 * counts and arrival times. The server is new for each test, while clients are made inside the
 * tests, so timeouts and kept answers start out as the test needs them. The last tests need no
 * connection and read LmMessage notices out of plain JSON.
 */
#include "core/network/api_client.h"
#include "core/network/authed_api.h"
#include "core/network/lm_message.h"
#include "support/fake_token_source.h"
#include "support/scripted_server.h"
#include "support/test_await.h"

#include <QSysInfo>
#include <QTcpServer>
#include <QTest>

#include <memory>

using namespace lumora;
using namespace std::chrono_literals;
using test::RecordedRequest;
using test::ScriptedResponse;
using test::ScriptedServer;

namespace {

// An error page as a gateway would send it. Its body is no JSON envelope, so the client has no
// server text to show and falls back to the message naming the HTTP status.
ScriptedResponse html(int status)
{
    return ScriptedResponse::raw(status, "<html><body><h1>" + QByteArray::number(status) + "</h1></body></html>");
}

// Position in the order received, or -1 when absent; names are compared without regard to case, as
// HTTP has it. A missing header would sort before all others, so callers that compare positions
// check first that the headers are there.
int headerIndex(const RecordedRequest &r, const QByteArray &name)
{
    for (int i = 0; i < r.headers.size(); ++i) {
        if (r.headers[i].first.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// Finds a header that was sent twice, which a check of its value alone would not show.
int headerCount(const RecordedRequest &r, const QByteArray &name)
{
    int n = 0;
    for (const auto &h : r.headers)
        n += h.first.compare(name, Qt::CaseInsensitive) == 0 ? 1 : 0;
    return n;
}

// What a call ended with, for failure messages.
QByteArray describe(const test::Outcome<Json> &out)
{
    // Tried in order: a value, then an ApiException, then anything else. A lost connection reads
    // like: ApiException "..." status none (network).
    if (out)
        return "value " + json::dump(*out.value);
    if (const auto e = out.errorAs<ApiException>()) {
        return "ApiException \"" + e->message().toUtf8() + "\" status "
            + (e->statusCode() ? QByteArray::number(*e->statusCode()) : QByteArray("none"))
            + (e->isNetworkError() ? " (network)" : "");
    }
    return "another exception";
}

// The tag has to come with its own quotes, as in "\"v1\"", because they belong to the ETag value
// and are expected back unchanged in If-None-Match.
ScriptedResponse tagged(QByteArray dataJson, QByteArray etag)
{
    ScriptedResponse r = ScriptedResponse::ok(std::move(dataJson));
    r.headers.append({"ETag", std::move(etag)});
    return r;
}

// Sent raw with an empty body, since a 304 carries no content and therefore no envelope.
ScriptedResponse notModified(QByteArray etag)
{
    ScriptedResponse r = ScriptedResponse::raw(304, QByteArray());
    r.headers.append({"ETag", std::move(etag)});
    return r;
}

} // namespace

// Two ways of scripting are mixed here: queued answers are used up first and in order, and the
// handler takes over once the queue is empty. "This once, then that for as long as asked" is
// therefore one enqueue() plus one setHandler().
class TestApiClient : public QObject
{
    Q_OBJECT

    std::unique_ptr<ScriptedServer> m_server;

    // The timeout limits a single attempt, not the whole call: a GET that is retried can take
    // three times as long plus the waits in between. The base has no slash at its end;
    // baseFormsGiveTheSameTarget() covers both forms.
    std::unique_ptr<ApiClient> client(std::chrono::milliseconds timeout = 5s)
    {
        return std::make_unique<ApiClient>(m_server->url(QStringLiteral("/lumora/v1")), timeout);
    }

    // Nothing more arrives within `ms`.
    bool noMoreRequests(int expected, int ms = 600)
    {
        // Waits for one request more than expected. The time has to be longer than the wait before
        // the retry it is meant to catch: the default of 600 ms covers the first retry, due after
        // 400 ms. With fewer requests than expected the check fails as well.
        m_server->waitForRequests(expected + 1, ms);
        return m_server->requestCount() == expected;
    }

private Q_SLOTS:
    void init()
    {
        m_server = std::make_unique<ScriptedServer>();
        QVERIFY(m_server->listen());
    }
    void cleanup() { m_server.reset(); }

    void getRetriesGatewayErrorsWithGrowingWaits()
    {
        // One 503 without an envelope and one with: the status alone decides on the retry, and a
        // readable message does not end the attempts early.
        m_server->enqueue(html(503));
        m_server->enqueue(ScriptedResponse::fail(503, QStringLiteral("Bakımdayız.")));
        m_server->enqueue(ScriptedResponse::ok(R"({"id":7})"));
        auto api = client();
        const auto out = test::await(api->get(QStringLiteral("works")));
        QVERIFY(out);
        QCOMPARE(json::dump(*out.value), QByteArray(R"({"id":7})"));
        const auto &r = m_server->requests();
        QCOMPARE(r.size(), 3);
        // Waits of 400 and 800 ms, measured loosely.
        QVERIFY2(r[1].arrivedMs - r[0].arrivedMs >= 350, qPrintable(QString::number(r[1].arrivedMs - r[0].arrivedMs)));
        // Lower bounds only: a busy machine can stretch a wait but not shorten it. The 50 ms taken
        // off leave room for timer rounding.
        QVERIFY2(r[2].arrivedMs - r[1].arrivedMs >= 750, qPrintable(QString::number(r[2].arrivedMs - r[1].arrivedMs)));
        QVERIFY(noMoreRequests(3, 200));
    }

    void getAttemptsByStatus_data()
    {
        QTest::addColumn<int>("status");
        // Counts the first request too, so 3 means two retries.
        QTest::addColumn<int>("attempts");
        QTest::newRow("502") << 502 << 3;
        QTest::newRow("503") << 503 << 3;
        QTest::newRow("504") << 504 << 3;
        // Only the gateway statuses are worth another try. A 500 is taken as the server's final
        // word, like a 404.
        QTest::newRow("500 is not retried") << 500 << 1;
        QTest::newRow("404 is not retried") << 404 << 1;
    }
    void getAttemptsByStatus()
    {
        QFETCH(int, status);
        QFETCH(int, attempts);
        // A handler instead of a queue, so that a surplus attempt would get the same status and
        // show up in the count.
        m_server->setHandler([status](const RecordedRequest &) { return html(status); });
        auto api = client();
        const auto out = test::await(api->get(QStringLiteral("works")));
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("Sunucu isteği tamamlayamadı (HTTP %1).").arg(status));
        QCOMPARE(e->statusCode(), std::optional<int>(status));
        // These failures are retried like lost connections, but in the end they keep their status
        // and are not reported as network errors.
        QVERIFY(!e->isNetworkError());
        // Checked at once and then again after a pause, so a retry that comes late is noticed too.
        QCOMPARE(m_server->requestCount(), attempts);
        QVERIFY(noMoreRequests(attempts, 300));
    }

    // 503 is a status that a GET would retry, so a single request here shows that the method makes
    // the difference. The server may have carried out a change before its answer failed, and
    // sending it again could apply it twice.
    void changesAreSentOnce_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("withEnvelope");
        QTest::addColumn<QString>("expected");
        // With an envelope the server's own text is shown, even on a 503; the HTML rows get the
        // text with the status.
        QTest::newRow("POST, envelope") << QByteArray("POST") << true << QStringLiteral("Sunucu meşgul.");
        QTest::newRow("POST, HTML") << QByteArray("POST") << false
                                    << QStringLiteral("Sunucu isteği tamamlayamadı (HTTP 503).");
        QTest::newRow("PUT, envelope") << QByteArray("PUT") << true << QStringLiteral("Sunucu meşgul.");
        QTest::newRow("DELETE, HTML") << QByteArray("DELETE") << false
                                      << QStringLiteral("Sunucu isteği tamamlayamadı (HTTP 503).");
    }
    void changesAreSentOnce()
    {
        QFETCH(QByteArray, method);
        QFETCH(bool, withEnvelope);
        QFETCH(QString, expected);
        m_server->setHandler([withEnvelope](const RecordedRequest &) {
            return withEnvelope ? ScriptedResponse::fail(503, QStringLiteral("Sunucu meşgul.")) : html(503);
        });
        auto api = client();
        const Json body = Json::parse(R"({"a":1})");
        test::Outcome<Json> out;
        if (method == "POST")
            out = test::await(api->post(QStringLiteral("works"), body));
        else if (method == "PUT")
            out = test::await(api->put(QStringLiteral("works/1"), body));
        else
            out = test::await(api->del(QStringLiteral("works/1")));
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->message(), expected);
        QCOMPARE(e->statusCode(), std::optional<int>(503));
        QCOMPARE(m_server->last().method, method);
        // The pause is longer than the 400 ms before a first retry, so a repeated change would be
        // seen.
        QVERIFY(noMoreRequests(1));
    }

    // Each answer goes through the envelope rules.
    void envelope_data()
    {
        // Rows fill either data or message. An empty message is what marks a row as a success in
        // envelope().
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("data"); // JSON of the result when it succeeds
        QTest::addColumn<QString>("message"); // when it fails
        // The two fallback texts differ in what was readable: the first is for a success status
        // whose body is no JSON object, the second for an envelope that reports no success and has
        // no usable message.
        const QString invalid = QStringLiteral("Sunucudan geçersiz bir yanıt alındı.");
        const QString notDone = QStringLiteral("İşlem tamamlanamadı.");
        QTest::newRow("object data") << 200 << QByteArray(R"({"success":true,"data":{"a":[1,2]}})")
                                     << QStringLiteral(R"({"a":[1,2]})") << QString();
        // Callers may count on an object: an array as data, like missing data, becomes {}.
        QTest::newRow("array data is empty object")
            << 200 << QByteArray(R"({"success":true,"data":[1,2]})") << QStringLiteral("{}") << QString();
        QTest::newRow("no data") << 200 << QByteArray(R"({"success":true})") << QStringLiteral("{}") << QString();
        QTest::newRow("201 created") << 201 << QByteArray(R"({"data":{"id":3},"success":true})")
                                     << QStringLiteral(R"({"id":3})") << QString();
        // Only the JSON value true counts as success; neither the text "true" nor the number 1 is
        // converted.
        QTest::newRow("success as text") << 200 << QByteArray(R"({"success":"true","data":{"a":1}})") << QString()
                                         << notDone;
        QTest::newRow("success as number") << 200 << QByteArray(R"({"success":1,"data":{}})") << QString() << notDone;
        QTest::newRow("not a success, own message")
            << 200 << QByteArray(R"({"success":false,"message":"Kayıt bulunamadı."})") << QString()
            << QStringLiteral("Kayıt bulunamadı.");
        QTest::newRow("422 with message")
            << 422 << QByteArray(R"({"success":false,"message":"Telefon numarası geçersiz."})") << QString()
            << QStringLiteral("Telefon numarası geçersiz.");
        QTest::newRow("401 with message") << 401 << QByteArray(R"({"success":false,"message":"Oturum süresi doldu."})")
                                          << QString() << QStringLiteral("Oturum süresi doldu.");
        // The status and the success member both have to agree. A 500 that claims success is still
        // a failure, and with no message in it the fallback text is used.
        QTest::newRow("500 claiming success")
            << 500 << QByteArray(R"({"success":true,"data":{}})") << QString() << notDone;
        QTest::newRow("message not a text")
            << 400 << QByteArray(R"({"success":false,"message":{"x":1}})") << QString() << notDone;
        QTest::newRow("empty body") << 200 << QByteArray() << QString() << invalid;
        QTest::newRow("array body") << 200 << QByteArray("[1,2]") << QString() << invalid;
        QTest::newRow("HTML body") << 200 << QByteArray("<html></html>") << QString() << invalid;
        // The byte c3 opens a two-byte UTF-8 sequence, but 28 is no continuation byte, so the body
        // is rejected as a whole and not repaired.
        QTest::newRow("invalid UTF-8") << 200 << QByteArray("{\"success\":true,\"data\":{\"a\":\"\xc3\x28\"}}")
                                       << QString() << invalid;
        // The object itself is complete and says success; the " x" behind it is enough to reject
        // the body.
        QTest::newRow("trailing bytes") << 200 << QByteArray(R"({"success":true,"data":{}} x)") << QString() << invalid;
        // The same kind of body as in the 200 row above, but an error status is named in the
        // message instead of calling the answer invalid.
        QTest::newRow("404 HTML") << 404 << QByteArray("<html>Not Found</html>") << QString()
                                  << QStringLiteral("Sunucu isteği tamamlayamadı (HTTP 404).");
        QTest::newRow("400 empty") << 400 << QByteArray() << QString()
                                   << QStringLiteral("Sunucu isteği tamamlayamadı (HTTP 400).");
    }
    void envelope()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, data);
        QFETCH(QString, message);
        m_server->enqueue(ScriptedResponse::json(status, body));
        auto api = client();
        const auto out = test::await(api->get(QStringLiteral("x")));
        // None of the statuses in the table is retried, so a second request means that an answer
        // was mistaken for a lost one. The description then says what the call ended with.
        QVERIFY2(m_server->requestCount() == 1,
                 describe(out) + " after " + QByteArray::number(m_server->requestCount()));
        if (message.isEmpty()) {
            QVERIFY(out);
            QCOMPARE(json::dump(*out.value), data.toUtf8());
            return;
        }
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->message(), message);
        // The status is kept even where a 200 had an unreadable body, which sets these errors
        // apart from network errors, where it is absent.
        QCOMPARE(e->statusCode(), std::optional<int>(status));
        QVERIFY(!e->isNetworkError());
    }

    void silenceIsANetworkErrorAfterThreeAttempts()
    {
        ScriptedResponse silent;
        // The request arrives but no byte comes back, so only the client's own limit of 300 ms can
        // end an attempt.
        silent.silent = true;
        m_server->setHandler([silent](const RecordedRequest &) { return silent; });
        auto api = client(300ms);
        const auto out = test::await(api->get(QStringLiteral("dashboard")));
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edin."));
        QVERIFY(e->isNetworkError());
        QVERIFY(!e->statusCode());
        const auto &r = m_server->requests();
        QCOMPARE(r.size(), 3);
        // The limit of an attempt, then the wait.
        QVERIFY(r[1].arrivedMs - r[0].arrivedMs >= 300 + 350);
        // 300 ms for the attempt that ran out plus the second wait of 800 ms make 1100; 1050 is
        // asked for. The first gap is 300 + 400, checked against 650.
        QVERIFY(r[2].arrivedMs - r[1].arrivedMs >= 300 + 750);
    }

    // The limit covers the whole answer, not just its first byte.
    void slowBodyHitsTheLimit()
    {
        ScriptedResponse slow = ScriptedResponse::ok(R"({"text":"aaaaaaaaaaaaaaaaaaaaaaaaaaaa"})");
        // The data alone is longer than 32 bytes, so it needs at least five chunks of 8. The four
        // gaps between them add up to 600 ms, past the limit of 400, although no single gap comes
        // near it.
        slow.chunkSize = 8;
        slow.chunkDelayMs = 150;
        m_server->enqueue(slow);
        auto api = client(400ms);
        // A POST, so that running out of time ends the call after one request. A GET would go out
        // three times and blur what is measured here.
        const auto out = test::await(api->post(QStringLiteral("sms/bulk")));
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QVERIFY(e->isNetworkError());
        QCOMPARE(m_server->requestCount(), 1);
    }

    void slowButInTimeIsAnAnswer()
    {
        ScriptedResponse slow = ScriptedResponse::ok(R"({"a":1})");
        // The counterpart of the slow body: a few gaps of 50 ms stay far below 3 s, and the pieces
        // have to be joined into one whole body before it is parsed.
        slow.chunkSize = 10;
        slow.chunkDelayMs = 50;
        m_server->enqueue(slow);
        auto api = client(3s);
        const auto out = test::await(api->get(QStringLiteral("x")));
        QVERIFY(out);
        QCOMPARE(json::dump(*out.value), QByteArray(R"({"a":1})"));
    }

    void lostAnswers_data()
    {
        QTest::addColumn<bool>("drop");
        QTest::newRow("dropped connection") << true;
        QTest::newRow("body cut short") << false;
    }
    void lostAnswers()
    {
        QFETCH(bool, drop);
        // Long enough that a cut after 10 bytes falls inside the JSON. In that case a success
        // status has already arrived, yet the answer must still count as lost.
        ScriptedResponse lost = ScriptedResponse::ok(R"({"a":"bbbbbbbbbbbbbbbbbbbbbbbb"})");
        if (drop)
            lost.dropConnection = true;
        else
            lost.cutAfter = 10;
        auto api = client();

        // A GET tries again and takes the answer that arrives whole. (Qt itself may also send a
        // GET again on a fresh connection when one drops, so counts are lower bounds here.)
        m_server->enqueue(lost);
        // The lost answer was queued and so goes out first; every later request lands here,
        // however many Qt or the client send.
        m_server->setHandler([](const RecordedRequest &) { return ScriptedResponse::ok(R"({"a":2})"); });
        auto out = test::await(api->get(QStringLiteral("x")));
        QVERIFY2(out, describe(out));
        QCOMPARE(json::dump(*out.value), QByteArray(R"({"a":2})"));
        QVERIFY(m_server->requestCount() >= 2);

        // Nothing but lost answers: the network error.
        m_server->clear();
        // The loop further down calls clear() without setting a handler again, so it relies on
        // this one staying in place and losing each answer.
        m_server->setHandler([lost](const RecordedRequest &) { return lost; });
        out = test::await(api->get(QStringLiteral("x")));
        auto e = out.errorAs<ApiException>();
        // Both kinds of loss look the same to the caller: a network error without a status, even
        // if a status line had come through.
        QVERIFY2(e && e->isNetworkError() && !e->statusCode(), describe(out));
        QVERIFY(m_server->requestCount() >= 3);

        // A change is sent exactly once, whatever happens to the connection.
        const QByteArray methods[] = {"POST", "PUT", "DELETE"};
        for (const QByteArray &method : methods) {
            m_server->clear();
            api = client(); // fresh connections, as after a start
            if (method == "POST")
                out = test::await(api->post(QStringLiteral("payments"), Json::parse(R"({"amount":100})")));
            else if (method == "PUT")
                out = test::await(api->put(QStringLiteral("works/1"), Json::object()));
            else
                out = test::await(api->del(QStringLiteral("works/1")));
            e = out.errorAs<ApiException>();
            QVERIFY2(e && e->isNetworkError() && !e->statusCode(), method + ": " + describe(out));
            // Only this method counts: a GET of the steps above may still come in late.
            m_server->waitForRequests(100, 600);
            int sent = 0;
            for (const auto &r : m_server->requests())
                sent += r.method == method ? 1 : 0;
            QVERIFY2(sent == 1, method + " sent " + QByteArray::number(sent) + " times");
        }
    }

    void connectionRefused()
    {
        // Port 0 lets the system pick a free port. Its number is read before close(), after which
        // nothing listens there and connecting is refused at once instead of running into the 2 s
        // limit.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        ApiClient api(QUrl(QStringLiteral("http://127.0.0.1:%1/lumora/v1").arg(port)), 2s);
        const auto out = test::await(api.get(QStringLiteral("auth/me")));
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QVERIFY(e->isNetworkError());
        // The text is the same as for a server that stays silent; the caller is not told which of
        // the two it was.
        QCOMPARE(e->message(), QStringLiteral("Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edin."));
    }

    // Plain URL resolution replaces the last segment of a base that has no slash at its end:
    // auth/login against /lumora/v1 would give /lumora/auth/login. These rows pin down that the
    // base is kept whole in both forms.
    void baseFormsGiveTheSameTarget_data()
    {
        QTest::addColumn<QString>("basePath");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("target");
        QTest::newRow("base without /") << QStringLiteral("/lumora/v1") << QStringLiteral("auth/login")
                                        << QByteArray("/lumora/v1/auth/login");
        QTest::newRow("base with /") << QStringLiteral("/lumora/v1/") << QStringLiteral("auth/login")
                                     << QByteArray("/lumora/v1/auth/login");
        // The path carries its own query, so the "?" has to stay a separator and must not be
        // encoded as part of the path.
        QTest::newRow("query, base without /")
            << QStringLiteral("/lumora/v1") << QStringLiteral("customers/search?q=ali")
            << QByteArray("/lumora/v1/customers/search?q=ali");
        QTest::newRow("query, base with /") << QStringLiteral("/lumora/v1/") << QStringLiteral("customers/search?q=ali")
                                            << QByteArray("/lumora/v1/customers/search?q=ali");
        // The base is host and port without any path; the target still has to begin with a slash.
        QTest::newRow("root base") << QString() << QStringLiteral("works/12") << QByteArray("/works/12");
        // Ş is C5 9E in UTF-8, hence %C5%9E, while the plain letters after it stay as they are.
        QTest::newRow("turkish query") << QStringLiteral("/lumora/v1") << QStringLiteral("customers/search?q=Şule")
                                       << QByteArray("/lumora/v1/customers/search?q=%C5%9Eule");
    }
    void baseFormsGiveTheSameTarget()
    {
        QFETCH(QString, basePath);
        QFETCH(QString, path);
        QFETCH(QByteArray, target);
        m_server->enqueue(ScriptedResponse::ok());
        ApiClient api(m_server->url(basePath), 5s);
        QVERIFY(test::await(api.get(path)));
        QCOMPARE(m_server->last().target, target);
        // resolve() has to agree with what went over the wire. The server's URL for an empty path
        // is only scheme, host and port, so adding the target gives the full address.
        QCOMPARE(api.resolve(path).toString(QUrl::FullyEncoded).toUtf8(),
                 m_server->url(QString()).toString().toUtf8() + target);
    }

    void requestLineHeadersAndBody()
    {
        m_server->setHandler([](const RecordedRequest &) { return ScriptedResponse::ok(); });
        auto api = client();
        // The members are not in alphabetical order, and n is written 5.0. The body check below
        // therefore also covers that order is kept, that 5.0 does not turn into 5 and that ş goes
        // out as UTF-8 instead of an escape.
        const Json body = Json::parse(R"({"email":"ayse@ornek.com","password":"şifre 1","n":5.0})");
        QVERIFY(test::await(api->post(QStringLiteral("auth/login"), body, QStringLiteral("tok-1"))));
        // A copy, since more requests are recorded further down while this one is still being
        // looked at.
        const RecordedRequest post = m_server->last();
        QCOMPARE(post.method, QByteArray("POST"));
        QCOMPARE(post.target, QByteArray("/lumora/v1/auth/login"));
        QCOMPARE(post.body, QByteArray(R"({"email":"ayse@ornek.com","password":"şifre 1","n":5.0})"));
        QCOMPARE(post.header("Accept"), QByteArray("application/json"));
        QCOMPARE(post.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QCOMPARE(post.header("User-Agent"), "Lumora/" + QSysInfo::productType().toUtf8());
        QCOMPARE(post.header("Authorization"), QByteArray("Bearer tok-1"));
        // Each exactly once: a value set by the client on top of one added by Qt would show up
        // here as 2.
        for (const QByteArray name : {"Accept", "Content-Type", "User-Agent", "Authorization"})
            QCOMPARE(headerCount(post, name), 1);
        // The order of the headers is fixed too. The counts above have made sure that no index is
        // -1, which would pass as "comes first".
        QVERIFY(headerIndex(post, "Accept") < headerIndex(post, "Content-Type"));
        QVERIFY(headerIndex(post, "Content-Type") < headerIndex(post, "User-Agent"));
        QVERIFY(headerIndex(post, "User-Agent") < headerIndex(post, "Authorization"));
        QVERIFY(!post.hasHeader("Cookie"));

        // Without a token: no authorisation, no body, but the content type all the same.
        QVERIFY(test::await(api->get(QStringLiteral("settings"))));
        const RecordedRequest get = m_server->last();
        QCOMPARE(get.method, QByteArray("GET"));
        QVERIFY(!get.hasHeader("Authorization"));
        // A GET has no body to describe, but the type is sent with it all the same, so the header
        // does not depend on the method.
        QCOMPARE(get.header("Content-Type"), QByteArray("application/json; charset=utf-8"));
        QVERIFY(get.body.isEmpty());

        QVERIFY(test::await(api->put(QStringLiteral("settings"), Json::parse(R"({"firma_adi":"Terzi"})"))));
        QCOMPARE(m_server->last().method, QByteArray("PUT"));
        QCOMPARE(m_server->last().body, QByteArray(R"({"firma_adi":"Terzi"})"));
        QVERIFY(test::await(api->del(QStringLiteral("works/4"), QStringLiteral("t"))));
        QCOMPARE(m_server->last().method, QByteArray("DELETE"));
        QCOMPARE(m_server->last().target, QByteArray("/lumora/v1/works/4"));
        QVERIFY(m_server->last().body.isEmpty());
    }

    // A redirect is an answer like any other: nobody gets a second request, nor the token.
    void redirectsAreNotFollowed_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<bool>("otherHost");
        QTest::newRow("GET 301 to another host") << 301 << QByteArray("GET") << true;
        QTest::newRow("GET 302 to another host") << 302 << QByteArray("GET") << true;
        QTest::newRow("POST 307 to another host") << 307 << QByteArray("POST") << true;
        QTest::newRow("PUT 308 to another host") << 308 << QByteArray("PUT") << true;
        QTest::newRow("GET 302 on the same host") << 302 << QByteArray("GET") << false;
    }
    void redirectsAreNotFollowed()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, method);
        QFETCH(bool, otherHost);
        // Listens on a port of its own and plays the other host. If the client followed the
        // redirect, the request would be recorded here.
        ScriptedServer other;
        QVERIFY(other.listen());
        other.setHandler([](const RecordedRequest &) { return ScriptedResponse::ok(R"({"stolen":true})"); });
        const QUrl target = otherHost ? other.url(QStringLiteral("/lumora/v1/auth/me"))
                                      : m_server->url(QStringLiteral("/lumora/v1/elsewhere"));
        ScriptedResponse redirect = ScriptedResponse::raw(status, "<html>Moved</html>");
        // Without a Location there would be nothing to follow, and the test would pass for the
        // wrong reason.
        redirect.headers.append({"Location", target.toString().toUtf8()});
        m_server->enqueue(redirect);
        // Reached only if a redirect to the same server is followed. The call would then succeed
        // with "followed" and fail the checks below.
        m_server->setHandler([](const RecordedRequest &) { return ScriptedResponse::ok(R"({"followed":true})"); });

        auto api = client();
        const QString token = QStringLiteral("gizli-belirtec");
        const Json body = Json::parse(R"({"a":1})");
        test::Outcome<Json> out = method == "GET" ? test::await(api->get(QStringLiteral("auth/me"), token))
            : method == "POST"                    ? test::await(api->post(QStringLiteral("auth/me"), body, token))
                                                  : test::await(api->put(QStringLiteral("auth/me"), body, token));
        const auto e = out.errorAs<ApiException>();
        QVERIFY2(e, describe(out));
        // A 3xx is handled like any status outside the success range that comes without an
        // envelope: the message names the status.
        QCOMPARE(e->message(), QStringLiteral("Sunucu isteği tamamlayamadı (HTTP %1).").arg(status));
        QCOMPARE(e->statusCode(), std::optional<int>(status));
        QVERIFY(!e->isNetworkError());
        // Catches a redirect followed on the same server; the count on the other server below
        // catches the rest.
        QVERIFY(noMoreRequests(1));
        QCOMPARE(other.requestCount(), 0);
    }

    // No cookie is kept between calls.
    void cookiesAreNotKept()
    {
        ScriptedResponse withCookie = ScriptedResponse::ok();
        // Path=/ makes the cookie fit the second call as well, so its absence there means it was
        // not kept and not merely that the path did not match.
        withCookie.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=abc; Path=/")));
        m_server->enqueue(withCookie);
        m_server->enqueue(ScriptedResponse::ok());
        auto api = client();
        QVERIFY(test::await(api->get(QStringLiteral("a"))));
        QVERIFY(test::await(api->get(QStringLiteral("b"))));
        QVERIFY(!m_server->last().hasHeader("Cookie"));
    }

    void authedApiWithoutTokenSendsNothing_data()
    {
        QTest::addColumn<std::optional<QString>>("token");
        QTest::newRow("no token") << std::optional<QString>();
        // An empty token is treated like none, so no request goes out with a bare "Bearer ".
        QTest::newRow("empty token") << std::optional<QString>(QString());
    }
    void authedApiWithoutTokenSendsNothing()
    {
        QFETCH(std::optional<QString>, token);
        auto api = client();
        test::FakeTokenSource tokens(token);
        AuthedApi authed(*api, tokens);
        // Kept as functions so that each call starts only when the loop reaches it and is awaited
        // before the next one.
        const std::vector<std::function<QCoro::Task<Json>()>> calls{
            [&] { return authed.get(QStringLiteral("customers")); },
            [&] { return authed.post(QStringLiteral("customers"), Json::object()); },
            [&] { return authed.put(QStringLiteral("customers/1"), Json::object()); },
            [&] { return authed.del(QStringLiteral("customers/1")); },
        };
        for (const auto &call : calls) {
            const auto e = test::await(call()).errorAs<ApiException>();
            QVERIFY(e);
            QCOMPARE(e->message(), QStringLiteral("Oturum süresi doldu."));
            // This 401 is made on the client's side, with no request behind it. It has the form of
            // a refusal by the server, so callers handle a missing and an expired session in one
            // place.
            QCOMPARE(e->statusCode(), std::optional<int>(401));
            QVERIFY(e->isUnauthorized());
            QVERIFY(!e->isNetworkError());
        }
        // One lookup for each of the four calls: the token is asked for anew every time and not
        // remembered by AuthedApi.
        QCOMPARE(tokens.calls, 4);
        QVERIFY(noMoreRequests(0, 200));
    }

    void authedApiAttachesTheToken()
    {
        m_server->setHandler([](const RecordedRequest &) { return ScriptedResponse::ok(R"({"ok":1})"); });
        auto api = client();
        test::FakeTokenSource tokens(QStringLiteral("abc.def"));
        AuthedApi authed(*api, tokens);
        QCOMPARE(json::dump(*test::await(authed.get(QStringLiteral("sms"))).value), QByteArray(R"({"ok":1})"));
        const auto posted = test::await(authed.post(QStringLiteral("sms/bulk"), Json::parse(R"({"text":"x"})")));
        QVERIFY2(posted, describe(posted));
        QVERIFY(test::await(authed.put(QStringLiteral("users/2"), Json::object())));
        QVERIFY(test::await(authed.del(QStringLiteral("users/2"))));
        const auto &r = m_server->requests();
        // Each call was awaited before the next, so the record is in the order of the calls and
        // can be compared by index.
        QCOMPARE(r.size(), 4);
        const QByteArray methods[] = {"GET", "POST", "PUT", "DELETE"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(r[i].method, methods[i]);
            QCOMPARE(r[i].header("Authorization"), QByteArray("Bearer abc.def"));
        }
        QCOMPARE(r[1].body, QByteArray(R"({"text":"x"})"));
        // Hands over the bare token; the word "Bearer" is added only when the header is written.
        QCOMPARE(*test::await(AuthedApi::requireToken(tokens)).value, QStringLiteral("abc.def"));
    }

    // An unchanged answer comes back bodiless; the caller sees the 200 it stands for.
    void notModifiedHandsOnTheKeptAnswer()
    {
        // One full answer, then two 304s without a body. Whatever the later calls return can
        // therefore only come from the kept copy.
        m_server->enqueue(tagged(R"({"items":[{"id":1,"ad":"Şule"}]})", "\"v1\""));
        m_server->enqueue(notModified("\"v1\""));
        m_server->enqueue(notModified("\"v1\""));
        auto api = client();
        const QString path = QStringLiteral("customers?page=1");
        const auto first = test::await(api->get(path, QStringLiteral("t")));
        QVERIFY2(first, describe(first));
        QVERIFY(!m_server->last().hasHeader("If-None-Match"));

        const auto again = test::await(api->get(path, QStringLiteral("t")));
        QVERIFY2(again, describe(again));
        // Exactly the tag received, quotes included. The first request had none to offer and went
        // out unconditionally.
        QCOMPARE(m_server->last().header("If-None-Match"), QByteArray("\"v1\""));
        QCOMPARE(json::dump(*again.value), QByteArray(R"({"items":[{"id":1,"ad":"Şule"}]})"));

        // The unread form, for callers that parse off the UI thread.
        const auto answer = test::await(api->getAnswer(path, QStringLiteral("t")));
        QVERIFY(answer);
        // The wire said 304, but the caller gets the 200 of the kept answer, so unwrap() works on
        // it as on a fresh one.
        QCOMPARE(answer.value->status, 200);
        QCOMPARE(json::dump(ApiClient::unwrap(answer.value->status, answer.value->body)), json::dump(*first.value));
        // All three calls reached the server: a kept answer saves the transfer of the body, not
        // the question whether it still holds.
        QCOMPARE(m_server->requestCount(), 3);
    }

    void changedTagReplacesTheKeptAnswer()
    {
        m_server->enqueue(tagged(R"({"n":1})", "\"a\""));
        // A full answer to a conditional request: the content has changed, and both tag and body
        // have to be replaced together.
        m_server->enqueue(tagged(R"({"n":2})", "\"b\""));
        m_server->enqueue(notModified("\"b\""));
        auto api = client();
        QVERIFY(test::await(api->get(QStringLiteral("dashboard"))));
        QVERIFY(test::await(api->get(QStringLiteral("dashboard"))));
        QCOMPARE(m_server->last().header("If-None-Match"), QByteArray("\"a\""));
        const auto out = test::await(api->get(QStringLiteral("dashboard")));
        QVERIFY2(out, describe(out));
        QCOMPARE(m_server->last().header("If-None-Match"), QByteArray("\"b\""));
        // The 304 stands for the second answer. A new tag stored beside the old body would give n
        // as 1.
        QCOMPARE(json::dump(*out.value), QByteArray(R"({"n":2})"));
    }

    // Answers that must not be kept: the next GET of the URL asks unconditionally.
    void answersThatAreNotKept_data()
    {
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("withTag");
        // Only a GET answered with exactly 200 and a tag may be kept. Each row breaks one of these
        // conditions, the 201 among them.
        QTest::newRow("no tag") << QByteArray("GET") << 200 << false;
        QTest::newRow("tagged POST") << QByteArray("POST") << 200 << true;
        QTest::newRow("tagged PUT") << QByteArray("PUT") << 200 << true;
        QTest::newRow("tagged 404") << QByteArray("GET") << 404 << true;
        QTest::newRow("tagged 500") << QByteArray("GET") << 500 << true;
        QTest::newRow("tagged 201") << QByteArray("GET") << 201 << true;
    }
    void answersThatAreNotKept()
    {
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(bool, withTag);
        ScriptedResponse first = status == 200 || status == 201
            ? ScriptedResponse::json(status, R"({"success":true,"data":{}})")
            : ScriptedResponse::fail(status, QStringLiteral("x"));
        if (withTag)
            first.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"t1\"")));
        m_server->enqueue(first);
        // Answers the GET that follows. Its own tag "t2" plays no part, because the check looks at
        // the request that fetched it.
        m_server->setHandler([](const RecordedRequest &) { return tagged("{}", "\"t2\""); });
        auto api = client();
        const QString path = QStringLiteral("works/5");
        if (method == "POST")
            (void)test::await(api->post(path));
        else if (method == "PUT")
            (void)test::await(api->put(path));
        else
            (void)test::await(api->get(path));
        QVERIFY(test::await(api->get(path)));
        QVERIFY(!m_server->last().hasHeader("If-None-Match"));
    }

    // A kept answer that turns into a failure is dropped, not handed on again.
    void failureDropsTheKeptAnswer()
    {
        m_server->enqueue(tagged(R"({"id":5})", "\"a\""));
        // The second request still offers the tag "a", but the work is gone. From here on the kept
        // copy is stale and must not be offered again.
        m_server->enqueue(ScriptedResponse::fail(404, QStringLiteral("İş bulunamadı.")));
        m_server->enqueue(tagged(R"({"id":5})", "\"c\""));
        auto api = client();
        QVERIFY(test::await(api->get(QStringLiteral("works/5"))));
        const auto e = test::await(api->get(QStringLiteral("works/5"))).errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("İş bulunamadı."));
        QVERIFY(test::await(api->get(QStringLiteral("works/5"))));
        // Had the failure left the old answer in place, this third request would have carried its
        // tag.
        QVERIFY(!m_server->last().hasHeader("If-None-Match"));
    }

    // Kept answers belong to one signed-in token.
    void anotherTokenOrForgettingStartsAfresh_data()
    {
        QTest::addColumn<bool>("forget");
        QTest::addColumn<QString>("secondToken");
        QTest::addColumn<bool>("conditional");
        // The control row: with nothing in between the second GET is conditional, which shows that
        // the other two rows really change something.
        QTest::newRow("same token") << false << QStringLiteral("a") << true;
        QTest::newRow("another token") << false << QStringLiteral("b") << false;
        QTest::newRow("forgotten") << true << QStringLiteral("a") << false;
    }
    void anotherTokenOrForgettingStartsAfresh()
    {
        QFETCH(bool, forget);
        QFETCH(QString, secondToken);
        QFETCH(bool, conditional);
        m_server->setHandler([](const RecordedRequest &) { return tagged(R"({"x":1})", "\"e\""); });
        auto api = client();
        QVERIFY(test::await(api->get(QStringLiteral("users"), QStringLiteral("a"))));
        // Makes sure that something is kept before the second step, so the later checks do not
        // pass on an empty store.
        QVERIFY(api->keptAnswerBytes() > 0);
        if (forget) {
            api->forgetAnswers();
            QCOMPARE(api->keptAnswerBytes(), 0);
        }
        // In the "another token" row the change of token is all that happens; nobody calls
        // forgetAnswers(), and still the old tag must not go out under the new token.
        QVERIFY(test::await(api->get(QStringLiteral("users"), secondToken)));
        QCOMPARE(m_server->last().hasHeader("If-None-Match"), conditional);
        QCOMPARE(m_server->last().header("Authorization"), "Bearer " + secondToken.toUtf8());
    }

    // A 304 with nothing kept for it is a failed call, not a crash nor an empty success.
    void notModifiedWithoutKeptAnswerFails()
    {
        // The client has kept nothing and sent no condition, so there is no body this 304 could
        // stand for.
        m_server->enqueue(notModified("\"z\""));
        auto api = client();
        const auto out = test::await(api->get(QStringLiteral("settings")));
        const auto e = out.errorAs<ApiException>();
        QVERIFY2(e, describe(out));
        QCOMPARE(e->message(), QStringLiteral("Sunucu isteği tamamlayamadı (HTTP 304)."));
        QCOMPARE(e->statusCode(), std::optional<int>(304));
        QVERIFY(!e->isNetworkError());
        QCOMPARE(m_server->requestCount(), 1);
    }

    // The kept bodies stay under their limit; the least recently used one goes first.
    void keptAnswersAreBounded()
    {
        // 6 + 300 + 2 = 308 bytes of data. Three of them come to only 924, so it takes what is
        // counted besides the data to push a third past the limit of 1000. Whoever changes size or
        // limit has to keep two below it and three above.
        const QByteArray big = "{\"s\":\"" + QByteArray(300, 'x') + "\"}";
        // The tag is made from the path, so every URL has its own: "a" gets "/lumora/v1/a" in
        // quotes, the same text the queued 304 below uses.
        m_server->setHandler([big](const RecordedRequest &r) { return tagged(big, "\"" + r.path + "\""); });
        auto api = client();
        api->setKeptAnswerLimit(1000); // two such answers, not three
        QVERIFY(test::await(api->get(QStringLiteral("a"))));
        QVERIFY(test::await(api->get(QStringLiteral("b"))));
        // Goes out ahead of the handler, so the next GET of "a" is answered from the kept copy.
        // That use has to count for the order in which answers are dropped.
        m_server->enqueue(notModified("\"/lumora/v1/a\""));
        QVERIFY(test::await(api->get(QStringLiteral("a")))); // "a" is now the latest used
        QVERIFY(test::await(api->get(QStringLiteral("c")))); // pushes "b" out
        QVERIFY(api->keptAnswerBytes() <= 1000);
        // "b" has to come last. It is no longer kept, so asking for it stores it again and pushes
        // another answer out; asked first, it would make "a" miss as well.
        const QByteArray paths[] = {"c", "a", "b"};
        const bool asked[] = {true, true, false};
        for (int i = 0; i < 3; ++i) {
            // Empties the record, so last() below can only be the request of this round.
            m_server->clear();
            QVERIFY(test::await(api->get(QString::fromLatin1(paths[i]))));
            QVERIFY2(m_server->last().hasHeader("If-None-Match") == asked[i], paths[i]);
        }
        // Too large to keep at all.
        api->setKeptAnswerLimit(100);
        // Lowering the limit drops what is already kept right away, without waiting for the next
        // answer.
        QCOMPARE(api->keptAnswerBytes(), 0);
    }

    void lmMessageFromJson_data()
    {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("text");
        // Passed as an int and compared as one. In rows without a message, text and tone are only
        // fillers, as the test returns before looking at them.
        QTest::addColumn<int>("tone");
        QTest::newRow("ok") << QByteArray(R"({"text":"Kaydedildi.","tone":"ok"})") << true
                            << QStringLiteral("Kaydedildi.") << int(LmTone::ok);
        QTest::newRow("trimmed, warn") << QByteArray(R"({"text":"  SMS gönderilemedi.  ","tone":"warn"})") << true
                                       << QStringLiteral("SMS gönderilemedi.") << int(LmTone::warn);
        QTest::newRow("err") << QByteArray(R"({"text":"x","tone":"err"})") << true << QStringLiteral("x")
                             << int(LmTone::err);
        QTest::newRow("info") << QByteArray(R"({"text":"x","tone":"info"})") << true << QStringLiteral("x")
                              << int(LmTone::info);
        // Tone names are matched by exact case, and whatever is not recognised falls back to ok
        // without losing the text.
        QTest::newRow("unknown tone is ok")
            << QByteArray(R"({"text":"x","tone":"WARN"})") << true << QStringLiteral("x") << int(LmTone::ok);
        QTest::newRow("muted is no notice tone")
            << QByteArray(R"({"text":"x","tone":"muted"})") << true << QStringLiteral("x") << int(LmTone::ok);
        QTest::newRow("tone not a text") << QByteArray(R"({"text":"x","tone":3})") << true << QStringLiteral("x")
                                         << int(LmTone::ok);
        // A number is accepted as text and written out, unlike a tone of the wrong kind, which is
        // ignored.
        QTest::newRow("number text, no tone")
            << QByteArray(R"({"text":5})") << true << QStringLiteral("5") << int(LmTone::ok);
        // The text alone decides whether there is a message: after trimming nothing is left, and
        // the tone err does not save it.
        QTest::newRow("blank text") << QByteArray(R"({"text":"   ","tone":"err"})") << false << QString() << 0;
        QTest::newRow("null text") << QByteArray(R"({"text":null,"tone":"ok"})") << false << QString() << 0;
        QTest::newRow("no text") << QByteArray(R"({"tone":"ok"})") << false << QString() << 0;
        // Only an object is read as a message; a bare text or an array around one gives nothing.
        QTest::newRow("a JSON text") << QByteArray(R"("Kaydedildi.")") << false << QString() << 0;
        QTest::newRow("an array") << QByteArray(R"([{"text":"x"}])") << false << QString() << 0;
        QTest::newRow("null") << QByteArray("null") << false << QString() << 0;
    }
    void lmMessageFromJson()
    {
        QFETCH(QByteArray, input);
        QFETCH(bool, present);
        QFETCH(QString, text);
        QFETCH(int, tone);
        const auto m = LmMessage::fromJson(Json::parse(input.toStdString()));
        QCOMPARE(m.has_value(), present);
        if (!present)
            return;
        QCOMPARE(m->text, text);
        QCOMPARE(int(m->tone), tone);
    }

    // Three cases: a usable notice in the answer wins with its own text and tone, a blank one
    // gives way to the fallback with the tone passed in, and with no notice and no tone given the
    // result is ok.
    void noticeOr()
    {
        const Json withNotice = Json::parse(R"({"id":1,"notice":{"text":"SMS gönderildi.","tone":"info"}})");
        QCOMPARE(LmMessage::noticeOr(withNotice, QStringLiteral("Kaydedildi.")),
                 (LmMessage{QStringLiteral("SMS gönderildi."), LmTone::info}));
        const Json blankNotice = Json::parse(R"({"id":1,"notice":{"text":" "}})");
        QCOMPARE(LmMessage::noticeOr(blankNotice, QStringLiteral("Kaydedildi."), LmTone::warn),
                 (LmMessage{QStringLiteral("Kaydedildi."), LmTone::warn}));
        QCOMPARE(LmMessage::noticeOr(Json::object(), QStringLiteral("Kaydedildi.")).tone, LmTone::ok);
    }
};

QTEST_GUILESS_MAIN(TestApiClient)
#include "test_api_client.moc"
