/*
 * Drives the works endpoints over HTTP, together with the SMS log, customer pages and dashboard
 * that reflect them. Tests log in with owner() or as(), create works through newWork() or a
 * hand-built body, and check the JSON answers, often reading the work again to see what was
 * stored. Refused creations and status moves are tables, with one test instance per row. Expected
 * dates rest on the server's clock standing at 31 March 2026 unless a test moves it with
 * setClock(). Where a database may hold further rows, checks lean on ids made in the test, on
 * lower bounds or on the server's own counts.
 */
#include "server_fixture.h"

#include <regex>
#include <set>
#include <thread>

namespace lumora::test {
namespace {

// The tail brings its own slash: id 12 with "/status" gives "works/12/status". An answer whose id
// is not a number makes get() throw, which fails the test at this point.
std::string workPath(const json &w, const std::string &tail = "")
{
    return "works/" + std::to_string(w["id"].get<int64_t>()) + tail;
}

TEST_F(ServerTest, CreatesWorkWithTotalsAdvanceAndDefaultDueDate)
{
    Api api = owner();
    // Has to come before the request for defaults and before the first work, since both take their
    // due date from this setting.
    ASSERT_EQ(api.put("settings", json{{"varsayilan_teslim_gun", 5}}).status, 200);
    Reply defaults = api.get("works/defaults");
    ASSERT_EQ(defaults.status, 200);
    EXPECT_EQ(defaults.data()["due_date"], "2026-04-05"); // 31 March + 5 days

    // Carries several rules at once: blanks around the name are cut, the phone is rewritten to the
    // local form, and an item priced 0 is accepted. The total is 2 * 150.25 + 1 * 0 = 300.5. The
    // advance of 100.5 becomes the work's first payment, and the method belongs to that payment.
    Reply r = api.post("works",
                       json{{"new_customer", {{"name", "  Elif Yıldız "}, {"phone", "+90 (532) 111-2233"}}},
                            {"items",
                             json::array({json{{"name", "Ceket kol kısaltma"}, {"qty", 2}, {"price", 150.25}},
                                          json{{"name", "Düğme dikimi"}, {"qty", 1}, {"price", 0}}})},
                            {"note", "Prova cuma"},
                            {"advance", 100.5},
                            {"method", "kart"}});
    ASSERT_EQ(r.status, 200) << r.message();
    const json &w = r.data()["work"];
    // Year and month in two digits each, then a four-digit sequence. The sequence is left open
    // because its value depends on the works already created this month.
    EXPECT_TRUE(std::regex_match(w["receipt_no"].get<std::string>(), std::regex(R"(2603-\d{4})"))) << w["receipt_no"];
    EXPECT_EQ(w["customer_name"], "Elif Yıldız");
    EXPECT_EQ(w["customer_phone"], "0532 111 22 33");
    EXPECT_TRUE(w["customer_id"].is_number_integer());
    EXPECT_EQ(w["status"], 0);
    EXPECT_DOUBLE_EQ(w["total"].get<double>(), 300.5);
    EXPECT_DOUBLE_EQ(w["paid"].get<double>(), 100.5);
    ASSERT_EQ(w["payments"].size(), 1u);
    EXPECT_EQ(w["payments"][0]["method"], "kart");
    EXPECT_TRUE(w["payments"][0]["id"].is_number_integer());
    ASSERT_EQ(w["items"].size(), 2u);
    EXPECT_EQ(w["items"][0]["qty"], 2);
    EXPECT_DOUBLE_EQ(w["items"][0]["price"].get<double>(), 150.25);
    EXPECT_EQ(w["note"], "Prova cuma");
    EXPECT_EQ(w["due_date"], "2026-04-05");
    EXPECT_EQ(w["shop"]["name"], "Lumora Terzi");
    EXPECT_TRUE(w["ready_at"].is_null());
    EXPECT_EQ(r.data()["notice"]["tone"], "ok");

    // The same phone in another spelling is the same customer.
    Reply again
        = api.post("works",
                   json{{"new_customer", {{"name", "Elif Y."}, {"phone", "05321112233"}}},
                        {"items", json::array({json{{"name", "Fermuar değişimi"}, {"qty", 1}, {"price", 200}}})},
                        {"due_date", "2026-04-10"}});
    ASSERT_EQ(again.status, 200) << again.message();
    // The name differs as well, so the phone alone decides the match.
    EXPECT_EQ(again.data()["work"]["customer_id"], w["customer_id"]);
    EXPECT_EQ(again.data()["work"]["due_date"], "2026-04-10");
}

// `what` serves as the failure text and also as the source of the instance name, so two rows must
// not share one.
struct BadWork
{
    const char *what;
    json body;
    int status;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadWork. Without it a failing row would be printed in a far less readable form.
void PrintTo(const BadWork &b, std::ostream *os)
{
    *os << b.what;
}

// Joins the running server of ServerTest with GetParam(), which TEST_P needs to reach its row.
class WorkValidation : public ServerTest, public ::testing::WithParamInterface<BadWork>
{
};

TEST_P(WorkValidation, IsRefused)
{
    Api api = owner();
    Reply r = api.post("works", GetParam().body);
    EXPECT_EQ(r.status, GetParam().status) << GetParam().what << ": " << r.message();
}

// The parameters are json and not string, int and double, so that a row can pass a value of the
// wrong type, such as the text "10" for a price or 1.5 for a quantity.
json item(const json &name, const json &qty, const json &price)
{
    return json{{"name", name}, {"qty", qty}, {"price", price}};
}
// Supplies a named customer, so that a refusal of these bodies comes from the items or from the
// field a row adds.
json withItems(json items)
{
    return json{{"new_customer", {{"name", "Ali Veli"}, {"phone", ""}}}, {"items", std::move(items)}};
}

// Each row departs from an acceptable body in one point. Some sit right at a limit: an advance of
// 100.01 against a total of 100, or 30 February, which has the form of a date but does not exist.
// "KART" is refused although "kart" is accepted, so methods are case-sensitive. The last row
// expects 404 and not 422 because its body is well formed but names a customer that is not there.
INSTANTIATE_TEST_SUITE_P(
    Cases, WorkValidation,
    ::testing::Values(
        BadWork{"no items", withItems(json::array()), 422},
        BadWork{"items not a list", withItems(json::object()), 422},
        BadWork{"blank item name", withItems(json::array({item("  ", 1, 10)})), 422},
        BadWork{"quantity zero", withItems(json::array({item("Paça", 0, 10)})), 422},
        BadWork{"quantity fraction", withItems(json::array({item("Paça", 1.5, 10)})), 422},
        BadWork{"price as text", withItems(json::array({item("Paça", 1, "10")})), 422},
        BadWork{"negative price", withItems(json::array({item("Paça", 1, -1)})), 422},
        BadWork{"advance above total", [] { json b = withItems(json::array({item("Paça", 1, 100)})); b["advance"] = 100.01; return b; }(), 422},
        BadWork{"unknown method", [] { json b = withItems(json::array({item("Paça", 1, 100)})); b["advance"] = 50; b["method"] = "KART"; return b; }(), 422},
        BadWork{"bad due date", [] { json b = withItems(json::array({item("Paça", 1, 100)})); b["due_date"] = "2026-02-30"; return b; }(), 422},
        BadWork{"no customer", json{{"items", json::array({item("Paça", 1, 100)})}}, 422},
        BadWork{"blank new customer", json{{"new_customer", {{"name", " "}}}, {"items", json::array({item("Paça", 1, 100)})}}, 422},
        BadWork{"unknown customer", json{{"customer_id", 999999}, {"items", json::array({item("Paça", 1, 100)})}}, 404}),
    [](const auto &info) {
        // GoogleTest does not accept spaces in instance names, so "no items" becomes "no_items".
        // The cast is needed because isalnum is undefined for negative char values.
        std::string n = info.param.what;
        for (auto &c : n) if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return n;
    });

TEST_F(ServerTest, ReceiptNumbersRestartEachMonth)
{
    Api api = owner();
    server.setClock(1775001540); // 2026-03-31 23:59:00 UTC
    // March may already have numbers in use, so the sequence is read from the answer: "2603-0007"
    // gives 7, and the next work must then be "2603-0008".
    std::string march = newWork(api)["receipt_no"];
    ASSERT_EQ(march.substr(0, 5), "2603-");
    int marchSeq = std::stoi(march.substr(5));
    EXPECT_EQ(
        newWork(api)["receipt_no"], "2603-" + [&] {
            char b[8];
            std::snprintf(b, 8, "%04d", marchSeq + 1);
            return std::string(b);
        }());
    server.setClock(1775001630); // 2026-04-01 00:00:30 UTC
    // The first April number is expected to be exactly 0001, which requires that this database has
    // no work created under an April clock before.
    EXPECT_EQ(newWork(api)["receipt_no"], "2604-0001");
    EXPECT_EQ(newWork(api)["receipt_no"], "2604-0002");
}

TEST_F(ServerTest, ConcurrentCreatesGetDistinctReceiptNumbers)
{
    constexpr int kClients = 6, kEach = 5;
    // Sized before the threads start and never resized after that. Each thread appends to its own
    // element, so no lock is needed.
    std::vector<std::vector<std::string>> numbers(kClients);
    std::vector<std::string> tokens;
    // Logging in happens here, one after another, so that the creates are what the threads run
    // against each other.
    for (int i = 0; i < kClients; ++i)
        tokens.push_back(owner().token);
    std::vector<std::thread> threads;
    // `i` is captured by value because the loop goes on changing it while the threads run; the
    // rest is shared by reference and outlives them through the joins below.
    for (int i = 0; i < kClients; ++i)
        threads.emplace_back([&, i] {
            // A client of its own per thread, so no connection object is shared between threads.
            Api api(server.port());
            api.token = tokens[i];
            for (int k = 0; k < kEach; ++k) {
                Reply r = api.post("works",
                                   json{{"new_customer", {{"name", "Eşzamanlı " + std::to_string(i)}}},
                                        {"items", json::array({item("Paça", 1, 10 + k)})}});
                // A failed create is not reported here; it leaves the list short, and the size
                // check after the joins catches it.
                if (r.status == 200)
                    numbers[i].push_back(r.data()["work"]["receipt_no"]);
            }
        });
    for (auto &t : threads)
        t.join();
    std::set<std::string> all;
    size_t count = 0;
    for (auto &v : numbers) {
        EXPECT_EQ(v.size(), static_cast<size_t>(kEach));
        count += v.size();
        all.insert(v.begin(), v.end());
    }
    // The set drops repeats: if two of the 30 numbers were equal it would hold 29 against a count
    // of 30.
    EXPECT_EQ(all.size(), count);
}

// One requested status change: `sms` is sent along with it, and `status` is the HTTP answer
// expected, not a state of the work.
struct Move
{
    int from;
    int to;
    bool sms;
    int status;
};

void PrintTo(const Move &m, std::ostream *os)
{
    *os << m.from << "->" << m.to << (m.sms ? " sms" : "");
}

class StateMachine : public ServerTest, public ::testing::WithParamInterface<Move>
{
};

TEST_P(StateMachine, AllowsOnlyTheWorkflow)
{
    const Move m = GetParam();
    Api api = owner();
    json w = newWork(api);
    // Walk to the starting state along allowed moves.
    const std::map<int, std::vector<int>> path = {{0, {}}, {1, {1}}, {2, {1, 2}}, {3, {3}}};
    // Status 2 is reached through 1 because a direct move from 0 is refused. The ASSERT keeps a
    // failure on the way apart from a failure of the move under test.
    for (int s : path.at(m.from))
        ASSERT_EQ(api.post(workPath(w, "/status"), json{{"status", s}, {"sms", false}}).status, 200);
    Reply r = api.post(workPath(w, "/status"), json{{"status", m.to}, {"sms", m.sms}});
    ASSERT_EQ(r.status, m.status) << m.from << "->" << m.to << ": " << r.message();
    Reply now = api.get(workPath(w));
    // Read back with a second request, so that a refused move is shown to have left the stored
    // status alone.
    EXPECT_EQ(now.data()["work"]["status"], m.status == 200 ? m.to : m.from);
    if (m.status == 200) {
        const json &after = r.data()["work"];
        EXPECT_EQ(after["status"], m.to);
        EXPECT_TRUE(r.data()["notice"]["text"].is_string());
        // Status 1 and 2 must have a ready time and a return to 0 must clear it. Moves to 3 are
        // left out, since they start from 0 as well as from 1. The delivery time, in contrast, is
        // checked for every target and may be set for status 2 alone.
        if (m.to != 3)
            EXPECT_EQ(after["ready_at"].is_null(), m.to == 0);
        EXPECT_EQ(after["delivered_at"].is_null(), m.to != 2);
    }
}

// The rule behind the rows: 0 leads to 1 or 3, 1 leads to 0, 2 or 3, and both 2 and 3 lead back to
// 0 alone. Staying at 1 is allowed with `sms` set, which sends the message again, and is a 409
// without it. A new transition in the server needs its row changed here.
INSTANTIATE_TEST_SUITE_P(
    Moves, StateMachine,
    ::testing::Values(Move{0, 1, false, 200}, Move{0, 1, true, 200}, Move{0, 2, false, 409}, Move{0, 0, false, 409},
                      Move{0, 3, false, 200}, Move{1, 2, false, 200}, Move{1, 1, true, 200}, Move{1, 1, false, 409},
                      Move{1, 0, false, 200}, Move{1, 3, false, 200}, Move{2, 0, false, 200}, Move{2, 1, false, 409},
                      Move{2, 3, false, 409}, Move{3, 0, false, 200}, Move{3, 1, false, 409}, Move{3, 2, false, 409}),
    [](const auto &info) {
        // The suffix keeps names unique where two rows differ in `sms` alone, as From1To1 and
        // From1To1WithSms do.
        const Move &m = info.param;
        return "From" + std::to_string(m.from) + "To" + std::to_string(m.to) + (m.sms ? "WithSms" : "");
    });

TEST_F(ServerTest, UnknownStatusIsRefused)
{
    Api api = owner();
    json w = newWork(api);
    // Values that are no status at all give 422, while a real status that cannot be reached from
    // the current one gives 409. The text "1" is refused too, so numbers are not read out of
    // strings.
    for (json s : {json(4), json(-1), json("1"), json(nullptr)})
        EXPECT_EQ(api.post(workPath(w, "/status"), json{{"status", s}}).status, 422) << s;
}

TEST_F(ServerTest, ReadySmsFillsTheTemplateAndIsLogged)
{
    Api api = owner();
    // The placeholder {ad} stands in the template twice, so replacing just its first occurrence
    // would fail the message check below.
    ASSERT_EQ(api.put("settings",
                      json{{"firma_adi", "Terzi Nur"}, {"sms_hazir_sablon", "Merhaba {ad}, {fis} hazır. {firma} {ad}"}})
                  .status,
              200);
    json w = newWork(api, 100, 0, "0533 222 33 44");
    Reply r = api.post(workPath(w, "/status"), json{{"status", 1}, {"sms", true}});
    ASSERT_EQ(r.status, 200) << r.message();
    Reply sms = api.get("sms");
    ASSERT_EQ(sms.status, 200);
    EXPECT_EQ(sms.data()["simulated"], true);
    // Index 0 is the newest entry, which is the message just sent.
    const json &log = sms.data()["logs"][0];
    EXPECT_EQ(log["type"], "hazir");
    EXPECT_EQ(log["status"], "simulasyon");
    EXPECT_EQ(log["phone"], "0533 222 33 44");
    EXPECT_EQ(log["message"],
              "Merhaba Deneme Müşteri, " + w["receipt_no"].get<std::string>() + " hazır. Terzi Nur Deneme Müşteri");

    // Without a phone the work still becomes ready, with a warning and no log entry.
    json quiet = newWork(api);
    Reply q = api.post(workPath(quiet, "/status"), json{{"status", 1}, {"sms", true}});
    ASSERT_EQ(q.status, 200);
    EXPECT_EQ(q.data()["notice"]["tone"], "warn");
    // The newest entry is still the earlier message. Its text contains that work's receipt number,
    // so an entry for the second work would differ.
    EXPECT_EQ(api.get("sms").data()["logs"][0]["message"], log["message"]);
}

TEST_F(ServerTest, PaymentsAreCheckedAddedAndRemoved)
{
    Api api = owner();
    // With 300 in total and 100 paid, 200 is still open. The 200.01 below is therefore refused for
    // a single hundredth, while 150.5 fits and brings the paid sum to 250.5.
    json w = newWork(api, 300, 100);
    EXPECT_EQ(api.post(workPath(w, "/payments"), json{{"amount", 0}, {"method", "nakit"}}).status, 422);
    EXPECT_EQ(api.post(workPath(w, "/payments"), json{{"amount", "50"}, {"method", "nakit"}}).status, 422);
    EXPECT_EQ(api.post(workPath(w, "/payments"), json{{"amount", 50}, {"method", "cek"}}).status, 422);
    EXPECT_EQ(api.post(workPath(w, "/payments"), json{{"amount", 200.01}, {"method", "nakit"}}).status, 422);
    Reply paid = api.post(workPath(w, "/payments"), json{{"amount", 150.5}, {"method", "havale"}});
    ASSERT_EQ(paid.status, 200) << paid.message();
    EXPECT_DOUBLE_EQ(paid.data()["work"]["paid"].get<double>(), 250.5);
    ASSERT_EQ(paid.data()["work"]["payments"].size(), 2u);
    // Payments are listed in the order they were made: index 0 is the advance, index 1 the one
    // just added.
    int64_t pid = paid.data()["work"]["payments"][1]["id"];

    EXPECT_EQ(api.del(workPath(w, "/payments/" + std::to_string(pid + 1000))).status, 404);
    Reply removed = api.del(workPath(w, "/payments/" + std::to_string(pid)));
    ASSERT_EQ(removed.status, 200);
    // Back to the advance alone, so the paid sum follows a removal as well as an addition.
    EXPECT_DOUBLE_EQ(removed.data()["work"]["paid"].get<double>(), 100);
    EXPECT_EQ(removed.data()["work"]["payments"].size(), 1u);

    // Another work's payment cannot be removed through this one.
    json other = newWork(api, 100, 50);
    int64_t otherPid = other["payments"][0]["id"];
    EXPECT_EQ(api.del(workPath(w, "/payments/" + std::to_string(otherPid))).status, 404);

    ASSERT_EQ(api.post(workPath(w, "/status"), json{{"status", 3}}).status, 200);
    // The 10 would fit into the 200 still open, so the refusal comes from status 3 and not from
    // the amount.
    EXPECT_EQ(api.post(workPath(w, "/payments"), json{{"amount", 10}, {"method", "nakit"}}).status, 409);
}

TEST_F(ServerTest, DeletingAWorkRemovesItEverywhere)
{
    Api api = owner();
    json w = newWork(api, 120, 20);
    ASSERT_EQ(api.del(workPath(w)).status, 200);
    EXPECT_EQ(api.get(workPath(w)).status, 404);
    EXPECT_EQ(api.del(workPath(w)).status, 404);
    // The customer outlives the work. The empty list below also relies on this customer having no
    // other work.
    Reply c = api.get("customers/" + std::to_string(w["customer_id"].get<int64_t>()));
    ASSERT_EQ(c.status, 200);
    EXPECT_TRUE(c.data()["customer"]["works"].empty());
}

TEST_F(ServerTest, ListFiltersSearchesCountsAndPages)
{
    Api api = owner();
    // Together with the target this makes 61 works, more than one page of 50, whatever else the
    // database holds. The target is created last so that it heads the list.
    for (int i = 0; i < 60; ++i)
        newWork(api, 10);
    json target = newWork(api, 500, 0, "0544 987 65 43");
    Reply all = api.get("works");
    ASSERT_EQ(all.status, 200);
    const json &d = all.data();
    EXPECT_EQ(d["page"], 1);
    EXPECT_EQ(d["page_size"], 50);
    EXPECT_EQ(d["items"].size(), 50u);
    EXPECT_EQ(d["items"][0]["id"], target["id"]); // newest first
    const json &counts = d["counts"];
    for (auto key : {"all", "0", "1", "2", "eksik"})
        EXPECT_TRUE(counts[key].is_number_integer()) << key;
    EXPECT_EQ(d["total"], counts["all"]);

    Reply page2 = api.get("works?page=2");
    EXPECT_NE(page2.data()["items"][0]["id"], d["items"][0]["id"]);
    EXPECT_EQ(page2.data()["page"], 2);

    for (auto [filter, key] :
         std::vector<std::pair<std::string, std::string>>{{"0", "0"}, {"1", "1"}, {"2", "2"}, {"eksik", "eksik"}}) {
        // The counts come from the unfiltered answer, and each must equal the total that its own
        // filter reports. The rows are then checked on the first page of the filtered list.
        Reply f = api.get("works?status=" + filter);
        ASSERT_EQ(f.status, 200);
        EXPECT_EQ(f.data()["total"], counts[key]) << filter;
        for (auto &it : f.data()["items"]) {
            if (filter == "eksik") {
                EXPECT_NE(it["status"], 3);
                EXPECT_LT(it["paid"].get<double>(), it["total"].get<double>());
            } else {
                EXPECT_EQ(it["status"], std::stoi(filter));
            }
        }
    }
    EXPECT_EQ(api.get("works?status=hazir").status, 422);

    // Receipt number, name without Turkish letters, and phone digits in any spelling.
    for (std::string q : {target["receipt_no"].get<std::string>(), std::string("05449876543"),
                          std::string("905449876543"), std::string("544 987"), std::string("9876543")}) {
        // Encoding is needed for the blank in "544 987", which may not stand in a request line as
        // it is.
        Reply s = api.get("works?q=" + httplib::detail::encode_query_param(q));
        ASSERT_EQ(s.status, 200);
        ASSERT_GE(s.data()["items"].size(), 1u) << q;
        EXPECT_EQ(s.data()["items"][0]["id"], target["id"]) << q;
        // The counts follow the search: with no status filter, "all" equals the number of matches
        // and not the number of works in the database.
        EXPECT_EQ(s.data()["counts"]["all"], s.data()["total"]);
    }
    Reply byName = api.get("works?q=musteri"); // "Deneme Müşteri" folded
    EXPECT_GE(byName.data()["total"].get<int>(), 61);
    // %25 decodes to a lone percent sign, the wildcard of SQL's LIKE. No match means that it is
    // searched for as an ordinary character; as a wildcard it would return every work.
    Reply none = api.get("works?q=%25");
    EXPECT_EQ(none.data()["total"], 0);
}

TEST_F(ServerTest, StaffWithoutPaymentRightSeeNoMoney)
{
    Api boss = owner();
    json w = newWork(boss, 250, 50);
    Api mehmet = as("mehmet");

    Reply list = mehmet.get("works");
    ASSERT_EQ(list.status, 200);
    // The fields must be absent, not null or zero. The list leaves out both amounts, while the
    // single work below keeps its total and hides what was paid.
    for (auto &it : list.data()["items"]) {
        EXPECT_FALSE(it.contains("total"));
        EXPECT_FALSE(it.contains("paid"));
    }
    Reply detail = mehmet.get(workPath(w));
    ASSERT_EQ(detail.status, 200);
    EXPECT_FALSE(detail.data()["work"].contains("paid"));
    EXPECT_FALSE(detail.data()["work"].contains("payments"));
    EXPECT_DOUBLE_EQ(detail.data()["work"]["total"].get<double>(), 250); // the receipt needs it

    Reply dash = mehmet.get("dashboard");
    ASSERT_EQ(dash.status, 200);
    EXPECT_FALSE(dash.data().contains("money"));
    Reply customers = mehmet.get("customers");
    ASSERT_EQ(customers.status, 200);
    for (auto &c : customers.data()["items"]) {
        EXPECT_FALSE(c.contains("balance"));
        EXPECT_FALSE(c.contains("paid_total"));
    }
    EXPECT_EQ(mehmet.post(workPath(w, "/payments"), json{{"amount", 10}, {"method", "nakit"}}).status, 403);

    // The same list as seen by the owner does have the amounts, so their absence above depends on
    // the user's rights.
    Reply full = boss.get("works");
    for (auto &it : full.data()["items"]) {
        EXPECT_TRUE(it["total"].is_number());
        EXPECT_TRUE(it["paid"].is_number());
    }
}

TEST_F(ServerTest, PermissionsAreEnforced)
{
    Api boss = owner();
    json w = newWork(boss, 100, 10);
    std::string payment = workPath(w, "/payments/" + std::to_string(w["payments"][0]["id"].get<int64_t>()));
    struct Call
    {
        std::string user, method, path;
        int status;
    };
    // Order matters for the payment: ayse's refused DELETE has to find it still in place, so
    // demo's successful one, which really removes it, stands last.
    const std::vector<Call> calls = {
        {"mehmet", "GET", "sms", 403},
        {"mehmet", "POST", "sms/bulk", 403},
        {"mehmet", "GET", "settings", 403},
        {"mehmet", "PUT", "settings", 403},
        {"mehmet", "GET", "users", 403},
        {"ayse", "GET", "users", 403},
        {"ayse", "POST", "users", 403},
        {"ayse", "DELETE", "users/1", 403},
        {"ayse", "DELETE", workPath(w), 403},
        {"ayse", "DELETE", payment, 403},
        {"mehmet", "DELETE", "customers/1", 403},
        {"ayse", "GET", "sms", 200},
        {"mehmet", "GET", "dashboard", 200},
        {"mehmet", "GET", "account", 200},
        {"mehmet", "GET", "works/defaults", 200},
        {"demo", "DELETE", payment, 200},
    };
    std::map<std::string, Api> apis;
    for (auto &c : calls) {
        // Each user logs in once, at the first row that names them. Without the check, as() would
        // run and log in again even where emplace then finds the key present.
        if (!apis.count(c.user))
            apis.emplace(c.user, as(c.user));
        Reply r = apis.at(c.user).raw(c.method, c.path, "{}");
        EXPECT_EQ(r.status, c.status) << c.user << " " << c.method << " " << c.path << ": " << r.message();
    }
}

TEST_F(ServerTest, DashboardHasCountsChartAndLists)
{
    Api api = owner();
    newWork(api, 400, 150);
    Reply r = api.get("dashboard");
    ASSERT_EQ(r.status, 200);
    const json &d = r.data();
    for (auto key : {"in_progress", "ready", "due_today", "overdue"})
        EXPECT_TRUE(d["counts"][key].is_number_integer()) << key;
    const json &m = d["money"];
    // A lower bound, since other payments may fall in the same month; the 150 paid just above is
    // certain.
    EXPECT_GE(m["month_collected"].get<double>(), 150.0);
    for (auto key : {"last_month_same_period", "receivable_total"})
        EXPECT_TRUE(m[key].is_number()) << key;
    EXPECT_TRUE(m["receivable_count"].is_number_integer());
    // Twelve months, oldest first, ending with the month of the server's clock: March 2026 at
    // index 11 puts April 2025 at index 0.
    ASSERT_EQ(m["chart"].size(), 12u);
    EXPECT_EQ(m["chart"][0]["month"], "2025-04");
    EXPECT_EQ(m["chart"][11]["month"], "2026-03");
    EXPECT_TRUE(m["chart"][11]["count"].is_number_integer());
    EXPECT_GE(d["counts"]["in_progress"].get<int>(), 1);
    ASSERT_FALSE(d["upcoming_works"].empty());
    for (auto &u : d["upcoming_works"]) {
        EXPECT_TRUE(u["id"].is_number_integer());
        EXPECT_TRUE(u["total"].is_number());
    }
    EXPECT_TRUE(d["ready_works"].is_array());
}

} // namespace
} // namespace lumora::test
