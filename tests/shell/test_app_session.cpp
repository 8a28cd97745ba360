/*
 * Runs the application's root widget against a scripted sign-in and checks how it moves between
 * the start, login and panel views. A test fills the fake's answers, starts the app, waits for a
 * view and then compares the view, the message and the number of calls. The fake lives on the
 * test's stack and must be declared before the app, so that the app is destroyed first. Its delay
 * can be changed midway, which lets a test catch states that last only until the server answers.
 */
#include "app.h"
#include "core/theme/lm_theme.h"
#include "core/theme/theme_controller.h"
#include "core/widgets/lm_widgets.h"
#include "features/auth/presentation/login_page.h"
#include "features/shell/panel_shell.h"

#include "support/fake_auth.h"
#include "support/widget_probes.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QStandardPaths>
#include <QTest>

using namespace lumora;
using namespace std::chrono_literals;
using test::AuthOutcome;
using test::errorBoxText;
using test::FakeAuthRepository;

// QFETCH and addColumn need these types known to Qt's meta-type system.
Q_DECLARE_METATYPE(std::vector<AuthOutcome>)
Q_DECLARE_METATYPE(LumoraApp::View)

namespace {
// Shown when the restore fails with something other than an API error, such as a parse error or a
// failing credential store; the technical text isn't passed on to the user.
const QString restoreFailed = QStringLiteral("Kayıtlı oturum açılamadı. Lütfen yeniden giriş yapın.");

// The bundle with only the fake sign-in; the panel has no screens to give the others to.
AppRepositories reposOver(FakeAuthRepository &auth)
{
    AppRepositories repositories;
    // The deleter does nothing because the test owns the fake. A normal shared_ptr would try to
    // delete an object on the stack.
    repositories.auth = std::shared_ptr<AuthRepository>(&auth, [](AuthRepository *) {});
    return repositories;
}

// The retry settings are made before the window is shown. Three attempts 10 ms apart keep the
// unreachable case quick, and they are the 3 calls expected in restoreOutcomes_data().
std::unique_ptr<LumoraApp> startApp(FakeAuthRepository &auth, ThemeController *theme = nullptr)
{
    auto app = std::make_unique<LumoraApp>(reposOver(auth), theme, nullptr);
    app->setRestoreRetry(3, 10ms);
    app->resize(1280, 800);
    app->show();
    return app;
}
} // namespace

