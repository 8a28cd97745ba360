/*
 * Drives a running server over its HTTP API and checks staff accounts, settings, password changes,
 * bulk SMS, unknown paths and a newly created shop. The fixture tests obtain logged-in clients
 * from owner() or as(), while the last test starts a server process of its own. Account tests
 * build bodies with userBody and turn a username into a path id with idOf. Where a change must end
 * sessions, the second client logs in before the change, so that its 401 comes from a session that
 * used to work.
 */
#include "server_fixture.h"

namespace lumora::test {
namespace {

// An empty password leaves the key out of the body altogether, so one helper serves both creating
// an account and editing one without touching its password.
json userBody(const std::string &name, const std::string &username, const std::string &password,
              const std::string &role, json permissions, bool active = true)
{
    json b{{"name", name}, {"username", username}, {"email", ""}};
    if (!password.empty())
        b["password"] = password;
    b["role"] = role;
    b["permissions"] = std::move(permissions);
    b["status"] = active;
    return b;
}

// Scans the list as the given client sees it, so that client needs the right to read users. An
// unknown username gives 0, which a caller would then put into a path as "users/0".
int64_t idOf(Api &api, const std::string &username)
{
    Reply r = api.get("users");
    for (auto &u : r.data()["items"])
        if (u["username"] == username)
            return u["id"];
    return 0;
}

TEST_F(ServerTest, OwnerManagesStaffAccounts)
{
    Api boss = owner();
    Reply list = boss.get("users");
    ASSERT_EQ(list.status, 200);
    ASSERT_EQ(list.data()["items"].size(), 3u);
    for (auto &u : list.data()["items"]) {
        EXPECT_TRUE(u["id"].is_number_integer());
        EXPECT_TRUE(u["permissions"].is_array());
        EXPECT_TRUE(u["status"].is_number_integer());
        EXPECT_EQ(u["is_me"], u["username"] == "demo");
    }

    EXPECT_EQ(boss.post("users", userBody("Can", "can", "kisa", "staff", json::array())).status, 422);
    // The name collides with the existing "ayse" once case is ignored, which is a conflict (409)
    // and not an invalid field (422).
    EXPECT_EQ(boss.post("users", userBody("Can", "AYSE", "uzun-parola", "staff", json::array())).status, 409);
    EXPECT_EQ(boss.post("users", userBody("Can", "can", "uzun-parola", "staff", json::array({"her-sey"}))).status, 422);
    EXPECT_EQ(boss.post("users", userBody("Can", "can", "uzun-parola", "patron", json::array())).status, 422);
    json noLogin = userBody("Can", "", "uzun-parola", "staff", json::array());
    EXPECT_EQ(boss.post("users", noLogin).status, 422);

    Reply made = boss.post("users", userBody("Can Er", "can", "uzun-parola", "staff", json::array({"sms", "odeme"})));
    ASSERT_EQ(made.status, 200) << made.message();
    Api canApi(server.port());
    canApi.login("can", "uzun-parola");
    Reply me = canApi.get("auth/me");
    EXPECT_EQ(me.data()["user"]["permissions"], json::array({"sms", "odeme"}));
    // The account holds "sms" and "odeme" but not "isler", so the works list is refused although
    // the login itself is good.
    EXPECT_EQ(canApi.get("works").status, 403);

    int64_t canId = idOf(boss, "can");
    // An empty password leaves the stored one alone.
    ASSERT_EQ(boss.put("users/" + std::to_string(canId), userBody("Can Er", "can", "", "staff", json::array({"isler"})))
                  .status,
              200);
    // This login has two uses: it proves that the old password survived the edit, and it opens a
    // session that the deletion below must end.
    Api again(server.port());
    again.login("can", "uzun-parola");
    ASSERT_EQ(boss.del("users/" + std::to_string(canId)).status, 200);
    EXPECT_EQ(again.get("auth/me").status, 401);
    EXPECT_EQ(boss.del("users/" + std::to_string(canId)).status, 404);
}

TEST_F(ServerTest, OwnerCannotChangeOwnRoleStatusOrDeleteSelf)
{
    Api boss = owner();
    int64_t me = idOf(boss, "demo");
    std::string path = "users/" + std::to_string(me);
    // The first body changes only the role and the second only the status, so each rule is tested
    // alone. The rename further down keeps both and is accepted.
    EXPECT_EQ(boss.put(path, userBody("Selin", "demo", "", "staff", json::array({"isler"}))).status, 422);
    EXPECT_EQ(boss.put(path, userBody("Selin", "demo", "", "owner", json::array(), false)).status, 422);
    EXPECT_EQ(boss.del(path).status, 422);
    Reply rename = boss.put(path, userBody("Selin Aydın Yeni", "demo", "", "owner", json::array()));
    ASSERT_EQ(rename.status, 200) << rename.message();
    EXPECT_EQ(boss.get("account").data()["account"]["name"], "Selin Aydın Yeni");
}

TEST_F(ServerTest, SettingsRoundTripWithTheirTypes)
{
    Api api = owner();
    Reply r = api.get("settings");
    ASSERT_EQ(r.status, 200);
    const json &s = r.data()["settings"];
    for (auto key : {"firma_adi", "telefon", "adres", "calisma_saatleri", "sms_hazir_sablon"})
        EXPECT_TRUE(s[key].is_string()) << key;
    EXPECT_TRUE(s["varsayilan_teslim_gun"].is_number_integer());
    EXPECT_TRUE(s["sms_onay_zorunlu"] == "0" || s["sms_onay_zorunlu"] == "1");

    // The whole object is compared after saving, so the answer must hold exactly these seven keys,
    // with 7 still a number and "1" still a string.
    json all{{"firma_adi", "Usta Terzi"},
             {"telefon", "0312 000 00 00"},
             {"adres", "Çankaya"},
             {"calisma_saatleri", "10-18"},
             {"sms_hazir_sablon", "{ad} işiniz hazır"},
             {"varsayilan_teslim_gun", 7},
             {"sms_onay_zorunlu", "1"}};
    Reply saved = api.put("settings", all);
    ASSERT_EQ(saved.status, 200);
    EXPECT_EQ(saved.data()["notice"]["tone"], "ok");
    EXPECT_EQ(api.get("settings").data()["settings"], all);
    EXPECT_EQ(api.get("auth/me").data()["user"]["business"]["name"], "Usta Terzi");

    // Each body carries a single key, so a refusal can come only from that value: two numbers out
    // of range, a fraction, an empty name and a phone of 26 characters.
    for (json bad :
         {json{{"varsayilan_teslim_gun", 100}}, json{{"varsayilan_teslim_gun", -1}},
          json{{"varsayilan_teslim_gun", 2.5}}, json{{"firma_adi", ""}}, json{{"telefon", std::string(26, '1')}}})
        EXPECT_EQ(api.put("settings", bad).status, 422) << bad;
}

TEST_F(ServerTest, PasswordChangeChecksAndEndsOtherSessions)
{
    // Two sessions of the same account: the first changes the password and stays logged in, the
    // second must be ended by it.
    Api api = as("ayse");
    Api other = as("ayse");
    Reply acc = api.get("account");
    ASSERT_EQ(acc.status, 200);
    EXPECT_EQ(acc.data()["account"]["role"], "staff");
    EXPECT_TRUE(acc.data()["account"]["last_login_at"].is_string());

    struct Case
    {
        const char *current, *next, *repeat;
    };
    // In turn: a wrong current password, a new one that is too short though repeated correctly,
    // and a repeat that differs in its last digit.
    for (auto c : {Case{"yanlis", "yeni-parola-9", "yeni-parola-9"}, Case{kPassword, "kisa", "kisa"},
                   Case{kPassword, "yeni-parola-9", "yeni-parola-8"}})
        EXPECT_EQ(
            api.post("account/password", json{{"current", c.current}, {"new", c.next}, {"repeat", c.repeat}}).status,
            422)
            << c.current << " " << c.next;
    Reply ok = api.post("account/password",
                        json{{"current", kPassword}, {"new", "yeni-parola-9"}, {"repeat", "yeni-parola-9"}});
    ASSERT_EQ(ok.status, 200) << ok.message();
    EXPECT_EQ(api.get("auth/me").status, 200);
    EXPECT_EQ(other.get("auth/me").status, 401);
    Api fresh(server.port());
    EXPECT_EQ(fresh.post("auth/login", json{{"login", "ayse"}, {"password", kPassword}}).status, 401);
    fresh.login("ayse", "yeni-parola-9");
}

TEST_F(ServerTest, BulkSmsChecksLengthAndLogsNewestFirst)
{
    Api api = as("ayse");
    Reply before = api.get("sms");
    ASSERT_EQ(before.status, 200);
    int64_t recipients = before.data()["recipients"];
    EXPECT_GT(recipients, 0);
    // Only four characters remain once the surrounding blanks are ignored. The next body, with
    // 481, is one character longer than the longest message accepted below.
    EXPECT_EQ(api.post("sms/bulk", json{{"content", "  kısa  "}}).status, 422);
    EXPECT_EQ(api.post("sms/bulk", json{{"content", std::string(481, 'a')}}).status, 422);
    // 480 Turkish letters are 960 bytes but 480 characters.
    std::string longest;
    // The letter takes two bytes, so the string constructor that repeats one char, used for 'a'
    // above, cannot build this text.
    for (int i = 0; i < 480; ++i)
        longest += "ş";
    EXPECT_EQ(api.post("sms/bulk", json{{"content", longest}}).status, 200);
    Reply sent = api.post("sms/bulk", json{{"content", "Yarın dükkân kapalı."}});
    ASSERT_EQ(sent.status, 200);
    EXPECT_TRUE(sent.data()["notice"]["text"].is_string());
    Reply after = api.get("sms");
    const json &logs = after.data()["logs"];
    EXPECT_LE(logs.size(), 100u);
    ASSERT_FALSE(logs.empty());
    EXPECT_EQ(logs[0]["type"], "toplu");
    EXPECT_EQ(logs[0]["message"], "Yarın dükkân kapalı.");
    // Both sends may fall on the same time stamp, so neighbours may be equal; only an older entry
    // before a newer one fails.
    for (size_t i = 1; i < logs.size(); ++i)
        EXPECT_GE(logs[i - 1]["created_at"].get<std::string>(), logs[i]["created_at"].get<std::string>());
}

TEST_F(ServerTest, UnknownRecordsAndRoutesAnswerWithTheEnvelope)
{
    Api api = owner();
    // Missing records, an unknown route and an id that is not a number all give the same 404.
    for (std::string path : {"works/999999", "customers/999999", "nothing-here", "works/abc"}) {
        Reply r = api.get(path);
        EXPECT_EQ(r.status, 404) << path;
    }
    EXPECT_EQ(api.del("users/999999").status, 404);
    EXPECT_EQ(api.post("works/999999/status", json{{"status", 1}}).status, 404);
}

TEST(EmptyShop, StartsWithItsOwnerAndNothingElse)
{
    // The variable must be set before the start, because the child process takes its environment
    // from this one. The login below uses the same password, and the address in lower case.
    setenv("LUMORA_OWNER_PASSWORD", "sahip-parola-1", 1);
    ServerProcess p;
    ASSERT_TRUE(p.start({"--create-shop", "Yeni Terzi", "--owner", "Sahip@Example.com"}, nullptr, false));
    Api api(p.port());
    api.login("sahip@example.com", "sahip-parola-1");
    Reply me = api.get("auth/me");
    EXPECT_EQ(me.data()["user"]["role"], "owner");
    EXPECT_EQ(me.data()["user"]["business"]["name"], "Yeni Terzi");
    Reply works = api.get("works");
    ASSERT_EQ(works.status, 200);
    EXPECT_TRUE(works.data()["items"].empty());
    // An exact comparison: cancelled works (state 3) have no count of their own, and the zero
    // counts are present instead of left out.
    EXPECT_EQ(works.data()["counts"], (json{{"all", 0}, {"0", 0}, {"1", 0}, {"2", 0}, {"eksik", 0}}));
    Reply dash = api.get("dashboard");
    ASSERT_EQ(dash.status, 200);
    // The chart keeps its twelve entries even without a single work, each with a count of zero.
    ASSERT_EQ(dash.data()["money"]["chart"].size(), 12u);
    for (auto &m : dash.data()["money"]["chart"])
        EXPECT_EQ(m["count"], 0);
    EXPECT_TRUE(dash.data()["ready_works"].empty());
    Reply sms = api.get("sms");
    EXPECT_EQ(sms.data()["recipients"], 0);
    // With no recipients the request still gets a notice, but its tone is "warn" and not "ok".
    EXPECT_EQ(api.post("sms/bulk", json{{"content", "Merhaba herkese"}}).data()["notice"]["tone"], "warn");
    EXPECT_TRUE(api.get("customers").data()["items"].empty());
}

} // namespace
} // namespace lumora::test
