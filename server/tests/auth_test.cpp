/*
 * Drives a running server over HTTP to check signing in, sessions, refusals and what the server
 * accepts at start. The ServerTest cases use the fixture's `server`, send requests through Api
 * clients that carry a token, and read JSON from the replies. Time passes by moving the server's
 * clock forward instead of sleeping, and the steps add up, so the order of calls within a test
 * matters. The ServerStart cases launch their own ServerProcess because they need other arguments,
 * and the ones that get it running talk to it with a bare httplib client to see the raw status and
 * body.
 */
#include "server_fixture.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>

namespace lumora::test {
namespace {

// Used with regex_match, which needs the whole string: a time ending in Z or +03:00 passes, while
// one without a zone or with fractions of a second fails.
const std::regex kZonedTime(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))");

// Takes each spelling as a test parameter, so every one runs as its own test on a newly set up
// fixture.
class LoginNames : public ServerTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(LoginNames, SignsInByUserNameOrEmailInAnyCase)
{
    Api api(server.port());
    Reply r = api.post("auth/login", json{{"login", GetParam()}, {"password", kPassword}});
    ASSERT_EQ(r.status, 200) << r.message();
    const json &d = r.data();
    ASSERT_TRUE(d["token"].is_string());
    EXPECT_GE(d["token"].get<std::string>().size(), 43u);
    EXPECT_TRUE(std::regex_match(d["expires_at"].get<std::string>(), kZonedTime)) << d["expires_at"];
    const json &u = d["user"];
    EXPECT_TRUE(u["id"].is_number_integer());
    EXPECT_EQ(u["role"], "owner");
    EXPECT_TRUE(u["permissions"].is_array());
    EXPECT_EQ(u["business"]["name"], "Lumora Terzi");
}

TEST_F(ServerTest, UserWithoutEmailHasNoEmailMember)
{
    Api api(server.port());
    Reply r = api.post("auth/login", json{{"login", "mehmet"}, {"password", kPassword}});
    ASSERT_EQ(r.status, 200);
    const json &u = r.data()["user"];
    EXPECT_FALSE(u.contains("email")); // a null here would break the client's reading
    EXPECT_EQ(u["role"], "staff");
    // JSON arrays compare element by element, so the order of the permissions is checked as well
    // as their names.
    EXPECT_EQ(u["permissions"], json::array({"isler", "musteriler"}));
}

// Lower case, upper case, the email in two spellings and a name padded with spaces must all reach
// the same owner account.
INSTANTIATE_TEST_SUITE_P(Spellings, LoginNames,
                         ::testing::Values("demo", "DEMO", "demo@lumora.test", "Demo@Lumora.TEST", "  demo  "));

TEST_F(ServerTest, TokenWorksUntilLogoutAndIsStoredOnlyAsHash)
{
    Api api(server.port());
    api.login("ayse");
    Reply me = api.get("auth/me");
    ASSERT_EQ(me.status, 200);
    EXPECT_EQ(me.data()["user"]["name"], "Ayşe Kaya");
    EXPECT_EQ(me.data()["user"]["permissions"], json::array({"isler", "musteriler", "odeme", "sms"}));

    // The raw token must not be anywhere in the database.
    std::string kept = server.everything();
    // A known name has to be found first: an empty copy would make the token search below pass
    // without proving anything.
    EXPECT_NE(kept.find("Ayşe Kaya"), std::string::npos); // the copy holds the data
    EXPECT_EQ(kept.find(api.token), std::string::npos);

    ASSERT_EQ(api.post("auth/logout").status, 200);
    Reply after = api.get("auth/me");
    EXPECT_EQ(after.status, 401);
    // A signed-out token gets the same message as an outdated or malformed one in the tests below,
    // so the reply does not tell the cases apart.
    EXPECT_EQ(after.message(), kExpired);
}

TEST_F(ServerTest, LogHasOneLinePerRequestAndNoSecrets)
{
    Api api = owner();
    // The search word travels in the query string, where a log of full request targets would
    // reveal it.
    ASSERT_EQ(api.get("works?q=gizli-arama").status, 200);
    ASSERT_EQ(api.post("account/password",
                       json{{"current", kPassword}, {"new", "yeni-gizli-parola"}, {"repeat", "yeni-gizli-parola"}})
                  .status,
              200);
    // The server is stopped before the log is read, so nothing is still being written to it.
    server.stop();
    std::ifstream in(server.dir() + "/server.log");
    // The `{}` is a default-constructed iterator, which marks the end of the stream, so the file
    // is read whole.
    std::string log((std::istreambuf_iterator<char>(in)), {});
    // (The demo password itself is announced at start on purpose.)
    for (const std::string secret : {api.token, std::string("yeni-gizli-parola"), std::string("gizli-arama")})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
    // These lines must be present, since a missing or empty log would hold no secrets either. The
    // second pattern has the status right after `works`, which also shows that the query was cut
    // from the path.
    EXPECT_NE(log.find("POST /lumora/v1/auth/login 200 "), std::string::npos) << log;
    EXPECT_NE(log.find("GET /lumora/v1/works 200 "), std::string::npos) << log;
}

TEST_F(ServerTest, TokenExpiresAfterThirtyDays)
{
    Api api = owner();
    // 29 days after the sign-in the token still works. Two more days make 31, past the limit of
    // 30. The request made on day 29 must not extend the session, or the last one would succeed.
    server.setClock(server.clock() + 29 * 86400);
    EXPECT_EQ(api.get("auth/me").status, 200);
    server.setClock(server.clock() + 2 * 86400);
    Reply r = api.get("auth/me");
    EXPECT_EQ(r.status, 401);
    EXPECT_EQ(r.message(), kExpired);
}

TEST_F(ServerTest, BadTokensAreRefused)
{
    // An empty token, a made-up word, the bare scheme name and a 300-character string must all end
    // in the same 401 and message, not in a server error.
    for (std::string token : std::vector<std::string>{"", "nonsense", "Bearer", std::string(300, 'a')}) {
        Api api(server.port());
        api.token = token;
        Reply r = api.get("auth/me");
        EXPECT_EQ(r.status, 401) << token;
        EXPECT_EQ(r.message(), kExpired);
    }
}

TEST_F(ServerTest, EveryEndpointButLoginNeedsAToken)
{
    // Kept by hand: the test cannot discover endpoints, so a new one is covered only once it is
    // added here. Ids such as works/1 need not exist, because the token check has to come before
    // any lookup.
    const std::vector<std::pair<std::string, std::string>> calls = {{"GET", "auth/me"},
                                                                    {"POST", "auth/logout"},
                                                                    {"GET", "works"},
                                                                    {"GET", "works/1"},
                                                                    {"GET", "works/defaults"},
                                                                    {"POST", "works"},
                                                                    {"POST", "works/1/status"},
                                                                    {"POST", "works/1/payments"},
                                                                    {"DELETE", "works/1/payments/1"},
                                                                    {"DELETE", "works/1"},
                                                                    {"GET", "customers"},
                                                                    {"GET", "customers/search?q=a"},
                                                                    {"GET", "customers/1"},
                                                                    {"POST", "customers"},
                                                                    {"PUT", "customers/1"},
                                                                    {"DELETE", "customers/1"},
                                                                    {"POST", "customers/verification"},
                                                                    {"GET", "dashboard"},
                                                                    {"GET", "sms"},
                                                                    {"POST", "sms/bulk"},
                                                                    {"GET", "users"},
                                                                    {"POST", "users"},
                                                                    {"PUT", "users/1"},
                                                                    {"DELETE", "users/1"},
                                                                    {"GET", "settings"},
                                                                    {"PUT", "settings"},
                                                                    {"GET", "account"},
                                                                    {"POST", "account/password"}};
    // This client never signs in, so it has no token to send. The body `{}` lacks the fields many
    // of these calls need, yet the answer must be 401 and not a validation error.
    Api api(server.port());
    for (auto &[method, path] : calls) {
        Reply r = api.raw(method, path, "{}");
        EXPECT_EQ(r.status, 401) << method << " " << path;
    }
}

TEST_F(ServerTest, WrongPasswordAndInactiveAccountAreRefused)
{
    Api api(server.port());
    // A wrong password and an unknown name both give 401, so the status does not reveal which
    // names exist. A missing password is 422, and text that is not JSON is 400.
    Reply wrong = api.post("auth/login", json{{"login", "demo"}, {"password", "yanlis-parola"}});
    EXPECT_EQ(wrong.status, 401);
    EXPECT_EQ(api.post("auth/login", json{{"login", "kimse"}, {"password", kPassword}}).status, 401);
    EXPECT_EQ(api.post("auth/login", json{{"login", "demo"}}).status, 422);
    EXPECT_EQ(api.raw("POST", "auth/login", "{not json").status, 400);

    // This session has to be opened before the account is suspended, because signing in is refused
    // afterwards.
    Api mehmet = as("mehmet");
    Api boss = owner();
    Reply users = boss.get("users");
    int64_t id = 0;
    for (auto &u : users.data()["items"])
        if (u["username"] == "mehmet")
            id = u["id"];
    // Zero means the name was not in the list; stopping here keeps the update from going to
    // users/0.
    ASSERT_GT(id, 0);
    Reply off = boss.put("users/" + std::to_string(id),
                         json{{"name", "Mehmet Demir"},
                              {"username", "mehmet"},
                              {"email", ""},
                              {"role", "staff"},
                              {"permissions", json::array({"isler"})},
                              {"status", false}});
    ASSERT_EQ(off.status, 200) << off.message();
    EXPECT_EQ(mehmet.get("auth/me").status, 401); // suspended accounts lose their sessions
    Reply again = api.post("auth/login", json{{"login", "mehmet"}, {"password", kPassword}});
    // The password is right this time, so the refusal is 403, distinct from the 401 for wrong
    // credentials.
    EXPECT_EQ(again.status, 403);
}

TEST_F(ServerTest, RepeatedFailuresThrottleTheLoginForFifteenMinutes)
{
    Api api(server.port());
    // All five failures are still answered 401; the lock shows from the sixth attempt on, which
    // gets 429.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(api.post("auth/login", json{{"login", "ayse"}, {"password", "yanlis"}}).status, 401);
    // Even the right password is refused while locked, whatever the spelling.
    Reply locked = api.post("auth/login", json{{"login", "AYSE"}, {"password", kPassword}});
    EXPECT_EQ(locked.status, 429);
    // Another account is not affected.
    EXPECT_EQ(api.post("auth/login", json{{"login", "demo"}, {"password", kPassword}}).status, 200);
    // At 14 minutes the lock still holds; two more minutes make 16, past the limit of 15. The
    // attempt refused at minute 14 must not restart the lock, or the last sign-in would fail.
    server.setClock(server.clock() + 14 * 60);
    EXPECT_EQ(api.post("auth/login", json{{"login", "ayse"}, {"password", kPassword}}).status, 429);
    server.setClock(server.clock() + 2 * 60);
    EXPECT_EQ(api.post("auth/login", json{{"login", "ayse"}, {"password", kPassword}}).status, 200);
}

TEST_F(ServerTest, FailuresSpreadOverMoreThanFifteenMinutesDoNotLock)
{
    Api api(server.port());
    // Failures fall at minutes 0, 4, 8 and 12; the extra jump moves the next group to 32, 36, 40
    // and 44. No stretch of 15 minutes holds more than four, one below the five that lock,
    // although there are eight in all.
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(api.post("auth/login", json{{"login", "ayse"}, {"password", "yanlis"}}).status, 401) << i;
        server.setClock(server.clock() + 4 * 60);
        if (i % 4 == 3)
            server.setClock(server.clock() + 16 * 60);
    }
    EXPECT_EQ(api.post("auth/login", json{{"login", "ayse"}, {"password", kPassword}}).status, 200);
}

