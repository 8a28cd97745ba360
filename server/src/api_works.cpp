// Works: the list with its counts, one work, new works, states and payments.
#include "api.h"
#include "api_handlers.h"
#include "json_out.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

namespace lumora::server::api {

namespace {

constexpr int kPageSize = 50;
constexpr int64_t kMaxKurus = 100'000'000'00; // 100 million lira: anything above is a typo
constexpr double kMaxLira = kMaxKurus / 100.0;

constexpr auto kWorkPageSql = sqlJoin("SELECT ", kWorkListColumns,
                                      " FROM works w JOIN customers c ON c.id = w.customer_id "
                                      "WHERE w.business_id = :b AND (:status < 0 OR w.status = :status) "
                                      "AND (:unpaid = 0 OR (w.status <> 3 AND w.paid < w.total)) "
                                      "ORDER BY w.created_at DESC, w.id DESC LIMIT :limit OFFSET :off");
constexpr auto kWorkRowSql
    = sqlJoin("SELECT ", kWorkListColumns, " FROM works w JOIN customers c ON c.id = w.customer_id WHERE w.id = ?");

// PostgreSQL: the rows of a page at once, from an array of ids, in the list's order.
constexpr auto kWorkRowsSql = sqlJoin("SELECT ", kWorkListColumns,
                                      " FROM works w JOIN customers c ON c.id = w.customer_id "
                                      "WHERE w.id = ANY(CAST(? AS BIGINT[])) ORDER BY w.created_at DESC, w.id DESC");

// Kept current by triggers on works.
constexpr char kCountAllSql[] = "SELECT total, s0, s1, s2, s3, unpaid FROM work_counts WHERE business_id = ?";

// Every work a search finds, with what the counts and filters need, in no order: sorting a few
// thousand rows here is far cheaper than the database's sorter.
constexpr char kFoundColumns[] = "SELECT w.id, w.status, w.paid < w.total, w.created_at FROM ";
constexpr auto kFoundSql = sqlJoin(kFoundColumns, "works w WHERE w.business_id = :b AND ", kWorkSearchCond);
// The same through the trigram indexes: they propose candidates, the LIKE conditions decide.
// ("+" keeps SQLite from scanning the shop's index instead of looking the candidates up.)
// A work of a matching customer whose receipt matches too comes twice; the caller drops one.
constexpr auto kFoundByTrigramSql = sqlJoin(
    "WITH found(id) AS MATERIALIZED (SELECT c.id FROM customers c "
    "WHERE c.id IN (SELECT rowid FROM customers_fts WHERE customers_fts MATCH :fc) AND +c.business_id = :b AND ",
    // A work belongs to its customer's shop: the customer index alone answers this part.
    kCustomerNamePhoneCond, ") ", kFoundColumns, "found JOIN works w ON w.customer_id = found.id UNION ALL ",
    kFoundColumns,
    "works w WHERE w.id IN (SELECT rowid FROM works_fts WHERE works_fts MATCH :fr) AND +w.business_id = :b "
    "AND w.receipt_no LIKE :qr ESCAPE '\\'");

// On PostgreSQL: the works of matching customers and the works of matching receipts apart, so
// that each part uses its own index (pg_trgm on the receipt) instead of testing every receipt.
constexpr auto kFoundSplitSql
    = sqlJoin(kFoundColumns,
              "works w WHERE w.business_id = :b AND w.customer_id IN (SELECT c.id FROM customers c "
              "WHERE c.business_id = :b AND ",
              kCustomerNamePhoneCond, ") UNION ALL ", kFoundColumns,
              "works w WHERE w.business_id = :b AND w.receipt_no LIKE :qr ESCAPE '\\'");

struct Found
{
    int64_t id;
    int64_t createdAt;
    int status;
    bool owed;
};

void replaceAll(std::string &s, std::string_view from, const std::string &to)
{
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
}

json workDetail(const Ctx &ctx, int64_t id)
{
    auto &c = db();
    bool money = ctx.user.can("odeme");
    json w;
    {
        auto s
            = c.prepare("SELECT w.id, w.receipt_no, w.customer_id, c.name, c.phone, w.status, w.total, w.created_at, "
                        "w.paid, w.note, w.due_date, w.ready_at, w.delivered_at "
                        "FROM works w JOIN customers c ON c.id = w.customer_id WHERE w.id = ? AND w.business_id = ?");
        s.args(id, ctx.user.businessId);
        if (!s.step())
            fail(404, "İş bulunamadı.");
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
        if (money) {
            w["paid"] = toLira(s.i64(8));
            w["payments"] = json::array();
        }
        w["note"] = optText(s.text(9));
        w["due_date"] = s.isNull(10) ? json(nullptr) : json(s.text(10));
        w["ready_at"] = optIso(s.optI64(11));
        w["delivered_at"] = optIso(s.optI64(12));
    }
    {
        auto s = c.prepare("SELECT id, name, qty, price, note FROM work_items WHERE work_id = ? ORDER BY position, id");
        s.bind(1, id);
        while (s.step())
            w["items"].push_back(json{{"id", s.i64(0)},
                                      {"name", s.text(1)},
                                      {"qty", s.i64(2)},
                                      {"price", toLira(s.i64(3))},
                                      {"note", optText(s.text(4))}});
    }
    Shop shop = loadShop(ctx.user.businessId);
    w["shop"] = json{{"name", shop.name},
                     {"address", optText(shop.address)},
                     {"phone", optText(shop.phone)},
                     {"hours", optText(shop.hours)}};
    if (money) {
        auto s = c.prepare(
            "SELECT id, amount, method, created_at FROM payments WHERE work_id = ? ORDER BY created_at, id");
        s.bind(1, id);
        while (s.step())
            w["payments"].push_back(json{{"id", s.i64(0)},
                                         {"amount", toLira(s.i64(1))},
                                         {"method", s.text(2)},
                                         {"created_at", isoDateTime(s.i64(3))}});
    }
    return w;
}

Reply workUpdate(const Ctx &ctx, int64_t id, json note)
{
    return Reply::data(json{{"work", workDetail(ctx, id)}, {"notice", std::move(note)}});
}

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

struct WorkState
{
    int status;
    int64_t total, paid, customerId;
    std::string receipt;
    std::optional<int64_t> readyAt;
};

WorkState loadWorkState(const Ctx &ctx, int64_t id)
{
    auto s = db().prepare(
        "SELECT status, total, paid, customer_id, receipt_no, ready_at FROM works WHERE id = ? AND business_id = ?");
    s.args(id, ctx.user.businessId);
    if (!s.step())
        fail(404, "İş bulunamadı.");
    return WorkState{s.i32(0), s.i64(1), s.i64(2), s.i64(3), s.text(4), s.optI64(5)};
}

// Allowed moves: 0→1, 1→1 (SMS again), 1→2, 1/2/3→0, 0/1→3.
const char *refusal(int from, int to, bool sms)
{
    if (from == to) {
        if (from == 1 && sms)
            return nullptr;
        return "İş zaten bu durumda.";
    }
    switch (to) {
    case 0:
        return nullptr;
    case 1:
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
        if (r.ec != std::errc() || page < 1 || page > 100000)
            page = 1;
    }
    Search search = makeSearch(ctx.param("q"));
    if (auto kept = ctx.storedReply("works|" + std::to_string(status) + (unpaid ? "|eksik|" : "||")
                                    + std::to_string(page) + "|" + search.q))
        return *kept;
    auto &c = db();
    Tx tx(c, false); // one snapshot for the page and its counts
    int64_t n[6] = {}; // all, each status, unpaid
    JsonOut out; // written straight: the counts are known before the page's rows
    out.beginAnswer().beginObject().key("items").beginArray();
    const int64_t offset = static_cast<int64_t>(page - 1) * kPageSize;
    if (search.q.empty()) {
        {
            auto s = c.prepare(kCountAllSql);
            s.args(ctx.user.businessId);
            if (s.step())
                for (int i = 0; i < 6; ++i)
                    n[i] = s.i64(i);
        }
        auto s = c.prepare(kWorkPageSql.data());
        s.bind(":b", ctx.user.businessId).bind(":status", status).bind(":unpaid", unpaid ? 1 : 0);
        s.bind(":limit", kPageSize).bind(":off", offset);
        while (s.step())
            writeWorkListItem(out, s, money);
    } else {
        // The matching works are found once; the counts and the page come from that list.
        std::vector<Found> found;
        {
            auto s = c.prepare(c.backend() == Backend::Postgres ? kFoundSplitSql.data()
                                   : useTrigramIndex(c, search) ? kFoundByTrigramSql.data()
                                                                : kFoundSql.data());
            s.bind(":b", ctx.user.businessId);
            bindSearch(s, search);
            while (s.step())
                found.push_back({s.i64(0), s.i64(3), s.i32(1), s.i32(1) != 3 && s.i64(2) != 0});
        }
        // Newest first, as the plain list.
        std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
            return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
        });
        found.erase(
            std::unique(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.id == b.id; }),
            found.end());
        std::vector<int64_t> pageIds;
        int64_t shown = 0;
        for (const Found &f : found) {
            ++n[0];
            if (f.status >= 0 && f.status <= 3)
                ++n[1 + f.status];
            if (f.owed)
                ++n[5];
            if (unpaid ? f.owed : status < 0 || f.status == status) {
                if (shown >= offset && shown < offset + kPageSize)
                    pageIds.push_back(f.id);
                ++shown;
            }
        }
        if (c.backend() == Backend::Postgres) {
            // One round trip for the page instead of one per row.
            std::string ids = "{";
            for (int64_t id : pageIds)
                ids += (ids.size() > 1 ? "," : "") + std::to_string(id);
            auto r = c.prepare(kWorkRowsSql.data());
            r.args(ids + "}");
            while (r.step())
                writeWorkListItem(out, r, money);
        } else {
            for (int64_t id : pageIds) {
                auto r = c.prepare(kWorkRowSql.data());
                r.args(id);
                if (r.step())
                    writeWorkListItem(out, r, money);
            }
        }
    }
    tx.commit();
    out.endArray();
    int64_t total = unpaid ? n[5] : status >= 0 ? n[1 + status] : n[0];
    out.key("total").value(total).key("page").value(int64_t{page}).key("page_size").value(int64_t{kPageSize});
    out.key("counts").beginObject();
    out.key("all").value(n[0]).key("0").value(n[1]).key("1").value(n[2]).key("2").value(n[3]);
    if (money)
        out.key("eksik").value(n[5]);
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
    return Reply::data(json{{"due_date", isoDate(addDays(localDate(ctx.now), shop.deliveryDays))},
                            {"delivery_days", shop.deliveryDays}});
}

