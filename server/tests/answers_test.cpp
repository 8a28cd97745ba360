// Answers served from memory: every write is seen by the next read, the money right never leaks
// from one user's answer to another's, conditional and gzipped answers, and searches through the
// trigram indexes find exactly what a scan with LIKE finds.
#include "server_fixture.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <set>

namespace lumora::test {
namespace {

// Gives the raw HTTP client the session of a logged-in Api, so that a test can set request headers
// and read response headers itself. Extra headers are kept beside the token.
httplib::Headers auth(const Api &api, httplib::Headers more = {})
{
    more.emplace("Authorization", "Bearer " + api.token);
    return more;
}

// Continues behind the inserted text, so a replacement that contains the searched text is not
// replaced again. `from` must not be empty: find would match at every position and the loop would
// never end.
std::string replaced(std::string s, const std::string &from, const std::string &to)
{
    for (size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size())
        s.replace(p, from.size(), to);
    return s;
}

// Each case makes a work of its own, reads its paths twice to get them stored, performs one write,
// and reads them again with the old tags. An answer kept too long shows up as a 304, an old body
// or an old tag.
TEST_F(ServerTest, EveryWriteIsSeenByTheNextRead)
{
    Api api = owner();
    httplib::Client http("127.0.0.1", server.port());
    struct Case
    {
        std::string name;
        // List only paths whose answer the write really changes, since the test demands a
        // different body and tag for each of them afterwards.
        std::vector<std::string> reads; // {w} work, {c} its customer, {p} its payment
        std::function<Reply(Api &, const std::string &w, const std::string &c, const std::string &p)> write;
    };
    const json item = json::array({json{{"name", "Düğme dikimi"}, {"qty", 2}, {"price", 40}}});
    const std::vector<Case> cases = {
        {"new work",
         {"works", "works?q=Deneme", "customers", "customers/{c}", "works?status=0"},
         [&](Api &a, auto &, auto &c, auto &) {
             // The work goes to the customer that already exists, so that customer's own page must
             // change along with the lists.
             return a.post("works", json{{"customer_id", std::stoll(c)}, {"items", item}});
         }},
        {"ready",
         {"works", "works/{w}", "customers/{c}", "works?status=1"},
         [](Api &a, auto &w, auto &, auto &) {
             return a.post("works/" + w + "/status", json{{"status", 1}});
         }},
        {"cancelled",
         {"works", "works/{w}", "customers", "customers/{c}"},
         [](Api &a, auto &w, auto &, auto &) {
             return a.post("works/" + w + "/status", json{{"status", 3}});
         }},
        {"payment",
         {"works", "works/{w}", "customers", "customers/{c}", "works?status=eksik"},
         [](Api &a, auto &w, auto &, auto &) {
             return a.post("works/" + w + "/payments", json{{"amount", 50}});
         }},
        {"payment deleted",
         {"works", "works/{w}", "customers", "customers/{c}"},
         [](Api &a, auto &w, auto &, auto &p) { return a.del("works/" + w + "/payments/" + p); }},
        {"work deleted",
         {"works", "works?q=Deneme", "customers", "customers/{c}"},
         [](Api &a, auto &w, auto &, auto &) { return a.del("works/" + w); }},
        {"new customer",
         {"customers", "customers?q=Yepyeni", "customers/search?q=Yepyeni"},
         [](Api &a, auto &, auto &, auto &) {
             return a.post("customers", json{{"name", "Yepyeni Kişi"}, {"consent_method", "yazili"}});
         }},
        {"customer changed",
         {"customers", "customers/{c}", "customers/search?q=Deneme", "works", "works/{w}", "works?q=Deneme"},
         [](Api &a, auto &, auto &c, auto &) {
             // The new name no longer contains "Deneme", and works show their customer's name, so
             // both customer and work answers depend on this write.
             return a.put("customers/" + c, json{{"name", "Başka İsim"}});
         }},
        {"customer deleted",
         {"customers", "works", "works?q=Deneme", "works/{w}"},
         [](Api &a, auto &, auto &c, auto &) { return a.del("customers/" + c); }},
        {"settings",
         {"works/{w}", "customers"},
         [](Api &a, auto &, auto &, auto &) {
             return a.put("settings", json{{"firma_adi", "Yeni Terzi"}, {"sms_onay_zorunlu", "1"}});
         }},
    };
    int phone = 0;
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        // A phone per case, "0532 100 00 10" for the first and "0532 100 00 19" for the tenth,
        // keeps the cases from sharing a customer, as a known phone would reuse the one who has
        // it.
        json work = newWork(api, 300, 100, "0532 100 00 " + std::to_string(10 + phone++));
        ASSERT_TRUE(work.contains("id"));
        std::string w = std::to_string(work["id"].get<int64_t>());
        std::string c = std::to_string(work["customer_id"].get<int64_t>());
        // The advance of 100 is stored as a payment, so there is a first payment whose id the
        // deletion case can use.
        std::string p = std::to_string(work["payments"][0]["id"].get<int64_t>());
        std::vector<std::string> bodies, tags;
        for (auto read : k.reads) {
            read = replaced(replaced(replaced(read, "{w}", w), "{c}", c), "{p}", p);
            // The second read follows with no write in between, so it may come from memory and
            // must match the first in body and tag.
            auto first = http.Get(("/lumora/v1/" + read).c_str(), auth(api));
            auto again = http.Get(("/lumora/v1/" + read).c_str(), auth(api));
            ASSERT_TRUE(first && again);
            ASSERT_EQ(first->status, 200) << read;
            EXPECT_EQ(first->body, again->body) << read;
            ASSERT_TRUE(again->has_header("ETag")) << read;
            EXPECT_EQ(first->get_header_value("ETag"), again->get_header_value("ETag")) << read;
            // Bodies and tags are pushed once per path, so index i here belongs to k.reads[i] in
            // the loop after the write.
            bodies.push_back(again->body);
            tags.push_back(again->get_header_value("ETag"));
        }
        Reply r = k.write(api, w, c, p);
        ASSERT_EQ(r.status, 200) << r.message();
        for (size_t i = 0; i < k.reads.size(); ++i) {
            std::string read = replaced(replaced(replaced(k.reads[i], "{w}", w), "{c}", c), "{p}", p);
            // Sending the old tag makes this the strictest read: a server that had missed the
            // write would answer 304 here.
            auto after = http.Get(("/lumora/v1/" + read).c_str(), auth(api, {{"If-None-Match", tags[i]}}));
            ASSERT_TRUE(after);
            EXPECT_NE(after->status, 304) << read;
            EXPECT_NE(after->body, bodies[i]) << read;
            EXPECT_NE(after->get_header_value("ETag"), tags[i]) << read;
        }
    }
}

// Counts and figures kept by the database itself must equal a count over the rows.
TEST_F(ServerTest, KeptCountsEqualTheRows)
{
    Api api = owner();
    // The two works cover the edges of "eksik": the first has 100 of 300 paid but is cancelled, so
    // it is not owed; the second is paid up, 200 of 200, and drops out as well.
    json a = newWork(api, 300, 100, "0532 200 00 01");
    json b = newWork(api, 200, 0, "0532 200 00 02");
    ASSERT_EQ(api.post("works/" + std::to_string(a["id"].get<int64_t>()) + "/status", json{{"status", 3}}).status, 200);
    ASSERT_EQ(api.post("works/" + std::to_string(b["id"].get<int64_t>()) + "/payments", json{{"amount", 200}}).status,
              200);
    Reply list = api.get("works");
    ASSERT_EQ(list.status, 200);
    auto count = [&](const char *sql) { return server.count(sql); };
    const json &counts = list.data()["counts"];
    // The SQL counts over the whole table without a shop condition, so the comparison holds only
    // while the works in this database belong to one shop.
    EXPECT_EQ(counts["all"], count("SELECT COUNT(*) FROM works"));
    EXPECT_EQ(counts["0"], count("SELECT COUNT(*) FROM works WHERE status = 0"));
    EXPECT_EQ(counts["1"], count("SELECT COUNT(*) FROM works WHERE status = 1"));
    EXPECT_EQ(counts["2"], count("SELECT COUNT(*) FROM works WHERE status = 2"));
    EXPECT_EQ(counts["eksik"], count("SELECT COUNT(*) FROM works WHERE status <> 3 AND paid < total"));
    // Counts the customers with a kept figure that differs from their rows, so zero means
    // agreement. For the cancelled work's customer the rows give 1 work, 100 paid and a balance of
    // 0, because cancelled works add to the paid sum but not to the balance. The CASE keeps an
    // overpaid work from lowering what other works owe.
    EXPECT_EQ(count("SELECT COUNT(*) FROM customers c WHERE fig_all_works <> (SELECT COUNT(*) FROM works w WHERE "
                    "w.customer_id = c.id) OR fig_paid <> (SELECT COALESCE(SUM(paid), 0) FROM works w WHERE "
                    "w.customer_id = c.id) OR fig_balance <> (SELECT COALESCE(SUM(CASE WHEN total > paid THEN "
                    "total - paid ELSE 0 END), 0) FROM works w WHERE w.customer_id = c.id AND status <> 3)"),
              0);
}

TEST_F(ServerTest, MoneyStaysWithItsRight)
{
    // The local client hides the fixture's method of the same name, hence the explicit this.
    Api owner = this->owner();
    json work = newWork(owner, 300, 100, "0532 300 00 01");
    std::string w = std::to_string(work["id"].get<int64_t>());
    std::string c = std::to_string(work["customer_id"].get<int64_t>());
    Api mehmet = as("mehmet"); // no money right
    Api ayse = as("ayse"); // money right
    for (const std::string &path :
         std::vector<std::string>{"works", "works?q=Deneme", "works/" + w, "customers", "customers/" + c}) {
        SCOPED_TRACE(path);
        // Whichever reads first, the other gets its own answer.
        for (bool mehmetFirst : {true, false}) {
            // A fresh state each time, so that the first reader's answer is the one stored.
            ASSERT_EQ(owner.put("settings", json{{"adres", path + (mehmetFirst ? " 1" : " 2")}}).status, 200);
            // Both orders are tried because an answer stored for one user could leak in either
            // direction: figures shown to mehmet, or figures missing for ayse.
            Reply first = (mehmetFirst ? mehmet : ayse).get(path);
            Reply second = (mehmetFirst ? ayse : mehmet).get(path);
            ASSERT_EQ(first.status, 200);
            ASSERT_EQ(second.status, 200);
            const json &without = mehmetFirst ? first.data() : second.data();
            const json &with = mehmetFirst ? second.data() : first.data();
            std::string plain = without.dump(), paid = with.dump();
            // The closing quote is left out on purpose, so that the search also catches keys that
            // merely begin with "paid", such as "paid_total".
            EXPECT_EQ(plain.find("\"paid"), std::string::npos) << plain;
            EXPECT_EQ(plain.find("\"balance\""), std::string::npos) << plain;
            EXPECT_EQ(plain.find("\"eksik\""), std::string::npos) << plain;
            // Finding the key in the other answer shows that the searches above look for something
            // the server really writes.
            EXPECT_NE(paid.find("\"paid"), std::string::npos) << paid;
        }
    }
    // A right taken away takes the money figures with it at once.
    Reply users = owner.get("users");
    int64_t ayseId = 0;
    for (auto &u : users.data()["items"])
        if (u["username"] == "ayse")
            ayseId = u["id"];
    // The permissions are replaced by "isler" alone. Ayse does not log in again, so her existing
    // session must take up the change on its next request.
    ASSERT_EQ(owner
                  .put("users/" + std::to_string(ayseId),
                       json{{"name", "Ayşe"}, {"username", "ayse"}, {"permissions", json::array({"isler"})}})
                  .status,
              200);
    // She has read this very path with its money figures before, so an answer stored under her old
    // rights would show here.
    Reply after = ayse.get("works");
    ASSERT_EQ(after.status, 200);
    EXPECT_EQ(after.data().dump().find("\"paid\""), std::string::npos);
    Reply customers = ayse.get("customers");
    ASSERT_EQ(customers.status, 200);
    EXPECT_EQ(customers.data().dump().find("\"balance\""), std::string::npos);
}

TEST_F(ServerTest, ConditionalAndGzippedAnswers)
{
    Api api = owner();
    httplib::Client http("127.0.0.1", server.port());
    // Without this the client would unpack gzip itself, and neither the packed size nor the
    // untouched bytes could be checked.
    http.set_decompress(false);
    // Kuruş amounts and a name with characters that need escaping.
    newWork(api, 1234.56, 0.07, "");
    // The quote, tab, backslash and control character must be escaped in JSON, while Ç and the
    // four-byte emoji can stay as UTF-8.
    ASSERT_EQ(api.post("customers", json{{"name", "Ali \"Veli\"\t\\ \x01 \u00c7\U0001F600"}}).status, 200);
    auto plain = http.Get("/lumora/v1/customers", auth(api, {{"Accept-Encoding", "identity"}}));
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->status, 200);
    // Written as the JSON library writes it.
    EXPECT_EQ(plain->body, json::parse(plain->body).dump());
    // The balance is 1234.56 - 0.07 = 1234.49. In whole kuruş that is 123456 - 7 = 123449, so no
    // rounding tail such as 1234.4899 may appear in the text.
    EXPECT_NE(plain->body.find("1234.49"), std::string::npos);
    EXPECT_NE(plain->body.find("\"paid_total\":0.07"), std::string::npos);
    EXPECT_FALSE(plain->has_header("Content-Encoding"));
    EXPECT_EQ(plain->get_header_value("Content-Type"), "application/json; charset=utf-8");
    std::string tag = plain->get_header_value("ETag");
    ASSERT_FALSE(tag.empty());

