/*
 * Checks over the API that a customer can be reminded of a ready work once per work and day, and
 * that the waiting list picks the works that have been ready long enough. The tests mark works
 * ready, move the server's clock on, then post a reminder or read the list. Replies are checked by
 * status and often by exact message, and the database is counted directly to see what was written.
 * The clock is shared by all logins of a test, so the order of steps matters: a work's age is the
 * sum of the moves made after it became ready.
 */
#include "server_fixture.h"

#include <algorithm>
#include <vector>

namespace lumora::test {
namespace {

// In seconds, the unit of the server's clock.
constexpr int64_t kDayLength = 86400;

std::string workPath(const json &w, const std::string &tail = "")
{
    return "works/" + std::to_string(w["id"].get<int64_t>()) + tail;
}

// Counts over the whole table, not for one work, so callers compare it with a count taken earlier.
int64_t readySmsCount(const ServerProcess &server)
{
    return server.count("SELECT COUNT(*) FROM sms_log WHERE type = 'hazir'");
}

class Reminders : public ServerTest
{
protected:
    // A work of a customer with a phone, marked ready (without an SMS) at the current clock.
    json ready(Api &api, const std::string &phone = "0532 444 55 66")
    {
        json w = newWork(api, 250, 0, phone);
        Reply r = api.post(workPath(w, "/status"), json{{"status", 1}, {"sms", false}});
        // EXPECT, because gtest's ASSERT macros return without a value and cannot stand in a
        // function that returns one.
        EXPECT_EQ(r.status, 200) << r.message();
        return r.data()["work"];
    }
    // Moves on from the current clock, so calls add up: later(2), later(7) and later(3) make 12
    // days.
    void later(int64_t days) { server.setClock(server.clock() + days * kDayLength); }
};

TEST_F(Reminders, OnePerWorkAndDayEachLogged)
{
    Api api = owner();
    // Fixes the shop's name and the template, so that the full text of the logged message can be
    // compared below.
    ASSERT_EQ(
        api.put("settings", json{{"firma_adi", "Terzi Nur"}, {"sms_hazir_sablon", "Sayın {ad}, {fis} hazır. {firma}"}})
            .status,
        200);
    json w = ready(api);
    later(9);
    const int64_t before = readySmsCount(server);

    Reply first = api.post(workPath(w, "/remind"));
    ASSERT_EQ(first.status, 200) << first.message();
    EXPECT_EQ(first.data()["notice"]["tone"], "info");
    EXPECT_NE(first.data()["notice"]["text"].get<std::string>().find("Hatırlatma"), std::string::npos);
    EXPECT_TRUE(first.data()["reminded_at"].is_string());
    EXPECT_EQ(readySmsCount(server), before + 1);
    // Relies on the log listing the newest entry first.
    const json log = api.get("sms").data()["logs"][0];
    EXPECT_EQ(log["type"], "hazir");
    EXPECT_EQ(log["customer_name"], "Deneme Müşteri");
    EXPECT_EQ(log["phone"], "0532 444 55 66");
    EXPECT_EQ(log["message"], "Sayın Deneme Müşteri, " + w["receipt_no"].get<std::string>() + " hazır. Terzi Nur");
    EXPECT_EQ(log["status"], "simulasyon");

    // Again the same day, even by someone else: refused, nothing sent.
    server.setClock(server.clock() + 3600);
    // The limit belongs to the work, not to the user, so a second login is refused too. The clock
    // has moved one hour, which must not cross into the next day.
    for (const char *who : {"demo", "ayse"}) {
        Reply again = as(who).post(workPath(w, "/remind"));
        EXPECT_EQ(again.status, 409) << who;
        EXPECT_EQ(again.message(), "Bu iş için bugün zaten hatırlatma gönderildi. Yarın yeniden gönderebilirsiniz.");
    }
    EXPECT_EQ(readySmsCount(server), before + 1);

    // The next day one more is allowed.
    later(1);
    EXPECT_EQ(api.post(workPath(w, "/remind")).status, 200);
    // The new day allows one reminder, not two. Of the five posts in this test two succeed, hence
    // before + 2.
    EXPECT_EQ(api.post(workPath(w, "/remind")).status, 409);
    EXPECT_EQ(readySmsCount(server), before + 2);
}

TEST_F(Reminders, OnlyReadyWorksOfTheShopWithAPhone)
{
    Api api = owner();
    json inProgress = newWork(api, 100, 0, "0532 444 55 67");
    Reply r = api.post(workPath(inProgress, "/remind"));
    EXPECT_EQ(r.status, 409);
    EXPECT_EQ(r.message(), "Yalnızca hazır işler için hatırlatma gönderilebilir.");

    json delivered = ready(api, "0532 444 55 68");
    ASSERT_EQ(api.post(workPath(delivered, "/status"), json{{"status", 2}}).status, 200);
    // A delivered work has been ready before, yet only its present state counts.
    EXPECT_EQ(api.post(workPath(delivered, "/remind")).status, 409);

    json noPhone = ready(api, "");
    Reply quiet = api.post(workPath(noPhone, "/remind"));
    EXPECT_EQ(quiet.status, 422);
    EXPECT_EQ(quiet.message(), "Müşterinin telefonu kayıtlı olmadığı için hatırlatma gönderilemedi.");

    Reply unknown = api.post("works/987654/remind");
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.message(), "İş bulunamadı.");
    EXPECT_EQ(api.post("works/abc/remind").status, 404);
    // None of the refusals above may leave a row. This also needs the table to be empty when the
    // test starts.
    EXPECT_EQ(server.count("SELECT COUNT(*) FROM work_reminders"), 0);
}

TEST_F(Reminders, NeedTheWorksRight)
{
    Api boss = owner();
    json w = ready(boss);
    // A user with rights for other things only: neither "odeme" nor "sms" is enough to remind or
    // to see the waiting list.
    ASSERT_EQ(boss.post("users",
                        json{{"name", "Kasa Görevlisi"},
                             {"username", "kasa"},
                             {"email", ""},
                             {"password", "uzun-parola"},
                             {"role", "staff"},
                             {"permissions", json::array({"odeme", "sms"})},
                             {"status", true}})
                  .status,
              200);
    Api kasa(server.port());
    kasa.login("kasa", "uzun-parola");
    Reply r = kasa.post(workPath(w, "/remind"));
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.message(), "Bu işlem için yetkiniz yok.");
    EXPECT_EQ(kasa.get("works/waiting").status, 403);
    Api nobody(server.port());
    EXPECT_EQ(nobody.post(workPath(w, "/remind")).status, 401);
    // mehmet may change states, so he may remind (he sees no money, which a reminder shows none of).
    EXPECT_EQ(as("mehmet").post(workPath(w, "/remind")).status, 200);
}

