// The start page's figures are kept by the database as rows are written; after every kind of
// write they must equal a count over the rows themselves, in a zone whose midnights cut UTC days.
#include "server_fixture.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace lumora::test {
namespace {

// Half an hour off UTC, without summer time: every local midnight falls inside a UTC day.
constexpr const char *kZone = "<+0530>-5:30";
// 19800 seconds east of UTC. It must agree with kZone, where POSIX writes zones east of UTC with a
// minus sign.
constexpr int64_t kOffset = 5 * 3600 + 30 * 60;

// Calendar numbers as people write them, month 1 to 12, not the offsets of tm.
struct Ymd
{
    int year, month, day;
};

// Shifts the time and reads it as UTC, so the zone of the test process plays no part. 66600, 18:30
// UTC on 1 January 1970, becomes 86400 and gives 2 January.
Ymd localDay(int64_t epoch)
{
    time_t t = static_cast<time_t>(epoch + kOffset);
    tm u{};
    gmtime_r(&t, &u);
    return {u.tm_year + 1900, u.tm_mon + 1, u.tm_mday};
}

// The inverse of localDay for the start of a day: 2 January 1970 gives 86400 - 19800 = 66600.
int64_t localMidnight(int year, int month, int day)
{
    tm u{};
    u.tm_year = year - 1900;
    u.tm_mon = month - 1;
    u.tm_mday = day;
    return static_cast<int64_t>(timegm(&u)) - kOffset;
}

std::string isoDay(const Ymd &d)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", d.year, d.month, d.day);
    return buf;
}

// Rounds instead of truncating: 0.29 * 100 is slightly under 29 in a double and would otherwise
// become 28.
int64_t kurus(const json &lira)
{
    return std::llround(lira.get<double>() * 100);
}

