// The works' SQL, and where the backends differ, each one's way.
#include "works_store.h"

#include "util.h"

#include <algorithm>
#include <cstdio>

namespace lumora::server::api {

namespace {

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
    "AND w.receipt_no like :qr ESCAPE '\\'");

// On PostgreSQL: the works of matching customers and the works of matching receipts apart, so
// that each part uses its own index (pg_trgm on the receipt) instead of testing every receipt.
// The customers are found first, then each one's works by its index (the lateral subquery,
// kept whole by OFFSET 0, rules out a scan of the shop's works that a plan kept for every
// pattern may prefer).
constexpr auto kFoundSplitSql
    = sqlJoin("WITH found(id) AS MATERIALIZED (SELECT c.id FROM customers c WHERE c.business_id = :b AND ",
              kCustomerNamePhoneCond, ") SELECT x.* FROM found, LATERAL (", kFoundColumns,
              "works w WHERE w.customer_id = found.id OFFSET 0) x UNION ALL ", kFoundColumns,
              "works w WHERE w.business_id = :b AND w.receipt_no like :qr ESCAPE '\\'");

// Searches of three characters or more count from the figures kept per customer: the works
// of the customers found, by state, and the shop's own counts beside them (one row).
constexpr char kFiguresColumns[]
    = "SELECT COUNT(*), COALESCE(SUM(c.fig_all_works), 0), COALESCE(SUM(c.fig_s0), 0), "
      "COALESCE(SUM(c.fig_open), 0), COALESCE(SUM(c.fig_works), 0), COALESCE(SUM(c.fig_unpaid), 0), "
      "(SELECT total FROM work_counts WHERE business_id = :b), (SELECT s0 FROM work_counts WHERE business_id = :b), "
      "(SELECT s1 FROM work_counts WHERE business_id = :b), (SELECT s2 FROM work_counts WHERE business_id = :b), "
      "(SELECT s3 FROM work_counts WHERE business_id = :b), (SELECT unpaid FROM work_counts WHERE business_id = :b) "
      "FROM customers c ";
constexpr auto kFiguresByTrigramSql = sqlJoin(
    kFiguresColumns,
    "WHERE c.id IN (SELECT rowid FROM customers_fts WHERE customers_fts MATCH :fc) AND +c.business_id = :b AND ",
    kCustomerNamePhoneCond);
constexpr auto kFiguresSql = sqlJoin(kFiguresColumns, "WHERE c.business_id = :b AND ", kCustomerNamePhoneCond);
// The works whose receipt matches, and whether their customer matches as well (then they are
// counted already).
constexpr char kReceiptColumns[]
    = "SELECT w.id, w.status, w.paid < w.total, w.created_at, "
      "(c.name_key like :qk ESCAPE '\\' OR (:ph <> '' AND c.phone_key like :ph ESCAPE '\\')) "
      "FROM works w JOIN customers c ON c.id = w.customer_id ";
constexpr auto kReceiptByTrigramSql
    = sqlJoin(kReceiptColumns,
              "WHERE w.id IN (SELECT rowid FROM works_fts WHERE works_fts MATCH :fr) AND +w.business_id = :b AND "
              "w.receipt_no like :qr ESCAPE '\\'");
constexpr auto kReceiptSql = sqlJoin(kReceiptColumns, "WHERE w.business_id = :b AND w.receipt_no like :qr ESCAPE '\\'");
// A page of a search that finds many works: the shop's works newest first, from the list's
// covering index, until the page is full; the customers found are looked up once.
constexpr char kWalkHead[] = " FROM works w JOIN customers c ON c.id = w.customer_id "
                             "WHERE w.business_id = :b AND (:status < 0 OR w.status = :status) "
                             "AND (:unpaid = 0 OR (w.status <> 3 AND w.paid < w.total)) AND (";
constexpr char kWalkTail[] = ") OR w.receipt_no like :qr ESCAPE '\\') "
                             "ORDER BY w.created_at DESC, w.id DESC LIMIT :limit OFFSET :off";
constexpr auto kWalkByTrigramSql
    = sqlJoin("SELECT ", kWorkListColumns, kWalkHead,
              "+w.customer_id IN (SELECT c2.id FROM customers c2 WHERE c2.id IN (SELECT rowid FROM customers_fts "
              "WHERE customers_fts MATCH :fc) AND +c2.business_id = :b AND (c2.name_key like :qk ESCAPE '\\' OR "
              "(:ph <> '' AND c2.phone_key like :ph ESCAPE '\\'))",
              kWalkTail);
// PostgreSQL: the customers found first (their trigram indexes), then the walk tests each work
// against them.
constexpr auto kWalkSql = sqlJoin("WITH found(id) AS MATERIALIZED (SELECT c2.id FROM customers c2 WHERE "
                                  "c2.business_id = :b AND (c2.name_key like :qk ESCAPE '\\' OR (:ph <> '' AND "
                                  "c2.phone_key like :ph ESCAPE '\\'))) SELECT ",
                                  kWorkListColumns, kWalkHead, "w.customer_id IN (SELECT id FROM found", kWalkTail);

struct Found
{
    int64_t id;
    int64_t createdAt;
    int status;
    bool owed;
};

} // namespace

