// Customers: the list, the search, one customer with its works, changes and consent codes.
#include "api_handlers.h"
#include "customers_store.h"
#include "json_out.h"

#include <atomic>
#include <cstdio>

namespace lumora::server::api {

namespace {

// In seconds. The SMS text in sendVerification states the 10 minutes in words and must change
// together with this.
constexpr int64_t kCodeLifetime = 10 * 60;
constexpr int kCodeTries = 5;
constexpr int kCodesPerHour = 5;

// Either right is enough, since users who handle works need to see customers as well; changing
// customers needs "musteriler" itself.
void needCustomersRead(const Ctx &ctx)
{
    if (!ctx.user.can("musteriler") && !ctx.user.can("isler"))
        fail(403, kNoPermission);
}

// Members are checked one after another and the first bad one decides the message. Trimming comes
// before the length limit, so surrounding blanks do not count towards it. Phone and e-mail may be
// empty, the name may not.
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

// exceptId is the customer being edited, whose own number must not count as a conflict; a new
// customer passes 0.
void ensurePhoneFree(int64_t businessId, const std::string &phone, int64_t exceptId)
{
    if (phoneTaken(businessId, phone, exceptId))
        fail(409, "Bu telefon numarasıyla kayıtlı bir müşteri zaten var.");
}

// Checks and spends a consent code; failures count against the code.
void consumeCode(const Ctx &ctx, const std::string &phone, const std::string &code)
{
    if (code.empty())
        fail(422, "SMS doğrulama kodunu girin.");
    auto v = latestVerification(ctx.user.businessId, phoneKey(phone));
    if (!v)
        fail(422, "Önce doğrulama kodu isteyin.");
    if (v->used)
        fail(422, "Bu doğrulama kodu kullanıldı. Yeni kod isteyin.");
    // A code is already refused in the second it expires.
    if (v->expiresAt <= ctx.now)
        fail(422, "Doğrulama kodunun süresi doldu. Yeni kod isteyin.");
    // Tested before the code is compared, so after five failures even the right code is refused.
    if (v->attempts >= kCodeTries)
        fail(422, "Çok fazla hatalı deneme. Yeni kod isteyin.");
    // The typed code is hashed the way sendVerification hashed the sent one, and compared in
    // constant time so that timing does not reveal how much of it matched.
    if (!equalConstantTime(v->codeHash, sha256(trim(code)))) {
        countWrongCode(v->id);
        // v was read before countWrongCode ran, so this failure is added by hand: with four
        // earlier ones, 4 + 1 reaches kCodeTries and the message says the tries are used up. The
        // raised count lasts only if the caller commits its transaction despite this exception.
        throw ApiError{422,
                       v->attempts + 1 >= kCodeTries ? "Doğrulama kodu hatalı. Deneme hakkınız bitti; yeni kod isteyin."
                                                     : "Doğrulama kodu hatalı."};
    }
    spendCode(v->id, ctx.now);
}

} // namespace

Reply listCustomers(Ctx &ctx)
{
    // Comes before the lookup of a stored reply, which would otherwise be sent to users without
    // the right.
    needCustomersRead(ctx);
    bool money = ctx.user.can("odeme");
    Search search = makeSearch(ctx.param("q"));
    if (auto kept = ctx.storedReply("customers|" + search.q))
        return *kept;
    Tx tx(db(), false);
    const bool consentRequired = loadShop(ctx.user.businessId).consentRequired;
    // Thousands of rows: written straight out rather than built as a tree first, into room for
    // the size of the last such list, so the text is not copied as it grows.
    static std::atomic<size_t> lastSize{0};
    JsonOut out;
    // An eighth more than last time leaves room for growth: after 800000 bytes, 900256 are
    // reserved. The size is only a hint, so relaxed ordering is enough and a stale value costs no
    // more than a copy or some memory.
    out.reserve(lastSize.load(std::memory_order_relaxed) * 9 / 8 + 256);
    out.beginAnswer().beginObject().key("items").beginArray();
    // The indexes follow the column order of readCustomerList's statement, so both must change
    // together.
    readCustomerList(ctx.user.businessId, search, [&](Stmt &s) {
        out.beginObject();
        out.key("id").value(s.i64(0));
        out.key("name").value(s.text(1));
        out.key("phone").value(s.text(2));
        out.key("work_count").value(s.i64(3));
        out.key("open_works").value(s.i64(4));
        // Without the money right the key is left out altogether, not sent as null or 0.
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
    });
    out.endArray().key("consent_required").value(consentRequired).endObject();
    // Closes the envelope that beginAnswer opened; the endObject before it closed the data.
    out.endObject();
    tx.commit();
    std::string answer = out.take();
    // Must come before the return, which moves the text away.
    lastSize.store(answer.size(), std::memory_order_relaxed);
    return Reply::text(std::move(answer));
}

Reply searchCustomers(Ctx &ctx)
{
    needCustomersRead(ctx);
    Search search = makeSearch(ctx.param("q"));
    json items = json::array();
    // No query gives an empty pick list at once, with no lookup and no database read.
    if (search.q.empty())
        return Reply::data(json{{"items", items}});
    // The longer prefix keeps these replies apart from those of listCustomers for the same query.
    if (auto kept = ctx.storedReply("customers/search|" + search.q))
        return *kept;
    readCustomerPicks(ctx.user.businessId, search, [&](Stmt &s) {
        items.push_back(json{{"id", s.i64(0)}, {"name", s.text(1)}, {"phone", s.text(2)}});
    });
    return Reply::data(json{{"items", items}});
}

Reply getCustomer(Ctx &ctx)
{
    needCustomersRead(ctx);
    int64_t id = ctx.pathId(1);
    bool money = ctx.user.can("odeme");
    if (auto kept = ctx.storedReply("customer|" + std::to_string(id)))
        return *kept;
    Tx tx(db(), false);
    JsonOut out;
    out.beginAnswer().beginObject().key("customer").beginObject();
    // This is the readCustomer overload that takes a business, an id and a row callback, not the
    // body reader above. The callback leaves the customer object open, so that the works and
    // totals below become members of it.
    bool found = readCustomer(ctx.user.businessId, id, [&](Stmt &s) {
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
    });
    // Must stay ahead of the works: readCustomerWorks is given no business id, so this check is
    // what ties the customer to the caller's shop. The half-written text is dropped when fail
    // throws.
    if (!found)
        fail(404, "Müşteri bulunamadı.");
    int64_t paidTotal = 0, count = 0;
    out.key("works").beginArray();
    readCustomerWorks(id, [&](Stmt &s) {
        writeWorkListItem(out, s, money);
        // Index 10 is w.paid, the last of kWorkListColumns. The sum is taken for everyone but
        // written only for users with the money right.
        paidTotal += s.i64(10);
        ++count;
    });
    out.endArray();
    tx.commit();
    out.key("all_work_count").value(count);
    if (money)
        out.key("paid_total").kurus(paidTotal);
    // Closes the customer, the data and the envelope, in that order.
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
    int64_t id = 0;
    // A wrong code must be answered with an error and yet leave its attempt counted. The error is
    // therefore held here, the transaction commits, and only then is it thrown.
    bool codeFailed = false;
    ApiError codeError{0, {}};
    {
        Tx tx(db());
        // Throws straight out of the block, before the commit, so a taken number neither spends a
        // code nor counts an attempt.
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
        // Spending the code and inserting the customer share one transaction, so a failed insert
        // does not use up the code. The consent time is ctx.now, or null for "yok".
        if (!codeFailed)
            id = insertCustomer(ctx.user.businessId, f, method,
                                method == "yok" ? std::optional<int64_t>() : std::optional<int64_t>(ctx.now), ctx.now);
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
    Tx tx(db());
    ensurePhoneFree(ctx.user.businessId, f.phone, id);
    // The business id goes along with the id, and a false result means no such row; fail then
    // leaves before the commit.
    if (!updateCustomerRow(ctx.user.businessId, id, f))
        fail(404, "Müşteri bulunamadı.");
    tx.commit();
    return Reply::data(json{{"id", id}, {"notice", notice("Müşteri güncellendi.")}});
}

Reply deleteCustomer(Ctx &ctx)
{
    // Deleting takes both rights: "silme" alone does not reach customers.
    ctx.need("musteriler");
    ctx.need("silme");
    if (!removeCustomer(ctx.user.businessId, ctx.pathId(1)))
        fail(404, "Müşteri bulunamadı.");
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
    // Six digits and the terminator need seven bytes. The padding keeps leading zeros, so 42 is
    // sent as "000042", and consumeCode must be given it in that form because it compares hashes
    // of the text.
    char code[8];
    std::snprintf(code, sizeof code, "%06u", randomBelow(1000000));
    {
        Tx tx(db());
        // Counts codes for this number in this shop over the last 3600 seconds: five may exist,
        // and a sixth request is refused before anything is written.
        if (codesSentSince(ctx.user.businessId, key, ctx.now - 3600) >= kCodesPerHour)
            fail(429, "Bu numaraya çok sayıda kod gönderildi. Lütfen daha sonra tekrar deneyin.");
        // Stored under phoneKey, the same key consumeCode looks up, so the number may be typed
        // differently when the customer is saved.
        insertVerification(ctx.user.businessId, key, sha256(code), ctx.now, ctx.now + kCodeLifetime);
        Shop shop = loadShop(ctx.user.businessId);
        std::string text = (trim(shop.name).empty() ? std::string("Lumora") : trim(shop.name))
            + " kişisel veri işleme onay kodunuz: " + code + ". Kod 10 dakika geçerlidir.";
        // No customer id is given, as the customer need not exist yet. The log entry shares the
        // transaction with the code, so neither is kept without the other.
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
