// The start page's summary and the SMS page: its log and bulk messages.
#include "api_handlers.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace lumora::server::api {

// Writes one row with the status that kSmsSimulated selects, keeping the name and phone given
// beside the customer id. It opens no transaction of its own: remindWork calls it inside one, so
// that this row and the reminder's row are committed together.
void logSms(int64_t businessId, std::optional<int64_t> customerId, const std::string &name, const std::string &phone,
            const char *type, const std::string &message, int64_t now)
{
    db().prepare(
            "INSERT INTO sms_log(business_id, customer_id, customer_name, phone, type, message, status, created_at) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .args(businessId, customerId, name, phone, std::string(type), message,
              std::string(kSmsSimulated ? "simulasyon" : "gonderildi"), now)
        .run();
}

// ---- dashboard --------------------------------------------------------------------

namespace {

constexpr int64_t kDay = 86400;

// Amounts stay integers until the answer is written, so taking pieces away from a day's sum leaves
// no rounding error.
struct PaymentSum
{
    int64_t total = 0, count = 0;
};

// Rounds down for instants before 1970 too, where plain division would round towards zero: -1
// gives -((1 + 86399) / 86400) = -1, not day 0.
int64_t utcDay(int64_t t)
{
    return t >= 0 ? t / kDay : -((-t + kDay - 1) / kDay);
}

// The shop's payments in each span [edges[i], edges[i + 1]) (edges ascending). Whole UTC days
// come from the kept day sums; a day that an edge cuts is split by reading its payments up to
// each edge inside it, and its last piece is the day's sum less the others.
std::vector<PaymentSum> paymentSpans(Connection &c, int64_t shop, const std::vector<int64_t> &edges)
{
    std::vector<PaymentSum> out(edges.size() - 1);
    // The span holding instant t, or -1 outside them all.
    auto spanOf = [&](int64_t t) {
        if (t < edges.front() || t >= edges.back())
            return -1;
        // upper_bound finds the first edge after t, so an instant equal to an edge belongs to the
        // span starting there: with edges 0, 100, 200, t = 100 finds index 2 and gives span 1.
        return static_cast<int>(std::upper_bound(edges.begin(), edges.end(), t) - edges.begin()) - 1;
    };
    // Drops a sum whose instant lies outside all spans; this is how the unwanted parts of the
    // outermost days disappear.
    auto add = [&](int64_t at, const PaymentSum &sum) {
        if (int i = spanOf(at); i >= 0) {
            out[static_cast<size_t>(i)].total += sum.total;
            out[static_cast<size_t>(i)].count += sum.count;
        }
    };
    struct Day
    {
        int64_t from;
        PaymentSum whole;
    };
    std::vector<Day> days;
    {
        auto s = c.prepare("SELECT day, total, n FROM payment_days WHERE business_id = ? AND day >= ? AND day <= ?");
        // The last edge is exclusive: less one second, a last edge at UTC midnight does not load
        // the day that starts there.
        s.args(shop, utcDay(edges.front()), utcDay(edges.back() - 1));
        while (s.step())
            days.push_back({s.i64(0) * kDay, {s.i64(1), s.i64(2)}});
    }
    // The pieces of the cut days up to each cut, all read by one statement.
    struct Piece
    {
        int64_t from, to;
    };
    std::vector<Piece> pieces;
    // An edge on a day's own start cuts nothing. Edges 75600 and 80000 seconds into a day give the
    // pieces [0, 75600) and [75600, 80000); what follows the last cut gets no piece.
    for (const Day &d : days)
        for (int64_t e : edges)
            if (e > d.from && e < d.from + kDay)
                pieces.push_back({pieces.empty() || pieces.back().to <= d.from ? d.from : pieces.back().to, e});
    std::vector<PaymentSum> pieceSums(pieces.size());
    if (!pieces.empty()) {
        // One SELECT per piece, each carrying its index as the first column, because UNION ALL
        // promises no row order. COALESCE turns the NULL sum of a piece without payments into 0.
        std::string sql;
        for (size_t i = 0; i < pieces.size(); ++i)
            sql += std::string(i ? " UNION ALL " : "") + "SELECT " + std::to_string(i)
                + ", COALESCE(SUM(amount), 0), COUNT(*) FROM payments WHERE business_id = ? AND created_at >= ? "
                  "AND created_at < ?";
        auto r = c.prepare(sql.c_str());
        int at = 0;
        for (const Piece &p : pieces) {
            r.bind(at + 1, shop).bind(at + 2, p.from).bind(at + 3, p.to);
            at += 3;
        }
        while (r.step()) {
            size_t i = static_cast<size_t>(r.i64(0));
            if (i < pieceSums.size())
                pieceSums[i] = {r.i64(1), r.i64(2)};
        }
    }
    size_t next = 0;
    for (const Day &d : days) {
        // A day of 500 from 4 payments, with 200 from 1 of them before a cut at 75600, books the
        // 200 at the day's start and leaves 300 from 3, booked at 75600.
        PaymentSum rest = d.whole;
        int64_t at = d.from;
        for (; next < pieces.size() && pieces[next].from >= d.from && pieces[next].to < d.from + kDay; ++next) {
            rest.total -= pieceSums[next].total;
            rest.count -= pieceSums[next].count;
            add(pieces[next].from, pieceSums[next]);
            at = pieces[next].to;
        }
        add(at, rest);
    }
    return out;
}

LocalDate monthBefore(const LocalDate &d)
{
    return {d.month == 1 ? d.year - 1 : d.year, d.month == 1 ? 12 : d.month - 1, 1};
}

} // namespace