class DashboardFigures : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Set before the start, so the server runs in this zone from its first request.
        server.setZone(kZone);
        ASSERT_TRUE(server.start());
        api = std::make_unique<Api>(server.port());
        api->login("demo");
    }

    int64_t count(const std::string &sql) { return server.count(sql); }

    // What the start page answered before its figures were kept: every figure counted from
    // the rows at the server's "now".
    void expectRecount(const char *when)
    {
        SCOPED_TRACE(when);
        // Every window below hangs on this one reading, so the clock must not be moved during a
        // recount.
        const int64_t now = server.clock();
        Reply r = api->get("dashboard");
        ASSERT_EQ(r.status, 200) << r.message();
        const json &d = r.data();
        const std::string today = "'" + isoDay(localDay(now)) + "'";
        EXPECT_EQ(d["counts"]["in_progress"], count("SELECT COUNT(*) FROM works WHERE status = 0"));
        EXPECT_EQ(d["counts"]["ready"], count("SELECT COUNT(*) FROM works WHERE status = 1"));
        EXPECT_EQ(d["counts"]["due_today"],
                  count("SELECT COUNT(*) FROM works WHERE status = 0 AND due_date = " + today));
        // A work without a due date is neither due nor overdue, as a comparison with NULL is never
        // true.
        EXPECT_EQ(d["counts"]["overdue"], count("SELECT COUNT(*) FROM works WHERE status = 0 AND due_date < " + today));

        // Both ends are included. SUM over no rows is NULL, which COALESCE turns into 0.
        auto paid = [&](int64_t from, int64_t to, const char *what) {
            return count("SELECT COALESCE(" + std::string(what) + ", 0) FROM payments WHERE created_at >= "
                         + std::to_string(from) + " AND created_at <= " + std::to_string(to));
        };
        const json &m = d["money"];
        Ymd t = localDay(now);
        int64_t monthStart = localMidnight(t.year, t.month, 1);
        int64_t prevStart = localMidnight(t.month == 1 ? t.year - 1 : t.year, t.month == 1 ? 12 : t.month - 1, 1);
        // As many seconds into last month as have passed in this one, but never beyond its end: at
        // noon on 31 March 30.5 days have passed, more than February has.
        int64_t prevEnd = std::min(prevStart + (now - monthStart), monthStart - 1);
        EXPECT_EQ(kurus(m["month_collected"]), paid(monthStart, now, "SUM(amount)"));
        EXPECT_EQ(kurus(m["last_month_same_period"]), paid(prevStart, prevEnd, "SUM(amount)"));
        // Status 3 owes nothing, while status 2 still does. An overpaid work is left out, so it
        // cannot lower what others owe.
        EXPECT_EQ(kurus(m["receivable_total"]),
                  count("SELECT COALESCE(SUM(total - paid), 0) FROM works WHERE status <> 3 AND paid < total"));
        EXPECT_EQ(m["receivable_count"], count("SELECT COUNT(*) FROM works WHERE status <> 3 AND paid < total"));
        ASSERT_EQ(m["chart"].size(), 12u);
        for (int i = 0; i < 12; ++i) {
            // The oldest month comes first: i = 0 is eleven months back, i = 11 the current month.
            int back = 11 - i;
            // In March the first bar starts at 3 - 11 = -8, which the loop turns into month 4 of
            // the year before.
            int y = t.year, mo = t.month - back;
            while (mo < 1)
                mo += 12, --y;
            int64_t from = localMidnight(y, mo, 1);
            // The last second of the month, one before the next local midnight on a first.
            int64_t to = (mo == 12 ? localMidnight(y + 1, 1, 1) : localMidnight(y, mo + 1, 1)) - 1;
            const json &bar = m["chart"][static_cast<size_t>(i)];
            char key[16];
            std::snprintf(key, sizeof key, "%04d-%02d", y, mo);
            EXPECT_EQ(bar["month"], key);
            EXPECT_EQ(kurus(bar["total"]), paid(from, std::min(to, now), "SUM(amount)")) << key;
            EXPECT_EQ(bar["count"], paid(from, std::min(to, now), "COUNT(*)")) << key;
        }

        auto ids = [](const json &list) {
            std::vector<std::string> out;
            for (auto &w : list)
                out.push_back(std::to_string(w["id"].get<int64_t>()));
            return out;
        };
        EXPECT_EQ(ids(d["ready_works"]),
                  server.column("SELECT id FROM works WHERE status = 1 ORDER BY ready_at, id LIMIT 12"));
        // The IS NULL key puts works without a due date last; the id settles ties, so the order is
        // the same on each run.
        EXPECT_EQ(ids(d["upcoming_works"]),
                  server.column("SELECT id FROM works WHERE status = 0 "
                                "ORDER BY due_date IS NULL, due_date, created_at, id LIMIT 12"));

        // The kept rows themselves, against a count of what they keep.
        EXPECT_EQ(count("SELECT COUNT(*) FROM work_due k WHERE n <> (SELECT COUNT(*) FROM works w WHERE w.status = 0 "
                        "AND w.business_id = k.business_id AND w.due_date = k.due_date)"),
                  0);
        // One kept row per business and UTC day. Comparing the number of rows catches days that
        // are missing or left over, which the next query, looking only at kept rows, cannot see.
        EXPECT_EQ(count("SELECT COUNT(*) FROM payment_days"),
                  count("SELECT COUNT(*) FROM (SELECT DISTINCT business_id, created_at / 86400 FROM payments) x"));
        EXPECT_EQ(count("SELECT COUNT(*) FROM payment_days k WHERE total <> (SELECT COALESCE(SUM(amount), 0) FROM "
                        "payments p WHERE p.business_id = k.business_id AND p.created_at / 86400 = k.day) OR n <> "
                        "(SELECT COUNT(*) FROM payments p WHERE p.business_id = k.business_id AND "
                        "p.created_at / 86400 = k.day)"),
                  0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM customers c WHERE fig_s0 <> (SELECT COUNT(*) FROM works w WHERE "
                        "w.customer_id = c.id AND w.status = 0) OR fig_unpaid <> (SELECT COUNT(*) FROM works w WHERE "
                        "w.customer_id = c.id AND w.status <> 3 AND w.paid < w.total)"),
                  0);
    }

    // With a quantity of 1 the total equals the price. An empty due date or an advance of 0 is
    // left out of the body, and a method goes along only with an advance.
    json work(double price, double advance, const std::string &due)
    {
        json body{{"new_customer", {{"name", "Pano Müşterisi"}}},
                  {"items", json::array({json{{"name", "Ceket daraltma"}, {"qty", 1}, {"price", price}}})}};
        if (!due.empty())
            body["due_date"] = due;
        if (advance > 0)
            body["advance"] = advance, body["method"] = "kart";
        Reply r = api->post("works", body);
        EXPECT_EQ(r.status, 200) << r.message();
        return r.status == 200 ? r.data()["work"] : json::object();
    }
    std::string path(const json &w, const std::string &rest = {})
    {
        return "works/" + std::to_string(w["id"].get<int64_t>()) + rest;
    }
    int status(const json &w, int to)
    {
        return api->post(path(w, "/status"), json{{"status", to}, {"sms", false}}).status;
    }
    int pay(const json &w, double amount)
    {
        return api->post(path(w, "/payments"), json{{"amount", amount}, {"method", "nakit"}}).status;
    }

    // Declared before api, so the client is destroyed first and the server after it.
    ServerProcess server;
    std::unique_ptr<Api> api;
};