// Even a small demo shop has works ready for over a week, to remind their customers of.
TEST_F(Reminders, DemoShopHasWorksWaitingForDays)
{
    Api api = owner();
    Reply r = api.get("works/waiting");
    ASSERT_EQ(r.status, 200) << r.message();
    json withPhone = json::array();
    for (const json &w : r.data()["items"]) {
        // No clock is moved and no work is made here, so the demo data itself must hold works at
        // least 7 days old.
        EXPECT_GE(w["days"].get<int64_t>(), 7);
        // Works without a phone are left out because reminding them gives 422. The phone must be a
        // string, empty when there is none, as get throws on null.
        if (!w["customer_phone"].get<std::string>().empty())
            withPhone.push_back(w);
    }
    ASSERT_GE(withPhone.size(), 3u) << r.data().dump();
    EXPECT_EQ(api.post("works/" + std::to_string(withPhone[0]["id"].get<int64_t>()) + "/remind").status, 200);
}

TEST_F(Reminders, WaitingListsLongReadyWorksOldestFirst)
{
    Api api = owner();
    json old = ready(api); // ready 12 days before "now" below
    later(2);
    json middle = ready(api); // 10 days
    later(7);
    json fresh = ready(api); // 3 days
    later(3);

    auto ids = [](const json &data) {
        std::vector<int64_t> out;
        for (const json &i : data["items"])
            out.push_back(i["id"]);
        return out;
    };
    // Gives a null json when the work is not listed, which the checks below use to tell that it is
    // absent.
    auto find = [](const json &data, const json &w) {
        for (const json &i : data["items"])
            if (i["id"] == w["id"])
                return i;
        return json();
    };

    Reply r = api.get("works/waiting");
    ASSERT_EQ(r.status, 200) << r.message();
    // Without a days parameter the list uses 7, so the work ready for 3 days is missing from it.
    EXPECT_EQ(r.data()["days"], 7);
    const json a = find(r.data(), old), b = find(r.data(), middle);
    // Must stop here if a work is missing: the fields read below need an object, and pos(middle)
    // at the end of the list would let the order check pass wrongly.
    ASSERT_TRUE(a.is_object());
    ASSERT_TRUE(b.is_object());
    EXPECT_TRUE(find(r.data(), fresh).is_null());
    EXPECT_EQ(a["days"], 12);
    EXPECT_EQ(b["days"], 10);
    EXPECT_EQ(a["receipt_no"], old["receipt_no"]);
    EXPECT_EQ(a["customer_name"], "Deneme Müşteri");
    EXPECT_EQ(a["customer_phone"], "0532 444 55 66");
    EXPECT_EQ(a["ready_at"], old["ready_at"]);
    EXPECT_TRUE(a["reminded_at"].is_null());
    EXPECT_EQ(a["reminded_today"], false);
    // Oldest first (the demo shop's own ready works are older still).
    auto order = ids(r.data());
    auto pos = [&](const json &w) { return std::find(order.begin(), order.end(), w["id"].get<int64_t>()); };
    EXPECT_LT(pos(old), pos(middle));
    // Comparing ready_at as text gives time order only while its format sorts that way. Equal
    // times are allowed.
    for (size_t i = 1; i < r.data()["items"].size(); ++i)
        EXPECT_LE(r.data()["items"][i - 1]["ready_at"].get<std::string>(),
                  r.data()["items"][i]["ready_at"].get<std::string>());
    // The total counts every such work; the list holds at most 50.
    const int64_t longReady
        = server.count("SELECT COUNT(*) FROM works WHERE status = 1 AND ready_at < "
                       + std::to_string(server.clock() - server.clock() % kDayLength - 6 * kDayLength));
    // The cutoff counts calendar days: the clock is cut to the start of its day, then 6 days are
    // taken off. On day 20 that is the start of day 14, so a work made ready late on day 13
    // already counts as 7 days.
    EXPECT_EQ(r.data()["total"], longReady);
    EXPECT_EQ(static_cast<int64_t>(r.data()["items"].size()), std::min<int64_t>(longReady, 50));

    // Three days: the fresh one too; a reminder shows on the row.
    ASSERT_EQ(api.post(workPath(middle, "/remind")).status, 200);
    Reply three = api.get("works/waiting?days=3");
    ASSERT_EQ(three.status, 200);
    // The limit is inclusive: a work exactly 3 days old is listed for days=3.
    EXPECT_EQ(find(three.data(), fresh)["days"], 3);
    EXPECT_EQ(find(three.data(), middle)["reminded_today"], true);
    EXPECT_TRUE(find(three.data(), middle)["reminded_at"].is_string());
    // Once delivered, a work waits no more.
    ASSERT_EQ(api.post(workPath(old, "/status"), json{{"status", 2}}).status, 200);
    EXPECT_TRUE(find(api.get("works/waiting").data(), old).is_null());

    // The values just outside 1 to 365, and text that is not wholly a number: "7x" must not be
    // read as 7, nor may a bad value fall back to the default.
    for (const char *bad : {"0", "366", "abc", "7x", "-1"}) {
        Reply refused = api.get(std::string("works/waiting?days=") + bad);
        EXPECT_EQ(refused.status, 422) << bad;
        EXPECT_EQ(refused.message(), "Gün sayısı 1 ile 365 arasında olmalı.");
    }
}

} // namespace
} // namespace lumora::test