    struct Row
    {
        const char *acceptEncoding;
        bool gzipped;
    };
    // Covers how the header is read: names ignore case, gzip is used even where br has the higher
    // weight, "*" includes gzip, and q=0 forbids it. In "gzip;q=0, *" the explicit refusal wins
    // over the wildcard.
    for (Row row : {Row{"gzip", true}, Row{"gzip, deflate, br", true}, Row{"br;q=1.0, GZIP;q=0.5", true},
                    Row{"*", true}, Row{"gzip;q=0", false}, Row{"gzip;q=0, *", false}, Row{"deflate", false}}) {
        SCOPED_TRACE(row.acceptEncoding);
        auto r = http.Get("/lumora/v1/customers", auth(api, {{"Accept-Encoding", row.acceptEncoding}}));
        ASSERT_TRUE(r);
        ASSERT_EQ(r->status, 200);
        // The client returns an empty string for a header that is absent, so "" here means that
        // the answer was not encoded.
        EXPECT_EQ(r->get_header_value("Content-Encoding"), row.gzipped ? "gzip" : "");
        // The tag stands for the content and not its encoding, so a tag received with a gzipped
        // answer also fits the plain one.
        EXPECT_EQ(r->get_header_value("ETag"), tag);
        if (row.gzipped)
            EXPECT_LT(r->body.size(), plain->body.size());
        else
            EXPECT_EQ(r->body, plain->body);
    }
    // The client's own decompression gives the same bytes back.
    httplib::Client inflating("127.0.0.1", server.port());
    auto unpacked = inflating.Get("/lumora/v1/customers", auth(api, {{"Accept-Encoding", "gzip"}}));
    ASSERT_TRUE(unpacked);
    EXPECT_EQ(unpacked->body, plain->body);