Reply createWork(Ctx &ctx)
{
    ctx.need("isler");
    const json &b = ctx.body;
    struct Item
    {
        std::string name;
        int64_t qty;
        int64_t price;
        std::string note;
    };
    std::vector<Item> items;
    auto it = b.find("items");
    if (it != b.end() && !it->is_null() && !it->is_array())
        fail(422, "Kalemler bir liste olmalı.");
    if (it == b.end() || it->is_null() || it->empty())
        fail(422, "En az bir işlem kalemi girin.");
    if (it->size() > 100)
        fail(422, "Bir işte en fazla 100 kalem olabilir.");
    int64_t total = 0;
    for (auto &e : *it) {
        if (!e.is_object())
            fail(422, "Kalem bilgisi okunamadı.");
        Item item;
        item.name = limited(trim(textOf(e, "name", "Kalem adı")), 150, "Kalem adı");
        if (item.name.empty())
            fail(422, "Her kalemin bir adı olmalı.");
        auto qty = integerOf(e, "qty", "Adet tam sayı olmalı.");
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
        total += item.qty * item.price;
        items.push_back(std::move(item));
    }
    if (total > kMaxKurus)
        fail(422, "Toplam tutar çok büyük.");
    std::string note = limited(trim(textOf(b, "note", "Not")), 1000, "Not");
    Shop shop = loadShop(ctx.user.businessId);
    std::string due;
    {
        std::string d = trim(textOf(b, "due_date", "Teslim tarihi"));
        if (d.empty())
            due = isoDate(addDays(localDate(ctx.now), shop.deliveryDays));
        else if (auto pd = parseDate(d))
            due = isoDate(*pd);
        else
            fail(422, "Teslim tarihi geçersiz.");
    }
    double advanceLira = numberOf(b, "advance", "Peşin alınan tutar bir sayı olmalı.").value_or(0);
    if (advanceLira < 0)
        fail(422, "Peşin alınan tutar sıfırdan küçük olamaz.");
    int64_t advance = advanceLira > kMaxLira ? kMaxKurus + 1 : toKurus(advanceLira);
    if (advance > total)
        fail(422, "Peşin alınan tutar toplamı (" + liraText(total) + ") aşamaz.");
    std::string method = advance > 0 ? methodOf(b) : "nakit";

    std::optional<int64_t> customerId;
    std::string newName, newPhone;
    auto cid = b.find("customer_id");
    if (cid != b.end() && !cid->is_null()) {
        if (!cid->is_number_integer())
            fail(422, "Müşteri seçimi geçersiz.");
        customerId = cid->get<int64_t>();
    } else {
        auto nc = b.find("new_customer");
        if (nc == b.end() || !nc->is_object())
            fail(422, "Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
        newName = limited(trim(textOf(*nc, "name", "Müşteri adı")), 150, "Müşteri adı");
        if (newName.empty())
            fail(422, "Önce bir müşteri seçin ya da yeni müşteri adı yazın.");
        newPhone = checkedPhone(textOf(*nc, "phone", "Telefon"), false);
    }

    std::string summary;
    for (auto &i : items) {
        if (!summary.empty())
            summary += ", ";
        summary += i.name;
        if (i.qty > 1)
            summary += " ×" + std::to_string(i.qty);
    }

    auto &c = db();
    Tx tx(c);
    if (customerId) {
        auto s = c.prepare("SELECT 1 FROM customers WHERE id = ? AND business_id = ?");
        s.args(*customerId, ctx.user.businessId);
        if (!s.step())
            fail(404, "Müşteri bulunamadı.");
    } else {
        // A new customer whose phone is already on file is that customer.
        std::string key = phoneKey(newPhone);
        if (!key.empty()) {
            auto s = c.prepare("SELECT id FROM customers WHERE business_id = ? AND phone_key = ? ORDER BY id LIMIT 1");
            s.args(ctx.user.businessId, key);
            if (s.step())
                customerId = s.i64(0);
        }
        if (!customerId) {
            c.prepare("INSERT INTO customers(business_id, name, name_key, phone, phone_key, created_at) VALUES (?, ?, "
                      "?, ?, ?, ?)")
                .args(ctx.user.businessId, newName, searchKey(newName), newPhone, key, ctx.now)
                .run();
            customerId = c.lastId();
        }
    }
    LocalDate today = localDate(ctx.now);
    char period[8];
    std::snprintf(period, sizeof period, "%02d%02d", today.year % 100, today.month);
    int64_t seq = 0;
    {
        auto s = c.prepare(
            "INSERT INTO receipt_counters(business_id, period, last) VALUES (?, ?, 1) "
            "ON CONFLICT(business_id, period) DO UPDATE SET last = receipt_counters.last + 1 RETURNING last");
        s.args(ctx.user.businessId, std::string(period));
        s.step();
        seq = s.i64(0);
    }
    char receipt[32];
    std::snprintf(receipt, sizeof receipt, "%s-%04lld", period, static_cast<long long>(seq));
    c.prepare("INSERT INTO works(business_id, customer_id, receipt_no, status, summary, note, total, paid, due_date, "
              "created_at, created_by) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)")
        .args(ctx.user.businessId, *customerId, std::string(receipt), summary, note, total, advance, due, ctx.now,
              ctx.user.id)
        .run();
    int64_t workId = c.lastId();
    int pos = 0;
    for (auto &i : items)
        c.prepare("INSERT INTO work_items(work_id, position, name, qty, price, note) VALUES (?, ?, ?, ?, ?, ?)")
            .args(workId, pos++, i.name, i.qty, i.price, i.note)
            .run();
    if (advance > 0)
        c.prepare("INSERT INTO payments(business_id, work_id, amount, method, created_at, created_by) VALUES (?, ?, ?, "
                  "?, ?, ?)")
            .args(ctx.user.businessId, workId, advance, method, ctx.now, ctx.user.id)
            .run();
    tx.commit();
    return workUpdate(ctx, workId, notice(std::string("İş kaydedildi. Fiş no: ") + receipt));
}

Reply setStatus(Ctx &ctx)
{
    ctx.need("isler");
    int64_t id = ctx.pathId(1);
    auto st = integerOf(ctx.body, "status", "Geçersiz durum.");
    if (!st || *st < 0 || *st > 3)
        fail(422, "Geçersiz durum.");
    int to = static_cast<int>(*st);
    bool sms = to == 1 && flagOf(ctx.body, "sms");
    auto &c = db();
    json note;
    {
        Tx tx(c);
        WorkState w = loadWorkState(ctx, id);
        if (auto why = refusal(w.status, to, sms))
            fail(409, why);
        switch (to) {
        case 0:
            c.prepare(
                 "UPDATE works SET status = 0, ready_at = NULL, delivered_at = NULL, cancelled_at = NULL WHERE id = ?")
                .args(id)
                .run();
            note = notice("İş yeniden işleme alındı.");
            break;
        case 1:
            if (w.status != 1)
                c.prepare("UPDATE works SET status = 1, ready_at = ? WHERE id = ?").args(ctx.now, id).run();
            note = notice(w.status == 1 ? "Hazır SMS’i yeniden gönderildi." : "İş hazır olarak işaretlendi.");
            break;
        case 2:
            c.prepare("UPDATE works SET status = 2, delivered_at = ? WHERE id = ?").args(ctx.now, id).run();
            note = notice("İş teslim edildi olarak işaretlendi.");
            break;
        case 3:
            c.prepare("UPDATE works SET status = 3, cancelled_at = ? WHERE id = ?").args(ctx.now, id).run();
            note = notice("İş iptal edildi.", "warn");
            break;
        }
        if (sms) {
            std::string name, phone;
            {
                auto s = c.prepare("SELECT name, phone FROM customers WHERE id = ?");
                s.args(w.customerId);
                if (s.step())
                    name = s.text(0), phone = s.text(1);
            }
            if (phone.empty()) {
                note = notice(
                    w.status == 1
                        ? "Müşterinin telefonu kayıtlı olmadığı için SMS gönderilemedi."
                        : "İş hazır olarak işaretlendi; müşterinin telefonu kayıtlı olmadığı için SMS gönderilmedi.",
                    "warn");
            } else {
                Shop shop = loadShop(ctx.user.businessId);
                std::string text = trim(shop.smsTemplate).empty() ? defaultSmsTemplate() : shop.smsTemplate;
                replaceAll(text, "{ad}", name);
                replaceAll(text, "{fis}", w.receipt);
                replaceAll(text, "{firma}", trim(shop.name).empty() ? std::string("Lumora") : trim(shop.name));
                logSms(ctx.user.businessId, w.customerId, name, phone, "hazir", text, ctx.now);
                std::string head = w.status == 1 ? "Hazır SMS’i yeniden" : "İş hazır olarak işaretlendi; müşteriye SMS";
                note = kSmsSimulated ? notice(head + " gönderildi (simülasyon: SMS sağlayıcısı bağlı değil).", "info")
                                     : notice(head + " gönderildi.");
            }
        }
        tx.commit();
    }
    return workUpdate(ctx, id, note);
}

Reply addPayment(Ctx &ctx)
{
    ctx.need("odeme");
    int64_t id = ctx.pathId(1);
    auto amount = numberOf(ctx.body, "amount", "Geçerli bir tutar girin.");
    if (!amount || *amount <= 0 || *amount > kMaxLira)
        fail(422, "Geçerli bir tutar girin.");
    int64_t kurus = toKurus(*amount);
    if (kurus <= 0 || kurus > kMaxKurus)
        fail(422, "Geçerli bir tutar girin.");
    std::string method = textOf(ctx.body, "method", "Ödeme yöntemi");
    if (method.empty())
        method = "nakit";
    if (auto why = checkMethod(method))
        fail(422, why);
    auto &c = db();
    {
        Tx tx(c);
        WorkState w = loadWorkState(ctx, id);
        if (w.status == 3)
            fail(409, "İptal edilen işe ödeme alınamaz.");
        int64_t remaining = w.total - w.paid;
        if (remaining <= 0)
            fail(422, "Bu işin ödemesi zaten tamamlanmış.");
        if (kurus > remaining)
            fail(422, "Tutar kalan borcu (" + liraText(remaining) + ") aşıyor.");
        c.prepare("INSERT INTO payments(business_id, work_id, amount, method, created_at, created_by) VALUES (?, ?, ?, "
                  "?, ?, ?)")
            .args(ctx.user.businessId, id, kurus, method, ctx.now, ctx.user.id)
            .run();
        c.prepare("UPDATE works SET paid = paid + ? WHERE id = ?").args(kurus, id).run();
        tx.commit();
    }
    return workUpdate(ctx, id, notice(liraText(kurus) + " ödeme kaydedildi."));
}

Reply deletePayment(Ctx &ctx)
{
    ctx.need("odeme");
    ctx.need("silme");
    int64_t id = ctx.pathId(1), paymentId = ctx.pathId(2);
    auto &c = db();
    {
        Tx tx(c);
        loadWorkState(ctx, id);
        int64_t amount = 0;
        {
            auto s = c.prepare("SELECT amount FROM payments WHERE id = ? AND work_id = ?");
            s.args(paymentId, id);
            if (!s.step())
                fail(404, "Ödeme kaydı bulunamadı.");
            amount = s.i64(0);
        }
        c.prepare("DELETE FROM payments WHERE id = ?").args(paymentId).run();
        c.prepare("UPDATE works SET paid = paid - ? WHERE id = ?").args(amount, id).run();
        tx.commit();
    }
    return workUpdate(ctx, id, notice("Ödeme kaydı silindi.", "warn"));
}

Reply deleteWork(Ctx &ctx)
{
    ctx.need("isler");
    ctx.need("silme");
    deleteOwnRow(ctx, "DELETE FROM works WHERE id = ? AND business_id = ?", ctx.pathId(1), "İş bulunamadı.");
    return Reply::data(json{{"notice", notice("İş silindi.")}});
}

} // namespace lumora::server::api
