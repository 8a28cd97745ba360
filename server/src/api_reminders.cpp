// Works waiting to be collected (an extension of this server): the ready works that have waited
// for days, and a reminder SMS for one of them, at most once per work and day.
#include "api_handlers.h"
#include "works_store.h"

#include <charconv>

namespace lumora::server::api {

namespace {

constexpr int kWaitingListed = 50;

// Calendar days from the local day of `then` to `today`.
int64_t daysSince(int64_t then, const LocalDate &today)
{
    // Rounded: a day with a clock change is 23 or 25 hours long.
    return (localMidnight(today) - localMidnight(localDate(then)) + 43200) / 86400;
}

} // namespace

Reply waitingWorks(Ctx &ctx)
{
    ctx.need("isler");
    int days = 7;
    std::string text = ctx.param("days");
    if (!text.empty()) {
        auto r = std::from_chars(text.data(), text.data() + text.size(), days);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size() || days < 1 || days > 365)
            fail(422, "Gün sayısı 1 ile 365 arasında olmalı.");
    }
    const LocalDate today = localDate(ctx.now);
    const int64_t todayStart = localMidnight(today);
    // Ready on a day at least `days` before today: before the start of the day after that one.
    const int64_t readyBefore = localMidnight(addDays(today, 1 - days));
    const int64_t b = ctx.user.businessId;
    auto &c = db();
    Tx tx(c, false);
    json out{{"days", days}};
    {
        auto s = c.prepare("SELECT COUNT(*) FROM works w WHERE w.business_id = ? AND w.status = 1 AND w.ready_at < ?");
        s.args(b, readyBefore);
        s.step();
        out["total"] = s.i64(0);
    }
    json items = json::array();
    {
        auto s = c.prepare("SELECT w.id, w.receipt_no, c.name, c.phone, w.ready_at, "
                           "(SELECT MAX(r.sent_at) FROM work_reminders r WHERE r.work_id = w.id) "
                           "FROM works w JOIN customers c ON c.id = w.customer_id "
                           "WHERE w.business_id = ? AND w.status = 1 AND w.ready_at < ? "
                           "ORDER BY w.ready_at, w.id LIMIT ?");
        s.endsRead().args(b, readyBefore, kWaitingListed);
        while (s.step()) {
            const int64_t readyAt = s.i64(4);
            const auto reminded = s.optI64(5);
            items.push_back(json{{"id", s.i64(0)},
                                 {"receipt_no", s.text(1)},
                                 {"customer_name", s.text(2)},
                                 {"customer_phone", s.text(3)},
                                 {"ready_at", isoDateTime(readyAt)},
                                 {"days", daysSince(readyAt, today)},
                                 {"reminded_at", optIso(reminded)},
                                 {"reminded_today", reminded && *reminded >= todayStart}});
        }
    }
    tx.commit();
    out["items"] = std::move(items);
    return Reply::data(std::move(out));
}

Reply remindWork(Ctx &ctx)
{
    ctx.need("isler");
    const int64_t id = ctx.pathId(1);
    const std::string day = isoDate(localDate(ctx.now));
    auto &c = db();
    {
        // Writers run one after another, so two reminders sent at once cannot both pass the check.
        Tx tx(c);
        auto w = findWorkState(ctx.user.businessId, id);
        if (!w)
            fail(404, "İş bulunamadı.");
        if (w->status != 1)
            fail(409, "Yalnızca hazır işler için hatırlatma gönderilebilir.");
        {
            auto s = c.prepare("SELECT 1 FROM work_reminders WHERE work_id = ? AND day = ?");
            s.args(id, day);
            if (s.step())
                fail(409, "Bu iş için bugün zaten hatırlatma gönderildi. Yarın yeniden gönderebilirsiniz.");
        }
        auto [name, phone] = customerContact(w->customerId);
        if (phone.empty())
            fail(422, "Müşterinin telefonu kayıtlı olmadığı için hatırlatma gönderilemedi.");
        logSms(ctx.user.businessId, w->customerId, name, phone, "hazir",
               readySmsText(ctx.user.businessId, name, w->receipt), ctx.now);
        c.prepare("INSERT INTO work_reminders(work_id, day, sent_at, sent_by) VALUES (?, ?, ?, ?)")
            .args(id, day, ctx.now, ctx.user.id)
            .run();
        tx.commit();
    }
    json note = kSmsSimulated ? notice("Hatırlatma SMS’i gönderildi (simülasyon: SMS sağlayıcısı bağlı değil).", "info")
                              : notice("Hatırlatma SMS’i gönderildi.");
    return Reply::data(json{{"notice", std::move(note)}, {"reminded_at", isoDateTime(ctx.now)}});
}

} // namespace lumora::server::api