    // The tag matches on its own, in its weak form, as one of several in a list, and through "*".
    // The tag already includes its quotes, so it can be joined as it is.
    for (const std::string &match : {tag, "W/" + tag, "\"other\", " + tag, std::string("*")}) {
        auto r = http.Get("/lumora/v1/customers", auth(api, {{"If-None-Match", match}}));
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 304) << match;
        EXPECT_TRUE(r->body.empty());
        EXPECT_EQ(r->get_header_value("ETag"), tag);
    }
    auto other = http.Get("/lumora/v1/customers", auth(api, {{"If-None-Match", "\"other\""}}));
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 200);
    // A failure is never answered from memory or as "not modified".
    auto refused = http.Get("/lumora/v1/customers", {{"If-None-Match", tag}});
    ASSERT_TRUE(refused);
    // The tag is the current one but the request has no token. The login check must therefore come
    // before the tag comparison, or a stranger would get a 304.
    EXPECT_EQ(refused->status, 401);
}

// A list of hundreds of customers: compressed faster than small answers, but to the same bytes,
// built fresh after a write and sent again from memory.
TEST_F(ServerTest, LargeListsGzipToTheSameBytes)
{
    // A process of its own, because this test needs 400 seeded customers and an exact count of
    // them.
    ServerProcess big;
    ASSERT_TRUE(big.start({"--seed-customers", "400"}));
    Api api(big.port());
    api.login("demo");
    httplib::Client raw("127.0.0.1", big.port());
    raw.set_decompress(false);
    httplib::Client inflating("127.0.0.1", big.port());
    // Only the first round writes. The second asks for the same answers with nothing changed
    // since, so stored copies can serve them, and all checks must hold for both rounds.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "after a write" : "from memory");
        if (round == 0)
            ASSERT_EQ(api.post("customers", json{{"name", "Büyük Liste"}}).status, 200);
        auto plain = raw.Get("/lumora/v1/customers", auth(api, {{"Accept-Encoding", "identity"}}));
        ASSERT_TRUE(plain);
        ASSERT_EQ(plain->status, 200);
        // Guards the test itself: if the list shrank below 64 KiB, the checks on large answers
        // would no longer be checking one.
        ASSERT_GT(plain->body.size(), 64u * 1024);
        EXPECT_EQ(plain->get_header_value("Content-Length"), std::to_string(plain->body.size()));
        EXPECT_NE(plain->body.find("Büyük Liste"), std::string::npos);
        auto packed = raw.Get("/lumora/v1/customers", auth(api, {{"Accept-Encoding", "gzip"}}));
        ASSERT_TRUE(packed);
        EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
        EXPECT_LT(packed->body.size(), plain->body.size() / 3);
        auto unpacked = inflating.Get("/lumora/v1/customers", auth(api, {{"Accept-Encoding", "gzip"}}));
        ASSERT_TRUE(unpacked);
        EXPECT_EQ(unpacked->body, plain->body);
        // The 400 seeded customers and the one added in the first round; the second round adds
        // nobody.
        EXPECT_EQ(json::parse(plain->body).at("data").at("items").size(), 401u);
    }
}

