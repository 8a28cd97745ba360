/*
 * Checks how the data repositories turn calls into HTTP requests and server answers into values,
 * notices or errors. Most slots take rows from a partner ending in _data, build a fresh fixture,
 * queue one answer, then run the operation named by the row and compare the outcome. Operations
 * are plain strings, so one dispatcher serves several tables and its names must match the rows
 * exactly. An answer has to be queued before the call that uses it. Two slots call repositories
 * directly because the dispatcher gives back only a text.
 */
#include "core/network/api_client.h"
#include "features/account/data/account_repository.h"
#include "features/customers/data/customers_repository.h"
#include "features/dashboard/data/dashboard_repository.h"
#include "features/settings/data/settings_repository.h"
#include "features/sms/data/sms_repository.h"
#include "features/users/data/users_repository.h"
#include "features/works/data/works_repository.h"
#include "support/fake_token_source.h"
#include "support/scripted_server.h"
#include "support/test_await.h"

#include <QTest>

#include <memory>

using namespace lumora;
using lumora::test::ScriptedResponse;

namespace {

// Everything a test needs: a scripted server and every repository over one client.
struct Fixture
{
    // Member order matters here: C++ destroys members in reverse, so the repositories go first,
    // then the token source, the client and the server. Keep anything a repository is built from
    // above the repository pointers.
    test::ScriptedServer server;
    std::unique_ptr<ApiClient> api;
    // Tests replace this token before a call to play a missing or empty session, and read its call
    // counter afterwards.
    test::FakeTokenSource tokens{QStringLiteral("tok-1")};
    std::unique_ptr<RemoteWorksRepository> works;
    std::unique_ptr<RemoteDashboardRepository> dashboard;
    std::unique_ptr<RemoteCustomersRepository> customers;
    std::unique_ptr<RemoteSmsRepository> sms;
    std::unique_ptr<RemoteUsersRepository> users;
    std::unique_ptr<RemoteSettingsRepository> settings;
    std::unique_ptr<RemoteAccountRepository> account;

    // The pointers stay null until this body fills them, because the client needs the server's
    // address and that is asked for only once the server is listening.
    Fixture()
    {
        // A constructor has no result to hand back to the running test, so a failed start ends the
        // whole process here.
        if (!server.listen())
            qFatal("scripted server did not start");
        // This base path is why the expected targets start with /lumora/v1. The repositories add
        // the rest, for example /works/17.
        api = std::make_unique<ApiClient>(server.url(QStringLiteral("/lumora/v1")), std::chrono::seconds(5));
        works = std::make_unique<RemoteWorksRepository>(*api, tokens);
        dashboard = std::make_unique<RemoteDashboardRepository>(*api, tokens);
        // These five take an AuthedApi while the two above take the client and token source
        // separately. All seven are still built from the same pair, so one server and one token
        // counter see every call.
        customers = std::make_unique<RemoteCustomersRepository>(AuthedApi(*api, tokens));
        sms = std::make_unique<RemoteSmsRepository>(AuthedApi(*api, tokens));
        users = std::make_unique<RemoteUsersRepository>(AuthedApi(*api, tokens));
        settings = std::make_unique<RemoteSettingsRepository>(AuthedApi(*api, tokens));
        account = std::make_unique<RemoteAccountRepository>(AuthedApi(*api, tokens));
    }