WorkCounts readWorkPage(int64_t businessId, const Search &search, const WorkFilter &filter, const RowFn &row)
{
    auto &c = db();
    WorkCounts n{};
    if (search.q.empty()) {
        {
            auto s = c.prepare(kCountAllSql);
            s.args(businessId);
            if (s.step())
                for (size_t i = 0; i < n.size(); ++i)
                    n[i] = s.i64(static_cast<int>(i));
        }
        auto s = c.prepare(kWorkPageSql.data());
        s.endsRead().bind(":b", businessId).bind(":status", filter.status).bind(":unpaid", filter.unpaid ? 1 : 0);
        s.bind(":limit", filter.limit).bind(":off", filter.offset);
        while (s.step())
            row(s);
        return n;
    }
    if (search.trigram()) {
        // Counts from the customers' kept figures, plus the works found by receipt alone.
        WorkCounts shop{};
        {
            auto s = c.prepare(useTrigramIndex(c, search) ? kFiguresByTrigramSql.data() : kFiguresSql.data());
            s.bind(":b", businessId);
            bindSearch(s, search);
            s.step();
            int64_t all = s.i64(1), s0 = s.i64(2), open = s.i64(3), notCancelled = s.i64(4);
            n = {all, s0, open - s0, notCancelled - open, all - notCancelled, s.i64(5)};
            for (size_t i = 0; i < shop.size(); ++i)
                shop[i] = s.i64(static_cast<int>(6 + i));
        }
        {
            auto s = c.prepare(useTrigramIndex(c, search) ? kReceiptByTrigramSql.data() : kReceiptSql.data());
            s.bind(":b", businessId);
            bindSearch(s, search);
            while (s.step()) {
                if (s.i64(4) != 0)
                    continue;
                int status = s.i32(1);
                ++n[0];
                if (status >= 0 && status <= 3)
                    ++n[static_cast<size_t>(1 + status)];
                if (status != 3 && s.i64(2) != 0)
                    ++n[5];
            }
        }
        size_t at = filter.unpaid ? 5 : filter.status >= 0 ? static_cast<size_t>(1 + filter.status) : 0;
        int64_t matching = n[at];
        if (matching <= filter.offset)
            return n;
        // Walking the shop's works newest first reads about need * shop / matching index
        // entries; finding all matching works reads each of them and more (on PostgreSQL far
        // more: a lookup per customer). The walk wins unless the search finds few.
        int64_t need = filter.offset + filter.limit;
        int64_t perFound = c.backend() == Backend::Postgres ? 20 : 3;
        if (need * shop[at] <= perFound * n[0] * matching) {
            auto s = c.prepare(useTrigramIndex(c, search) ? kWalkByTrigramSql.data() : kWalkSql.data());
            s.endsRead().bind(":b", businessId).bind(":status", filter.status).bind(":unpaid", filter.unpaid ? 1 : 0);
            s.bind(":limit", filter.limit).bind(":off", filter.offset);
            bindSearch(s, search);
            while (s.step())
                row(s);
            return n;
        }
    }
    // The matching works are found once; the counts and the page come from that list.
    n = {};
    std::vector<Found> found;
    {
        auto s = c.prepare(c.backend() == Backend::Postgres ? kFoundSplitSql.data()
                               : useTrigramIndex(c, search) ? kFoundByTrigramSql.data()
                                                            : kFoundSql.data());
        s.bind(":b", businessId);
        bindSearch(s, search);
        while (s.step())
            found.push_back({s.i64(0), s.i64(3), s.i32(1), s.i32(1) != 3 && s.i64(2) != 0});
    }
    // Newest first, as the plain list.
    std::sort(found.begin(), found.end(), [](const Found &a, const Found &b) {
        return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id > b.id;
    });
    found.erase(std::unique(found.begin(), found.end(), [](const Found &a, const Found &b) { return a.id == b.id; }),
                found.end());
    std::vector<int64_t> pageIds;
    int64_t shown = 0;
    for (const Found &f : found) {
        ++n[0];
        if (f.status >= 0 && f.status <= 3)
            ++n[static_cast<size_t>(1 + f.status)];
        if (f.owed)
            ++n[5];
        if (filter.unpaid ? f.owed : filter.status < 0 || f.status == filter.status) {
            if (shown >= filter.offset && shown < filter.offset + filter.limit)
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
        r.endsRead().args(ids + "}");
        while (r.step())
            row(r);
    } else {
        for (int64_t id : pageIds) {
            auto r = c.prepare(kWorkRowSql.data());
            r.args(id);
            if (r.step())
                row(r);
        }
    }
    return n;
}

bool readWork(int64_t businessId, int64_t id, const RowFn &row)
{
    auto s = db().prepare("SELECT w.id, w.receipt_no, w.customer_id, c.name, c.phone, w.status, w.total, w.created_at, "
                          "w.paid, w.note, w.due_date, w.ready_at, w.delivered_at "
                          "FROM works w JOIN customers c ON c.id = w.customer_id WHERE w.id = ? AND w.business_id = ?");
    s.args(id, businessId);
    if (!s.step())
        return false;
    row(s);
    return true;
}

void readWorkItems(int64_t workId, const RowFn &row)
{
    auto s = db().prepare("SELECT id, name, qty, price, note FROM work_items WHERE work_id = ? ORDER BY position, id");
    s.bind(1, workId);
    while (s.step())
        row(s);
}

void readWorkPayments(int64_t workId, const RowFn &row)
{
    auto s
        = db().prepare("SELECT id, amount, method, created_at FROM payments WHERE work_id = ? ORDER BY created_at, id");
    s.bind(1, workId);
    while (s.step())
        row(s);
}

std::optional<WorkState> findWorkState(int64_t businessId, int64_t id)
{
    auto s = db().prepare(
        "SELECT status, total, paid, customer_id, receipt_no, ready_at FROM works WHERE id = ? AND business_id = ?");
    s.args(id, businessId);
    if (!s.step())
        return std::nullopt;
    return WorkState{s.i32(0), s.i64(1), s.i64(2), s.i64(3), s.text(4), s.optI64(5)};
}

std::optional<CreatedWork> insertWork(const NewWork &w)
{
    auto &c = db();
    Tx tx(c);
    std::optional<int64_t> customerId = w.customerId;
    if (customerId) {
        auto s = c.prepare("SELECT 1 FROM customers WHERE id = ? AND business_id = ?");
        s.args(*customerId, w.businessId);
        if (!s.step())
            return std::nullopt;
    } else {
        // A new customer whose phone is already on file is that customer.
        std::string key = phoneKey(w.newPhone);
        if (!key.empty()) {
            auto s = c.prepare("SELECT id FROM customers WHERE business_id = ? AND phone_key = ? ORDER BY id LIMIT 1");
            s.args(w.businessId, key);
            if (s.step())
                customerId = s.i64(0);
        }
        if (!customerId) {
            c.prepare("INSERT INTO customers(business_id, name, name_key, phone, phone_key, created_at) VALUES (?, ?, "
                      "?, ?, ?, ?)")
                .args(w.businessId, w.newName, searchKey(w.newName), w.newPhone, key, w.now)
                .run();
            customerId = c.lastId();
        }
    }
    LocalDate today = localDate(w.now);
    char period[8];
    std::snprintf(period, sizeof period, "%02d%02d", today.year % 100, today.month);
    int64_t seq = 0;
    {
        auto s = c.prepare(
            "INSERT INTO receipt_counters(business_id, period, last) VALUES (?, ?, 1) "
            "ON CONFLICT(business_id, period) DO UPDATE SET last = receipt_counters.last + 1 RETURNING last");
        s.args(w.businessId, std::string(period));
        s.step();
        seq = s.i64(0);
    }
    char receipt[32];
    std::snprintf(receipt, sizeof receipt, "%s-%04lld", period, static_cast<long long>(seq));
    c.prepare("INSERT INTO works(business_id, customer_id, receipt_no, status, summary, note, total, paid, due_date, "
              "created_at, created_by) VALUES (?, ?, ?, 0, ?, ?, ?, ?, ?, ?, ?)")
        .args(w.businessId, *customerId, std::string(receipt), w.summary, w.note, w.total, w.advance, w.dueDate, w.now,
              w.userId)
        .run();
    int64_t workId = c.lastId();
    int pos = 0;
    for (auto &i : w.items)
        c.prepare("INSERT INTO work_items(work_id, position, name, qty, price, note) VALUES (?, ?, ?, ?, ?, ?)")
            .args(workId, pos++, i.name, i.qty, i.price, i.note)
            .run();
    if (w.advance > 0)
        c.prepare("INSERT INTO payments(business_id, work_id, amount, method, created_at, created_by) VALUES (?, ?, ?, "
                  "?, ?, ?)")
            .args(w.businessId, workId, w.advance, w.paymentMethod, w.now, w.userId)
            .run();
    tx.commit();
    return CreatedWork{workId, receipt};
}

void writeWorkStatus(int64_t id, int to, int64_t now)
{
    auto &c = db();
    switch (to) {
    case 0:
        c.prepare("UPDATE works SET status = 0, ready_at = NULL, delivered_at = NULL, cancelled_at = NULL WHERE id = ?")
            .args(id)
            .run();
        break;
    case 1:
        c.prepare("UPDATE works SET status = 1, ready_at = ? WHERE id = ?").args(now, id).run();
        break;
    case 2:
        c.prepare("UPDATE works SET status = 2, delivered_at = ? WHERE id = ?").args(now, id).run();
        break;
    case 3:
        c.prepare("UPDATE works SET status = 3, cancelled_at = ? WHERE id = ?").args(now, id).run();
        break;
    }
}

void insertPayment(int64_t businessId, int64_t workId, int64_t kurus, const std::string &method, int64_t now,
                   int64_t userId)
{
    auto &c = db();
    c.prepare("INSERT INTO payments(business_id, work_id, amount, method, created_at, created_by) VALUES (?, ?, ?, "
              "?, ?, ?)")
        .args(businessId, workId, kurus, method, now, userId)
        .run();
    c.prepare("UPDATE works SET paid = paid + ? WHERE id = ?").args(kurus, workId).run();
}

std::optional<int64_t> removePayment(int64_t workId, int64_t paymentId)
{
    auto &c = db();
    int64_t amount = 0;
    {
        auto s = c.prepare("SELECT amount FROM payments WHERE id = ? AND work_id = ?");
        s.args(paymentId, workId);
        if (!s.step())
            return std::nullopt;
        amount = s.i64(0);
    }
    c.prepare("DELETE FROM payments WHERE id = ?").args(paymentId).run();
    c.prepare("UPDATE works SET paid = paid - ? WHERE id = ?").args(amount, workId).run();
    return amount;
}

Contact customerContact(int64_t customerId)
{
    Contact out;
    auto s = db().prepare("SELECT name, phone FROM customers WHERE id = ?");
    s.args(customerId);
    if (s.step())
        out = {s.text(0), s.text(1)};
    return out;
}

bool removeWork(int64_t businessId, int64_t id)
{
    auto &c = db();
    c.prepare("DELETE FROM works WHERE id = ? AND business_id = ?").args(id, businessId).run();
    return c.changes() > 0;
}

} // namespace lumora::server::api
