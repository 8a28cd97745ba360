// The session flow against a real lumora-server with the demo shop and the real token store
// (a private Secret Service started around this test).
#include "app.h"
#include "app_repositories.h"
#include "core/network/api_client.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/shell/panel_shell.h"
#include "features/shell/shell_parts.h"

#include "demo_server.h"
#include "sign_in.h"
#include "support/test_await.h"
#include "support/widget_probes.h"

#include <QLineEdit>
#include <QTest>

using namespace lumora;
using namespace std::chrono_literals;
using test::errorBoxText;

namespace {

// Gives the ids of the shell's links in child order, so a comparison checks the order of the menu
// along with its entries.
QStringList visibleLinks(QWidget *shell)
{
    QStringList ids;
    for (ShellLink *link : shell->findChildren<ShellLink *>())
        ids << link->item().id;
    return ids;
}

} // namespace

// The tests run in declaration order and build on each other through the token store and m_app:
// the owner signs in, the next test restores that session, and the one after signs it out. Moving
// or running one alone can break the view it expects at its start. The later tests start an app
// themselves when none is at the login page.
class TestE2eSession : public QObject
{
    Q_OBJECT

    test::DemoServer m_server;
    std::optional<AppRepositories> m_repositories;
    std::unique_ptr<LumoraApp> m_app;
    // The views entered since the last startApp, in order. It shows whether a view was passed
    // through, which the current view alone cannot tell.
    QList<LumoraApp::View> m_views;

    // Returns once the app has left the start view, whichever view follows. The repositories are a
    // parameter so that a test can start the app against another server address.
    void startApp(const AppRepositories &repositories, int attempts = 3)
    {
        m_views.clear();
        m_app = std::make_unique<LumoraApp>(repositories, nullptr, nullptr);
        m_app->setRestoreRetry(attempts, 50ms);
        // Connected before the app is shown, so that the first change of view is recorded. The app
        // is also the context object, which ends the connection together with it.
        QObject::connect(m_app.get(), &LumoraApp::viewChanged, m_app.get(),
                         [this](LumoraApp::View v) { m_views << v; });
        m_app->resize(1280, 800);
        m_app->show();
        QTRY_VERIFY_WITH_TIMEOUT(m_app->view() != LumoraApp::View::start, 30000);
    }

    // Needs the login page and does not check the outcome: callers wait for the panel or for the
    // error box, depending on the password they gave.
    void logIn(const QString &login, const QString &password)
    {
        QCOMPARE(m_app->view(), LumoraApp::View::login);
        test::submitLogin(*m_app, login, password);
    }