    // Runs one named operation and gives its notice text when it has one.
    QCoro::Task<QString> run(QString op)
    {
        // The name is taken by value, so the coroutine frame owns it across each suspension.
        // Nothing in this chain catches exceptions, so a repository's failure reaches the awaiting
        // test unchanged.
        if (op == "works.list.plain") {
            // The search text holds only spaces. The expected target is bare /works, so a blank
            // search, the "all" filter and page 1 each add no query parameter.
            co_await works->list(WorkFilter::all, 1, QStringLiteral("  "));
        } else if (op == "works.list.search") {
            // The spaces around the word must be gone in the request, which expects q=kuma%C5%9F
            // between status=eksik and page=2.
            co_await works->list(WorkFilter::unpaid, 2, QStringLiteral(" kumaş "));
        } else if (op == "works.list.reserved") {
            // Each of these characters would change the meaning of the query if sent raw: & would
            // start a new parameter and # would cut off the rest as a fragment.
            co_await works->list(WorkFilter::ready, 3, QStringLiteral("a+b&c=d #1/ı"));
        } else if (op == "works.get") {
            co_await works->get(17);
        } else if (op == "works.create") {
            // The whole numbers 75 and 5 are expected in the JSON as 75.0 and 5.0, while the
            // quantity stays 2. The transfer method becomes "havale".
            NewWork w;
            w.name = QStringLiteral("Şule Işık");
            w.phone = QStringLiteral("0532 000 00 00");
            w.items = {{QStringLiteral("Paça"), 2, 75}};
            w.dueDate = QDate(2025, 3, 7);
            w.advance = 5;
            w.method = PaymentMethod::transfer;
            // The notice is optional for a created work. Without one this gives an empty text, not
            // a fixed sentence as the customer operations do.
            co_return (co_await works->create(w)).notice.value_or(LmMessage{}).text;
        } else if (op == "works.setStatus") {
            co_await works->setStatus(17, WorkStatus::ready, true);
        } else if (op == "works.setStatus.default") {
            // Leaving out the last argument checks its default: the body must say "sms":false, so
            // a message goes out only when asked for.
            co_await works->setStatus(17, WorkStatus::delivered);
        } else if (op == "works.addPayment") {
            co_await works->addPayment(17, PaymentMethod::cash, 5);
        } else if (op == "works.deletePayment") {
            co_await works->deletePayment(17, 4);
        } else if (op == "works.remove") {
            // This is 2^53 + 1, the first whole number a double cannot hold. An id that passed
            // through a double on its way to the URL would come out as 9007199254740992 and miss
            // the expected target.
            co_await works->remove(9007199254740993);
        } else if (op == "works.defaults") {
            co_await works->defaultDueDate();
        } else if (op == "dashboard.fetch") {
            co_await dashboard->fetch();
        } else if (op == "dashboard.waiting") {
            // An empty optional means the server does not offer the list and gives "yok". A list
            // that is offered but has no entries gives "0 iş", so the two cases stay distinct.
            const std::optional<WaitingWorks> waiting = co_await dashboard->waiting(12);
            co_return waiting ? QStringLiteral("%1 iş").arg(waiting->items.size()) : QStringLiteral("yok");
        } else if (op == "dashboard.remind") {
            co_return (co_await dashboard->remind(41)).text;
        } else if (op == "customers.list") {
            co_await customers->list();
        } else if (op == "customers.search") {
            // Only the outer spaces are dropped. The inner one stays and is sent as a plus sign:
            // q=kuma%C5%9F+k.
            co_await customers->search(QStringLiteral("  kumaş k "));
        } else if (op == "customers.search.empty") {
            // Unlike the works list, a blank customer search still sends its parameter, as an
            // empty q=.
            co_await customers->search(QStringLiteral("   "));
        } else if (op == "customers.get") {
            co_await customers->get(5);
        } else if (op == "customers.save.new") {
            // With no id set, saving creates: POST to /customers, with the consent method and code
            // in the body.
            CustomerInput in;
            in.name = QStringLiteral("Ayşe");
            in.phone = QStringLiteral("0532");
            in.consentMethod = ConsentMethod::sms;
            in.code = QStringLiteral("123456");
            co_return (co_await customers->save(in)).notice.text;
        } else if (op == "customers.save.change") {
            // Setting the id turns the same call into PUT /customers/5. The consent method is set
            // here on purpose to show that it is left out of the body for a change, while the
            // unset phone is still sent as an empty string.
            CustomerInput in;
            in.id = 5;
            in.name = QStringLiteral("Ayşe");
            in.consentMethod = ConsentMethod::sms;
            co_return (co_await customers->save(in)).notice.text;
        } else if (op == "customers.remove") {
            co_return (co_await customers->remove(5)).text;
        } else if (op == "customers.verify") {
            // The name starts with a space that the expected body keeps, so these two arguments
            // are sent as given, without trimming.
            co_return (co_await customers->sendVerificationCode(QStringLiteral("0532 1"), QStringLiteral(" Ali"))).text;
        } else if (op == "sms.overview") {
            co_await sms->overview();
        } else if (op == "sms.sendBulk") {
            // The inner quotes check JSON escaping; they must arrive as \" inside the content
            // string.
            co_return (co_await sms->sendBulk(QStringLiteral("Bayramda kapalıyız \"9-11\""))).text;
        } else if (op == "users.list") {
            co_await users->list();
        } else if (op == "users.save.new") {
            // No password is set, and the expected body then has no password key at all, though
            // the unset username and email are sent as empty strings. The defaults give role
            // "staff" and status true.
            UserInput in;
            in.name = QStringLiteral("Can");
            in.permissions = {QStringLiteral("sms")};
            co_return (co_await users->save(in)).text;
        } else if (op == "users.save.change") {
            // The id selects PUT /users/3. A password that is set does go into the body, owner
            // becomes role "owner", and active = false becomes status false.
            UserInput in;
            in.id = 3;
            in.name = QStringLiteral("Can");
            in.password = QStringLiteral("yeni-parola");
            in.owner = true;
            in.active = false;
            co_return (co_await users->save(in)).text;
        } else if (op == "users.remove") {
            co_return (co_await users->remove(3)).text;
        } else if (op == "settings.load") {
            co_await settings->load();
        } else if (op == "settings.save") {
            // The two values are written differently: the day count goes out as the number 4, the
            // flag as the string "1".
            BusinessSettings s;
            s.firmaAdi = QStringLiteral("Terzi");
            s.varsayilanTeslimGun = 4;
            s.smsOnayZorunlu = true;
            co_return (co_await settings->save(s)).text;
        } else if (op == "account.load") {
            co_await account->load();
        } else if (op == "account.password") {
            co_return (co_await account->changePassword(
                           {QStringLiteral("eski"), QStringLiteral("yeni1234"), QStringLiteral("yeni1234")}))
                .text;
        } else {
            // Stops the run on a name that no branch knows, so a mistyped row cannot pass as an
            // operation with an empty result.
            qFatal("unknown operation");
        }
        // Branches that only await end up here. Their mapped value is dropped, so tables using
        // them can check the request or the error but not the result.
        co_return QString();
    }
};

} // namespace