// Gathers the work counts, then the money section, then the two lists. Without the "odeme" right
// the money section and each work's paid amount are left out, while the work totals stay.
Reply dashboard(Ctx &ctx)
{
    auto &c = db();
    int64_t b = ctx.user.businessId;
    LocalDate today = localDate(ctx.now);
    std::string todayText = isoDate(today);
    bool money = ctx.user.can("odeme");
    Tx tx(c, false);
    // Every figure is kept current by the database's triggers; none is counted here.
    int64_t owed = 0, unpaid = 0;
    // These zeros are the answer for a shop without a row in work_counts.
    json counts{{"in_progress", 0}, {"ready", 0}, {"due_today", 0}, {"overdue", 0}};
    {
        // ?1 and ?2 are reused, so two arguments fill all five places. Due dates are compared as
        // ISO text, which sorts in calendar order.
        auto s = c.prepare("SELECT k.s0, k.s1, k.owed, k.unpaid, "
                           "(SELECT COALESCE(SUM(n), 0) FROM work_due WHERE business_id = ?1 AND due_date = ?2), "
                           "(SELECT COALESCE(SUM(n), 0) FROM work_due WHERE business_id = ?1 AND due_date < ?2) "
                           "FROM work_counts k WHERE k.business_id = ?1");
        s.args(b, todayText);
        if (s.step()) {
            counts
                = json{{"in_progress", s.i64(0)}, {"ready", s.i64(1)}, {"due_today", s.i64(4)}, {"overdue", s.i64(5)}};
            owed = s.i64(2);
            unpaid = s.i64(3);
        }
    }
    json out{{"counts", counts}};
    if (money) {
        // Twelve months up to this one; last month also cut where its "same days" end.
        std::vector<LocalDate> months(12);
        months[11] = {today.year, today.month, 1};
        for (int i = 10; i >= 0; --i)
            months[static_cast<size_t>(i)] = monthBefore(months[static_cast<size_t>(i) + 1]);
        std::vector<int64_t> edges;
        for (auto &m : months)
            edges.push_back(localMidnight(m));
        int64_t monthStart = edges[11], prevStart = edges[10];
        // Same days of last month: from its first to the same day and time (clamped to its end).
        int64_t prevEnd = std::min(prevStart + (ctx.now - monthStart), monthStart - 1);
        // On 31 March at noon 30.5 days have passed, more than February has: prevEnd stops at
        // February's last second, prevEnd + 1 equals monthStart and no cut is made, so sameDays is
        // the whole month.
        bool cutLastMonth = prevEnd + 1 < monthStart;
        if (cutLastMonth)
            edges.insert(edges.begin() + 11, prevEnd + 1);
        // Spans exclude their end, so now + 1 keeps a payment made in this very second.
        edges.push_back(ctx.now + 1);
        std::vector<PaymentSum> spans = paymentSpans(c, b, edges);
        // Span 10 starts at prevStart with or without the cut; it is copied before the merge below
        // adds the remainder of the month to it.
        PaymentSum sameDays = spans[10];
        if (cutLastMonth) { // back to one span per month
            // With the cut, 14 edges gave 13 spans; joining 10 and 11 puts this month back at
            // index 11, in step with months.
            spans[10].total += spans[11].total;
            spans[10].count += spans[11].count;
            spans.erase(spans.begin() + 11);
        }
        out["money"]
            = json{{"month_collected", toLira(spans[11].total)}, {"last_month_same_period", toLira(sameDays.total)}};
        json &m = out["money"];
        m["receivable_total"] = toLira(owed);
        m["receivable_count"] = unpaid;
        json chart = json::array();
        for (size_t i = 0; i < 12; ++i) {
            char key[16];
            std::snprintf(key, sizeof key, "%04d-%02d", months[i].year, months[i].month);
            chart.push_back(json{{"month", key}, {"total", toLira(spans[i].total)}, {"count", spans[i].count}});
        }
        m["chart"] = chart;
    }
    // Each query passed in must select these seven columns in this order and take the shop and the
    // limit as its two parameters.
    auto summaries = [&](json &list, const char *sql, int limit) {
        auto s = c.prepare(sql);
        s.args(b, limit);
        while (s.step()) {
            json j{
                {"id", s.i64(0)}, {"receipt_no", s.text(1)}, {"customer_name", s.text(2)}, {"total", toLira(s.i64(3))}};
            if (money)
                j["paid"] = toLira(s.i64(4));
            j["due_date"] = s.isNull(5) ? json(nullptr) : json(s.text(5));
            j["ready_at"] = optIso(s.optI64(6));
            list.push_back(std::move(j));
        }
    };
    constexpr int kListed = 12;
    json ready = json::array();
    summaries(ready,
              "SELECT w.id, w.receipt_no, c.name, w.total, w.paid, w.due_date, w.ready_at FROM works w "
              "JOIN customers c ON c.id = w.customer_id WHERE w.business_id = ? AND w.status = 1 ORDER BY "
              "w.ready_at, w.id LIMIT ?",
              kListed);
    out["ready_works"] = std::move(ready);
    // Due dates first, in order, then works without one: two walks of one index.
    json upcoming = json::array();
    summaries(upcoming,
              "SELECT w.id, w.receipt_no, c.name, w.total, w.paid, w.due_date, w.ready_at FROM works w "
              "JOIN customers c ON c.id = w.customer_id WHERE w.business_id = ? AND w.status = 0 "
              "AND w.due_date IS NOT NULL ORDER BY w.due_date, w.created_at, w.id LIMIT ?",
              kListed);
    // Only the places left are asked for: 9 dated works leave a limit of 3, and 12 skip the second
    // query.
    if (upcoming.size() < kListed)
        summaries(upcoming,
                  "SELECT w.id, w.receipt_no, c.name, w.total, w.paid, w.due_date, w.ready_at FROM works w "
                  "JOIN customers c ON c.id = w.customer_id WHERE w.business_id = ? AND w.status = 0 "
                  "AND w.due_date IS NULL ORDER BY w.created_at, w.id LIMIT ?",
                  kListed - static_cast<int>(upcoming.size()));
    out["upcoming_works"] = std::move(upcoming);
    tx.commit();
    return Reply::data(std::move(out));
}