TEST(ServerStart, RefusesPlainHttpOffLoopback)
{
    ServerProcess p;
    int code = 0;
    EXPECT_FALSE(p.start({"--listen", "0.0.0.0:0"}, &code));
    EXPECT_EQ(code, 2);
}

// HTTPS with the given certificate and key; a certificate that cannot be read stops the start.
TEST(ServerStart, ServesHttpsWithTheGivenCertificate)
{
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/lumora-tls-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    const std::string dir = tmpl;
    // `-nodes` leaves the key without a passphrase, so the server can load it with nobody there to
    // type one.
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=127.0.0.1 -keyout " + dir
        + "/key.pem -out " + dir + "/cert.pem >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0)
        GTEST_SKIP() << "the openssl command is missing";

    ServerProcess p;
    ASSERT_TRUE(p.start({"--tls-cert", dir + "/cert.pem", "--tls-key", dir + "/key.pem"}));
    httplib::SSLClient c("127.0.0.1", p.port());
    // The certificate is self-signed, so no authority the client knows could confirm it.
    c.enable_server_certificate_verification(false);
    c.set_keep_alive(true);
    const std::string login = json{{"login", "demo"}, {"password", kPassword}}.dump();
    // With keep-alive on, the repeated posts can share one connection, which checks that it
    // survives more than a single exchange.
    for (int i = 0; i < 3; ++i) {
        auto r = c.Post("/lumora/v1/auth/login", login, "application/json");
        ASSERT_TRUE(r) << i;
        EXPECT_EQ(r->status, 200);
    }
    auto missing = c.Get("/lumora/v1/nowhere");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    // The server's own message shows that the 404 came from its routing and not from some other
    // layer.
    EXPECT_EQ(json::parse(missing->body)["message"], "İstenen adres bulunamadı.");
    // Plain HTTP to the HTTPS port gets no answer that could pass for one.
    httplib::Client plain("127.0.0.1", p.port());
    // A server waiting for a TLS handshake may never answer plain text, so the wait is limited to
    // five seconds.
    plain.set_read_timeout(5, 0);
    auto refused = plain.Get("/lumora/v1/nowhere");
    // Both a failed request and another status are fine. Only a 404 would mean that the plain
    // request had been decrypted, routed and answered like a real one.
    EXPECT_TRUE(!refused || refused->status != 404);
    p.stop();

    ServerProcess broken;
    int code = 0;
    // The key is good and only the certificate file is absent, so the failure can come from
    // nothing else.
    EXPECT_FALSE(broken.start({"--tls-cert", dir + "/yok.pem", "--tls-key", dir + "/key.pem"}, &code));
    EXPECT_EQ(code, 1);
    std::filesystem::remove_all(dir);
}

