#include "server_fixture.h"

namespace lumora::test {
namespace {

// 2026-04-10 00:00 UTC (the test servers run in UTC); the demo data ends on 31 March.
constexpr int64_t kDay = 1775779200;
constexpr int64_t kHour = 3600;

std::string workPath(const json &w, const std::string &tail = "")
{
    return "works/" + std::to_string(w["id"].get<int64_t>()) + tail;
}

json paymentOf(Api &api, const json &w, double amount, const char *method)
{
    Reply r = api.post(workPath(w, "/payments"), json{{"amount", amount}, {"method", method}});
    EXPECT_EQ(r.status, 200) << r.message();
    return r.status == 200 ? r.data()["work"]["payments"].back() : json::object();
}

json byMethod(const json &report, const std::string &method)
{
    for (const json &m : report["by_method"])
        if (m["method"] == method)
            return m;
    return json::object();
}

json byUser(const json &report, const std::string &name)
{
    for (const json &u : report["by_user"])
        if (u["name"] == name)
            return u;
    return json::object();
}

// A hand-built day: payments by three accounts and three methods, one taken and deleted the
// same day, one of the day before deleted on this day, one of a work cancelled that day, one by
// an account removed since, and payments on the edges of the day.
TEST_F(ServerTest, DayReportSumsTheDaysPaymentsByMethodAndUser)
{
    Api boss = owner();
    Api ayse = as("ayse");
    Reply made = boss.post("users",
                           json{{"name", "Geçici Kasiyer"},
                                {"username", "gecici"},
                                {"email", ""},
                                {"password", "uzun-parola"},
                                {"role", "staff"},
                                {"permissions", json::array({"isler", "odeme"})},
                                {"status", true}});
    ASSERT_EQ(made.status, 200) << made.message();
    Api temp(server.port());
    temp.login("gecici", "uzun-parola");

    // The day before: a work with an advance, and one whose advance is deleted on the day itself.
    server.setClock(kDay - 14 * kHour);
    json a = newWork(boss, 500, 100);
    json c = newWork(boss, 400, 40);
    const int64_t cAdvance = c["payments"][0]["id"];

    // The day: taken in at 09:00 and later.
    server.setClock(kDay + 9 * kHour);
    json b = newWork(ayse, 300, 50); // ayşe, nakit 50
    paymentOf(boss, a, 200, "havale"); // owner, havale 200
    paymentOf(ayse, b, 120.25, "kart"); // ayşe, kart 120.25
    json wrong = paymentOf(boss, a, 70, "nakit"); // taken and deleted the same day
    ASSERT_EQ(boss.del(workPath(a, "/payments/" + std::to_string(wrong["id"].get<int64_t>()))).status, 200);
    ASSERT_EQ(boss.del(workPath(c, "/payments/" + std::to_string(cAdvance))).status, 200);
    json e = newWork(ayse, 90, 60); // ayşe, nakit 60, then cancelled
    ASSERT_EQ(ayse.post(workPath(e, "/status"), json{{"status", 3}, {"sms", false}}).status, 200);
    paymentOf(temp, b, 10, "havale"); // by an account removed below
    server.setClock(kDay + 24 * kHour - 1); // the day's last second
    paymentOf(boss, b, 5, "kart");
    ASSERT_EQ(boss.del("users/" + server.column("SELECT id FROM users WHERE username = 'gecici'").at(0)).status, 200);
    // The next day's first second belongs to the next day.
    server.setClock(kDay + 24 * kHour);
    paymentOf(boss, b, 1, "nakit");
    newWork(boss, 80);

    Reply r = ayse.get("reports/day?date=2026-04-10");
    ASSERT_EQ(r.status, 200) << r.message();
    const json &d = r.data();
    EXPECT_EQ(d["date"], "2026-04-10");
    // 50 + 200 + 120.25 + 60 + 10 + 5
    EXPECT_DOUBLE_EQ(d["total"].get<double>(), 445.25);
    EXPECT_EQ(d["count"], 6);
    ASSERT_EQ(d["by_method"].size(), 3u);
    EXPECT_EQ(d["by_method"][0]["method"], "nakit");
    EXPECT_EQ(d["by_method"][1]["method"], "kart");
    EXPECT_EQ(d["by_method"][2]["method"], "havale");
    EXPECT_DOUBLE_EQ(byMethod(d, "nakit")["total"].get<double>(), 110);
    EXPECT_EQ(byMethod(d, "nakit")["count"], 2);
    EXPECT_DOUBLE_EQ(byMethod(d, "kart")["total"].get<double>(), 125.25);
    EXPECT_EQ(byMethod(d, "kart")["count"], 2);
    EXPECT_DOUBLE_EQ(byMethod(d, "havale")["total"].get<double>(), 210);
    EXPECT_EQ(byMethod(d, "havale")["count"], 2);

    ASSERT_EQ(d["by_user"].size(), 3u) << d["by_user"].dump();
    // Largest first: ayşe 230.25, the owner 205, the removed account 10.
    const std::string ayseName = ayse.get("auth/me").data()["user"]["name"];
    const std::string bossName = boss.get("auth/me").data()["user"]["name"];
    EXPECT_EQ(d["by_user"][0]["name"], ayseName);
    EXPECT_DOUBLE_EQ(d["by_user"][0]["total"].get<double>(), 230.25);
    EXPECT_EQ(d["by_user"][0]["count"], 3);
    EXPECT_TRUE(d["by_user"][0]["user_id"].is_number_integer());
    EXPECT_EQ(d["by_user"][1]["name"], bossName);
    EXPECT_DOUBLE_EQ(d["by_user"][1]["total"].get<double>(), 205);
    const json removed = byUser(d, "Silinmiş kullanıcı");
    EXPECT_TRUE(removed["user_id"].is_null());
    EXPECT_DOUBLE_EQ(removed["total"].get<double>(), 10);

    // The cancelled work's advance stays in the total and is shown apart.
    EXPECT_DOUBLE_EQ(d["cancelled"]["total"].get<double>(), 60);
    EXPECT_EQ(d["cancelled"]["count"], 1);
    EXPECT_EQ(d["works_taken"], 2); // b and e; the next day's work is not counted

    // The day before keeps a's advance only: c's advance was deleted.
    Reply before = boss.get("reports/day?date=2026-04-09");
    ASSERT_EQ(before.status, 200);
    EXPECT_DOUBLE_EQ(before.data()["total"].get<double>(), 100);
    EXPECT_EQ(before.data()["count"], 1);
    EXPECT_EQ(before.data()["works_taken"], 2);
    EXPECT_DOUBLE_EQ(before.data()["cancelled"]["total"].get<double>(), 0);

    Reply next = boss.get("reports/day?date=2026-04-11");
    EXPECT_DOUBLE_EQ(next.data()["total"].get<double>(), 1);
    EXPECT_EQ(next.data()["works_taken"], 1);

    // Without a date: the server's today (now 11 April).
    EXPECT_EQ(boss.get("reports/day").data()["date"], "2026-04-11");

    // An empty day: zeros, all three methods, nobody.
    Reply empty = boss.get("reports/day?date=2026-05-01");
    ASSERT_EQ(empty.status, 200);
    EXPECT_DOUBLE_EQ(empty.data()["total"].get<double>(), 0);
    EXPECT_EQ(empty.data()["by_method"].size(), 3u);
    EXPECT_TRUE(empty.data()["by_user"].empty());
    EXPECT_EQ(empty.data()["works_taken"], 0);

    // The day's figures agree with the dashboard's way of counting: every payment recorded now.
    EXPECT_EQ(server.count("SELECT COALESCE(SUM(amount), 0) FROM payments WHERE created_at >= " + std::to_string(kDay)
                           + " AND created_at < " + std::to_string(kDay + 24 * kHour)),
              44525);
}

class DayReportDate : public ServerTest, public ::testing::WithParamInterface<const char *>
{
};

TEST_P(DayReportDate, IsRefusedInTurkish)
{
    Api api = owner();
    Reply r = api.get(std::string("reports/day?date=") + GetParam());
    EXPECT_EQ(r.status, 422);
    EXPECT_EQ(r.message(), "Tarih YYYY-AA-GG biçiminde olmalı.");
    EXPECT_EQ(r.body["success"], false);
}

INSTANTIATE_TEST_SUITE_P(Bad, DayReportDate,
                         ::testing::Values("2026-4-10", "2026-02-30", "2026-13-01", "bug%C3%BCn", "10.04.2026",
                                           "2026-04-10T00:00", "2026-04-10%20", "+2026-04-1", "99999-01-01"));

TEST_F(ServerTest, DayReportNeedsThePaymentRight)
{
    Api mehmet = as("mehmet"); // works and customers, no money
    Reply r = mehmet.get("reports/day?date=2026-03-31");
    EXPECT_EQ(r.status, 403);
    EXPECT_EQ(r.message(), "Bu işlem için yetkiniz yok.");
    EXPECT_EQ(as("ayse").get("reports/day?date=2026-03-31").status, 200);
    Api nobody(server.port());
    EXPECT_EQ(nobody.get("reports/day").status, 401);
}

} // namespace
} // namespace lumora::test
