/*
 * Checks the bundle of repositories against a scripted local server, from the outside: what counts
 * is the requests that arrive. One test calls a read on seven members of the bundle and compares
 * the recorded paths and token, the other lets the bundle go and uses a member that was kept. The
 * token comes from a fake storage handed over when the bundle is built, so finding it in a request
 * shows that the member is wired to that storage.
 */
#include "app_repositories.h"
#include "support/scripted_server.h"
#include "support/test_await.h"

#include <QTest>

using namespace lumora;
using lumora::test::ScriptedResponse;

namespace {

// Reads give the same token whatever was written or deleted before, so the header expected in the
// tests is fixed.
class FakeStorage : public TokenStorage
{
public:
    QCoro::Task<std::optional<QString>> read() override { co_return std::optional<QString>(QStringLiteral("tok-9")); }
    QCoro::Task<> write(QString, QDateTime) override { co_return; }
    QCoro::Task<> del() override { co_return; }
};

} // namespace

class TestAppRepositories : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void everyMemberTalksToTheOneServer()
    {
        test::ScriptedServer server;
        QVERIFY(server.listen());
        server.setHandler([](const test::RecordedRequest &) { return ScriptedResponse::ok("{}"); });
        AppRepositories repos = AppRepositories::remote(server.url(QStringLiteral("/lumora/v1")),
                                                        std::make_unique<FakeStorage>());
        QVERIFY(repos.auth && repos.dashboard && repos.works && repos.customers && repos.sms && repos.users
                && repos.settings && repos.account);

        // Each call is awaited before the next starts, so the server records them in this order
        // and the list of paths below must keep it.
        QVERIFY(test::await(repos.dashboard->fetch()));
        QVERIFY(test::await(repos.works->list(WorkFilter::all, 1, QString())));
        QVERIFY(test::await(repos.customers->list()));
        QVERIFY(test::await(repos.sms->overview()));
        QVERIFY(test::await(repos.users->list()));
        QVERIFY(test::await(repos.settings->load()));
        QVERIFY(test::await(repos.account->load()));
        const QList<QByteArray> paths{"/lumora/v1/dashboard", "/lumora/v1/works", "/lumora/v1/customers",
                                      "/lumora/v1/sms", "/lumora/v1/users", "/lumora/v1/settings",
                                      "/lumora/v1/account"};
        // Comes before the loop because it also guards the indexing, and it shows that no call
        // needed a second request.
        QCOMPARE(server.requestCount(), paths.size());
        for (int i = 0; i < paths.size(); ++i) {
            QCOMPARE(server.requests().at(i).target, paths.at(i));
            QCOMPARE(server.requests().at(i).header("Authorization"), QByteArray("Bearer tok-9"));
        }
    }

    // A repository kept after the bundle is gone still has its client and token store.
    void memberOutlivesTheBundle()
    {
        test::ScriptedServer server;
        QVERIFY(server.listen());
        server.enqueue(ScriptedResponse::ok(R"({"work": {"id": 4}})"));
        // Declared outside the block so that this shared pointer is what remains when the bundle
        // is destroyed at the closing brace. The call after it would fail if the repository merely
        // pointed back into the bundle.
        std::shared_ptr<WorksRepository> works;
        {
            AppRepositories repos = AppRepositories::remote(server.url(QStringLiteral("/lumora/v1")),
                                                            std::make_unique<FakeStorage>());
            works = repos.works;
        }
        const auto work = test::await(works->get(4));
        QVERIFY(work);
        QCOMPARE(work.value->id, 4);
        QCOMPARE(server.last().header("Authorization"), QByteArray("Bearer tok-9"));
    }
};

QTEST_GUILESS_MAIN(TestAppRepositories)
#include "test_app_repositories.moc"
