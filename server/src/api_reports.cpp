// The day's takings (an extension of this server): one local day's payments by method and by
// user, and the works taken in that day.
#include "api_handlers.h"

#include <algorithm>
#include <array>
#include <map>

namespace lumora::server::api {

namespace {

// Integer amounts until toLira, so partial sums add up exactly.
struct Sum
{
    int64_t kurus = 0, count = 0;
};

json sumJson(const Sum &s)
{
    return json{{"total", toLira(s.kurus)}, {"count", s.count}};
}

// Exactly YYYY-MM-DD and a real calendar day; anything else is refused rather than guessed.
std::optional<LocalDate> strictDate(const std::string &text)
{
    if (text.size() != 10 || text[4] != '-' || text[7] != '-')
        return std::nullopt;
    for (size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    auto d = parseDate(text);
    // Writing the date back must give the same text, so a day such as 2024-02-30 cannot slip
    // through as another date.
    if (!d || d->year < 2000 || d->year > 2100 || isoDate(*d) != text)
        return std::nullopt;
    return d;
}

} // namespace

Reply dayReport(Ctx &ctx)
{
    ctx.need("odeme");
    std::string text = ctx.param("date");
    LocalDate day = localDate(ctx.now);
    if (!text.empty()) {
        auto d = strictDate(text);
        if (!d)
            fail(422, "Tarih YYYY-AA-GG biçiminde olmalı.");
        day = *d;
    }
    // The end is the next local midnight, not from + 86400, because a day with a clock change
    // lasts 23 or 25 hours. A payment at exactly `to` belongs to the next day.
    const int64_t from = localMidnight(day), to = localMidnight(addDays(day, 1));
    const int64_t b = ctx.user.businessId;
    auto &c = db();
    Tx tx(c, false); // payments and works from one snapshot

    // Payments as they are recorded now, as the dashboard counts them: deleted ones are gone,
    // those of works cancelled since stay (and are shown apart).
    static constexpr std::array<const char *, 3> kMethods = {"nakit", "kart", "havale"};
    std::array<Sum, 3> byMethod;
    struct UserSum
    {
        std::optional<int64_t> id;
        std::string name;
        Sum sum;
    };
    std::map<int64_t, UserSum> byUser; // key: user id, -1 for removed accounts
    Sum all, cancelled;
    {
        // The LEFT JOIN keeps payments whose creator has no user row in this shop; their u.id is
        // NULL. The join on works supplies the status that marks the cancelled part, 3.
        auto s = c.prepare("SELECT p.method, u.id, COALESCE(u.name, ''), SUM(p.amount), COUNT(*), "
                           "COALESCE(SUM(CASE WHEN w.status = 3 THEN p.amount ELSE 0 END), 0), "
                           "COALESCE(SUM(CASE WHEN w.status = 3 THEN 1 ELSE 0 END), 0) "
                           "FROM payments p JOIN works w ON w.id = p.work_id "
                           "LEFT JOIN users u ON u.id = p.created_by AND u.business_id = p.business_id "
                           "WHERE p.business_id = ? AND p.created_at >= ? AND p.created_at < ? "
                           "GROUP BY p.method, u.id, u.name");
        s.args(b, from, to);
        while (s.step()) {
            const std::string method = s.text(0);
            const Sum sum{s.i64(3), s.i64(4)};
            // A method outside kMethods still counts for its user and for the total, but in no
            // method's sum.
            for (size_t i = 0; i < kMethods.size(); ++i)
                if (method == kMethods[i]) {
                    byMethod[i].kurus += sum.kurus;
                    byMethod[i].count += sum.count;
                }
            auto id = s.optI64(1);
            // The query gives one row per method and user, so a user's rows are added up here: 100
            // from 1 nakit payment and 300 from 2 kart payments become 400 from 3. An entry starts
            // at zero when operator[] creates it.
            UserSum &u = byUser[id.value_or(-1)];
            u.id = id;
            u.name = id ? s.text(2) : std::string("Silinmiş kullanıcı");
            u.sum.kurus += sum.kurus;
            u.sum.count += sum.count;
            all.kurus += sum.kurus;
            all.count += sum.count;
            // Payments of cancelled works are in `all` as well; this sum is a part of that total,
            // not a deduction from it.
            cancelled.kurus += s.i64(5);
            cancelled.count += s.i64(6);
        }
    }
    int64_t worksTaken = 0;
    {
        // Counted by creation time whatever the status, so works cancelled since are included.
        auto s = c.prepare("SELECT COUNT(*) FROM works WHERE business_id = ? AND created_at >= ? AND created_at < ?");
        s.endsRead().args(b, from, to);
        s.step();
        worksTaken = s.i64(0);
    }
    tx.commit();

    json methods = json::array();
    // Each of the three methods is listed, with zeros if nothing was paid that way.
    for (size_t i = 0; i < kMethods.size(); ++i) {
        methods.push_back(
            json{{"method", kMethods[i]}, {"total", toLira(byMethod[i].kurus)}, {"count", byMethod[i].count}});
    }
    std::vector<UserSum> users;
    for (auto &[key, u] : byUser)
        users.push_back(u);
    // Highest takings first, then by name; users equal in both keep the map's order of ascending
    // key.
    std::stable_sort(users.begin(), users.end(), [](const UserSum &x, const UserSum &y) {
        if (x.sum.kurus != y.sum.kurus)
            return x.sum.kurus > y.sum.kurus;
        return x.name < y.name;
    });
    json userList = json::array();
    for (const UserSum &u : users) {
        userList.push_back(json{{"user_id", u.id ? json(*u.id) : json(nullptr)},
                                {"name", u.name},
                                {"total", toLira(u.sum.kurus)},
                                {"count", u.sum.count}});
    }
    json out{{"date", isoDate(day)}, {"total", toLira(all.kurus)}, {"count", all.count}};
    out["by_method"] = std::move(methods);
    out["by_user"] = std::move(userList);
    out["cancelled"] = sumJson(cancelled);
    out["works_taken"] = worksTaken;
    return Reply::data(std::move(out));
}

} // namespace lumora::server::api
