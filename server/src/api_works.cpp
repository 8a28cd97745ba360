// Works: the list with its counts, one work, new works, states and payments.
#include "api.h"
#include "api_handlers.h"
#include "json_out.h"
#include "works_store.h"

#include <charconv>

namespace lumora::server::api {

namespace {

constexpr int kPageSize = 50;
constexpr int64_t kMaxKurus = 100'000'000'00; // 100 million lira: anything above is a typo
// The same limit in lira, 100,000,000.0, for testing an amount before it is converted.
constexpr double kMaxLira = kMaxKurus / 100.0;

// Steps past the inserted text, so a `to` that contains `from` does not make the loop endless.
// `from` must not be empty: an empty one is found at every position.
void replaceAll(std::string &s, std::string_view from, const std::string &to)
{
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
}

// Builds the full answer for one work: its row, items, the shop's contact details and, with the
// money right, its payments. The row is sought by business and id and must be found first, because
// the reads of items and payments go by the work's id alone.
json workDetail(const Ctx &ctx, int64_t id)
{
    bool money = ctx.user.can("odeme");
    json w;
    bool found = readWork(ctx.user.businessId, id, [&](Stmt &s) {
        w = json{{"id", s.i64(0)},
                 {"receipt_no", s.text(1)},
                 {"customer_id", s.i64(2)},
                 {"customer_name", s.text(3)},
                 {"customer_phone", s.text(4)},
                 {"status", s.i32(5)},
                 {"total", toLira(s.i64(6))},
                 {"created_at", isoDateTime(s.i64(7))},
                 {"items", json::array()},
                 {"shop", nullptr}};
        // Without the right both keys are absent, not null. The array is made here so that a work
        // with no payments shows [].
        if (money) {
            w["paid"] = toLira(s.i64(8));
            w["payments"] = json::array();
        }
        w["note"] = optText(s.text(9));
        w["due_date"] = s.isNull(10) ? json(nullptr) : json(s.text(10));
        w["ready_at"] = optIso(s.optI64(11));
        w["delivered_at"] = optIso(s.optI64(12));
    });
    if (!found)
        fail(404, "İş bulunamadı.");
    readWorkItems(id, [&](Stmt &s) {
        w["items"].push_back(json{{"id", s.i64(0)},
                                  {"name", s.text(1)},
                                  {"qty", s.i64(2)},
                                  {"price", toLira(s.i64(3))},
                                  {"note", optText(s.text(4))}});
    });
    Shop shop = loadShop(ctx.user.businessId);
    w["shop"] = json{{"name", shop.name},
                     {"address", optText(shop.address)},
                     {"phone", optText(shop.phone)},
                     {"hours", optText(shop.hours)}};
    if (money)
        readWorkPayments(id, [&](Stmt &s) {
            w["payments"].push_back(json{{"id", s.i64(0)},
                                         {"amount", toLira(s.i64(1))},
                                         {"method", s.text(2)},
                                         {"created_at", isoDateTime(s.i64(3))}});
        });
    return w;
}

// Reads the work again after a change, so the reply carries what is stored, not what was sent.
Reply workUpdate(const Ctx &ctx, int64_t id, json note)
{
    return Reply::data(json{{"work", workDetail(ctx, id)}, {"notice", std::move(note)}});
}

// Null means the method is accepted; otherwise the result is the message to show.
const char *checkMethod(const std::string &m)
{
    if (m == "nakit" || m == "kart" || m == "havale")
        return nullptr;
    return "Ödeme yöntemi nakit, kart ya da havale olmalı.";
}

std::string methodOf(const json &b)
{
    std::string m = textOf(b, "method", "Ödeme yöntemi");
    if (m.empty())
        return "nakit";
    if (checkMethod(m))
        fail(422, checkMethod(m));
    return m;
}

// Turns an empty result into a 404. Callers run it inside their transaction, so the state they
// judge is the one they go on to change.
WorkState loadWorkState(const Ctx &ctx, int64_t id)
{
    auto w = findWorkState(ctx.user.businessId, id);
    if (!w)
        fail(404, "İş bulunamadı.");
    return *w;
}

// Allowed moves: 0→1, 1→1 (SMS again), 1→2, 1/2/3→0, 0/1→3.
const char *refusal(int from, int to, bool sms)
{
    // Must come before the switch, whose cases expect two different states: case 0 accepts
    // whatever reaches it, so 0→0 has to be stopped here.
    if (from == to) {
        if (from == 1 && sms)
            return nullptr;
        return "İş zaten bu durumda.";
    }
    switch (to) {
    case 0:
        return nullptr;
    case 1:
        // State 1 was settled above, so past 0 and 2 only a cancelled work is left for the last
        // message.
        return from == 0 ? nullptr
            : from == 2  ? "Teslim edilmiş bir iş yalnızca işleme geri alınabilir."
                         : "İptal edilen iş önce işleme geri alınmalı.";
    case 2:
        return from == 1 ? nullptr
            : from == 0  ? "İş teslim edilmeden önce hazır olarak işaretlenmeli."
                         : "İptal edilen iş önce işleme geri alınmalı.";
    case 3:
        return (from == 0 || from == 1) ? nullptr : "Teslim edilmiş bir iş iptal edilemez; önce işleme geri alın.";
    }
    return "Geçersiz durum.";
}

} // namespace

// Fills the shop's template: "{ad}: {fis}" with name "Deneme" and receipt "1042" gives "Deneme:
// 1042". A template or shop name made of blanks counts as unset and is replaced by a default.
std::string readySmsText(int64_t businessId, const std::string &name, const std::string &receipt)
{
    Shop shop = loadShop(businessId);
    std::string text = trim(shop.smsTemplate).empty() ? defaultSmsTemplate() : shop.smsTemplate;
    replaceAll(text, "{ad}", name);
    replaceAll(text, "{fis}", receipt);
    replaceAll(text, "{firma}", trim(shop.name).empty() ? std::string("Lumora") : trim(shop.name));
    return text;
}

// Reads columns 0 to 10 by position, so the page query must select them in this order. Each key is
// written directly before its value. Without the money right, total and paid are left out
// altogether.
void writeWorkListItem(JsonOut &out, Stmt &s, bool money)
{
    out.beginObject();
    out.key("id").value(s.i64(0));
    out.key("receipt_no").value(s.text(1));
    out.key("customer_id").value(s.i64(2));
    out.key("customer_name").value(s.text(3));
    out.key("customer_phone").value(s.text(4));
    out.key("summary").value(s.text(5));
    out.key("status").value(int64_t{s.i32(6)});
    out.key("created_at").value(isoDateTime(s.i64(7)));
    out.key("due_date");
    if (s.isNull(8))
        out.null();
    else
        out.value(s.text(8));
    if (money) {
        out.key("total").kurus(s.i64(9));
        out.key("paid").kurus(s.i64(10));
    }
    out.endObject();
}

Reply listWorks(Ctx &ctx)
{
    ctx.need("isler");
    int status = -1;
    bool unpaid = false;
    std::string st = ctx.param("status");
    // Each allowed text is one digit, so subtracting '0' gives the state: "2" becomes 2. Status
    // stays -1, meaning no state filter, for an empty text, "all" and "eksik".
    if (st == "0" || st == "1" || st == "2" || st == "3")
        status = st[0] - '0';
    else if (st == "eksik")
        unpaid = true;
    else if (!st.empty() && st != "all")
        fail(422, "Geçersiz durum filtresi.");
    bool money = ctx.user.can("odeme");
    // Which works are unpaid is a money figure.
    if (unpaid && !money)
        fail(403, kNoPermission);
    int page = 1;
    std::string ps = ctx.param("page");
    if (!ps.empty()) {
        auto r = std::from_chars(ps.data(), ps.data() + ps.size(), page);
        // A bad page is no error: letters, 0, 100001 or a number too big for int all lead to page
        // 1.
        if (r.ec != std::errc() || page < 1 || page > 100000)
            page = 1;
    }
    Search search = makeSearch(ctx.param("q"));
    // The key holds every value that shapes the answer: state 2, page 3 and query "ali" give
    // "works|2||3|ali". The query stands last, so a "|" typed into it cannot pass for a separator.
    // Being trimmed, " ali" shares the entry of "ali".
    if (auto kept = ctx.storedReply("works|" + std::to_string(status) + (unpaid ? "|eksik|" : "||")
                                    + std::to_string(page) + "|" + search.q))
        return *kept;
    Tx tx(db(), false); // one snapshot for the page and its counts
    JsonOut out; // written straight: the counts are known before the page's rows
    out.beginAnswer().beginObject().key("items").beginArray();
    // The third value is the number of rows to skip: page 3 gives (3 - 1) * 50 = 100.
    WorkFilter filter{status, unpaid, static_cast<int64_t>(page - 1) * kPageSize, kPageSize};
    // The rows are written to `out` during this call, so the items array must be open before it
    // and closed after it; the counts come back as its result.
    WorkCounts n
        = readWorkPage(ctx.user.businessId, search, filter, [&](Stmt &s) { writeWorkListItem(out, s, money); });
    tx.commit();
    out.endArray();
    // n[0] counts all works, n[1] to n[4] the states 0 to 3, and n[5] the unpaid ones; a filter on
    // state 2 thus takes n[3].
    int64_t total = unpaid ? n[5] : status >= 0 ? n[1 + status] : n[0];
    out.key("total").value(total).key("page").value(int64_t{page}).key("page_size").value(int64_t{kPageSize});
    out.key("counts").beginObject();
    out.key("all").value(n[0]).key("0").value(n[1]).key("1").value(n[2]).key("2").value(n[3]);
    if (money)
        out.key("eksik").value(n[5]);
    // Closes the counts, then the data object, then the answer around it.
    out.endObject().endObject().endObject();
    return Reply::text(out.take());
}

Reply getWork(Ctx &ctx)
{
    ctx.need("isler");
    int64_t id = ctx.pathId(1);
    if (auto kept = ctx.storedReply("work|" + std::to_string(id)))
        return *kept;
    return Reply::data(json{{"work", workDetail(ctx, id)}});
}

Reply workDefaults(Ctx &ctx)
{
    ctx.need("isler");
    Shop shop = loadShop(ctx.user.businessId);
    // The same sum that createWork uses for an empty due_date, so the proposed date and the saved
    // one agree on the same day.
    return Reply::data(json{{"due_date", isoDate(addDays(localDate(ctx.now), shop.deliveryDays))},
                            {"delivery_days", shop.deliveryDays}});
}

// Fills and checks a whole NewWork before insertWork is called, so bad input ends in an error with
// nothing written. The items come first because the advance is measured against their total.
Reply createWork(Ctx &ctx)
{
    ctx.need("isler");
    const json &b = ctx.body;
    NewWork work;
    work.businessId = ctx.user.businessId;
    work.userId = ctx.user.id;
    work.now = ctx.now;
    std::vector<NewWorkItem> &items = work.items;
    auto it = b.find("items");
    if (it != b.end() && !it->is_null() && !it->is_array())
        fail(422, "Kalemler bir liste olmalı.");
    // A missing key, null and [] all count as no items; any other value that is no array was
    // refused above.
    if (it == b.end() || it->is_null() || it->empty())
        fail(422, "En az bir işlem kalemi girin.");
    if (it->size() > 100)
        fail(422, "Bir işte en fazla 100 kalem olabilir.");
    int64_t &total = work.total;
    for (auto &e : *it) {
        if (!e.is_object())
            fail(422, "Kalem bilgisi okunamadı.");
        NewWorkItem item;
        item.name = limited(trim(textOf(e, "name", "Kalem adı")), 150, "Kalem adı");
        if (item.name.empty())
            fail(422, "Her kalemin bir adı olmalı.");
        auto qty = integerOf(e, "qty", "Adet tam sayı olmalı.");
        // A missing quantity means 1, and a missing price below means 0.
        item.qty = qty.value_or(1);
        if (item.qty < 1 || item.qty > 10000)
            fail(422, "Adet en az 1 olmalı.");
        auto price = numberOf(e, "price", "Fiyat bir sayı olmalı.");
        double p = price.value_or(0);
        if (p < 0)
            fail(422, "Fiyat sıfırdan küçük olamaz.");
        // Compared in lira: a price beyond int64 kuruş must not wrap around on the way.
        if (p > kMaxLira)
            fail(422, "Fiyat çok büyük.");
        item.price = toKurus(p);
        item.note = limited(trim(textOf(e, "note", "Kalem notu")), 300, "Kalem notu");
        // Summed in whole kuruş: 3 pieces at 49.90 lira add 3 * 4990 = 14970. The sum fits int64
        // even at the limits, 100 items * 10,000 pieces * 10^10 kuruş = 10^16, so testing the
        // total once after the loop is enough.
        total += item.qty * item.price;
        items.push_back(std::move(item));
    }
    if (total > kMaxKurus)
        fail(422, "Toplam tutar çok büyük.");
    work.note = limited(trim(textOf(b, "note", "Not")), 1000, "Not");
    Shop shop = loadShop(ctx.user.businessId);
    {
        std::string d = trim(textOf(b, "due_date", "Teslim tarihi"));
        if (d.empty())
            work.dueDate = isoDate(addDays(localDate(ctx.now), shop.deliveryDays));
        else if (auto pd = parseDate(d))
            work.dueDate = isoDate(*pd);
        else
            fail(422, "Teslim tarihi geçersiz.");
    }
    double advanceLira = numberOf(b, "advance", "Peşin alınan tutar bir sayı olmalı.").value_or(0);
    if (advanceLira < 0)
        fail(422, "Peşin alınan tutar sıfırdan küçük olamaz.");
    // An advance above the limit is not converted but set to kMaxKurus + 1. The total is at most
    // kMaxKurus by now, so the next test refuses it.
    work.advance = advanceLira > kMaxLira ? kMaxKurus + 1 : toKurus(advanceLira);
    if (work.advance > total)
        fail(422, "Peşin alınan tutar toplamı (" + liraText(total) + ") aşamaz.");
    // The method is read only when money was taken; without an advance, a wrong one in the body
    // does not matter.
    work.paymentMethod = work.advance > 0 ? methodOf(b) : "nakit";

    auto cid = b.find("customer_id");
    // A chosen customer wins: with customer_id set, new_customer is not looked at.
    if (cid != b.end() && !cid->is_null()) {
        if (!cid->is_number_integer())
            fail(422, "Müşteri seçimi geçersiz.");
        work.customerId = cid->get<int64_t>();
    } else {
        auto nc = b.find("new_customer");
        if (nc == b.end() || !nc->is_object())
            fail(422, "Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
        work.newName = limited(trim(textOf(*nc, "name", "Müşteri adı")), 150, "Müşteri adı");
        if (work.newName.empty())
            fail(422, "Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
        work.newPhone = checkedPhone(textOf(*nc, "phone", "Telefon"), false);
    }

    // Joins the item names into one line and shows quantities above 1: "Ceket" once and "Gömlek"
    // three times give "Ceket, Gömlek ×3".
    for (auto &i : items) {
        if (!work.summary.empty())
            work.summary += ", ";
        work.summary += i.name;
        if (i.qty > 1)
            work.summary += " ×" + std::to_string(i.qty);
    }

    // The chosen customer has not been looked up so far; an empty result here is answered as a
    // missing customer.
    auto created = insertWork(work);
    if (!created)
        fail(404, "Müşteri bulunamadı.");
    return workUpdate(ctx, created->id, notice("İş kaydedildi. Fiş no: " + created->receipt));
}

Reply setStatus(Ctx &ctx)
{
    ctx.need("isler");
    int64_t id = ctx.pathId(1);
    auto st = integerOf(ctx.body, "status", "Geçersiz durum.");
    if (!st || *st < 0 || *st > 3)
        fail(422, "Geçersiz durum.");
    int to = static_cast<int>(*st);
    // The SMS flag counts only for a move to state 1; for other states it is not even read.
    bool sms = to == 1 && flagOf(ctx.body, "sms");
    json note;
    {
        Tx tx(db());
        // Read before the write, so w.status stays the old state; the refusal and the wording of
        // the notices below depend on that.
        WorkState w = loadWorkState(ctx, id);
        if (auto why = refusal(w.status, to, sms))
            fail(409, why);
        if (!(to == 1 && w.status == 1)) // marked ready again only to send the SMS once more
            writeWorkStatus(id, to, ctx.now);
        switch (to) {
        case 0:
            note = notice("İş yeniden işleme alındı.");
            break;
        case 1:
            note = notice(w.status == 1 ? "Hazır SMS’i yeniden gönderildi." : "İş hazır olarak işaretlendi.");
            break;
        case 2:
            note = notice("İş teslim edildi olarak işaretlendi.");
            break;
        case 3:
            note = notice("İş iptal edildi.", "warn");
            break;
        }
        if (sms) {
            auto [name, phone] = customerContact(w.customerId);
            // A missing phone does not undo the move: the new state is still committed and the
            // notice tells that no SMS went out.
            if (phone.empty()) {
                note = notice(
                    w.status == 1
                        ? "Müşterinin telefonu kayıtlı olmadığı için SMS gönderilemedi."
                        : "İş hazır olarak işaretlendi; müşterinin telefonu kayıtlı olmadığı için SMS gönderilmedi.",
                    "warn");
            } else {
                // Logged before the commit, so the new state and the SMS entry are stored
                // together.
                logSms(ctx.user.businessId, w.customerId, name, phone, "hazir",
                       readySmsText(ctx.user.businessId, name, w.receipt), ctx.now);
                std::string head = w.status == 1 ? "Hazır SMS’i yeniden" : "İş hazır olarak işaretlendi; müşteriye SMS";
                note = kSmsSimulated ? notice(head + " gönderildi (simülasyon: SMS sağlayıcısı bağlı değil).", "info")
                                     : notice(head + " gönderildi.");
            }
        }
        tx.commit();
    }
    // Stands outside the block, so the transaction has ended before the work is read back.
    return workUpdate(ctx, id, note);
}

Reply addPayment(Ctx &ctx)
{
    ctx.need("odeme");
    int64_t id = ctx.pathId(1);
    auto amount = numberOf(ctx.body, "amount", "Geçerli bir tutar girin.");
    // The limit is tested in lira first, because a huge amount would not fit into int64 kuruş.
    if (!amount || *amount <= 0 || *amount > kMaxLira)
        fail(422, "Geçerli bir tutar girin.");
    int64_t kurus = toKurus(*amount);
    // Tested again after the conversion: 0.001 lira is above zero but can become 0 kuruş.
    if (kurus <= 0 || kurus > kMaxKurus)
        fail(422, "Geçerli bir tutar girin.");
    std::string method = textOf(ctx.body, "method", "Ödeme yöntemi");
    if (method.empty())
        method = "nakit";
    if (auto why = checkMethod(method))
        fail(422, why);
    {
        Tx tx(db());
        WorkState w = loadWorkState(ctx, id);
        if (w.status == 3)
            fail(409, "İptal edilen işe ödeme alınamaz.");
        // The paid sum was read inside this transaction. With a total of 15000 kuruş and 10000
        // paid, 5000 remain: a payment of 5000 is accepted, one of 5001 refused.
        int64_t remaining = w.total - w.paid;
        if (remaining <= 0)
            fail(422, "Bu işin ödemesi zaten tamamlanmış.");
        if (kurus > remaining)
            fail(422, "Tutar kalan borcu (" + liraText(remaining) + ") aşıyor.");
        insertPayment(ctx.user.businessId, id, kurus, method, ctx.now, ctx.user.id);
        tx.commit();
    }
    return workUpdate(ctx, id, notice(liraText(kurus) + " ödeme kaydedildi."));
}

Reply deletePayment(Ctx &ctx)
{
    ctx.need("odeme");
    ctx.need("silme");
    int64_t id = ctx.pathId(1), paymentId = ctx.pathId(2);
    {
        Tx tx(db());
        // Called for its 404 alone: removePayment is not told the business, so this call ties the
        // work to the caller's shop.
        loadWorkState(ctx, id);
        if (!removePayment(id, paymentId))
            fail(404, "Ödeme kaydı bulunamadı.");
        tx.commit();
    }
    return workUpdate(ctx, id, notice("Ödeme kaydı silindi.", "warn"));
}

Reply deleteWork(Ctx &ctx)
{
    ctx.need("isler");
    ctx.need("silme");
    // The business goes along with the id, so no separate read of the work is needed first; a
    // false result becomes the 404.
    if (!removeWork(ctx.user.businessId, ctx.pathId(1)))
        fail(404, "İş bulunamadı.");
    return Reply::data(json{{"notice", notice("İş silindi.")}});
}

} // namespace lumora::server::api