class TestAppSession : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        initLmKit();
    }

    void startsOnTheStartScreen()
    {
        FakeAuthRepository auth;
        // Holds the answer back long enough for the start view to be seen before the panel
        // replaces it.
        auth.delay = 200ms;
        auth.restoreAnswers = {test::makeUser("owner")};
        auto app = startApp(auth);
        QCOMPARE(app->view(), LumoraApp::View::start);
        QVERIFY(app->content()->findChild<LmLogo *>());
        QVERIFY(app->content()->findChild<LmSpinner *>());
        QTRY_COMPARE(app->view(), LumoraApp::View::panel);
    }

    void restoreOutcomes_data()
    {
        QTest::addColumn<std::vector<AuthOutcome>>("answers");
        QTest::addColumn<LumoraApp::View>("view");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("calls");

        const ApiException serverError(apitext::httpFailure(500), 500);
        QTest::newRow("valid token") << std::vector<AuthOutcome>{test::makeUser("owner")} << LumoraApp::View::panel
                                     << QString() << 1;
        // An empty user is a normal answer meaning "not signed in": the login page appears without
        // a message and nothing is retried.
        QTest::newRow("no, expired or refused token")
            << std::vector<AuthOutcome>{std::optional<AuthUser>()} << LumoraApp::View::login << QString() << 1;
        // A single scripted failure serves all three attempts. The message appears once they are
        // used up.
        QTest::newRow("unreachable through every attempt")
            << std::vector<AuthOutcome>{test::failWith(test::networkFailure())} << LumoraApp::View::login
            << apitext::unreachable << 3;
        QTest::newRow("server comes back")
            << std::vector<AuthOutcome>{test::failWith(test::networkFailure()), test::failWith(test::networkFailure()),
                                        test::makeUser("staff")}
            << LumoraApp::View::panel << QString() << 3;
        // Only a network failure is tried again. A 500 is an answer from the server, so it ends
        // the restore after one call.
        QTest::newRow("other server failure") << std::vector<AuthOutcome>{test::failWith(serverError)}
                                              << LumoraApp::View::login << apitext::httpFailure(500) << 1;
        // The first failure leads to a retry and the second ends the restore, so there are 2 calls
        // and the later message is the one shown.
        QTest::newRow("network, then a server failure")
            << std::vector<AuthOutcome>{test::failWith(test::networkFailure()), test::failWith(serverError)}
            << LumoraApp::View::login << apitext::httpFailure(500) << 2;
        QTest::newRow("user that does not parse") << std::vector<AuthOutcome>{test::failWith(ParseError("id"))}
                                                  << LumoraApp::View::login << restoreFailed << 1;
        QTest::newRow("credential store failure")
            << std::vector<AuthOutcome>{test::failWith(std::runtime_error("Windows Credential Manager okunamadı: 5"))}
            << LumoraApp::View::login << restoreFailed << 1;
    }

    void restoreOutcomes()
    {
        QFETCH(std::vector<AuthOutcome>, answers);
        QFETCH(LumoraApp::View, view);
        QFETCH(QString, message);
        QFETCH(int, calls);

        FakeAuthRepository auth;
        auth.restoreAnswers.assign(answers.begin(), answers.end());
        auto app = startApp(auth);
        QTRY_VERIFY(app->view() != LumoraApp::View::start);
        QCOMPARE(app->view(), view);
        QCOMPARE(auth.restoreCalls, calls);
        QCOMPARE(app->message().value_or(QString()), message);
        if (view == LumoraApp::View::login) {
            QVERIFY(qobject_cast<LoginPage *>(app->content()));
            // The login page must show the same text the app holds; with no message its error box
            // is empty.
            QCOMPARE(errorBoxText(app->content()), message);
        } else {
            QVERIFY(qobject_cast<PanelShell *>(app->content()));
        }
    }

    // The root is destroyed during the pause between two attempts. The pending retry must end with
    // it rather than call the repository again.
    void rootClosedWhileWaitingGivesUp()
    {
        FakeAuthRepository auth;
        auth.restoreAnswers = {test::failWith(test::networkFailure())};
        auto app = std::make_unique<LumoraApp>(reposOver(auth), nullptr, nullptr);
        // Up to 12 attempts 50 ms apart leave plenty of retries outstanding when the root goes.
        // The 200 ms wait below spans several pauses, so a retry that survived would raise the
        // count.
        app->setRestoreRetry(12, 50ms);
        app->show();
        QTRY_COMPARE(auth.restoreCalls, 1);
        app.reset();
        QTest::qWait(200);
        QCOMPARE(auth.restoreCalls, 1);
    }

    // No restore answer is scripted, and the app then ends up at the login page.
    void loginPageLeadsToThePanel()
    {
        FakeAuthRepository auth;
        auth.loginAnswers = {test::makeUser("staff", {"sms"}, "Ayşe Kaya")};
        auto app = startApp(auth);
        QTRY_COMPARE(app->view(), LumoraApp::View::login);
        auto *page = app->content();
        page->findChild<QLineEdit *>(QStringLiteral("loginField"))->setText(QStringLiteral("ayse"));
        page->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("lumora-demo"));
        QTest::mouseClick(page->findChild<LmButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_COMPARE(app->view(), LumoraApp::View::panel);
        QCOMPARE(app->user()->name(), QStringLiteral("Ayşe Kaya"));
    }

    // A screen of the ending session may ask to sign out again (a late 401) while the first
    // sign-out still waits for the server; the next session must not end with it.
    void lateSignOutOfAnEndedSessionLeavesTheNextOne()
    {
        FakeAuthRepository auth;
        auth.restoreAnswers = {test::makeUser("owner")};
        auth.loginAnswers = {test::makeUser("staff", {"isler"}, "Çırak Ümit")};
        auto app = startApp(auth);
        QTRY_COMPARE(app->view(), LumoraApp::View::panel);
        // Set after the restore, so that only the sign-out is slow and the second click falls into
        // its waiting time.
        auth.delay = 150ms;
        QPointer<QWidget> ending = app->content();
        auto *logout = ending->findChild<QAbstractButton *>(QStringLiteral("logoutButton"));
        QVERIFY(logout);
        QTest::mouseClick(logout, Qt::LeftButton);
        QTest::mouseClick(logout, Qt::LeftButton); // the same session, asked again
        QTRY_COMPARE(app->view(), LumoraApp::View::login);

        // The new sign-in should be quick, so that the next session begins soon after the old one
        // ends.
        auth.delay = 0ms;
        auto *page = app->content();
        page->findChild<QLineEdit *>(QStringLiteral("loginField"))->setText(QStringLiteral("cirak"));
        page->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("cirak-parola"));
        QTest::mouseClick(page->findChild<LmButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_COMPARE(app->view(), LumoraApp::View::panel);
        // A second sign-out would need about 150 ms, so after 400 ms it would have closed the new
        // session. The count below shows that it wasn't even sent.
        QTest::qWait(400); // longer than a second sign-out would take
        QCOMPARE(app->view(), LumoraApp::View::panel);
        QCOMPARE(app->user()->name(), QStringLiteral("Çırak Ümit"));
        QCOMPARE(auth.logoutCalls, 1);
    }

    void logoutClosesDialogsAndClearsTheMessage()
    {
        FakeAuthRepository auth;
        // Without a delay the sign-out could finish at once, and the check that the panel stays
        // would have nothing to see.
        auth.delay = 20ms;
        // The restore fails with a message; then the user signs in and out again.
        auth.restoreAnswers = {test::failWith(ApiException(QStringLiteral("Bakımdayız."), 503))};
        auth.loginAnswers = {test::makeUser("owner")};
        auto app = startApp(auth);
        QTRY_COMPARE(app->view(), LumoraApp::View::login);
        QCOMPARE(errorBoxText(app->content()), QStringLiteral("Bakımdayız."));

        auto *page = app->content();
        page->findChild<QLineEdit *>(QStringLiteral("loginField"))->setText(QStringLiteral("demo"));
        page->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(QStringLiteral("x"));
        QTest::mouseClick(page->findChild<LmButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        QTRY_COMPARE(app->view(), LumoraApp::View::panel);
        // The message outlives the sign-in; only the sign-out clears it.
        QCOMPARE(app->message().value_or(QString()), QStringLiteral("Bakımdayız."));

        // The dialog is a child of the panel and may be deleted along with it. QPointer turns null
        // in that case, and the check after the sign-out accepts either a deleted or a hidden
        // dialog.
        QPointer<QDialog> dialog = new QDialog(app->content());
        dialog->open();
        QVERIFY(dialog->isVisible());

        auto *logout = app->content()->findChild<QAbstractButton *>(QStringLiteral("logoutButton"));
        QVERIFY(logout);
        QTest::mouseClick(logout, Qt::LeftButton);
        // Until the server answers the panel stays.
        QCOMPARE(app->view(), LumoraApp::View::panel);
        QTRY_COMPARE(app->view(), LumoraApp::View::login);
        QVERIFY(!dialog || !dialog->isVisible());
        QCOMPARE(auth.logoutCalls, 1);
        QVERIFY(!app->user());
        QVERIFY(!app->message());
        QCOMPARE(errorBoxText(app->content()), QString());
        // The login page is a fresh one: the "demo" typed earlier isn't carried over.
        QCOMPARE(app->content()->findChild<QLineEdit *>(QStringLiteral("loginField"))->text(), QString());
    }

    // The user gets out even if the server can't confirm it, and the failure leaves no message on
    // the login page.
    void logoutFailureStillSignsOut()
    {
        FakeAuthRepository auth;
        auth.restoreAnswers = {test::makeUser("owner")};
        auth.logoutFails = true;
        auto app = startApp(auth);
        QTRY_COMPARE(app->view(), LumoraApp::View::panel);
        app->logout();
        QTRY_COMPARE(app->view(), LumoraApp::View::login);
        QVERIFY(!app->message());
    }

    void themeToggleKeepsTheSession()
    {
        // Uses settings names of its own, apart from the application's.
        ThemeController theme(nullptr, QStringLiteral("LumoraTest"), QStringLiteral("appSession"));
        FakeAuthRepository auth;
        auth.restoreAnswers = {test::makeUser("owner")};
        auto app = startApp(auth, &theme);
        QTRY_COMPARE(app->view(), LumoraApp::View::panel);
        auto *shell = qobject_cast<PanelShell *>(app->content());
        // Opens a section on purpose, so that a rebuilt panel would be noticed by its current
        // entry.
        shell->open(section::hesabim);
        const LmBrightness before = appliedLmBrightness();

        QTest::mouseClick(shell->findChild<QAbstractButton *>(QStringLiteral("themeButton")), Qt::LeftButton);
        QTRY_VERIFY(appliedLmBrightness() != before);
        // The same object, not just the same kind of view: a change of theme must restyle the
        // panel in place, or open screens would lose their input.
        QCOMPARE(app->content(), shell);
        QCOMPARE(shell->currentEntry().id, section::hesabim);
        QVERIFY(app->user());
        // The tooltip names the theme a click would bring next. Starting from light, the app is
        // now dark and the button offers "Aydınlık tema".
        QTRY_COMPARE(shell->findChild<LmIconButton *>(QStringLiteral("themeButton"))->toolTip(),
                     before == LmBrightness::light ? QStringLiteral("Aydınlık tema") : QStringLiteral("Koyu tema"));
        applyLmTheme(LmBrightness::light);
    }
};

QTEST_MAIN(TestAppSession)
#include "test_app_session.moc"