// Qt Test finds the private slots through the meta-object and calls each one once per row of its
// _data partner, or once if it has none. A failed check returns from the slot, so later checks for
// that row are skipped and the next row starts with a new fixture.
class TestDataRepositories : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void requests_data()
    {
        // The columns are the operation, the expected method, target and body, and the answer to
        // queue. The target includes the query string, so parameter order counts as well.
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QByteArray>("target");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QByteArray>("answer");
        // The smallest answer accepted where a work is expected. A plain {} would not do: the
        // failures table shows works.get and works.addPayment rejecting it as unreadable.
        const QByteArray work = R"({"work": {"id": 17}})";
        QTest::newRow("works list plain") << "works.list.plain" << QByteArray("GET") << QByteArray("/lumora/v1/works")
                                          << QByteArray() << QByteArray("{}");
        QTest::newRow("works list search")
            << "works.list.search" << QByteArray("GET")
            << QByteArray("/lumora/v1/works?status=eksik&q=kuma%C5%9F&page=2") << QByteArray() << QByteArray("{}");
        // Traced through, "a+b&c=d #1/ı" gives a%2Bb%26c%3Dd+%231%2F%C4%B1. The real plus becomes
        // %2B, so it cannot be confused with the plus that stands for the space, and the ı is
        // escaped as its two UTF-8 bytes.
        QTest::newRow("works list reserved characters")
            << "works.list.reserved" << QByteArray("GET")
            << QByteArray("/lumora/v1/works?status=1&q=a%2Bb%26c%3Dd+%231%2F%C4%B1&page=3") << QByteArray()
            << QByteArray("{}");
        QTest::newRow("works get") << "works.get" << QByteArray("GET") << QByteArray("/lumora/v1/works/17")
                                   << QByteArray() << work;
        // Bodies are compared byte for byte, so the order of keys, the absence of spaces and the
        // unescaped UTF-8 letters are all part of the expectation. Reordering the keys in a
        // repository breaks these rows even though the JSON means the same.
        QTest::newRow("works create")
            << "works.create" << QByteArray("POST") << QByteArray("/lumora/v1/works")
            << QByteArray(
                   R"({"new_customer":{"name":"Şule Işık","phone":"0532 000 00 00"},"items":[{"name":"Paça","qty":2,"price":75.0}],"due_date":"2025-03-07","advance":5.0,"method":"havale"})")
            << work;
        QTest::newRow("works status with sms")
            << "works.setStatus" << QByteArray("POST") << QByteArray("/lumora/v1/works/17/status")
            << QByteArray(R"({"status":1,"sms":true})") << work;
        QTest::newRow("works status sms off by default")
            << "works.setStatus.default" << QByteArray("POST") << QByteArray("/lumora/v1/works/17/status")
            << QByteArray(R"({"status":2,"sms":false})") << work;
        QTest::newRow("works add payment")
            << "works.addPayment" << QByteArray("POST") << QByteArray("/lumora/v1/works/17/payments")
            << QByteArray(R"({"amount":5.0,"method":"nakit"})") << work;
        QTest::newRow("works delete payment") << "works.deletePayment" << QByteArray("DELETE")
                                              << QByteArray("/lumora/v1/works/17/payments/4") << QByteArray() << work;
        QTest::newRow("works delete") << "works.remove" << QByteArray("DELETE")
                                      << QByteArray("/lumora/v1/works/9007199254740993") << QByteArray()
                                      << QByteArray("{}");
        QTest::newRow("works defaults") << "works.defaults" << QByteArray("GET")
                                        << QByteArray("/lumora/v1/works/defaults") << QByteArray() << QByteArray("{}");
        QTest::newRow("dashboard") << "dashboard.fetch" << QByteArray("GET") << QByteArray("/lumora/v1/dashboard")
                                   << QByteArray() << QByteArray("{}");
        QTest::newRow("waiting works") << "dashboard.waiting" << QByteArray("GET")
                                       << QByteArray("/lumora/v1/works/waiting?days=12") << QByteArray()
                                       << QByteArray(R"({"items": []})");
        // A reminder has nothing to say, yet its POST carries an empty JSON object. GET and DELETE
        // rows expect no body at all.
        QTest::newRow("remind") << "dashboard.remind" << QByteArray("POST") << QByteArray("/lumora/v1/works/41/remind")
                                << QByteArray("{}") << QByteArray("{}");
        QTest::newRow("customers list") << "customers.list" << QByteArray("GET") << QByteArray("/lumora/v1/customers")
                                        << QByteArray() << QByteArray("{}");
        QTest::newRow("customers search")
            << "customers.search" << QByteArray("GET") << QByteArray("/lumora/v1/customers/search?q=kuma%C5%9F+k")
            << QByteArray() << QByteArray("{}");
        QTest::newRow("customers search empty")
            << "customers.search.empty" << QByteArray("GET") << QByteArray("/lumora/v1/customers/search?q=")
            << QByteArray() << QByteArray("{}");
        QTest::newRow("customers get") << "customers.get" << QByteArray("GET") << QByteArray("/lumora/v1/customers/5")
                                       << QByteArray() << QByteArray(R"({"customer": {"id": 5}})");
        QTest::newRow("customers save new")
            << "customers.save.new" << QByteArray("POST") << QByteArray("/lumora/v1/customers")
            << QByteArray(
                   R"({"name":"Ayşe","phone":"0532","email":"","note":"","consent_method":"sms","code":"123456"})")
            << QByteArray(R"({"id": 5})");
        // The answer has neither id nor notice, and the save must still succeed.
        QTest::newRow("customers save change")
            << "customers.save.change" << QByteArray("PUT") << QByteArray("/lumora/v1/customers/5")
            << QByteArray(R"({"name":"Ayşe","phone":"","email":"","note":""})") << QByteArray("{}");
        QTest::newRow("customers delete") << "customers.remove" << QByteArray("DELETE")
                                          << QByteArray("/lumora/v1/customers/5") << QByteArray() << QByteArray("{}");
        QTest::newRow("customers verification")
            << "customers.verify" << QByteArray("POST") << QByteArray("/lumora/v1/customers/verification")
            << QByteArray(R"({"phone":"0532 1","name":" Ali"})") << QByteArray("{}");
        QTest::newRow("sms overview") << "sms.overview" << QByteArray("GET") << QByteArray("/lumora/v1/sms")
                                      << QByteArray() << QByteArray("{}");
        QTest::newRow("sms bulk") << "sms.sendBulk" << QByteArray("POST") << QByteArray("/lumora/v1/sms/bulk")
                                  << QByteArray("{\"content\":\"Bayramda kapalıyız \\\"9-11\\\"\"}")
                                  << QByteArray("{}");
        QTest::newRow("users list") << "users.list" << QByteArray("GET") << QByteArray("/lumora/v1/users")
                                    << QByteArray() << QByteArray("{}");
        QTest::newRow("users save new")
            << "users.save.new" << QByteArray("POST") << QByteArray("/lumora/v1/users")
            << QByteArray(
                   R"({"name":"Can","username":"","email":"","role":"staff","permissions":["sms"],"status":true})")
            << QByteArray("{}");
        QTest::newRow("users save change")
            << "users.save.change" << QByteArray("PUT") << QByteArray("/lumora/v1/users/3")
            << QByteArray(
                   R"({"name":"Can","username":"","email":"","password":"yeni-parola","role":"owner","permissions":[],"status":false})")
            << QByteArray("{}");
        QTest::newRow("users delete") << "users.remove" << QByteArray("DELETE") << QByteArray("/lumora/v1/users/3")
                                      << QByteArray() << QByteArray("{}");
        QTest::newRow("settings load") << "settings.load" << QByteArray("GET") << QByteArray("/lumora/v1/settings")
                                       << QByteArray() << QByteArray("{}");
        // Every text setting is sent, empty ones included, so saving writes the full set and not
        // just the changed fields.
        QTest::newRow("settings save")
            << "settings.save" << QByteArray("PUT") << QByteArray("/lumora/v1/settings")
            << QByteArray(
                   R"({"firma_adi":"Terzi","telefon":"","adres":"","calisma_saatleri":"","sms_hazir_sablon":"","varsayilan_teslim_gun":4,"sms_onay_zorunlu":"1"})")
            << QByteArray("{}");
        QTest::newRow("account load") << "account.load" << QByteArray("GET") << QByteArray("/lumora/v1/account")
                                      << QByteArray() << QByteArray("{}");
        QTest::newRow("account password")
            << "account.password" << QByteArray("POST") << QByteArray("/lumora/v1/account/password")
            << QByteArray(R"({"current":"eski","new":"yeni1234","repeat":"yeni1234"})") << QByteArray("{}");
    }
    // Runs one operation against one queued answer and compares the whole request that reached the
    // server.
    void requests()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, method);
        QFETCH(QByteArray, target);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, answer);
        Fixture f;
        // The answers in this table are bare payloads passed to ok(). Rows in the extensions table
        // go through json() and spell out the success and data wrapper themselves, so the two
        // styles cannot be swapped.
        f.server.enqueue(ScriptedResponse::ok(answer));
        const auto outcome = test::await(f.run(op));
        QVERIFY2(outcome, op.toUtf8());
        // The fixture is new for each row, so this is the total: an operation may neither repeat
        // its request nor send a helper request first.
        QCOMPARE(f.server.requestCount(), 1);
        const auto &r = f.server.last();
        QCOMPARE(r.method, method);
        QCOMPARE(r.target, target);
        QCOMPARE(r.body, body);
        QCOMPARE(r.header("Authorization"), QByteArray("Bearer tok-1"));
        QCOMPARE(f.tokens.calls, 1); // the token is read afresh for every call
    }

    // Without a stored token nothing is sent and the failure is the 401 session end.
    void missingToken_data()
    {
        // The sample mixes reads, writes and a delete over all seven repositories except users'
        // and customers' writes, since each repository has to refuse by itself.
        QTest::addColumn<QString>("op");
        QTest::addColumn<bool>("emptyToken");
        for (const char *op : {"works.list.plain", "works.create", "works.remove", "works.defaults", "dashboard.fetch",
                               "customers.list", "sms.sendBulk", "users.list", "settings.save", "account.load"}) {
            // addRow takes a printf-style format, giving row names such as "works.create none".
            // Names should stay unique so that a failure can be traced to its operation.
            QTest::addRow("%s none", op) << QString::fromLatin1(op) << false;
        }
        QTest::newRow("works empty token") << "works.get" << true;
        QTest::newRow("dashboard empty token") << "dashboard.fetch" << true;
    }
    void missingToken()
    {
        QFETCH(QString, op);
        QFETCH(bool, emptyToken);
        Fixture f;
        // A missing token and a present but empty one are different values of the optional, and
        // both must end the same way.
        f.tokens.token = emptyToken ? std::optional<QString>(QString()) : std::nullopt;
        // An answer is queued although none should be used, so a request that slipped out would be
        // answered and then caught by the checks below.
        f.server.enqueue(ScriptedResponse::ok("{}"));
        const auto outcome = test::await(f.run(op));
        const auto error = outcome.errorAs<ApiException>();
        // This check must come before the dereferences below. It leaves the slot when the error is
        // absent or of another type.
        QVERIFY(error.has_value());
        QCOMPARE(error->message(), QStringLiteral("Oturum süresi doldu."));
        QCOMPARE(error->statusCode(), std::optional<int>(401));
        // No request arrived, so the 401 above was made on the client side and not read from an
        // answer.
        QCOMPARE(f.server.requestCount(), 0);
    }

    // Notices: the server's when it sends one, else the fixed text of each operation.
    void notices_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("expected");
        // The tone is there to make the notice complete; the dispatcher hands back only the text,
        // so it is not compared.
        const QByteArray server = R"({"id": 5, "notice": {"text": "Sunucu dedi", "tone": "warn"}})";
        // A notice made only of spaces counts as no notice, and the operation's own text is used
        // instead.
        const QByteArray blank = R"({"id": 5, "notice": {"text": "   "}})";
        QTest::newRow("customer new") << "customers.save.new" << QByteArray("{}") << QStringLiteral("Müşteri eklendi.");
        QTest::newRow("customer change") << "customers.save.change" << QByteArray(R"({"notice": null})")
                                         << QStringLiteral("Müşteri güncellendi.");
        QTest::newRow("customer delete") << "customers.remove" << blank << QStringLiteral("Müşteri silindi.");
        QTest::newRow("verification") << "customers.verify" << QByteArray("{}")
                                      << QStringLiteral("Doğrulama kodu SMS ile gönderildi.");
        // Here the notice is a string where an object is expected. That falls back to the fixed
        // text and is not an error, so a badly shaped notice cannot make a completed operation
        // look failed.
        QTest::newRow("bulk sms") << "sms.sendBulk" << QByteArray(R"({"notice": "metin"})")
                                  << QStringLiteral("Gönderildi.");
        QTest::newRow("user new") << "users.save.new" << QByteArray("{}") << QStringLiteral("Kullanıcı eklendi.");
        QTest::newRow("user change") << "users.save.change" << QByteArray("{}")
                                     << QStringLiteral("Kullanıcı güncellendi.");
        QTest::newRow("user delete") << "users.remove" << QByteArray("{}") << QStringLiteral("Kullanıcı silindi.");
        QTest::newRow("settings") << "settings.save" << QByteArray("{}") << QStringLiteral("Ayarlar kaydedildi.");
        QTest::newRow("password") << "account.password" << QByteArray("{}") << QStringLiteral("Parolanız güncellendi.");
        // The same answer must win over the fixed text in each of these operations. The rows above
        // cover the other side, where the fixed text is used.
        for (const char *op : {"customers.save.new", "customers.remove", "customers.verify", "sms.sendBulk",
                               "users.save.change", "users.remove", "settings.save", "account.password"}) {
            QTest::addRow("%s server notice", op) << QString::fromLatin1(op) << server << QStringLiteral("Sunucu dedi");
        }
        QTest::newRow("work create notice")
            << "works.create" << QByteArray(R"({"work": {"id": 1}, "notice": {"text": "İş kaydedildi"}})")
            << QStringLiteral("İş kaydedildi");
    }
    void notices()
    {
        QFETCH(QString, op);
        QFETCH(QByteArray, answer);
        QFETCH(QString, expected);
        // Only the returned text is compared here; the request that produced it is covered by the
        // requests table.
        Fixture f;
        f.server.enqueue(ScriptedResponse::ok(answer));
        const auto outcome = test::await(f.run(op));
        QVERIFY(outcome);
        QCOMPARE(*outcome.value, expected);
    }

    void customerSaveId_data()
    {
        // The id comes from the answer if it has one. Otherwise a change keeps the id it was
        // called with, here 5, and a new customer gets 0.
        QTest::addColumn<bool>("isNew");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<qint64>("id");
        // A fractional id is cut, not rounded: 41.7 gives 41, where rounding would give 42.
        QTest::newRow("new, id sent") << true << QByteArray(R"({"id": 41.7})") << qint64(41);
        QTest::newRow("new, no id") << true << QByteArray("{}") << qint64(0);
        QTest::newRow("change, no id") << false << QByteArray(R"({"id": null})") << qint64(5);
        // The answer's id wins over the caller's: the change was made for 5 and the result says 6.
        QTest::newRow("change, id sent") << false << QByteArray(R"({"id": 6})") << qint64(6);
    }
    // Calls the repository directly, because the dispatcher would return only the notice and drop
    // the id.
    void customerSaveId()
    {
        QFETCH(bool, isNew);
        QFETCH(QByteArray, answer);
        QFETCH(qint64, id);
        Fixture f;
        f.server.enqueue(ScriptedResponse::ok(answer));
        // Left without an id, this input means a new customer; the other rows set 5 to make it a
        // change.
        CustomerInput in;
        if (!isNew)
            in.id = 5;
        const auto outcome = test::await(f.customers->save(in));
        QVERIFY(outcome);
        QCOMPARE(outcome.value->id, id);
    }

    // One fixture serves the whole sequence, so each queued answer belongs to the call right after
    // it. Adding a call without its own answer, or moving one, shifts every later pairing.
    void resultMapping()
    {
        Fixture f;
        // Loose types are accepted here: the numeric receipt number 2612 becomes text, and the
        // status sent as the string "1" is read as ready.
        f.server.enqueue(ScriptedResponse::ok(R"({"work": {"id": 17, "receipt_no": 2612, "status": "1"}})"));
        const auto work = test::await(f.works->get(17));
        QVERIFY(work);
        QCOMPARE(work.value->receiptNo, QStringLiteral("2612"));
        QCOMPARE(work.value->status, WorkStatus::ready);

        // A date without a time is read as midnight in local time. Reading it as UTC would move it
        // by the zone's offset and fail the comparison.
        f.server.enqueue(ScriptedResponse::ok(R"({"due_date": "2025-03-10"})"));
        const auto due = test::await(f.works->defaultDueDate());
        QVERIFY(due);
        QCOMPARE(*due.value, QDateTime(QDate(2025, 3, 10), QTime(0, 0), Qt::LocalTime));

        f.server.enqueue(ScriptedResponse::ok("{}"));
        // Without a date in the answer the result is the current time plus three days, which
        // cannot be compared exactly. Taking the clock before the call and again after it gives
        // two bounds the result must lie between.
        const QDateTime before = QDateTime::currentDateTime();
        const auto fallback = test::await(f.works->defaultDueDate());
        QVERIFY(fallback);
        QVERIFY(*fallback.value >= before.addDays(3) && *fallback.value <= QDateTime::currentDateTime().addDays(3));

        // The numeric phone 532 becomes the text "532". The second entry has only an id and is
        // still kept, hence the size of 2.
        f.server.enqueue(ScriptedResponse::ok(R"({"items": [{"id": 1, "name": "Ali", "phone": 532}, {"id": 2}]})"));
        const auto refs = test::await(f.customers->search(QStringLiteral("ali")));
        QVERIFY(refs);
        QCOMPARE(refs.value->size(), 2);
        QCOMPARE(refs.value->at(0), (CustomerRef{1, QStringLiteral("Ali"), QStringLiteral("532")}));

        // Ownership is not sent as a flag: it is derived from the role being "owner", whereas
        // is_me is read directly.
        f.server.enqueue(ScriptedResponse::ok(R"({"items": [{"id": 3, "role": "owner", "is_me": true}]})"));
        const auto users = test::await(f.users->list());
        QVERIFY(users);
        QCOMPARE(users.value->size(), 1);
        QVERIFY(users.value->first().owner && users.value->first().isMe);

        // The day count arrives as the string "5" and must come out as the number 5.
        f.server.enqueue(ScriptedResponse::ok(R"({"settings": {"firma_adi": "Terzi", "varsayilan_teslim_gun": "5"}})"));
        const auto settings = test::await(f.settings->load());
        QVERIFY(settings);
        QCOMPARE(settings.value->firmaAdi, QStringLiteral("Terzi"));
        QCOMPARE(settings.value->varsayilanTeslimGun, 5);

        // With no settings object at all, loading succeeds and the delivery days default to 3. A
        // settings value of the wrong type is an error instead, as the failures table shows.
        f.server.enqueue(ScriptedResponse::ok("{}"));
        const auto emptySettings = test::await(f.settings->load());
        QVERIFY(emptySettings);
        QCOMPARE(emptySettings.value->varsayilanTeslimGun, 3);

        f.server.enqueue(ScriptedResponse::ok(R"({"account": {"name": "Ali", "role": "owner"}})"));
        const auto account = test::await(f.account->load());
        QVERIFY(account);
        QVERIFY(account.value->owner);

        // The money amount is accepted as the string "10" and read as 10.0, which is more lenient
        // than the page counts of the works list, where text is rejected.
        f.server.enqueue(ScriptedResponse::ok(R"({"counts": {"in_progress": 3}, "money": {"month_collected": "10"}})"));
        const auto dash = test::await(f.dashboard->fetch());
        QVERIFY(dash);
        QCOMPARE(dash.value->inProgress, 3);
        QCOMPARE(dash.value->money->monthCollected, 10.0);
    }

    // Our server's extensions: a server that does not know the list answers 404 (or 405) and the
    // list is simply not offered; any other failure is passed on, and a refused reminder keeps
    // the server's message.
    void extensions_data()
    {
        // A row fills either the result or the error. An empty error means the call is expected to
        // succeed.
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QString>("error");
        // This answer is an HTML page, so the 404 must be recognised from the status alone,
        // without reading the body as JSON.
        QTest::newRow("list 404 page") << "dashboard.waiting" << 404 << QByteArray("<html>Not Found</html>")
                                       << QStringLiteral("yok") << QString();
        QTest::newRow("list 404 envelope")
            << "dashboard.waiting" << 404 << QByteArray(R"({"success":false,"message":"İstenen adres bulunamadı."})")
            << QStringLiteral("yok") << QString();
        QTest::newRow("list 405") << "dashboard.waiting" << 405 << QByteArray() << QStringLiteral("yok") << QString();
        // The answer claims a total of 9 but carries two items. The text "2 iş" shows that the
        // entries are counted, not the total, and that an entry without days is kept.
        QTest::newRow("list read")
            << "dashboard.waiting" << 200
            << QByteArray(R"({"success":true,"data":{"days":12,"total":9,"items":[{"id":4,"days":13},{"id":5}]}})")
            << QStringLiteral("2 iş") << QString();
        // Only 404 and 405 mean that the list is not offered. A 500 has to surface as an error, or
        // a broken server would look like one without the feature.
        QTest::newRow("list fails") << "dashboard.waiting" << 500
                                    << QByteArray(
                                           R"({"success":false,"message":"Sunucuda beklenmeyen bir hata oluştu."})")
                                    << QString() << QStringLiteral("Sunucuda beklenmeyen bir hata oluştu.");
        QTest::newRow("reminded")
            << "dashboard.remind" << 200
            << QByteArray(R"({"success":true,"data":{"notice":{"text":"Hatırlatma gönderildi.","tone":"info"}}})")
            << QStringLiteral("Hatırlatma gönderildi.") << QString();
        QTest::newRow("reminded without notice")
            << "dashboard.remind" << 200 << QByteArray(R"({"success":true,"data":{}})")
            << QStringLiteral("Hatırlatma SMS’i gönderildi.") << QString();
        QTest::newRow("refused reminder")
            << "dashboard.remind" << 409
            << QByteArray(R"({"success":false,"message":"Bu iş için bugün zaten hatırlatma gönderildi."})") << QString()
            << QStringLiteral("Bu iş için bugün zaten hatırlatma gönderildi.");
        // The same 404 that quietly hides the list is an error for a reminder, because the user
        // asked for an action and must learn that it did not happen.
        QTest::newRow("reminder not offered")
            << "dashboard.remind" << 404 << QByteArray(R"({"success":false,"message":"İstenen adres bulunamadı."})")
            << QString() << QStringLiteral("İstenen adres bulunamadı.");
    }
    void extensions()
    {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(QString, result);
        QFETCH(QString, error);
        Fixture f;
        // A leading < marks the HTML row, which is sent raw. Every other answer goes through
        // json(), including the empty body of the 405 row.
        f.server.enqueue(answer.startsWith('<') ? ScriptedResponse::raw(status, answer)
                                                : ScriptedResponse::json(status, answer));
        const auto outcome = test::await(f.run(op));
        // Both branches check that the outcome has the expected kind before reading its value or
        // error.
        if (error.isEmpty()) {
            QVERIFY2(outcome, op.toUtf8());
            QCOMPARE(*outcome.value, result);
        } else {
            const auto e = outcome.errorAs<ApiException>();
            QVERIFY(e.has_value());
            QCOMPARE(e->message(), error);
            QCOMPARE(e->statusCode(), std::optional<int>(status));
        }
    }

    // Unreadable answers are ParseError, never ApiException; server failures pass unchanged.
    void failures_data()
    {
        // The parseError flag decides which columns count. Rows with true use the answer, and
        // their status and message are ignored; rows with false use the status and message, and
        // their answer is ignored.
        QTest::addColumn<QString>("op");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("parseError");
        QTest::addColumn<QString>("message");
        QTest::newRow("work get without work") << "works.get" << 200 << QByteArray("{}") << true << QString();
        QTest::newRow("work get work text")
            << "works.get" << 200 << QByteArray(R"({"work": "17"})") << true << QString();
        // The payment call also needs the work in its answer. A null notice is harmless; the
        // missing work is what makes this unreadable.
        QTest::newRow("work update without work")
            << "works.addPayment" << 200 << QByteArray(R"({"notice": null})") << true << QString();
        QTest::newRow("page count text") << "works.list.plain" << 200 << QByteArray(R"({"counts": {"all": "1"}})")
                                         << true << QString();
        QTest::newRow("customer not object")
            << "customers.get" << 200 << QByteArray(R"({"customer": []})") << true << QString();
        // A text id is rejected even though "5" looks like a number, while a missing id is
        // accepted for the same operation.
        QTest::newRow("customer save id text")
            << "customers.save.new" << 200 << QByteArray(R"({"id": "5"})") << true << QString();
        QTest::newRow("search items object")
            << "customers.search" << 200 << QByteArray(R"({"items": {}})") << true << QString();
        // One element of the wrong type spoils the whole list; it is not skipped.
        QTest::newRow("users element text")
            << "users.list" << 200 << QByteArray(R"({"items": ["a"]})") << true << QString();
        QTest::newRow("settings array") << "settings.load" << 200 << QByteArray(R"({"settings": []})") << true
                                        << QString();
        QTest::newRow("dashboard counts text")
            << "dashboard.fetch" << 200 << QByteArray(R"({"counts": "x"})") << true << QString();
        QTest::newRow("refused status change")
            << "works.setStatus" << 422 << QByteArray() << false << QStringLiteral("Bu iş teslim edilemez.");
        QTest::newRow("refused password")
            << "account.password" << 422 << QByteArray() << false << QStringLiteral("Mevcut parola hatalı.");
    }
    void failures()
    {
        QFETCH(QString, op);
        QFETCH(int, status);
        QFETCH(QByteArray, answer);
        QFETCH(bool, parseError);
        QFETCH(QString, message);
        Fixture f;
        f.server.enqueue(parseError ? ScriptedResponse::ok(answer) : ScriptedResponse::fail(status, message));
        const auto outcome = test::await(f.run(op));
        // Success would be wrong for every row, so this comes before the error type is looked at.
        QVERIFY(!outcome);
        if (parseError) {
            QVERIFY(outcome.errorAs<ParseError>().has_value());
            // Checked as well so that a caller handling server errors by type does not also catch
            // an unreadable answer.
            QVERIFY(!outcome.errorAs<ApiException>().has_value());
        } else {
            const auto error = outcome.errorAs<ApiException>();
            QVERIFY(error.has_value());
            QCOMPARE(error->message(), message);
            QCOMPARE(error->statusCode(), std::optional<int>(status));
        }
    }
};

// Generates a main that runs a QCoreApplication, so no display is needed. The include below is
// required because the class with Q_OBJECT is defined in this source and not in a header; without
// it the meta-object code would be missing at link time.
QTEST_GUILESS_MAIN(TestDataRepositories)
#include "test_data_repositories.moc"