// ---- SMS -------------------------------------------------------------------------------

Reply smsOverview(Ctx &ctx)
{
    ctx.need("sms");
    auto &c = db();
    json out;
    {
        // The same phone condition as in smsBulk, so the number shown is the number a bulk message
        // would address at this moment.
        auto s = c.prepare("SELECT COUNT(*) FROM customers WHERE business_id = ? AND phone <> ''");
        s.args(ctx.user.businessId);
        s.step();
        out["recipients"] = s.i64(0);
    }
    out["simulated"] = kSmsSimulated;
    json logs = json::array();
    // A bulk message gives all its rows one created_at; the id settles their order.
    auto s
        = c.prepare("SELECT created_at, customer_name, phone, type, message, status FROM sms_log WHERE business_id = ? "
                    "ORDER BY created_at DESC, id DESC LIMIT 100");
    s.args(ctx.user.businessId);
    while (s.step())
        logs.push_back(json{{"created_at", isoDateTime(s.i64(0))},
                            {"customer_name", optText(trim(s.text(1)))},
                            {"phone", s.text(2)},
                            {"type", s.text(3)},
                            {"message", s.text(4)},
                            {"status", s.text(5)}});
    out["logs"] = logs;
    return Reply::data(std::move(out));
}

Reply smsBulk(Ctx &ctx)
{
    ctx.need("sms");
    std::string content = trim(textOf(ctx.body, "content", "Mesaj"));
    // Length is taken after trimming and in UTF-16 units, so a character outside the basic plane,
    // such as many emoji, counts as two.
    size_t n = utf16Length(content);
    if (n < 5 || n > 480)
        fail(422, "Mesaj 5 ile 480 karakter arasında olmalı.");
    auto &c = db();
    int sent = 0;
    {
        Tx tx(c);
        // One statement both picks the recipients and logs them, so the list cannot change between
        // the two; name and phone are copied into the log rows.
        c.prepare(
             "INSERT INTO sms_log(business_id, customer_id, customer_name, phone, type, message, status, created_at) "
             "SELECT business_id, id, name, phone, 'toplu', ?, ?, ? FROM customers WHERE business_id = ? AND phone <> "
             "''")
            .args(content, std::string(kSmsSimulated ? "simulasyon" : "gonderildi"), ctx.now, ctx.user.businessId)
            .run();
        // Rows inserted by the statement just run, which is the number of recipients; another
        // write in between would change it.
        sent = c.changes();
        tx.commit();
    }
    if (sent == 0)
        return Reply::data(
            json{{"notice", notice("Telefonu kayıtlı müşteri olmadığı için mesaj gönderilmedi.", "warn")}});
    if (kSmsSimulated)
        return Reply::data(json{{"notice",
                                 notice("Mesaj " + std::to_string(sent)
                                            + " kişi için simülasyon olarak kaydedildi (SMS sağlayıcısı bağlı değil).",
                                        "info")}});
    return Reply::data(json{{"notice", notice("Mesaj " + std::to_string(sent) + " kişiye gönderildi.")}});
}

} // namespace lumora::server::api
