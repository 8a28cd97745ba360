/*
 * Fills an empty database, either with a demo shop full of invented customers, works, payments and
 * messages, or with a bare shop and its owner. The demo data is drawn from a generator with a
 * fixed seed and built up in memory first, where later steps still adjust earlier ones. Ids are
 * then handed out in the program, so that rows can point at each other before any is written, and
 * RowWriter sends them in large statements. Both entry points return false when a shop exists and
 * do their writing in one transaction.
 */
#include "seed.h"

#include "api.h"
#include "db.h"
#include "util.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string_view>
#include <variant>
#include <vector>

namespace lumora::server {

namespace {

// First and last names hold no spaces: the e-mail addresses below are made by splitting the full
// name at its first space.
const char *const kFirst[]
    = {"Ayşe",   "Fatma",   "Emine",   "Hatice",  "Zeynep",   "Elif",  "Meryem",  "Şerife", "Zehra", "Sultan",
       "Hanife", "Merve",   "Özlem",   "Yasemin", "Gülay",    "Esra",  "Büşra",   "Derya",  "İrem",  "Selin",
       "Mehmet", "Mustafa", "Ahmet",   "Ali",     "Hüseyin",  "Hasan", "İbrahim", "İsmail", "Osman", "Yusuf",
       "Murat",  "Ömer",    "Ramazan", "Halil",   "Süleyman", "Emre",  "Burak",   "Cem",    "Oğuz",  "Kaan",
       "Gökhan", "Serkan",  "Tülay",   "Nur",     "Çiğdem",   "Şule",  "Ece",     "Deniz"};
const char *const kLast[]
    = {"Yılmaz", "Kaya",   "Demir",   "Şahin",   "Çelik",   "Yıldız", "Yıldırım", "Öztürk", "Aydın", "Özdemir",
       "Arslan", "Doğan",  "Kılıç",   "Aslan",   "Çetin",   "Kara",   "Koç",      "Kurt",   "Özkan", "Şimşek",
       "Polat",  "Özcan",  "Korkmaz", "Çakır",   "Erdoğan", "Yavuz",  "Can",      "Acar",   "Şen",   "Aktaş",
       "Güler",  "Yalçın", "Güneş",   "Bozkurt", "Bulut",   "Keskin", "Ünal",     "Turan",  "Gül",   "Ateş"};

// Prices here are whole lira; works and payments hold kuruş, a hundred times as much.
struct Catalog
{
    const char *name;
    int price; // lira
};
const Catalog kItems[]
    = {{"Pantolon paça kısaltma", 150}, {"Pantolon bel daraltma", 250}, {"Ceket kol kısaltma", 300},
       {"Gömlek daraltma", 220},        {"Fermuar değişimi", 200},      {"Düğme dikimi", 40},
       {"Elbise boy kısaltma", 280},    {"Etek bel ayarı", 200},        {"Ceket daraltma", 450},
       {"Astar değişimi", 500},         {"Perde dikimi", 650},          {"Gelinlik tadilatı", 1800},
       {"Mont fermuarı", 350},          {"Yama ve tamir", 120},         {"Takım elbise tadilatı", 900}};

const char *const kMethods[] = {"nakit", "kart", "havale"};

// Keeps just the letters a-z and the digits of the search key, so the result fits an e-mail
// address.
std::string asciiLower(const std::string &s)
{
    std::string k = searchKey(s), out;
    for (char ch : k)
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9'))
            out += ch;
    return out;
}

// createdAt is provisional until the works are drawn, as a work may move it back. The id stays 0
// until the rows are prepared.
struct DemoCustomer
{
    std::string name, phone, email, consent;
    int64_t createdAt;
    int64_t id = 0;
};

struct DemoPayment
{
    int64_t amount, at;
    const char *method;
};

// One work as drawn. Status 0 has none of the three times, 1 has readyAt, 2 has readyAt and
// deliveredAt, 3 has cancelledAt; code that dereferences a time relies on this.
struct DemoWork
{
    // Index into the customers vector, not a database id.
    size_t customer;
    int64_t createdAt;
    int status;
    std::string due;
    std::optional<int64_t> readyAt, deliveredAt, cancelledAt;
    std::vector<std::pair<const Catalog *, int>> items; // item, qty
    // Runs parallel to items: prices[k] belongs to items[k], and total is the sum of quantity
    // times price.
    std::vector<int64_t> prices; // kuruş per unit
    int64_t total = 0;
    std::vector<DemoPayment> payments;
    std::string note;
};

// The rows of one table, written many to a statement once they are all known: one statement per
// row costs a round trip each on PostgreSQL. Rows go in the order they were added, so every
// table's ids come out as they would one by one.
class RowWriter
{
public:
    using Value = std::variant<std::nullptr_t, int64_t, std::string>;

