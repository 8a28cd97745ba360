// Customers: the list, the search, one customer with its works, changes and consent codes.
#include "api_handlers.h"
#include "json_out.h"

#include <atomic>
#include <cstdio>

namespace lumora::server::api {

namespace {

constexpr int64_t kCodeLifetime = 10 * 60;
constexpr int kCodeTries = 5;
constexpr int kCodesPerHour = 5;

// The figures are columns kept current by triggers on works.
constexpr char kCustomerListColumns[]
    = "SELECT c.id, c.name, c.phone, c.fig_works, c.fig_open, c.fig_balance, c.fig_last_at, c.fig_all_works, "
      "c.fig_paid FROM customers c ";
constexpr auto kCustomerListSql = sqlJoin(kCustomerListColumns, "WHERE c.business_id = :b ORDER BY c.name_key, c.id");
constexpr auto kCustomerListFoundSql
    = sqlJoin(kCustomerListColumns, "WHERE c.business_id = :b AND ", kCustomerSearchCond, " ORDER BY c.name_key, c.id");
// The trigram index proposes, the LIKE conditions decide; "+" keeps SQLite from scanning the
// shop's index instead of looking the candidates up.
constexpr char kByTrigram[] = "WHERE c.id IN (SELECT rowid FROM customers_fts WHERE customers_fts MATCH :fe) AND ";
constexpr auto kCustomerListByTrigramSql = sqlJoin(kCustomerListColumns, kByTrigram, "+c.business_id = :b AND ",
                                                   kCustomerSearchCond, " ORDER BY c.name_key, c.id");
constexpr char kCustomerPickColumns[] = "SELECT c.id, c.name, c.phone FROM customers c ";
constexpr auto kCustomerSearchSql = sqlJoin(kCustomerPickColumns, "WHERE c.business_id = :b AND ", kCustomerSearchCond,
                                            " ORDER BY c.name_key, c.id LIMIT 20");
constexpr auto kCustomerSearchByTrigramSql = sqlJoin(kCustomerPickColumns, kByTrigram, "+c.business_id = :b AND ",
                                                     kCustomerSearchCond, " ORDER BY c.name_key, c.id LIMIT 20");
constexpr auto kCustomerWorksSql = sqlJoin("SELECT ", kWorkListColumns,
                                           " FROM works w JOIN customers c ON c.id = w.customer_id "
                                           "WHERE w.customer_id = ? ORDER BY w.created_at DESC, w.id DESC");

void needCustomersRead(const Ctx &ctx)
{
    if (!ctx.user.can("musteriler") && !ctx.user.can("isler"))
        fail(403, kNoPermission);
}

struct CustomerFields
{
    std::string name, phone, email, note;
};

CustomerFields readCustomer(const json &b)
{
    CustomerFields f;
    f.name = limited(trim(textOf(b, "name", "Ad soyad")), 150, "Ad soyad");
    if (f.name.empty())
        fail(422, "Müşteri adı gerekli.");
    f.phone = checkedPhone(textOf(b, "phone", "Telefon"), false);
    f.email = limited(trim(textOf(b, "email", "E-posta")), 150, "E-posta");
    if (!f.email.empty() && !validEmail(f.email))
        fail(422, "Geçerli bir e-posta adresi girin.");
    f.note = limited(trim(textOf(b, "note", "Not")), 1000, "Not");
    return f;
}

void ensurePhoneFree(int64_t businessId, const std::string &phone, int64_t exceptId)
{
    std::string key = phoneKey(phone);
    if (key.empty())
        return;
    auto s = db().prepare("SELECT 1 FROM customers WHERE business_id = ? AND phone_key = ? AND id <> ?");
    s.args(businessId, key, exceptId);
    if (s.step())
        fail(409, "Bu telefon numarasıyla kayıtlı bir müşteri zaten var.");
}

// Checks and spends a consent code; failures count against the code.
void consumeCode(const Ctx &ctx, const std::string &phone, const std::string &code)
{
    auto &c = db();
    if (code.empty())
        fail(422, "SMS doğrulama kodunu girin.");
    int64_t vid = 0, expires = 0;
    std::string hash;
    int attempts = 0;
    bool used = false;
    {
        auto s = c.prepare("SELECT id, code_hash, expires_at, attempts, used_at FROM verifications "
                           "WHERE business_id = ? AND phone_key = ? ORDER BY created_at DESC, id DESC LIMIT 1");
        s.args(ctx.user.businessId, phoneKey(phone));
        if (!s.step())
            fail(422, "Önce doğrulama kodu isteyin.");
        vid = s.i64(0);
        hash = s.text(1);
        expires = s.i64(2);
        attempts = s.i32(3);
        used = !s.isNull(4);
    }
    if (used)
        fail(422, "Bu doğrulama kodu kullanıldı. Yeni kod isteyin.");
    if (expires <= ctx.now)
        fail(422, "Doğrulama kodunun süresi doldu. Yeni kod isteyin.");
    if (attempts >= kCodeTries)
        fail(422, "Çok fazla hatalı deneme. Yeni kod isteyin.");
    if (!equalConstantTime(hash, sha256(trim(code)))) {
        c.prepare("UPDATE verifications SET attempts = attempts + 1 WHERE id = ?").args(vid).run();
        throw ApiError{422,
                       attempts + 1 >= kCodeTries ? "Doğrulama kodu hatalı. Deneme hakkınız bitti; yeni kod isteyin."
                                                  : "Doğrulama kodu hatalı."};
    }
    c.prepare("UPDATE verifications SET used_at = ? WHERE id = ?").args(ctx.now, vid).run();
}

} // namespace

Reply listCustomers(Ctx &ctx)
{
    needCustomersRead(ctx);
    bool money = ctx.user.can("odeme");
    Search search = makeSearch(ctx.param("q"));
    if (auto kept = ctx.storedReply("customers|" + search.q))
        return *kept;
    auto &c = db();
    Tx tx(c, false);
    // Thousands of rows: written straight out rather than built as a tree first, into room for
    // the size of the last such list, so the text is not copied as it grows.
    static std::atomic<size_t> lastSize{0};
    JsonOut out;
    out.reserve(lastSize.load(std::memory_order_relaxed) * 9 / 8 + 256);
    out.beginAnswer().beginObject().key("items").beginArray();
    {
        auto s = c.prepare(search.q.empty()                 ? kCustomerListSql.data()
                               : useTrigramIndex(c, search) ? kCustomerListByTrigramSql.data()
                                                            : kCustomerListFoundSql.data());
        s.bind(":b", ctx.user.businessId);
        bindSearch(s, search);
        while (s.step()) {
            out.beginObject();
            out.key("id").value(s.i64(0));
            out.key("name").value(s.text(1));
            out.key("phone").value(s.text(2));
            out.key("work_count").value(s.i64(3));
            out.key("open_works").value(s.i64(4));
            if (money)
                out.key("balance").kurus(s.i64(5));
            out.key("last_work_at");
            if (s.isNull(6))
                out.null();
            else
                out.value(isoDateTime(s.i64(6)));
            out.key("all_work_count").value(s.i64(7));
            if (money)
                out.key("paid_total").kurus(s.i64(8));
            out.endObject();
        }
    }
    out.endArray().key("consent_required").value(loadShop(ctx.user.businessId).consentRequired).endObject();
    out.endObject();
    tx.commit();
    std::string answer = out.take();
    lastSize.store(answer.size(), std::memory_order_relaxed);
    return Reply::text(std::move(answer));
}

Reply searchCustomers(Ctx &ctx)
{
    needCustomersRead(ctx);
    Search search = makeSearch(ctx.param("q"));
    json items = json::array();
    if (search.q.empty())
        return Reply::data(json{{"items", items}});
    if (auto kept = ctx.storedReply("customers/search|" + search.q))
        return *kept;
    auto &c = db();
    auto s = c.prepare(useTrigramIndex(c, search) ? kCustomerSearchByTrigramSql.data() : kCustomerSearchSql.data());
    s.bind(":b", ctx.user.businessId);
    bindSearch(s, search);
    while (s.step())
        items.push_back(json{{"id", s.i64(0)}, {"name", s.text(1)}, {"phone", s.text(2)}});
    return Reply::data(json{{"items", items}});
}

Reply getCustomer(Ctx &ctx)
{
    needCustomersRead(ctx);
    int64_t id = ctx.pathId(1);
    bool money = ctx.user.can("odeme");
    if (auto kept = ctx.storedReply("customer|" + std::to_string(id)))
        return *kept;
    auto &c = db();
    Tx tx(c, false);
    JsonOut out;
    out.beginAnswer().beginObject().key("customer").beginObject();
    {
        auto s = c.prepare("SELECT id, name, phone, email, note, consent_method, consent_at, created_at FROM customers "
                           "WHERE id = ? AND business_id = ?");
        s.args(id, ctx.user.businessId);
        if (!s.step())
            fail(404, "Müşteri bulunamadı.");
        auto textOrNull = [&out](const std::string &text) {
            if (text.empty())
                out.null();
            else
                out.value(text);
        };
        out.key("id").value(s.i64(0));
        out.key("name").value(s.text(1));
        out.key("phone").value(s.text(2));
        out.key("email");
        textOrNull(s.text(3));
        out.key("note");
        textOrNull(s.text(4));
        out.key("consent_method").value(s.text(5));
        out.key("consent_at");
        textOrNull(s.isNull(6) ? std::string() : isoDateTime(s.i64(6)));
        out.key("created_at").value(isoDateTime(s.i64(7)));
    }
    int64_t paidTotal = 0, count = 0;
    out.key("works").beginArray();
    {
        auto s = c.prepare(kCustomerWorksSql.data());
        s.args(id);
        while (s.step()) {
            writeWorkListItem(out, s, money);
            paidTotal += s.i64(10);
            ++count;
        }
    }
    out.endArray();
    tx.commit();
    out.key("all_work_count").value(count);
    if (money)
        out.key("paid_total").kurus(paidTotal);
    out.endObject().endObject().endObject();
    return Reply::text(out.take());
}

Reply createCustomer(Ctx &ctx)
{
    ctx.need("musteriler");
    CustomerFields f = readCustomer(ctx.body);
    std::string method = textOf(ctx.body, "consent_method", "Onay yöntemi");
    if (method.empty())
        method = "yok";
    if (method != "yazili" && method != "sms" && method != "yok")
        fail(422, "Geçersiz onay yöntemi.");
    Shop shop = loadShop(ctx.user.businessId);
    if (method == "yok" && shop.consentRequired)
        fail(422, "Yeni müşteri kaydı için açık rıza (SMS ya da yazılı) alınması zorunlu.");
    if (method == "sms" && !isMobile(f.phone))
        fail(422, "SMS onayı için geçerli bir cep telefonu numarası girin.");
    auto &c = db();
    int64_t id = 0;
    bool codeFailed = false;
    ApiError codeError{0, {}};
    {
        Tx tx(c);
        ensurePhoneFree(ctx.user.businessId, f.phone, 0);
        if (method == "sms") {
            try {
                consumeCode(ctx, f.phone, textOf(ctx.body, "code", "Doğrulama kodu"));
            } catch (const ApiError &e) {
                // Keep the counted attempt even though the save is refused.
                codeFailed = true;
                codeError = e;
            }
        }
        if (!codeFailed) {
            c.prepare(
                 "INSERT INTO customers(business_id, name, name_key, phone, phone_key, email, note, consent_method, "
                 "consent_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                .args(ctx.user.businessId, f.name, searchKey(f.name), f.phone, phoneKey(f.phone), f.email, f.note,
                      method, method == "yok" ? std::optional<int64_t>() : std::optional<int64_t>(ctx.now), ctx.now)
                .run();
            id = c.lastId();
        }
        tx.commit();
    }
    if (codeFailed)
        throw codeError;
    return Reply::data(json{{"id", id}, {"notice", notice("Müşteri eklendi.")}});
}

Reply updateCustomer(Ctx &ctx)
{
    ctx.need("musteriler");
    int64_t id = ctx.pathId(1);
    CustomerFields f = readCustomer(ctx.body);
    auto &c = db();
    Tx tx(c);
    ensurePhoneFree(ctx.user.businessId, f.phone, id);
    c.prepare("UPDATE customers SET name = ?, name_key = ?, phone = ?, phone_key = ?, email = ?, note = ? "
              "WHERE id = ? AND business_id = ?")
        .args(f.name, searchKey(f.name), f.phone, phoneKey(f.phone), f.email, f.note, id, ctx.user.businessId)
        .run();
    if (c.changes() == 0)
        fail(404, "Müşteri bulunamadı.");
    tx.commit();
    return Reply::data(json{{"id", id}, {"notice", notice("Müşteri güncellendi.")}});
}

Reply deleteCustomer(Ctx &ctx)
{
    ctx.need("musteriler");
    ctx.need("silme");
    deleteOwnRow(ctx, "DELETE FROM customers WHERE id = ? AND business_id = ?", ctx.pathId(1), "Müşteri bulunamadı.");
    return Reply::data(json{{"notice", notice("Müşteri silindi.")}});
}

Reply sendVerification(Ctx &ctx)
{
    ctx.need("musteriler");
    std::string phone = trim(textOf(ctx.body, "phone", "Telefon"));
    std::string name = limited(trim(textOf(ctx.body, "name", "Ad soyad")), 150, "Ad soyad");
    if (!isMobile(phone))
        fail(422, "Doğrulama kodu için geçerli bir cep telefonu numarası girin.");
    std::string key = phoneKey(phone);
    auto &c = db();
    char code[8];
    std::snprintf(code, sizeof code, "%06u", randomBelow(1000000));
    {
        Tx tx(c);
        {
            auto s = c.prepare(
                "SELECT COUNT(*) FROM verifications WHERE business_id = ? AND phone_key = ? AND created_at > ?");
            s.args(ctx.user.businessId, key, ctx.now - 3600);
            s.step();
            if (s.i64(0) >= kCodesPerHour)
                fail(429, "Bu numaraya çok sayıda kod gönderildi. Lütfen daha sonra tekrar deneyin.");
        }
        // Only the newest code counts; older ones die with it.
        c.prepare("UPDATE verifications SET used_at = ? WHERE business_id = ? AND phone_key = ? AND used_at IS NULL")
            .args(ctx.now, ctx.user.businessId, key)
            .run();
        c.prepare("INSERT INTO verifications(business_id, phone_key, code_hash, created_at, expires_at) VALUES (?, ?, "
                  "?, ?, ?)")
            .bind(1, ctx.user.businessId)
            .bind(2, key)
            .bindBlob(3, sha256(code))
            .bind(4, ctx.now)
            .bind(5, ctx.now + kCodeLifetime)
            .run();
        Shop shop = loadShop(ctx.user.businessId);
        std::string text = (trim(shop.name).empty() ? std::string("Lumora") : trim(shop.name))
            + " kişisel veri işleme onay kodunuz: " + code + ". Kod 10 dakika geçerlidir.";
        logSms(ctx.user.businessId, std::nullopt, name, phoneDisplay(phone), "dogrulama", text, ctx.now);
        tx.commit();
    }
    if (kSmsSimulated)
        // Without a provider nobody would ever see the code; show it to the shop instead.
        return Reply::data(
            json{{"notice",
                  notice(std::string("SMS sağlayıcısı bağlı değil (simülasyon). Doğrulama kodu: ") + code, "warn")}});
    return Reply::data(json{{"notice", notice("Doğrulama kodu SMS ile gönderildi.")}});
}

} // namespace lumora::server::api