// ---- search -----------------------------------------------------------------------------------

// The ids a LIKE scan of the database finds for `q`, as the search was before the trigram index:
// the case of ASCII letters ignored, as SQLite's LIKE does.
struct LikeScan
{
    // Held by reference, so the server process must outlive the scan.
    const ServerProcess &server;

    // Keeps the order of the query's rows, because the callers compare whole lists, order
    // included.
    std::vector<int64_t> ids(const std::string &sql, const std::vector<std::string> &params)
    {
        std::vector<int64_t> out;
        for (auto &id : server.column(sql, params))
            out.push_back(std::stoll(id));
        return out;
    }
    // `column` LIKE parameter n.
    static std::string like(const std::string &column, int n)
    {
        // Numbered parameters let one pattern be used several times in a statement. PostgreSQL's
        // LIKE respects case, so both sides are lowered there to match SQLite.
        std::string p = "?" + std::to_string(n);
        return testingPostgres() ? "lower(" + column + ") LIKE lower(" + p + ") ESCAPE '\\'"
                                 : column + " LIKE " + p + " ESCAPE '\\'";
    }
};

// Builds the pattern value, whereas LikeScan::like builds the SQL around it. Wildcards in the text
// are escaped so that they match themselves: "100%" becomes "%100\%%". Empty text gives "%%",
// which matches every string that is not null.
std::string like(const std::string &s)
{
    std::string out = "%";
    for (char ch : s) {
        if (ch == '%' || ch == '_' || ch == '\\')
            out += '\\';
        out += ch;
    }
    return out + "%";
}