TEST_F(DashboardFigures, EqualARecountAfterEveryKindOfWrite)
{
    expectRecount("demo shop");
    // Ten minutes before the local month ends: that midnight cuts a UTC day in two.
    const Ymd t = localDay(server.clock());
    server.setClock(localMidnight(t.month == 12 ? t.year + 1 : t.year, t.month == 12 ? 1 : t.month + 1, 1) - 600);
    const std::string today = isoDay(localDay(server.clock()));
    // Between them: partly paid and due today, unpaid and overdue, paid in full without a due
    // date, and one to be cancelled with 750 still owed.
    json a = work(300, 100, today);
    json b = work(500, 0, "2020-01-15");
    json c = work(200, 200, "");
    json d = work(1000, 250, today);
    expectRecount("created");

    ASSERT_EQ(pay(b, 120), 200);
    // 100 + 200 settles the work, which must drop out of the receivables; b still owes 380.
    ASSERT_EQ(pay(a, 200), 200);
    ASSERT_EQ(status(a, 1), 200);
    ASSERT_EQ(status(d, 3), 200);
    expectRecount("paid, ready, cancelled");

    // Past local midnight, into the next month: the payments of the evening stay last month's.
    server.setClock(server.clock() + 20 * 60);
    // Now ten minutes past local midnight, 18:40 UTC, still the UTC day of the evening's payments:
    // one payment_days row holds money of two local months.
    ASSERT_EQ(pay(b, 80), 200);
    Reply one = api->get(path(b));
    ASSERT_EQ(one.status, 200);
    const json &payments = one.data()["work"]["payments"];
    ASSERT_FALSE(payments.empty());
    ASSERT_EQ(api->del(path(b, "/payments/" + std::to_string(payments[0]["id"].get<int64_t>()))).status, 200);
    ASSERT_EQ(status(a, 2), 200);
    ASSERT_EQ(status(a, 0), 200);
    // Back from cancelled, so its unpaid 750 must count as receivable again.
    ASSERT_EQ(status(d, 0), 200);
    expectRecount("next month: paid, payment removed, delivered, back in progress");

    ASSERT_EQ(api->del(path(c)).status, 200);
    Reply customers = api->get("customers");
    ASSERT_EQ(customers.status, 200);
    // Whichever customer is listed first will do, as the recount reads what is left.
    int64_t someone = customers.data()["items"][0]["id"];
    ASSERT_EQ(api->del("customers/" + std::to_string(someone)).status, 200);
    expectRecount("work and customer removed");

    // A day later the same rows are due on another day.
    server.setClock(server.clock() + 86400);
    // Nothing was written in between, so figures that depend on today must follow the clock alone.
    expectRecount("a day later");
    server.setClock(server.clock() + 20 * 86400); // within the session's thirty days
    // The clock stands at 00:10 on the 22nd, so last month's period now spans 21 days instead of
    // ten minutes.
    expectRecount("twenty days later");
}

} // namespace
} // namespace lumora::test