    // The width must equal the number of names in columns, since both the placeholders and the
    // splitting of values into rows go by it.
    RowWriter(const char *table, const char *columns, size_t width)
        : m_head(std::string("INSERT INTO ") + table + "(" + columns + ") VALUES ")
        , m_width(width)
    {
    }

    // Appends one row to the flat list of values, left to right in column order. A wrong count
    // would shift all later rows by some columns, so it throws before anything is stored.
    template <class... A> void add(const A &...a)
    {
        static_assert(sizeof...(A) > 0);
        if (sizeof...(A) != m_width)
            throw DbError("demo row of the wrong width");
        (m_values.push_back(value(a)), ...);
    }

    // Writes the collected rows and forgets them. With no rows it prepares no statement.
    void write(Connection &c)
    {
        // Well below SQLite's limit of 32766 parameters a statement.
        const size_t perStatement = std::max<size_t>(1, 8000 / m_width);
        const size_t rows = m_values.size() / m_width;
        for (size_t first = 0; first < rows; first += perStatement) {
            size_t n = std::min(perStatement, rows - first);
            std::string sql = m_head;
            for (size_t r = 0; r < n; ++r) {
                sql += r ? ",(" : "(";
                for (size_t k = 0; k < m_width; ++k)
                    sql += k ? ",?" : "?";
                sql += ")";
            }
            auto s = c.prepare(sql.c_str());
            int i = 0;
            for (size_t at = first * m_width; at < (first + n) * m_width; ++at) {
                // Parameters are numbered from 1, and the count starts anew with each statement.
                ++i;
                const Value &v = m_values[at];
                if (std::holds_alternative<std::nullptr_t>(v))
                    s.bindNull(i);
                else if (const auto *text = std::get_if<std::string>(&v))
                    s.bind(i, *text);
                else if (c.backend() == Backend::Postgres)
                    // As text, typed by its column: the statement's parameter types, and so its
                    // prepared form, stay the same whichever values are null.
                    s.bind(i, std::to_string(std::get<int64_t>(v)));
                else
                    s.bind(i, std::get<int64_t>(v));
            }
            s.run();
        }
        m_values.clear();
    }

private:
    static Value value(int64_t v) { return v; }
    static Value value(int v) { return int64_t{v}; }
    static Value value(const std::string &v) { return v; }
    // String literals passed to add decay to this overload.
    static Value value(const char *v) { return std::string(v); }
    // An empty optional becomes NULL, while an empty string stays an empty string.
    static Value value(const std::optional<int64_t> &v) { return v ? Value(*v) : Value(nullptr); }
    static Value value(const std::optional<std::string> &v) { return v ? Value(*v) : Value(nullptr); }