TEST_F(ServerTest, TrigramSearchFindsWhatLikeFinds)
{
    Api api = owner();
    // The customers mix Turkish letters in both cases, several ways to write a phone, and quotes,
    // "%" and "_", which a search could mistake for syntax. One has no phone at all.
    for (auto [name, phone, email] : {std::tuple{"İSMAİL ÇAĞRI Öztürk", "0532 123 45 67", "ismail@Example.com"},
                                      {"Gülşen Işık", "0212 555 10 20", ""},
                                      {"ayşegül şen", "+90 533 532 00 11", "AYSE_G@posta.net"},
                                      {"Ayşe \"Tırnak\" 100%", "", "a%b@x.org"},
                                      // Found twice by "0009": by her phone and by her work's receipt.
                                      {"Beşinci Müşteri", "0532 000 09 00", ""}}) {
        Reply r = api.post("customers",
                           json{{"name", name}, {"phone", phone}, {"email", email}, {"consent_method", "yazili"}});
        ASSERT_EQ(r.status, 200) << r.message();
        // Each customer gets a work, so that a match on the customer can also be checked through
        // the works search.
        json body{{"customer_id", r.data()["id"]},
                  {"items", json::array({json{{"name", "Yama ve tamir"}, {"qty", 1}, {"price", 120}}})}};
        ASSERT_EQ(api.post("works", body).status, 200);
    }
    LikeScan scan{server};
    // Each query with the folded form the name key is searched with.
    struct Row
    {
        const char *q, *key;
    };
    // Spellings such as "İsmail", "ISMAIL" and "ısmaıl" must fold to one key. Queries of one or
    // two letters are shorter than a trigram and still have to find their rows. Quotes, "*",
    // brackets and "name_key : x" would be operators in SQLite's full-text query language and must
    // be taken as plain text.
    const Row rows[] = {
        {"ayşe", "ayse"},
        {"AYŞE", "ayse"},
        {"Ayse", "ayse"},
        {"ayş", "ays"},
        {"İsmail", "ismail"},
        {"ISMAIL", "ismail"},
        {"ısmaıl", "ismail"},
        {"çağ", "cag"},
        {"ÇAĞRI", "cagri"},
        {"Öztürk", "ozturk"},
        {"gülşen", "gulsen"},
        {"IŞIK", "isik"},
        {"ışık", "isik"},
        {"şen", "sen"},
        {"Öz", "oz"},
        {"ğ", "g"},
        {"ı", "i"},
        {"İ", "i"},
        {"ay", "ay"},
        {"0532", "0532"},
        {"532", "532"},
        {"05", "05"},
        {"90 533", "90 533"},
        {"+90533532", "+90533532"},
        {"212 555", "212 555"},
        {"example.C", "example.c"},
        {"AYSE_G", "ayse_g"},
        {"e_g", "e_g"},
        {"100%", "100%"},
        {"%", "%"},
        {"\"Tırnak\"", "\"tirnak\""},
        {"k\" 1", "k\" 1"},
        {"-000", "-000"},
        {"0001", "0001"},
        {"0009", "0009"},
        {"yok-böyle", "yok-boyle"},
        {"a*b", "a*b"},
        {"(533)", "(533)"},
        {"name_key : x", "name_key : x"},
    };
    int nonEmpty = 0;
    for (const Row &row : rows) {
        SCOPED_TRACE(row.q);
        std::string q = row.q;
        // Phone patterns, only for queries of digits and phone punctuation.
        std::string d;
        bool phoneish = true;
        for (char ch : q) {
            if (ch >= '0' && ch <= '9')
                d += ch;
            else if (!(ch == ' ' || ch == '+' || ch == '(' || ch == ')' || ch == '-'))
                phoneish = false;
        }
        std::string d1, d2, d3;
        // Fewer than three digits make no phone search. "0532" gives "%0532%" and, without its
        // leading zero, "%532%". "+90533532" gives "%90533532%" and, without the country code,
        // "%533532%", which also finds numbers stored without that code.
        if (phoneish && d.size() >= 3) {
            std::string noCountry = d.rfind("90", 0) == 0 ? d.substr(2) : d;
            d1 = like(d);
            d2 = like(d[0] == '0' ? d.substr(1) : d);
            d3 = like(noCountry.empty() ? d : noCountry);
        }
        // The test on ?3 switches the phone part off for other queries. Their phone patterns are
        // empty, and an empty pattern would match a customer whose phone key is empty.
        const std::string byNameOrPhone = "(" + LikeScan::like("c.name_key", 1) + " OR (?3 <> '' AND ("
            + LikeScan::like("c.phone_key", 3) + " OR " + LikeScan::like("c.phone_key", 4) + " OR "
            + LikeScan::like("c.phone_key", 5) + ")))";
        // The order fixes the parameter numbers: ?1 is the folded name, ?2 the query as typed for
        // email and receipt, ?3 to ?5 the phone forms.
        std::vector<std::string> params = {like(row.key), like(q), d1, d2.empty() ? d1 : d2, d3.empty() ? d1 : d3};
        std::vector<int64_t> customers = scan.ids("SELECT c.id FROM customers c WHERE " + byNameOrPhone + " OR "
                                                      + LikeScan::like("c.email", 2) + " ORDER BY c.name_key, c.id",
                                                  params);
        // Works are found by receipt number or through their customer's name or phone, but not by
        // email, so "example.C" may find a customer without finding the work. The OR returns a
        // work once even if both sides match. The id settles the order of works with equal times.
        std::vector<int64_t> works = scan.ids("SELECT w.id FROM works w WHERE " + LikeScan::like("w.receipt_no", 2)
                                                  + " OR w.customer_id IN (SELECT c.id FROM customers c WHERE "
                                                  + byNameOrPhone + ") ORDER BY w.created_at DESC, w.id DESC",
                                              params);

        std::string query = httplib::detail::encode_query_param(q);
        Reply list = api.get("customers?q=" + query);
        ASSERT_EQ(list.status, 200);
        std::vector<int64_t> found;
        for (auto &c : list.data()["items"])
            found.push_back(c["id"]);
        EXPECT_EQ(found, customers);

        Reply picks = api.get("customers/search?q=" + query);
        ASSERT_EQ(picks.status, 200);
        found.clear();
        for (auto &c : picks.data()["items"])
            found.push_back(c["id"]);
        // The picker must give the first 20 of the same ordered list, or all of it when it is
        // shorter; min keeps the end iterator inside the vector.
        std::vector<int64_t> first20(customers.begin(), customers.begin() + std::min<size_t>(customers.size(), 20));
        EXPECT_EQ(found, first20);

        found.clear();
        int64_t total = -1;
        // Pages are joined until the announced total is reached, so a row repeated or skipped
        // between pages shows in the comparison. The bound and the check for an empty page end the
        // loop even if the total is wrong.
        for (int page = 1; page < 20; ++page) {
            Reply r = api.get("works?q=" + query + "&page=" + std::to_string(page));
            ASSERT_EQ(r.status, 200);
            total = r.data()["total"];
            EXPECT_EQ(r.data()["counts"]["all"], total);
            for (auto &w : r.data()["items"])
                found.push_back(w["id"]);
            if (r.data()["items"].empty() || static_cast<int64_t>(found.size()) >= total)
                break;
        }
        EXPECT_EQ(found, works);
        EXPECT_EQ(total, static_cast<int64_t>(works.size()));
        // Adds 1 only when both lists have rows; a query that finds nothing would pass all
        // comparisons above without proving much.
        nonEmpty += !customers.empty() && !works.empty();
    }
    EXPECT_GE(nonEmpty, 20); // the table finds something, not only nothing
}

