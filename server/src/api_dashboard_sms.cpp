// The start page's summary and the SMS page: its log and bulk messages.
#include "api_handlers.h"

#include <algorithm>
#include <cstdio>

namespace lumora::server::api {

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

Reply dashboard(Ctx &ctx)
{
    auto &c = db();
    int64_t b = ctx.user.businessId;
    LocalDate today = localDate(ctx.now);
    std::string todayText = isoDate(today);
    bool money = ctx.user.can("odeme");
    Tx tx(c, false);
    json counts;
    {
        auto s = c.prepare("SELECT COUNT(*) FILTER (WHERE status = 0), COUNT(*) FILTER (WHERE status = 1), "
                           "COUNT(*) FILTER (WHERE status = 0 AND due_date = ?2), COUNT(*) FILTER (WHERE status = 0 "
                           "AND due_date < ?2) "
                           "FROM works WHERE business_id = ?1");
        s.args(b, todayText);
        s.step();
        counts = json{{"in_progress", s.i64(0)}, {"ready", s.i64(1)}, {"due_today", s.i64(2)}, {"overdue", s.i64(3)}};
    }
    json out{{"counts", counts}};
    if (money) {
        auto sumPayments = [&](int64_t from, int64_t to) {
            auto s = c.prepare("SELECT COALESCE(SUM(amount), 0) FROM payments WHERE business_id = ? AND created_at >= "
                               "? AND created_at <= ?");
            s.args(b, from, to);
            s.step();
            return s.i64(0);
        };
        int64_t monthStart = localMidnight({today.year, today.month, 1});
        LocalDate prev{today.month == 1 ? today.year - 1 : today.year, today.month == 1 ? 12 : today.month - 1, 1};
        int64_t prevStart = localMidnight(prev);
        // Same days of last month: from its first to the same day and time (clamped to its end).
        int64_t prevEnd = std::min(prevStart + (ctx.now - monthStart), monthStart - 1);
        json m{{"month_collected", toLira(sumPayments(monthStart, ctx.now))},
               {"last_month_same_period", toLira(sumPayments(prevStart, prevEnd))}};
        {
            auto s = c.prepare("SELECT COALESCE(SUM(total - paid), 0), COUNT(*) FROM works WHERE business_id = ? AND "
                               "status <> 3 AND paid < total");
            s.args(b);
            s.step();
            m["receivable_total"] = toLira(s.i64(0));
            m["receivable_count"] = s.i64(1);
        }
        LocalDate first = today;
        first.day = 1;
        for (int i = 0; i < 11; ++i)
            first = {first.month == 1 ? first.year - 1 : first.year, first.month == 1 ? 12 : first.month - 1, 1};
        // One index range per month; cheaper than converting every payment's time.
        json chart = json::array();
        LocalDate m0 = first;
        for (int i = 0; i < 12; ++i) {
            LocalDate next{m0.month == 12 ? m0.year + 1 : m0.year, m0.month == 12 ? 1 : m0.month + 1, 1};
            auto s = c.prepare("SELECT COALESCE(SUM(amount), 0), COUNT(*) FROM payments "
                               "WHERE business_id = ? AND created_at >= ? AND created_at < ? AND created_at <= ?");
            s.args(b, localMidnight(m0), localMidnight(next), ctx.now);
            s.step();
            char key[16];
            std::snprintf(key, sizeof key, "%04d-%02d", m0.year, m0.month);
            chart.push_back(json{{"month", key}, {"total", toLira(s.i64(0))}, {"count", s.i64(1)}});
            m0 = next;
        }
        m["chart"] = chart;
        out["money"] = m;
    }
    auto summaries = [&](const char *sql) {
        json list = json::array();
        auto s = c.prepare(sql);
        s.args(b);
        while (s.step()) {
            json j{
                {"id", s.i64(0)}, {"receipt_no", s.text(1)}, {"customer_name", s.text(2)}, {"total", toLira(s.i64(3))}};
            if (money)
                j["paid"] = toLira(s.i64(4));
            j["due_date"] = s.isNull(5) ? json(nullptr) : json(s.text(5));
            j["ready_at"] = optIso(s.optI64(6));
            list.push_back(std::move(j));
        }
        return list;
    };
    out["ready_works"]
        = summaries("SELECT w.id, w.receipt_no, c.name, w.total, w.paid, w.due_date, w.ready_at FROM works w "
                    "JOIN customers c ON c.id = w.customer_id WHERE w.business_id = ? AND w.status = 1 ORDER BY "
                    "w.ready_at, w.id LIMIT 12");
    out["upcoming_works"]
        = summaries("SELECT w.id, w.receipt_no, c.name, w.total, w.paid, w.due_date, w.ready_at FROM works w "
                    "JOIN customers c ON c.id = w.customer_id WHERE w.business_id = ? AND w.status = 0 "
                    "ORDER BY w.due_date IS NULL, w.due_date, w.created_at, w.id LIMIT 12");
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
        auto s = c.prepare("SELECT COUNT(*) FROM customers WHERE business_id = ? AND phone <> ''");
        s.args(ctx.user.businessId);
        s.step();
        out["recipients"] = s.i64(0);
    }
    out["simulated"] = kSmsSimulated;
    json logs = json::array();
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
    size_t n = utf16Length(content);
    if (n < 5 || n > 480)
        fail(422, "Mesaj 5 ile 480 karakter arasında olmalı.");
    auto &c = db();
    int sent = 0;
    {
        Tx tx(c);
        c.prepare(
             "INSERT INTO sms_log(business_id, customer_id, customer_name, phone, type, message, status, created_at) "
             "SELECT business_id, id, name, phone, 'toplu', ?, ?, ? FROM customers WHERE business_id = ? AND phone <> "
             "''")
            .args(content, std::string(kSmsSimulated ? "simulasyon" : "gonderildi"), ctx.now, ctx.user.businessId)
            .run();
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
