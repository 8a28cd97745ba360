// RemoteAuthRepository against the scripted HTTP server, with an in-memory token storage that
// logs what was done to it and in which order.
#include "core/storage/credential_store.h"
#include "features/auth/data/auth_repository.h"
#include "support/scripted_server.h"
#include "support/test_await.h"

#include <QTcpServer>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// Stands in for the system store and keeps its state in public members, so a test can plant a
// token without leaving a log entry. Each interface call logs itself first and acts afterwards,
// which is why a write that fails still shows up in the log.
class FakeTokenStorage : public TokenStorage
{
public:
    std::optional<QString> token;
    QDateTime expiresAt;
    QStringList log; // "read", "write <token> <expiry>", "delete"
    // While set, write() throws after logging but before touching token or expiresAt, so the
    // previous values stay in place.
    bool failWrites = false;

    QCoro::Task<std::optional<QString>> read() override
    {
        log << QStringLiteral("read");
        // A copy: QCoro 0.8 moves from a non-const lvalue given to co_return.
        co_return std::optional<QString>(token);
    }
    QCoro::Task<> write(QString t, QDateTime e) override
    {
        // The expiry is brought to UTC with milliseconds, so the log text does not depend on the
        // zone of the QDateTime. Both values go into one arg() call, which fills the places in a
        // single pass: a token that itself contains "%2" is left as it is.
        log << QStringLiteral("write %1 %2").arg(t, e.toUTC().toString(Qt::ISODateWithMs));
        if (failWrites)
            throw CredentialError("Windows Credential Manager yazılamadı: 5");
        token = t;
        expiresAt = e;
        co_return;
    }
    QCoro::Task<> del() override
    {
        // Logged whether or not a token is held. The logout tests rely on this to see the delete
        // even when there was nothing to remove.
        log << QStringLiteral("delete");
        token.reset();
        co_return;
    }
};

const QByteArray user = R"({"id":7,"name":"Ayşe Demir","role":"owner","business":{"name":"Demir Terzi"}})";

// The arguments are pasted in as raw JSON, so a text needs its own quotes: R"("t")" makes a
// string, while "null" or "12" make a null and a number. The tables of bad answers build members
// of the wrong kind this way.
QByteArray loginData(const QByteArray &token, const QByteArray &expiresAt, const QByteArray &userJson = user)
{
    return "{\"token\":" + token + ",\"expires_at\":" + expiresAt + ",\"user\":" + userJson + "}";
}

// Tells a ParseError from the ApiException that other bad answers end in; both make the outcome
// false. The word template is needed because the type of o depends on T.
template <typename T> bool isParseError(const Outcome<T> &o)
{
    return o.template errorAs<ParseError>().has_value();
}

} // namespace