// A search that finds many of the shop's works reads its pages off the newest works and its
// counts off each customer's kept figures; one that finds few collects its works. Either way
// every filter's count, total and pages equal a scan of the rows.
TEST_F(ServerTest, SearchCountsAndPagesEqualAScanUnderEveryFilter)
{
    Api api = owner();
    for (int i = 0; i < 70; ++i) {
        char phone[32];
        // For i = 5 this gives "0532 715 05 85" and for i = 15 "0532 715 15 75", so "0532 715"
        // selects seven of these 70 customers, while "yürüyüş" selects them all.
        std::snprintf(phone, sizeof phone, "0532 71%d %02d %02d", i % 10, i, 90 - i);
        json body{{"new_customer", {{"name", "Yürüyüş Müşteri " + std::to_string(i)}, {"phone", phone}}},
                  {"items", json::array({json{{"name", "Düğme dikimi"}, {"qty", 1}, {"price", 40 + i}}})}};
        // Every third work is paid in full by its advance, and the others stay owed in full, so
        // the unpaid filter splits each state.
        if (i % 3 == 0)
            body["advance"] = 40 + i, body["method"] = "nakit";
        Reply r = api.post("works", body);
        ASSERT_EQ(r.status, 200) << r.message();
        std::string id = std::to_string(r.data()["work"]["id"].get<int64_t>());
        // The first matching rule wins, so i = 0, which fits them all, goes through 1 to 2. Some
        // combinations matter for "eksik": 22 is cancelled and unpaid, 33 cancelled and paid, and
        // neither may be counted as owed.
        std::vector<int> steps = i % 13 == 0 ? std::vector<int>{1, 2}
            : i % 7 == 0                     ? std::vector<int>{1}
            : i % 11 == 0                    ? std::vector<int>{3}
                                             : std::vector<int>{};
        for (int to : steps)
            ASSERT_EQ(api.post("works/" + id + "/status", json{{"status", to}, {"sms", false}}).status, 200);
    }
    LikeScan scan{server};
    struct Row
    {
        // The patterns are written out by hand: the name is folded, the receipt keeps the query's
        // letters, and an empty phone pattern means no phone search. "-00" has only two digits, so
        // its phone pattern is empty.
        const char *q, *name, *receipt, *phone; // the LIKE patterns the search stands for
    };
    const Row rows[] = {
        {"yürüyüş", "%yuruyus%", "%yürüyüş%", ""},
        {"Müşteri 1", "%musteri 1%", "%Müşteri 1%", ""},
        {"2603", "%2603%", "%2603%", "%2603%"},
        {"0532 715", "%0532 715%", "%0532 715%", "%532715%"},
        {"-00", "%-00%", "%-00%", ""},
    };
    struct Filter
    {
        const char *param, *sql;
    };
    // The first entry adds no condition and stands for the whole search. These rows serve both as
    // the filter being listed and, in the inner loop, as the counts to verify.
    const Filter filters[] = {{"", "1 = 1"},
                              {"&status=0", "w.status = 0"},
                              {"&status=1", "w.status = 1"},
                              {"&status=2", "w.status = 2"},
                              {"&status=3", "w.status = 3"},
                              {"&status=eksik", "w.status <> 3 AND w.paid < w.total"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.q);
        std::vector<std::string> params = {row.name, row.receipt, row.phone};
        const std::string found = "(" + LikeScan::like("w.receipt_no", 2)
            + " OR w.customer_id IN (SELECT c.id FROM "
              "customers c WHERE "
            + LikeScan::like("c.name_key", 1) + " OR (?3 <> '' AND " + LikeScan::like("c.phone_key", 3) + ")))";
        std::string query = httplib::detail::encode_query_param(row.q);
        for (const Filter &f : filters) {
            SCOPED_TRACE(f.param);
            std::vector<int64_t> expected = scan.ids("SELECT w.id FROM works w WHERE " + found + " AND " + f.sql
                                                         + " ORDER BY w.created_at DESC, w.id DESC",
                                                     params);
            std::vector<int64_t> listed;
            for (int page = 1; page < 10; ++page) {
                Reply r = api.get("works?q=" + query + f.param + "&page=" + std::to_string(page));
                ASSERT_EQ(r.status, 200);
                EXPECT_EQ(r.data()["total"], static_cast<int64_t>(expected.size()));
                const json &counts = r.data()["counts"];
                for (const Filter &g : filters) {
                    // "&status=" has eight characters, so cutting them off leaves the key used in
                    // the counts, such as "0" or "eksik"; the entry without a parameter maps to
                    // "all".
                    std::string key = g.param[0] ? std::string(g.param).substr(8) : "all";
                    // Not every filter has a count in the answer, cancelled works for one; those
                    // are checked through the total and the pages alone.
                    if (!counts.contains(key))
                        continue;
                    // The counts ignore the chosen filter: whichever one is listed, each count
                    // must equal a scan of the whole search under its own condition.
                    EXPECT_EQ(counts[key],
                              static_cast<int64_t>(
                                  scan.ids("SELECT w.id FROM works w WHERE " + found + " AND " + g.sql, params).size()))
                        << key;
                }
                for (auto &w : r.data()["items"])
                    listed.push_back(w["id"]);
                // Stops at the expected number of rows, or at an empty page if the server delivers
                // too few; the comparison below then reports the difference.
                if (r.data()["items"].empty() || listed.size() >= expected.size())
                    break;
            }
            EXPECT_EQ(listed, expected);
        }
    }
}

} // namespace
} // namespace lumora::test
