/*
 * Drives the customer endpoints of a running server over HTTP and checks the status codes and JSON
 * that come back. The helpers at the top build a request body and pull a six-digit code out of a
 * reply's notice. The first tests follow a customer from creation to deletion, then cover refused
 * input, search and text full of SQL characters. The verification tests request a code for a phone
 * number and save a customer with it. Order matters there: a new request replaces the earlier
 * code, a successful save spends it, and the server's clock is moved forward to reach its expiry.
 */
#include "server_fixture.h"

#include <regex>

namespace lumora::test {
namespace {

// Email and note go out empty and consent defaults to "yazili", so a refusal can be pinned on the
// one value a test varies.
json customer(const std::string &name, const std::string &phone, const std::string &consent = "yazili")
{
    return json{{"name", name}, {"phone", phone}, {"email", ""}, {"note", ""}, {"consent_method", consent}};
}

// Takes the first run of exactly six digits; the word boundaries keep it from cutting six out of a
// longer number. Without a match the expectation is recorded as failed and "" comes back, so the
// caller keeps running.
std::string codeFrom(const Reply &r)
{
    std::smatch m;
    // Kept in a named string because the match holds iterators into it.
    std::string text = r.data()["notice"]["text"];
    EXPECT_TRUE(std::regex_search(text, m, std::regex(R"(\b(\d{6})\b)"))) << text;
    return m.size() > 1 ? m[1].str() : "";
}

TEST_F(ServerTest, CustomerLifecycle)
{
    Api api = owner();
    Reply created = api.post("customers",
                             json{{"name", "Zehra Güneş"},
                                  {"phone", "0 532 444 55 66"},
                                  {"email", "zehra@example.com"},
                                  {"note", "Kısa boylu"},
                                  {"consent_method", "yazili"}});
    ASSERT_EQ(created.status, 200) << created.message();
    int64_t id = created.data()["id"];
    EXPECT_EQ(created.data()["notice"]["tone"], "ok");

    Reply detail = api.get("customers/" + std::to_string(id));
    ASSERT_EQ(detail.status, 200);
    const json &c = detail.data()["customer"];
    EXPECT_EQ(c["name"], "Zehra Güneş");
    // Sent as "0 532 444 55 66" and read back regrouped: numbers are normalised before they are
    // stored.
    EXPECT_EQ(c["phone"], "0532 444 55 66");
    EXPECT_EQ(c["email"], "zehra@example.com");
    EXPECT_EQ(c["consent_method"], "yazili");
    // The request carried no time, so the server supplied this one.
    EXPECT_TRUE(c["consent_at"].is_string());
    EXPECT_TRUE(c["works"].is_array());
    EXPECT_EQ(c["all_work_count"], 0);

    // +90 and the leading 0 introduce the same number, so the duplicate is found whichever
    // spelling is typed.
    EXPECT_EQ(api.post("customers", customer("Başka", "+905324445566")).status, 409); // same number
    // The customer's own number in a third spelling must not count as a duplicate of itself. The
    // update also passes without a consent_method.
    Reply updated = api.put("customers/" + std::to_string(id),
                            json{{"name", "Zehra Güneş Ak"}, {"phone", "05324445566"}, {"email", ""}, {"note", ""}});
    ASSERT_EQ(updated.status, 200) << updated.message();
    EXPECT_EQ(updated.data()["id"], id);
    EXPECT_EQ(api.put("customers/999999", customer("X", "")).status, 404);

    // Works count into the list row; deleting the customer takes the works along.
    Reply work = api.post("works",
                          json{{"customer_id", id},
                               {"items", json::array({json{{"name", "Etek bel ayarı"}, {"qty", 1}, {"price", 200}}})},
                               {"advance", 50},
                               {"method", "nakit"}});
    ASSERT_EQ(work.status, 200);
    Reply list = api.get("customers");
    ASSERT_EQ(list.status, 200);
    EXPECT_EQ(list.data()["consent_required"], false);
    // Stays null unless the loop finds the id, so a missing row stops the test before its fields
    // are read.
    json row;
    for (auto &r : list.data()["items"])
        if (r["id"] == id)
            row = r;
    ASSERT_FALSE(row.is_null());
    EXPECT_EQ(row["name"], "Zehra Güneş Ak");
    EXPECT_EQ(row["work_count"], 1);
    EXPECT_EQ(row["open_works"], 1);
    EXPECT_EQ(row["all_work_count"], 1);
    // 1 x 200 less the advance of 50 leaves 150.
    EXPECT_DOUBLE_EQ(row["balance"].get<double>(), 150);
    EXPECT_DOUBLE_EQ(row["paid_total"].get<double>(), 50);
    EXPECT_TRUE(row["last_work_at"].is_string());

    ASSERT_EQ(api.del("customers/" + std::to_string(id)).status, 200);
    EXPECT_EQ(api.get("customers/" + std::to_string(id)).status, 404);
    EXPECT_EQ(api.get("works/" + std::to_string(work.data()["work"]["id"].get<int64_t>())).status, 404);
}

// A refused body must store nothing: had one of them kept 05321234567, the last post would answer
// 409 instead of 200.
TEST_F(ServerTest, CustomerValidation)
{
    Api api = owner();
    EXPECT_EQ(api.post("customers", customer("  ", "05321234567")).status, 422);
    EXPECT_EQ(api.post("customers", customer("Ali", "12")).status, 422);
    EXPECT_EQ(api.post("customers", customer("Ali", "0532abc")).status, 422);
    EXPECT_EQ(api.post("customers", customer("Ali", "05321234567", "sozlu")).status, 422);
    json badMail = customer("Ali", "05321234567");
    badMail["email"] = "ali@";
    EXPECT_EQ(api.post("customers", badMail).status, 422);
    // An object whose field has the wrong type is a validation error, 422; a body that is no
    // object at all is a malformed request, 400.
    EXPECT_EQ(api.post("customers", json{{"name", json::array()}}).status, 422);
    EXPECT_EQ(api.raw("POST", "customers", "[1,2]").status, 400);

    ASSERT_EQ(api.put("settings", json{{"sms_onay_zorunlu", "1"}}).status, 200);
    // The list reply follows the setting; CustomerLifecycle sees false here before it is changed.
    EXPECT_EQ(api.get("customers").data()["consent_required"], true);
    EXPECT_EQ(api.post("customers", customer("Ali", "05321234567", "yok")).status, 422);
    EXPECT_EQ(api.post("customers", customer("Ali", "05321234567", "yazili")).status, 200);
}

TEST_F(ServerTest, SearchFindsByNameAndPhoneDigits)
{
    Api api = owner();
    ASSERT_EQ(api.post("customers", customer("Şükrü Öztürk", "0555 010 20 30")).status, 200);
    // In turn: lower case, upper case without Turkish letters, part of the name in plain ASCII,
    // digits with a space, the number without its 0, with 90 in front, and its last six digits.
    for (std::string q : {"şükrü", "SUKRU", "ozturk", "0555 010", "5550102030", "905550102030", "102030"}) {
        Reply r = api.get("customers/search?q=" + httplib::detail::encode_query_param(q));
        ASSERT_EQ(r.status, 200);
        ASSERT_EQ(r.data()["items"].size(), 1u) << q;
        EXPECT_EQ(r.data()["items"][0]["name"], "Şükrü Öztürk");
        EXPECT_TRUE(r.data()["items"][0]["id"].is_number_integer());
    }
    // An empty query finds nothing rather than everyone.
    EXPECT_TRUE(api.get("customers/search?q=").data()["items"].empty());
    EXPECT_TRUE(api.get("customers/search?q=zzzz").data()["items"].empty());
}

TEST_F(ServerTest, SqlShapedInputIsStoredVerbatim)
{
    Api api = owner();
    const std::string name = "Robert'); DROP TABLE customers;-- %_\\";
    const std::string note = "\" OR 1=1 -- ' ; SELECT * FROM users";
    Reply r = api.post(
        "customers", json{{"name", name}, {"phone", ""}, {"email", ""}, {"note", note}, {"consent_method", "yazili"}});
    ASSERT_EQ(r.status, 200) << r.message();
    Reply d = api.get("customers/" + std::to_string(r.data()["id"].get<int64_t>()));
    EXPECT_EQ(d.data()["customer"]["name"], name);
    EXPECT_EQ(d.data()["customer"]["note"], note);
    EXPECT_GE(api.get("customers").data()["items"].size(), 13u); // the table is still there

    // Wildcards in a search are literal characters.
    Reply s = api.get("customers/search?q=" + httplib::detail::encode_query_param("%_"));
    // Read as wildcards, "%_" would match every name of at least one character; a single hit shows
    // that both are taken literally.
    ASSERT_EQ(s.data()["items"].size(), 1u);
    EXPECT_EQ(s.data()["items"][0]["name"], name);
    EXPECT_TRUE(
        api.get("customers/search?q=" + httplib::detail::encode_query_param("' OR '1'='1")).data()["items"].empty());
    // A client that has not signed in. Spliced into SQL, the quote and dashes would end the name
    // and comment out the rest; here they only make a login that does not exist.
    Api fresh(server.port());
    Reply login = fresh.post("auth/login", json{{"login", "demo' --"}, {"password", "x"}});
    EXPECT_EQ(login.status, 401);
}

// Both helpers default to the same phone, since a code confirms only the number it was requested
// for.
class Verification : public ServerTest
{
protected:
    Reply requestCode(Api &api, const std::string &phone = "0532 700 80 90")
    {
        return api.post("customers/verification", json{{"phone", phone}, {"name", "Onaylı Müşteri"}});
    }
    // Returns the reply unchecked, because many callers expect a refusal.
    Reply save(Api &api, const std::string &code, const std::string &phone = "0532 700 80 90")
    {
        return api.post("customers",
                        json{{"name", "Onaylı Müşteri"},
                             {"phone", phone},
                             {"email", ""},
                             {"note", ""},
                             {"consent_method", "sms"},
                             {"code", code}});
    }
};

TEST_F(Verification, CodeConfirmsConsentOnceAndIsLogged)
{
    Api api = owner();
    EXPECT_EQ(requestCode(api, "0212 555 12 34").status, 422); // not a mobile number
    Reply sent = requestCode(api);
    ASSERT_EQ(sent.status, 200) << sent.message();
    std::string code = codeFrom(sent);
    ASSERT_EQ(code.size(), 6u);
    // Differs from the real code even when that happens to be 000000.
    std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(save(api, wrong).status, 422);
    EXPECT_EQ(save(api, "").status, 422);
    Reply ok = save(api, code);
    ASSERT_EQ(ok.status, 200) << ok.message();
    Reply c = api.get("customers/" + std::to_string(ok.data()["id"].get<int64_t>()));
    EXPECT_EQ(c.data()["customer"]["consent_method"], "sms");

    // Spent: the same code does not confirm a second customer with that number.
    ASSERT_EQ(api.del("customers/" + std::to_string(ok.data()["id"].get<int64_t>())).status, 200);
    EXPECT_EQ(save(api, code).status, 422);

    Reply logs = api.get("sms");
    bool logged = false;
    for (auto &l : logs.data()["logs"])
        logged = logged || (l["type"] == "dogrulama" && l["phone"] == "0532 700 80 90");
    EXPECT_TRUE(logged);
}

TEST_F(Verification, CodeExpiresAfterTenMinutes)
{
    Api api = owner();
    std::string code = codeFrom(requestCode(api));
    // 601 seconds, one past the limit; the 540 further down stay inside it.
    server.setClock(server.clock() + 10 * 60 + 1);
    EXPECT_EQ(save(api, code).status, 422);
    std::string fresh = codeFrom(requestCode(api));
    server.setClock(server.clock() + 9 * 60);
    EXPECT_EQ(save(api, fresh).status, 200);
}

TEST_F(Verification, FiveWrongTriesBurnTheCode)
{
    Api api = owner();
    std::string code = codeFrom(requestCode(api));
    std::string wrong = code == "000000" ? "111111" : "000000";
    // CodeConfirmsConsentOnceAndIsLogged shows that a code survives two failed saves. After five,
    // even the right one is refused.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(save(api, wrong).status, 422);
    EXPECT_EQ(save(api, code).status, 422);
}

TEST_F(Verification, ANewCodeReplacesTheOldOne)
{
    Api api = owner();
    std::string first = codeFrom(requestCode(api));
    std::string second = codeFrom(requestCode(api));
    // Two codes can come out equal by chance, and then the first would rightly be accepted.
    if (first != second)
        EXPECT_EQ(save(api, first).status, 422);
    EXPECT_EQ(save(api, second).status, 200);
}

} // namespace
} // namespace lumora::test