TEST(ServerStart, ServesUpdateFilesWithoutEnvelope)
{
    char tmpl[] = "/tmp/lumora-updates-XXXXXX";
    ASSERT_TRUE(mkdtemp(tmpl));
    std::string dir = tmpl;
    std::filesystem::create_directories(dir + "/windows");
    std::filesystem::create_directories(dir + "/linux");
    const std::string manifest = R"({"version":"1.0.7","build":9,"downloadUrl":"http://127.0.0.1/x.zip"})";
    // The temporary stream closes at the end of the statement, so the file is complete on disk
    // before the server starts.
    std::ofstream(dir + "/windows/latest.json") << manifest;
    std::ofstream(dir + "/linux/lumora-1.0.7.zip") << std::string(2048, 'z');

    ServerProcess p;
    ASSERT_TRUE(p.start({"--updates", dir}));
    httplib::Client c("127.0.0.1", p.port());
    auto m = c.Get("/lumora/update/desktop/windows/latest.json");
    ASSERT_TRUE(m);
    EXPECT_EQ(m->status, 200);
    // Compared as raw text: wrapping the manifest in an envelope, or parsing and rewriting it,
    // would break the match.
    EXPECT_EQ(m->body, manifest);
    auto pkg = c.Get("/lumora/update/desktop/linux/lumora-1.0.7.zip");
    ASSERT_TRUE(pkg);
    EXPECT_EQ(pkg->status, 200);
    EXPECT_EQ(pkg->body.size(), 2048u);
    // latest.json was written for windows only, so a 200 here would mean that one platform's
    // manifest was served for another.
    auto missing = c.Get("/lumora/update/desktop/linux/latest.json");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    p.stop();
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace lumora::test