class TestAuthRepository : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        // The server has to listen before the client is built, because the base URL is taken from
        // it. The repository comes last, since it is given both the client and the storage.
        m_server = std::make_unique<ScriptedServer>();
        QVERIFY(m_server->listen());
        m_api = std::make_unique<ApiClient>(m_server->url(QStringLiteral("/lumora/v1/")), std::chrono::seconds(5));
        // Assigning a fresh object clears token, log and failWrites of the previous test, while
        // the member keeps its address.
        m_storage = FakeTokenStorage();
        m_repo = std::make_unique<RemoteAuthRepository>(*m_api, m_storage);
    }
    void cleanup()
    {
        // Reverse order of init(): the repository was built on *m_api, so it goes before the
        // client does.
        m_repo.reset();
        m_api.reset();
        m_server.reset();
    }

    void loginStoresTokenThenReturnsUser()
    {
        m_server->enqueue(ScriptedResponse::ok(loginData(R"("tok-1")", R"("2030-01-02T03:04:05.678Z")")));
        // The password starts and ends with a space on purpose. The body check below fails if
        // anything trims it on the way.
        const auto out = await(m_repo->login(QStringLiteral("ayse@ornek.com"), QStringLiteral(" p@ss word ")));
        QVERIFY(out);
        QCOMPARE(out.value->name(), QStringLiteral("Ayşe Demir"));
        QCOMPARE(out.value->businessName(), QStringLiteral("Demir Terzi"));

        const RecordedRequest &r = m_server->last();
        QCOMPARE(r.method, QByteArray("POST"));
        QCOMPARE(r.path, QByteArray("/lumora/v1/auth/login"));
        QVERIFY(!r.hasHeader("Authorization"));
        QCOMPARE(r.body, QByteArray(R"({"login":"ayse@ornek.com","password":" p@ss word "})"));
        // A single entry: login neither reads nor deletes, and the milliseconds of the expiry
        // (.678) survive up to the storage.
        QCOMPARE(m_storage.log, QStringList{QStringLiteral("write tok-1 2030-01-02T03:04:05.678Z")});
    }

    void loginReadsExpiryLeniently_data()
    {
        QTest::addColumn<QByteArray>("expiresAt");
        QTest::addColumn<QDateTime>("expected");
        // 06:04:05 at three hours ahead of UTC is 03:04:05 UTC, so the offset has to be applied
        // and not just cut off.
        QTest::newRow("offset") << QByteArray(R"("2030-01-02T06:04:05+03:00")")
                                << QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::UTC);
        // QDateTime holds milliseconds, so .123456 is expected as 123. The space in place of the
        // "T" has to be accepted as well.
        QTest::newRow("space, micros") << QByteArray(R"("2030-01-02 03:04:05.123456Z")")
                                       << QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5, 123), Qt::UTC);
        // The expected value is built in local time too, so the row holds in whatever zone the
        // test machine runs.
        QTest::newRow("no zone is local")
            << QByteArray(R"("2030-01-02T03:04:05")") << QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5), Qt::LocalTime);
    }
    void loginReadsExpiryLeniently()
    {
        QFETCH(QByteArray, expiresAt);
        QFETCH(QDateTime, expected);
        m_server->enqueue(ScriptedResponse::ok(loginData(R"("t")", expiresAt)));
        QVERIFY(await(m_repo->login(QStringLiteral("a"), QStringLiteral("b"))));
        // Compared as an instant in milliseconds; which zone the stored value carries plays no
        // part.
        QCOMPARE(m_storage.expiresAt.toMSecsSinceEpoch(), expected.toMSecsSinceEpoch());
    }

    // Answers that cannot sign anyone in: the fixed text, and nothing stored.
    void loginRejectsBadAnswers_data()
    {
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<bool>("parseError"); // a member of the wrong kind is a parse error instead
        // Written out by hand because loginData() puts in all three members and cannot leave one
        // away.
        QTest::newRow("no token") << QByteArray(R"({"expires_at":"2030-01-01T00:00:00Z","user":)" + user + "}")
                                  << false;
        QTest::newRow("null token") << loginData("null", R"("2030-01-01T00:00:00Z")") << false;
        QTest::newRow("empty token") << loginData(R"("")", R"("2030-01-01T00:00:00Z")") << false;
        QTest::newRow("no expiry") << QByteArray(R"({"token":"t","user":)" + user + "}") << false;
        QTest::newRow("empty expiry") << loginData(R"("t")", R"("")") << false;
        QTest::newRow("unreadable expiry") << loginData(R"("t")", R"("yarın")") << false;
        QTest::newRow("no user") << QByteArray(R"({"token":"t","expires_at":"2030-01-01T00:00:00Z"})") << false;
        // A user that is no object at all counts as a bad answer with the fixed text. An object
        // with an unreadable member is a different case, see loginWithUnreadableUser().
        QTest::newRow("user not an object") << loginData(R"("t")", R"("2030-01-01T00:00:00Z")", "[]") << false;
        QTest::newRow("empty data") << QByteArray("{}") << false;
        // Null and empty tokens count as missing, but a number is a member of the wrong kind and
        // ends in ParseError.
        QTest::newRow("token a number") << loginData("12", R"("2030-01-01T00:00:00Z")") << true;
        QTest::newRow("expiry a number") << loginData(R"("t")", "1893456000") << true;
    }
    void loginRejectsBadAnswers()
    {
        QFETCH(QByteArray, data);
        QFETCH(bool, parseError);
        m_server->enqueue(ScriptedResponse::ok(data));
        const auto out = await(m_repo->login(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(!out);
        if (parseError) {
            QVERIFY(isParseError(out));
        } else {
            const auto e = out.errorAs<ApiException>();
            QVERIFY(e);
            QCOMPARE(e->message(), QStringLiteral("Sunucudan geçersiz bir yanıt alındı."));
            // The HTTP exchange itself went well with data that is of no use, so the error carries
            // no status and is not blamed on the network.
            QVERIFY(!e->statusCode());
            QVERIFY(!e->isNetworkError());
        }
        // Holds for both kinds of error: token, expiry and the presence of a user object are
        // checked before the first write.
        QVERIFY(m_storage.log.isEmpty());
    }

    // A 401 here means wrong credentials and reaches the caller with the server's own text. In
    // restoreSession() the same status means a dead session and gives an empty result instead.
    void loginPassesServerFailureOn()
    {
        m_server->enqueue(ScriptedResponse::fail(401, QStringLiteral("Kullanıcı adı veya şifre hatalı.")));
        const auto out = await(m_repo->login(QStringLiteral("a"), QStringLiteral("b")));
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->message(), QStringLiteral("Kullanıcı adı veya şifre hatalı."));
        QCOMPARE(e->statusCode(), std::optional<int>(401));
        QVERIFY(m_storage.log.isEmpty());
    }

    // The token is stored before the user is read; a user that cannot be read fails the login and
    // takes the stored token away again, so the next start does not come back signed in.
    void loginWithUnreadableUser()
    {
        // The user is an object, so the early checks pass and the token is written; only then does
        // the id fail to read, being the text "7" instead of a number.
        m_server->enqueue(ScriptedResponse::ok(loginData(R"("t")", R"("2030-01-01T00:00:00Z")", R"({"id":"7"})")));
        const auto out = await(m_repo->login(QStringLiteral("a"), QStringLiteral("b")));
        QVERIFY(isParseError(out));
        QCOMPARE(m_storage.log,
                 (QStringList{QStringLiteral("write t 2030-01-01T00:00:00.000Z"), QStringLiteral("delete")}));
        QVERIFY(!m_storage.token);
    }

    // The server has accepted the login, yet without a stored token the call still fails, and the
    // storage's own CredentialError comes through unchanged.
    void loginWhenStoreFails()
    {
        m_storage.failWrites = true;
        m_server->enqueue(ScriptedResponse::ok(loginData(R"("t")", R"("2030-01-01T00:00:00Z")")));
        const auto out = await(m_repo->login(QStringLiteral("a"), QStringLiteral("b")));
        const auto e = out.errorAs<CredentialError>();
        QVERIFY(e);
        QCOMPARE(QString::fromUtf8(e->what()), QStringLiteral("Windows Credential Manager yazılamadı: 5"));
    }

    void restoreWithoutTokenAsksNobody()
    {
        const auto out = await(m_repo->restoreSession());
        QVERIFY(out);
        // Two levels: out says the call ended without an exception, *out.value says whether there
        // is a user. Having no token is a normal result, not an error.
        QVERIFY(!*out.value);
        QCOMPARE(m_server->requestCount(), 0);
    }

    void restoreReturnsUser()
    {
        m_storage.token = QStringLiteral("tok-9");
        m_server->enqueue(ScriptedResponse::ok("{\"user\":" + user + "}"));
        const auto out = await(m_repo->restoreSession());
        QVERIFY(out);
        QVERIFY(*out.value);
        QCOMPARE((*out.value)->name(), QStringLiteral("Ayşe Demir"));
        QCOMPARE(m_server->last().method, QByteArray("GET"));
        QCOMPARE(m_server->last().path, QByteArray("/lumora/v1/auth/me"));
        QCOMPARE(m_server->last().header("Authorization"), QByteArray("Bearer tok-9"));
        // The token is only read. A successful restore does not write it back.
        QCOMPARE(m_storage.log, QStringList{QStringLiteral("read")});
        QCOMPARE(m_storage.token.value_or(QString()), QStringLiteral("tok-9"));
    }

    // A refused token is treated as signed out: the outcome is a success without a user, and the
    // token is deleted so that it is not tried again.
    void restoreUnauthorizedDeletes()
    {
        m_storage.token = QStringLiteral("old");
        m_server->enqueue(ScriptedResponse::fail(401, QStringLiteral("Oturum geçersiz.")));
        const auto out = await(m_repo->restoreSession());
        QVERIFY(out);
        QVERIFY(!*out.value);
        QCOMPARE(m_storage.log, (QStringList{QStringLiteral("read"), QStringLiteral("delete")}));
    }

    // Every other failure reaches the caller, and the token stays for a later attempt.
    void restoreOtherFailuresKeepToken_data()
    {
        QTest::addColumn<bool>("network");
        QTest::newRow("server unreachable") << true;
        QTest::newRow("server error") << false;
    }
    void restoreOtherFailuresKeepToken()
    {
        QFETCH(bool, network);
        m_storage.token = QStringLiteral("keep");
        // Used by the "server error" row only. In the other row the client is moved to a closed
        // port before the call, and these answers stay in the queue.
        m_server->enqueue(3, ScriptedResponse::fail(500, QStringLiteral("Hata")));
        if (network)
            useUnreachableServer();
        const auto out = await(m_repo->restoreSession());
        const auto e = out.errorAs<ApiException>();
        QVERIFY(e);
        QCOMPARE(e->isNetworkError(), network);
        QCOMPARE(m_storage.token, std::optional<QString>(QStringLiteral("keep")));
        QVERIFY(!m_storage.log.contains(QStringLiteral("delete")));
    }

    // Both a user without an id and data without a user end in ParseError here, while login()
    // answers a missing user with the fixed text.
    void restoreWithUnreadableUser()
    {
        m_storage.token = QStringLiteral("t");
        m_server->enqueue(ScriptedResponse::ok(R"({"user":{"name":"no id"}})"));
        QVERIFY(isParseError(await(m_repo->restoreSession())));
        m_server->enqueue(ScriptedResponse::ok(R"({})"));
        QVERIFY(isParseError(await(m_repo->restoreSession())));
    }

    void logoutWithoutTokenMakesNoCall()
    {
        // Without a token there is nobody to sign out at the server, but the local delete still
        // runs.
        QVERIFY(await(m_repo->logout()));
        QCOMPARE(m_server->requestCount(), 0);
        QCOMPARE(m_storage.log, (QStringList{QStringLiteral("read"), QStringLiteral("delete")}));
    }

    // The server's answer does not matter: the local sign-out always happens.
    void logoutAlwaysDeletes_data()
    {
        QTest::addColumn<int>("status");
        QTest::newRow("accepted") << 200;
        QTest::newRow("refused") << 401;
        QTest::newRow("server error") << 500;
        // 299 is only a marker inside this table: the test turns it into a 200 whose body is HTML,
        // an answer the client cannot unwrap.
        QTest::newRow("answer not JSON") << 299;
    }
    void logoutAlwaysDeletes()
    {
        QFETCH(int, status);
        m_storage.token = QStringLiteral("bye");
        m_server->enqueue(status == 200       ? ScriptedResponse::ok()
                              : status == 299 ? ScriptedResponse::raw(200, "<html>")
                                              : ScriptedResponse::fail(status, QStringLiteral("x")));
        QVERIFY(await(m_repo->logout()));
        // One request even for the refusals and the 500: the sign-out is a POST and is not
        // repeated.
        QCOMPARE(m_server->requestCount(), 1);
        QCOMPARE(m_server->last().method, QByteArray("POST"));
        QCOMPARE(m_server->last().path, QByteArray("/lumora/v1/auth/logout"));
        QCOMPARE(m_server->last().header("Authorization"), QByteArray("Bearer bye"));
        QVERIFY(!m_storage.token);
        QCOMPARE(m_storage.log.last(), QStringLiteral("delete"));
    }

    // Answers kept for conditional GETs do not outlive the session, even for the same token.
    void logoutForgetsKeptAnswers()
    {
        m_storage.token = QStringLiteral("bye");
        ScriptedResponse tagged = ScriptedResponse::ok(R"({"a":1})");
        tagged.headers.append(qMakePair(QByteArray("ETag"), QByteArray("\"1\"")));
        // Every request gets this tagged 200, the logout POST included. The answer is captured by
        // value because the server holds the handler until cleanup().
        m_server->setHandler([tagged](const RecordedRequest &) { return tagged; });
        QVERIFY(await(m_api->get(QStringLiteral("dashboard"), QStringLiteral("bye"))));
        // The second GET proves that the answer really was kept. Without it the last check would
        // pass even if nothing had ever been stored.
        QVERIFY(await(m_api->get(QStringLiteral("dashboard"), QStringLiteral("bye"))));
        QVERIFY(m_server->last().hasHeader("If-None-Match"));
        QVERIFY(await(m_repo->logout()));
        QCOMPARE(m_api->keptAnswerBytes(), 0);
        // Asked with the same token again, since a changed token alone would already make the
        // client start afresh and hide a missing clean-up in logout().
        QVERIFY(await(m_api->get(QStringLiteral("dashboard"), QStringLiteral("bye"))));
        QVERIFY(!m_server->last().hasHeader("If-None-Match"));
    }

    void logoutWhileServerUnreachable()
    {
        m_storage.token = QStringLiteral("bye");
        useUnreachableServer();
        QVERIFY(await(m_repo->logout()));
        QVERIFY(!m_storage.token);
        QCOMPARE(m_storage.log, (QStringList{QStringLiteral("read"), QStringLiteral("delete")}));
    }

    void accessTokenReadsStorageEveryTime()
    {
        // The star takes the value out of the outcome and leaves the optional token, which is
        // empty while the storage holds none.
        QCOMPARE(*await(m_repo->accessToken()).value, std::optional<QString>());
        m_storage.token = QStringLiteral("a");
        QCOMPARE(*await(m_repo->accessToken()).value, std::optional<QString>(QStringLiteral("a")));
        m_storage.token = QStringLiteral("b");
        QCOMPARE(*await(m_repo->accessToken()).value, std::optional<QString>(QStringLiteral("b")));
        // Three calls, three reads: the repository keeps no copy of the token, so changes made in
        // the storage show at once.
        QCOMPARE(m_storage.log.size(), 3);
    }

private:
    // A port on which nothing listens any more: every call fails as a network error.
    void useUnreachableServer()
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // Read before close(), because a closed server no longer reports a port.
        const quint16 port = closed.serverPort();
        closed.close();
        // The repository is dropped before the client it was built on, then both are made anew.
        // The storage is left alone, so a token planted before this call is still there.
        m_repo.reset();
        m_api = std::make_unique<ApiClient>(QUrl(QStringLiteral("http://127.0.0.1:%1/lumora/v1/").arg(port)),
                                            std::chrono::seconds(5));
        m_repo = std::make_unique<RemoteAuthRepository>(*m_api, m_storage);
    }

    std::unique_ptr<ScriptedServer> m_server;
    std::unique_ptr<ApiClient> m_api;
    FakeTokenStorage m_storage;
    std::unique_ptr<RemoteAuthRepository> m_repo;
};

QTEST_GUILESS_MAIN(TestAuthRepository)
#include "test_auth_repository.moc"