    std::string m_head;
    size_t m_width;
    std::vector<Value> m_values;
};

// The id the next row of `table` gets (SQLite's rule; PostgreSQL's sequences are set after the
// rows with bulkWriteEnd).
int64_t nextId(Connection &c, const char *table)
{
    // An empty table gives 1. The number is read once and counted up in memory, so it must be read
    // before the table's own rows are written.
    auto s = c.prepare((std::string("SELECT COALESCE(MAX(id), 0) + 1 FROM ") + table).c_str());
    s.step();
    return s.i64(0);
}

} // namespace

// Draws everything, adjusts it, then writes it. The order of the draws matters: one added or left
// out shifts all that follow.
bool seedDemo(Connection &c, const std::string &password, int customerCount)
{
    {
        auto s = c.prepare("SELECT COUNT(*) FROM businesses");
        s.step();
        if (s.i64(0) > 0)
            return false;
    }
    std::mt19937_64 rng(20261201);
    // Returns a reference into the array, so the address of a picked catalog item stays good after
    // the call.
    auto pick = [&](auto &arr) -> auto &
    {
        return arr[std::uniform_int_distribution<size_t>(0, std::size(arr) - 1)(rng)];
    };
    auto chance = [&](double p) { return std::uniform_real_distribution<double>(0, 1)(rng) < p; };
    // Both ends are included. An empty or reversed range gives a without drawing, which the time
    // ranges below count on.
    auto between = [&](int64_t a, int64_t b) { return b <= a ? a : std::uniform_int_distribution<int64_t>(a, b)(rng); };

    const int64_t now = nowSeconds();
    const int64_t day = 86400;
    const LocalDate today = localDate(now);

    Tx tx(c);
    // A null pointer means that this backend has nothing to run.
    if (const char *sql = bulkWriteStart(c.backend()))
        c.exec(sql);
    c.prepare("INSERT INTO businesses(name, phone, address, hours, delivery_days, sms_template, consent_required, "
              "created_at) "
              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)")
        .args(std::string("Lumora Terzi"), std::string("0216 345 67 89"),
              std::string("Caferağa Mah. Moda Cad. No: 42/A, Kadıköy / İstanbul"),
              std::string("Pazartesi–Cumartesi 09:00–19:00"), 3, defaultSmsTemplate(), 0, now - 420 * day)
        .run();
    int64_t business = c.lastId();

    struct Account
    {
        const char *name, *username, *email, *role, *perms;
    };
    // All three accounts get the same password. Their number is repeated where a work's creator is
    // drawn, as between(0, 2).
    const Account accounts[] = {
        {"Selin Aydın", "demo", "demo@lumora.test", "owner", "[]"},
        {"Ayşe Kaya", "ayse", "ayse@lumora.test", "staff", R"(["isler","musteriler","odeme","sms"])"},
        {"Mehmet Demir", "mehmet", "", "staff", R"(["isler","musteriler"])"},
    };
    std::vector<int64_t> userIds;
    for (auto &a : accounts) {
        c.prepare("INSERT INTO users(business_id, name, username, email, password_hash, role, permissions, active, "
                  "last_login_at, created_at) VALUES (?, ?, ?, ?, ?, ?, ?, 1, ?, ?)")
            .args(business, std::string(a.name), std::string(a.username),
                  *a.email ? std::optional<std::string>(a.email) : std::nullopt, hashPassword(password),
                  std::string(a.role), std::string(a.perms), now - between(1, 3) * day, now - 400 * day)
            .run();
        userIds.push_back(c.lastId());
    }

    // Customers with distinct mobile numbers.
    std::vector<DemoCustomer> customers;
    // Numbers already given out. There are 26 prefixes with ten million numbers each, so the
    // redraw loop ends quickly at demo sizes.
    std::map<std::string, bool> usedPhones;
    for (int i = 0; i < customerCount; ++i) {
        DemoCustomer dc;
        dc.name = std::string(pick(kFirst)) + " " + pick(kLast);
        // About 4 in 100 customers have no phone; their phone stays empty, and later steps skip
        // them for messages.
        if (chance(0.96)) {
            std::string digits;
            do {
                char buf[16];
                std::snprintf(buf, sizeof buf, "5%02d%07d", static_cast<int>(between(30, 55)),
                              static_cast<int>(between(0, 9999999)));
                digits = buf;
            } while (usedPhones.count(digits));
            usedPhones[digits] = true;
            dc.phone = phoneDisplay(digits);
        }
        if (chance(0.3))
            dc.email = asciiLower(dc.name.substr(0, dc.name.find(' '))) + "."
                + asciiLower(dc.name.substr(dc.name.find(' ') + 1)) + std::to_string(i % 97) + "@example.com";
        double r = std::uniform_real_distribution<double>(0, 1)(rng);
        // 60% are "yazili" and the next 20% "sms". A customer in that second group without a phone
        // falls through to "yok", as a code could not have been sent.
        dc.consent = r < 0.6 ? "yazili" : (r < 0.8 && !dc.phone.empty()) ? "sms" : "yok";
        dc.createdAt = now - between(7, 400) * day;
        customers.push_back(dc);
    }

    // Works spread over the last 13 months, older ones mostly finished.
    int workCount = customerCount * 10 / 3;
    // Ten works for three customers: 100 customers give 333 works. With no customers the loop does
    // not run, so no index is drawn from an empty list.
    std::vector<DemoWork> works;
    for (int i = 0; i < workCount; ++i) {
        DemoWork w;
        w.customer = static_cast<size_t>(between(0, customerCount - 1));
        int ageDays = static_cast<int>(between(0, 395));
        LocalDate d = addDays(today, -ageDays);
        // Between 9:00 and 19:00 local time on the chosen day.
        w.createdAt = localMidnight(d) + 9 * 3600 + between(0, 10 * 3600);
        // A work of today may land later than now; it moves to between one minute and three hours
        // ago. That can cross midnight, so the due date below is taken from createdAt and not from
        // d.
        if (w.createdAt > now)
            w.createdAt = now - between(60, 3 * 3600);
        // The customer must be on record before their earliest work, so the date moves back to at
        // most an hour before it.
        customers[w.customer].createdAt = std::min(customers[w.customer].createdAt, w.createdAt - between(0, 3600));
        int dueIn = static_cast<int>(between(2, 10));
        w.due = isoDate(addDays(localDate(w.createdAt), dueIn));
        int64_t dueAt = localMidnight(addDays(localDate(w.createdAt), dueIn)) + 18 * 3600;
        double r = std::uniform_real_distribution<double>(0, 1)(rng);
        // Shares by age. Over 21 days: 88% delivered, 7% cancelled, 4% ready, 1% open. From 8 to
        // 21 days: 55% delivered, 28% ready, 12% open, 5% cancelled. Newer: 65% open, 25% ready,
        // 8% delivered, 2% cancelled.
        if (ageDays > 21)
            w.status = r < 0.88 ? 2 : r < 0.95 ? 3 : r < 0.99 ? 1 : 0;
        else if (ageDays > 7)
            w.status = r < 0.55 ? 2 : r < 0.83 ? 1 : r < 0.95 ? 0 : 3;
        else
            w.status = r < 0.65 ? 0 : r < 0.90 ? 1 : r < 0.98 ? 2 : 3;
        if (w.status == 1 || w.status == 2) {
            // Ready by 18:00 on the due day and at least a minute ago. The lower end is 30 minutes
            // after creation where that fits: for a work made 10 minutes ago both ends are hi, and
            // between returns it.
            int64_t hi = std::min(dueAt, now - 60);
            w.readyAt = between(std::min(w.createdAt + 1800, hi), hi);
            if (w.status == 2) {
                // Collected within five days. The cap of 30 seconds ago lies after the one for
                // readyAt, so delivery cannot come before the work was ready.
                int64_t dhi = std::min(*w.readyAt + 5 * day, now - 30);
                w.deliveredAt = between(std::min(*w.readyAt + 1800, dhi), dhi);
            }
        }
        if (w.status == 3)
            w.cancelledAt = std::min(now - 30, w.createdAt + between(3600, 3 * day));
        // One item in 55% of works, two in 31.5%, three in the rest.
        int n = chance(0.55) ? 1 : chance(0.7) ? 2 : 3;
        for (int k = 0; k < n; ++k) {
            const Catalog *item = &pick(kItems);
            int qty = chance(0.8) ? 1 : static_cast<int>(between(2, 3));
            // The list price moves by -30 to +50 lira in steps of ten, but not below 20 lira. A
            // button at 40 with -30 would be 10, so it becomes 20 lira, stored as 2000 kuruş.
            int64_t price = std::max<int64_t>(20, (item->price + between(-3, 5) * 10)) * 100;
            w.items.push_back({item, qty});
            w.prices.push_back(price);
            w.total += qty * price;
        }
        if (chance(0.15))
            w.note = chance(0.5) ? "Prova için müşteri aranacak." : "Acele, düğün için.";
        int64_t paid = 0;
        if (chance(0.4)) {
            // An advance of 20 to 50%, rounded down to ten lira and at least that much: 35% of
            // 33000 kuruş is 11550, paid as 11000.
            int64_t adv = std::max<int64_t>(1000, (w.total * between(20, 50) / 100) / 1000 * 1000);
            adv = std::min(adv, w.total);
            w.payments.push_back({adv, w.createdAt, pick(kMethods)});
            paid += adv;
        }
        // Nine in ten delivered works with money owing are settled on delivery. Half of the others
        // pay about half the rest: with 15000 kuruş open, 7500 plus 100. What remains is the
        // demo's open debt. One in five ready works is paid in full before it is collected.
        if (w.status == 2 && paid < w.total && chance(0.9))
            w.payments.push_back({w.total - paid, *w.deliveredAt, pick(kMethods)}), paid = w.total;
        else if (w.status == 2 && paid < w.total && chance(0.5))
            w.payments.push_back({(w.total - paid) / 2 / 100 * 100 + 100, *w.deliveredAt, pick(kMethods)});
        else if (w.status == 1 && paid < w.total && chance(0.2))
            w.payments.push_back({w.total - paid, *w.readyAt, pick(kMethods)});
        works.push_back(std::move(w));
    }
    // Ids and receipt numbers are given in this order, so both rise with the creation time.
    std::sort(works.begin(), works.end(),
              [](const DemoWork &a, const DemoWork &b) { return a.createdAt < b.createdAt; });
    // Every demo shop, small ones too, has a few works ready for over a week and not collected,
    // for the reminders on the start page: delivered ones of three to eight weeks ago turn back
    // into ready ones (without new draws, so the rest of the data stays as it was).
    {
        // The status is tested first because readyAt is empty for open and cancelled works.
        const auto waiting = [&](const DemoWork &w) {
            return w.status == 1 && *w.readyAt < now - 8 * day && !customers[w.customer].phone.empty();
        };
        // May be negative when more than three are waiting; the loop then does nothing.
        auto missing = 3 - std::count_if(works.begin(), works.end(), waiting);
        // Goes from the newest work back, so the latest ones that fit are changed first.
        for (auto it = works.rbegin(); it != works.rend() && missing > 0; ++it) {
            DemoWork &w = *it;
            // Created at least 21 days ago and due within 10 days of that, such a work was ready
            // more than 8 days ago, so it does count as waiting.
            if (w.status != 2 || w.createdAt > now - 21 * day || w.createdAt < now - 56 * day
                || customers[w.customer].phone.empty())
                continue;
            // A payment made on delivery moves to the time the work was ready, as there is no
            // delivery any more. This has to happen before deliveredAt is cleared.
            for (DemoPayment &p : w.payments)
                if (p.at == *w.deliveredAt)
                    p.at = *w.readyAt;
            w.status = 1;
            w.deliveredAt.reset();
            --missing;
        }
    }

    // Every table's rows are known first, then written table by table: the rows a foreign key
    // checks are all in place before the first row that points at them.
    RowWriter customerRows("customers",
                           "id, business_id, name, name_key, phone, phone_key, email, note, consent_method, "
                           "consent_at, created_at",
                           11);
    RowWriter smsRows("sms_log", "business_id, customer_id, customer_name, phone, type, message, status, created_at",
                      8);
    int64_t customerId = nextId(c, "customers");
    for (auto &dc : customers) {
        // Assigned here so that works and messages can name the customer before the row exists.
        dc.id = customerId++;
        // The time of consent is NULL for "yok" and otherwise the day the customer was added.
        customerRows.add(
            dc.id, business, dc.name, searchKey(dc.name), dc.phone, phoneKey(dc.phone), dc.email, "", dc.consent,
            dc.consent == "yok" ? std::optional<int64_t>() : std::optional<int64_t>(dc.createdAt), dc.createdAt);
        if (dc.consent == "sms")
            smsRows.add(business, dc.id, dc.name, dc.phone, "dogrulama",
                        std::string("Lumora Terzi kişisel veri işleme onay kodunuz: ")
                            + std::to_string(between(100000, 999999)) + ". Kod 10 dakika geçerlidir.",
                        "simulasyon", dc.createdAt - 120);
    }

    RowWriter workRows("works",
                       "id, business_id, customer_id, receipt_no, status, summary, note, total, paid, due_date, "
                       "created_at, ready_at, delivered_at, cancelled_at, created_by",
                       15);
    RowWriter itemRows("work_items", "work_id, position, name, qty, price, note", 6);
    RowWriter paymentRows("payments", "business_id, work_id, amount, method, created_at, created_by", 6);
    int64_t workId = nextId(c, "works");
    // Last receipt number given per period of year and month, each starting at 1.
    std::map<std::string, int64_t> counters;
    for (auto &w : works) {
        LocalDate d = localDate(w.createdAt);
        char period[8], receipt[32];
        // The first work of March 2026 has the period 2603 and the receipt 2603-0001.
        std::snprintf(period, sizeof period, "%02d%02d", d.year % 100, d.month);
        int64_t seq = ++counters[period];
        std::snprintf(receipt, sizeof receipt, "%s-%04lld", period, static_cast<long long>(seq));
        std::string summary;
        // Names joined by commas, with the quantity shown from two upwards, as in "Yama ve tamir
        // ×2, Düğme dikimi".
        for (auto &[item, qty] : w.items) {
            if (!summary.empty())
                summary += ", ";
            summary += item->name;
            if (qty > 1)
                summary += " ×" + std::to_string(qty);
        }
        // The paid column must agree with the payment rows, so it is summed from the same list
        // they are written from.
        int64_t paid = 0;
        for (auto &p : w.payments)
            paid += p.amount;
        const DemoCustomer &dc = customers[w.customer];
        // One account stands for both who took the work in and who booked its payments.
        int64_t by = userIds[static_cast<size_t>(between(0, 2))];
        int64_t id = workId++;
        workRows.add(id, business, dc.id, std::string(receipt), w.status, summary, w.note, w.total, paid, w.due,
                     w.createdAt, w.readyAt, w.deliveredAt, w.cancelledAt, by);
        for (size_t k = 0; k < w.items.size(); ++k)
            itemRows.add(id, static_cast<int64_t>(k), std::string(w.items[k].first->name),
                         static_cast<int64_t>(w.items[k].second), w.prices[k], "");
        for (auto &p : w.payments)
            paymentRows.add(business, id, p.amount, std::string(p.method), p.at, by);
        // Delivered works have a readyAt too, so they can also get the message.
        if (w.readyAt && !dc.phone.empty() && chance(0.75)) {
            std::string text = defaultSmsTemplate();
            auto rep = [&](const std::string &from, const std::string &to) {
                // The search goes on behind the inserted text, so a value that itself contains the
                // placeholder is not replaced again and cannot loop forever.
                for (size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
                    text.replace(pos, from.size(), to);
            };
            rep("{ad}", dc.name);
            rep("{fis}", receipt);
            rep("{firma}", "Lumora Terzi");
            smsRows.add(business, dc.id, dc.name, dc.phone, "hazir", text,
                        std::string(chance(0.03) ? "hata" : "simulasyon"), *w.readyAt);
        }
    }
    customerRows.write(c);
    workRows.write(c);
    itemRows.write(c);
    paymentRows.write(c);
    smsRows.write(c);
    // Stores where each month's numbering stopped, matching the receipts written above.
    for (auto &[period, last] : counters)
        c.prepare("INSERT INTO receipt_counters(business_id, period, last) VALUES (?, ?, ?)")
            .args(business, period, last)
            .run();

    // Two past bulk messages to everyone with a phone.
    const std::pair<int, const char *> bulk[]
        = {{120, "Bayram süresince dükkânımız kapalı olacaktır. İyi bayramlar dileriz. Lumora Terzi"},
           {20, "Sezon değişimi: mont ve kaban fermuar değişimlerinde bu hafta %15 indirim. Lumora Terzi"}};
    // The recipients are read back from the customers table, so its rows must be written by now.
    // Customers added after the message's date are left out.
    for (auto &[ago, text] : bulk)
        c.prepare(
             "INSERT INTO sms_log(business_id, customer_id, customer_name, phone, type, message, status, created_at) "
             "SELECT business_id, id, name, phone, 'toplu', ?, 'simulasyon', ? FROM customers "
             "WHERE business_id = ? AND phone <> '' AND created_at < ?")
            .args(std::string(text), now - ago * day, business, now - ago * day)
            .run();
    // Comes after the last insert, when the highest ids are known, and still inside the
    // transaction.
    if (const char *sql = bulkWriteEnd(c.backend()))
        c.exec(sql);
    tx.commit();
    return true;
}

// Looks for an existing shop inside the transaction and leaves before writing anything if there is
// one.
bool createShop(Connection &c, const std::string &shopName, const std::string &ownerLogin, const std::string &password)
{
    Tx tx(c);
    {
        auto s = c.prepare("SELECT COUNT(*) FROM businesses");
        s.step();
        if (s.i64(0) > 0)
            return false;
    }
    const int64_t now = nowSeconds();
    c.prepare("INSERT INTO businesses(name, sms_template, created_at) VALUES (?, ?, ?)")
        .args(shopName, defaultSmsTemplate(), now)
        .run();
    int64_t business = c.lastId();
    bool isEmail = ownerLogin.find('@') != std::string::npos;
    c.prepare(
         "INSERT INTO users(business_id, name, username, email, password_hash, role, permissions, active, created_at) "
         "VALUES (?, ?, ?, ?, ?, 'owner', '[]', 1, ?)")
        .args(business, ownerLogin, isEmail ? std::optional<std::string>() : std::optional<std::string>(ownerLogin),
              isEmail ? std::optional<std::string>(ownerLogin) : std::optional<std::string>(), hashPassword(password),
              now)
        .run();
    tx.commit();
    return true;
}

} // namespace lumora::server
