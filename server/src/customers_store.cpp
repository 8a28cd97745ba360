// The customers' SQL: the trigram index (SQLite's FTS5) where the backend has one.
#include "customers_store.h"

#include "util.h"

namespace lumora::server::api {

namespace {

// The figures are columns kept current by triggers on works.
constexpr char kCustomerListColumns[]
    = "SELECT c.id, c.name, c.phone, c.fig_works, c.fig_open, c.fig_balance, c.fig_last_at, c.fig_all_works, "
      "c.fig_paid FROM customers c ";
// The id settles the order of customers with equal name keys, so the list comes out the same on
// each read.
constexpr auto kCustomerListSql = sqlJoin(kCustomerListColumns, "WHERE c.business_id = :b ORDER BY c.name_key, c.id");
constexpr auto kCustomerListFoundSql
    = sqlJoin(kCustomerListColumns, "WHERE c.business_id = :b AND ", kCustomerSearchCond, " ORDER BY c.name_key, c.id");
// The trigram index proposes, the LIKE conditions decide; "+" keeps SQLite from scanning the
// shop's index instead of looking the candidates up.
constexpr char kByTrigram[] = "WHERE c.id IN (SELECT rowid FROM customers_fts WHERE customers_fts MATCH :fe) AND ";
constexpr auto kCustomerListByTrigramSql = sqlJoin(kCustomerListColumns, kByTrigram, "+c.business_id = :b AND ",
                                                   kCustomerSearchCond, " ORDER BY c.name_key, c.id");
// The short form for picking a customer: three columns and at most 20 rows, against the full list
// with its figures and no limit.
constexpr char kCustomerPickColumns[] = "SELECT c.id, c.name, c.phone FROM customers c ";
constexpr auto kCustomerSearchSql = sqlJoin(kCustomerPickColumns, "WHERE c.business_id = :b AND ", kCustomerSearchCond,
                                            " ORDER BY c.name_key, c.id LIMIT 20");
constexpr auto kCustomerSearchByTrigramSql = sqlJoin(kCustomerPickColumns, kByTrigram, "+c.business_id = :b AND ",
                                                     kCustomerSearchCond, " ORDER BY c.name_key, c.id LIMIT 20");
// Newest first, with the higher id first among works created at the same moment. The join lets the
// shared column list refer to the customer as `c`.
constexpr auto kCustomerWorksSql = sqlJoin("SELECT ", kWorkListColumns,
                                           " FROM works w JOIN customers c ON c.id = w.customer_id "
                                           "WHERE w.customer_id = ? ORDER BY w.created_at DESC, w.id DESC");

} // namespace

// Calls `row` once per customer with the statement standing on that row, so the callback reads
// columns by their position in kCustomerListColumns. Without search text the plain list is used;
// otherwise the trigram index is taken when it suits the search, and the conditions alone when it
// does not.
void readCustomerList(int64_t businessId, const Search &search, const RowFn &row)
{
    auto &c = db();
    auto s = c.prepare(search.q.empty()                 ? kCustomerListSql.data()
                           : useTrigramIndex(c, search) ? kCustomerListByTrigramSql.data()
                                                        : kCustomerListFoundSql.data());
    s.endsRead().bind(":b", businessId);
    bindSearch(s, search);
    while (s.step())
        row(s);
}

void readCustomerPicks(int64_t businessId, const Search &search, const RowFn &row)
{
    auto &c = db();
    // Both statements keep the search conditions and differ only in how candidates are found, so
    // they accept the same bindings.
    auto s = c.prepare(useTrigramIndex(c, search) ? kCustomerSearchByTrigramSql.data() : kCustomerSearchSql.data());
    s.bind(":b", businessId);
    bindSearch(s, search);
    while (s.step())
        row(s);
}

// Calls `row` at most once. False means no such customer in this shop; an id that belongs to
// another shop looks the same as one that does not exist.
bool readCustomer(int64_t businessId, int64_t id, const RowFn &row)
{
    auto s = db().prepare("SELECT id, name, phone, email, note, consent_method, consent_at, created_at FROM customers "
                          "WHERE id = ? AND business_id = ?");
    s.args(id, businessId);
    if (!s.step())
        return false;
    row(s);
    return true;
}

// The query is not limited to a shop, so the caller must already know that the customer belongs to
// the right one, for example through readCustomer.
void readCustomerWorks(int64_t customerId, const RowFn &row)
{
    auto s = db().prepare(kCustomerWorksSql.data());
    s.args(customerId);
    while (s.step())
        row(s);
}

// Compares keys, not the text as typed, so spellings with the same key count as one phone.
// `exceptId` leaves out the customer being edited, who would otherwise clash with their own row.
bool phoneTaken(int64_t businessId, const std::string &phone, int64_t exceptId)
{
    // A phone without a key is never taken; otherwise customers stored with an empty key would
    // block one another.
    std::string key = phoneKey(phone);
    if (key.empty())
        return false;
    auto s = db().prepare("SELECT 1 FROM customers WHERE business_id = ? AND phone_key = ? AND id <> ?");
    s.args(businessId, key, exceptId);
    return s.step();
}

// Both keys are derived here from the name and phone, as updateCustomerRow does. Searching,
// sorting and phoneTaken rely on them, so any new write to these columns has to set the pair
// together.
int64_t insertCustomer(int64_t businessId, const CustomerFields &f, const std::string &consentMethod,
                       std::optional<int64_t> consentAt, int64_t now)
{
    auto &c = db();
    c.prepare("INSERT INTO customers(business_id, name, name_key, phone, phone_key, email, note, consent_method, "
              "consent_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
        .args(businessId, f.name, searchKey(f.name), f.phone, phoneKey(f.phone), f.email, f.note, consentMethod,
              consentAt, now)
        .run();
    // Read on the connection that did the insert and before any other insert on it.
    return c.lastId();
}

// Leaves consent and creation time alone. A row counts as changed even if the new values equal the
// old, so false means that this shop has no such customer.
bool updateCustomerRow(int64_t businessId, int64_t id, const CustomerFields &f)
{
    auto &c = db();
    c.prepare("UPDATE customers SET name = ?, name_key = ?, phone = ?, phone_key = ?, email = ?, note = ? "
              "WHERE id = ? AND business_id = ?")
        .args(f.name, searchKey(f.name), f.phone, phoneKey(f.phone), f.email, f.note, id, businessId)
        .run();
    return c.changes() > 0;
}

// The shop is part of the condition, so another shop's id deletes nothing and gives false.
bool removeCustomer(int64_t businessId, int64_t id)
{
    auto &c = db();
    c.prepare("DELETE FROM customers WHERE id = ? AND business_id = ?").args(id, businessId).run();
    return c.changes() > 0;
}

// Returns the newest code even when it is spent, expired or tried too often; the caller has to
// judge those fields. The id decides between codes created at the same time.
std::optional<Verification> latestVerification(int64_t businessId, const std::string &phoneKey)
{
    auto s = db().prepare("SELECT id, code_hash, expires_at, attempts, used_at FROM verifications "
                          "WHERE business_id = ? AND phone_key = ? ORDER BY created_at DESC, id DESC LIMIT 1");
    s.args(businessId, phoneKey);
    if (!s.step())
        return std::nullopt;
    Verification v;
    v.id = s.i64(0);
    v.codeHash = s.text(1);
    v.expiresAt = s.i64(2);
    v.attempts = s.i32(3);
    // A code is spent once used_at holds a time, whether spendCode or a newer code set it.
    v.used = !s.isNull(4);
    return v;
}

// The addition happens inside the statement, so two wrong tries at the same time both count, where
// reading and writing back could lose one.
void countWrongCode(int64_t verificationId)
{
    db().prepare("UPDATE verifications SET attempts = attempts + 1 WHERE id = ?").args(verificationId).run();
}

// From here on latestVerification reports this code as used.
void spendCode(int64_t verificationId, int64_t now)
{
    db().prepare("UPDATE verifications SET used_at = ? WHERE id = ?").args(now, verificationId).run();
}

// The bound is exclusive: with `since` at 1000, a code created at 1000 is left out and one at 1001
// counts. Spent codes count too.
int64_t codesSentSince(int64_t businessId, const std::string &phoneKey, int64_t since)
{
    auto s
        = db().prepare("SELECT COUNT(*) FROM verifications WHERE business_id = ? AND phone_key = ? AND created_at > ?");
    s.args(businessId, phoneKey, since);
    // COUNT without grouping yields exactly one row, 0 included, so the result needs no check.
    s.step();
    return s.i64(0);
}

void insertVerification(int64_t businessId, const std::string &phoneKey, const std::string &codeHash, int64_t now,
                        int64_t expiresAt)
{
    // The order matters: the update spends every open code of this phone, and run after the insert
    // it would spend the new one as well.
    auto &c = db();
    // Only the newest code counts; older ones die with it.
    c.prepare("UPDATE verifications SET used_at = ? WHERE business_id = ? AND phone_key = ? AND used_at IS NULL")
        .args(now, businessId, phoneKey)
        .run();
    // attempts and used_at are not given, so a new row starts with the table's defaults for them.
    c.prepare("INSERT INTO verifications(business_id, phone_key, code_hash, created_at, expires_at) VALUES (?, ?, "
              "?, ?, ?)")
        .bind(1, businessId)
        .bind(2, phoneKey)
        .bindBlob(3, codeHash)
        .bind(4, now)
        .bind(5, expiresAt)
        .run();
}

} // namespace lumora::server::api