    // Needs the panel, where the button lives, and returns after the login page is back, so the
    // next step can sign in at once.
    void signOut()
    {
        QTest::mouseClick(m_app->content()->findChild<QAbstractButton *>(QStringLiteral("logoutButton")),
                          Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(m_app->view(), LumoraApp::View::login, 20000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        initLmKit();
        QVERIFY2(m_server.start(), "lumora-server did not start");
        m_repositories = AppRepositories::remote(m_server.base());
    }

    void cleanupTestCase()
    {
        m_app.reset();
        m_server.stop();
    }

    void ownerSeesTheFullMenu()
    {
        startApp(*m_repositories);
        logIn(QStringLiteral("demo"), QStringLiteral("lumora-demo"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->view(), LumoraApp::View::panel, 20000);
        QCOMPARE(visibleLinks(m_app->content()),
                 (QStringList{"genel", "isler", "musteriler", "sms", "kullanicilar", "ayarlar", "hesabim"}));
        QVERIFY(m_app->content()->findChild<LmButton *>(QStringLiteral("newWorkButton")));
        QCOMPARE(m_app->content()->findChild<LmLabel *>(QStringLiteral("businessName"))->text(),
                 m_app->user()->businessName());
    }

    void sessionIsRestoredWithoutTheLoginPage()
    {
        // The running app is destroyed first, so the new one can know the session only from the
        // token store.
        m_app.reset();
        startApp(*m_repositories);
        QCOMPARE(m_app->view(), LumoraApp::View::panel);
        // The final view would be the same if the login page had flashed by; the recorded views
        // rule that out.
        QVERIFY(!m_views.contains(LumoraApp::View::login));
        QVERIFY(m_app->user()->isOwner());
    }

    void signOutForgetsTheToken()
    {
        QCOMPARE(m_app->view(), LumoraApp::View::panel);
        signOut();
        // Two layers again: reading the store must succeed, and the optional it returns must be
        // empty. A failed read is not taken for a missing token.
        const auto token = test::await(m_repositories->auth->accessToken());
        QVERIFY(token);
        QVERIFY(!token.value->has_value());
        // With the token gone the next start asks again.
        m_app.reset();
        startApp(*m_repositories);
        QCOMPARE(m_app->view(), LumoraApp::View::login);
        // Having no stored session is an ordinary start, so the login page carries no error text.
        QCOMPARE(errorBoxText(m_app->content()), QString());
    }

    void staffSeeTheirOwnMenu_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QStringList>("links");
        QTest::addColumn<bool>("newWork");
        // The two rows differ in the "sms" link, which mehmet does not get; both may add a new
        // work. Neither sees "kullanicilar" or "ayarlar", which the owner's menu has.
        QTest::newRow("ayse") << "ayse" << QStringList{"genel", "isler", "musteriler", "sms", "hesabim"} << true;
        QTest::newRow("mehmet") << "mehmet" << QStringList{"genel", "isler", "musteriler", "hesabim"} << true;
    }

    void staffSeeTheirOwnMenu()
    {
        QFETCH(QString, login);
        QFETCH(QStringList, links);
        QFETCH(bool, newWork);
        // The first row may find no app or one in the panel; later rows reuse the app that signOut
        // left at the login page.
        if (!m_app || m_app->view() != LumoraApp::View::login)
            startApp(*m_repositories);
        logIn(login, QStringLiteral("lumora-demo"));
        QTRY_COMPARE_WITH_TIMEOUT(m_app->view(), LumoraApp::View::panel, 20000);
        QCOMPARE(visibleLinks(m_app->content()), links);
        QCOMPARE(m_app->content()->findChild<LmButton *>(QStringLiteral("newWorkButton")) != nullptr, newWork);
        signOut();
    }

    void wrongPasswordShowsTheServersMessage()
    {
        // What the server itself answers, read straight from it.
        ApiClient api(m_server.base());
        // The same wrong password goes straight to the API first, so the page is compared with the
        // server's actual wording and not with a copy of it in this test.
        const auto direct = test::await(
            api.post(QStringLiteral("auth/login"), Json{{"login", "demo"}, {"password", "yanlis-parola"}}));
        const auto error = direct.errorAs<ApiException>();
        QVERIFY(error);
        QCOMPARE(error->statusCode(), 401);

        if (!m_app || m_app->view() != LumoraApp::View::login)
            startApp(*m_repositories);
        logIn(QStringLiteral("demo"), QStringLiteral("yanlis-parola"));
        QTRY_COMPARE_WITH_TIMEOUT(errorBoxText(m_app->content()), error->message(), 20000);
        QCOMPARE(m_app->view(), LumoraApp::View::login);
    }

    void unreachableServerAtStart()
    {
        // A stored session, and a server that is not running.
        const auto user
            = test::await(m_repositories->auth->login(QStringLiteral("demo"), QStringLiteral("lumora-demo")));
        // Signing in through the repository stores a session without any app being involved.
        QVERIFY(user);
        m_app.reset();
        // Only the server address differs; the token store is shared, so this app finds the
        // session stored above.
        const AppRepositories offline = AppRepositories::remote(test::DemoServer::deadBase());
        startApp(offline, 2);
        // Straight from the start screen to the login page.
        QCOMPARE(m_views, QList<LumoraApp::View>{LumoraApp::View::login});
        QCOMPARE(m_app->view(), LumoraApp::View::login);
        QCOMPARE(errorBoxText(m_app->content()),
                 QStringLiteral("Sunucuya ulaşılamadı. İnternet bağlantınızı kontrol edin."));
        // The credential stays for the next start.
        const auto token = test::await(offline.auth->accessToken());
        // Failing to reach the server must not count as a refused session, which would delete the
        // token.
        QVERIFY(token && token.value->has_value());
        m_app.reset();
        // The kept token is put to use: with the server reachable again, the same session opens
        // the panel.
        startApp(*m_repositories);
        QCOMPARE(m_app->view(), LumoraApp::View::panel);
    }
};

QTEST_MAIN(TestE2eSession)
#include "test_e2e_session.moc"
