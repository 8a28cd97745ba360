/*
 * Drives the login page through its real child widgets, with a fake repository standing in for the
 * server. A test builds a Page, sets the fake's answers and delay before submitting, then types,
 * clicks or triggers widgets found by object name. Results are read from two sides: the texts,
 * echo mode and button state on the page, and the calls and credentials the fake recorded. A login
 * ends asynchronously, so its outcome is awaited with the QTRY macros, while local validation is
 * checked right after the click.
 */
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/auth/presentation/login_page.h"

#include "support/fake_auth.h"

#include <QAction>
#include <QLineEdit>
#include <QTest>

using namespace lumora;
using namespace std::chrono_literals;
using test::FakeAuthRepository;

namespace {

// The order of the members matters: they are destroyed in reverse, so the page goes before the
// repository it was given. The success callback captures this, so a Page has to stay where it was
// built.
struct Page
{
    FakeAuthRepository auth;
    std::optional<AuthUser> loggedIn;
    // Counted besides storing the user, so a success reported twice shows up as 2 instead of
    // overwriting the same value unnoticed.
    int loggedInCalls = 0;
    std::unique_ptr<LoginPage> page;

    explicit Page(std::optional<QString> message = std::nullopt, int width = 1280)
    {
        page = std::make_unique<LoginPage>(
            auth,
            [this](const AuthUser &user) {
                loggedIn = user;
                ++loggedInCalls;
            },
            message);
        page->resize(width, 800);
        page->show();
    }
    // The lookups depend on the object names and widget types the page sets; findChild gives null
    // when either does not match.
    QLineEdit *login() const { return page->findChild<QLineEdit *>(QStringLiteral("loginField")); }
    QLineEdit *password() const { return page->findChild<QLineEdit *>(QStringLiteral("passwordField")); }
    LmButton *button() const { return page->findChild<LmButton *>(QStringLiteral("loginButton")); }
    QAction *toggle() const { return page->findChild<QAction *>(QStringLiteral("togglePassword")); }
    // isVisibleTo asks whether the widget would show if the page did, so the state of the window
    // itself does not matter. A widget that does not exist counts as not shown.
    bool shown(const char *name) const
    {
        auto *w = page->findChild<QWidget *>(QLatin1String(name));
        return w && w->isVisibleTo(page.get());
    }
    // Gives the text of a hidden label too, and needs the label to exist.
    QString text(const char *name) const { return page->findChild<LmLabel *>(QLatin1String(name))->text(); }
    // Turns a hidden box into an empty string, so one compare covers both visibility and text.
    QString errorBox() const { return shown("errorBox") ? text("errorText") : QString(); }
};

} // namespace

class TestLoginPage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    void validation_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("loginMessage");
        QTest::addColumn<bool>("passwordMessage");
        QTest::addColumn<QString>("sentLogin"); // empty: nothing sent

        QTest::newRow("both empty") << ""
                                    << "" << true << true << "";
        // Spaces alone count as an empty login. The password is filled here, so just the login
        // message is expected.
        QTest::newRow("login of spaces") << "   "
                                         << "parola" << true << false << "";
        QTest::newRow("empty password") << "demo"
                                        << "" << false << true << "";
        // The password is not trimmed: three spaces are a password and go out with the request.
        QTest::newRow("password of spaces is sent") << "demo"
                                                    << "   " << false << false << "demo";
        // Both rules at once: the login loses its outer spaces and the tab, while " p w " is sent
        // with its spaces.
        QTest::newRow("login is trimmed") << "  demo@lumora.test \t"
                                          << " p w " << false << false << "demo@lumora.test";
    }

    void validation()
    {
        QFETCH(QString, login);
        QFETCH(QString, password);
        QFETCH(bool, loginMessage);
        QFETCH(bool, passwordMessage);
        QFETCH(QString, sentLogin);

        Page p;
        p.auth.loginAnswers = {test::makeUser("owner")};
        p.login()->setText(login);
        p.password()->setText(password);
        QTest::mouseClick(p.button(), Qt::LeftButton);

        QCOMPARE(p.shown("loginError"), loginMessage);
        QCOMPARE(p.shown("passwordError"), passwordMessage);
        if (loginMessage)
            QCOMPARE(p.text("loginError"), QStringLiteral("E-posta veya kullanıcı adı girin."));
        if (passwordMessage)
            QCOMPARE(p.text("passwordError"), QStringLiteral("Parolanızı girin."));
        if (sentLogin.isEmpty()) {
            QCOMPARE(p.auth.loginCalls, 0);
        } else {
            // Waiting for the success callback first means the request has run before its recorded
            // credentials are compared.
            QTRY_COMPARE(p.loggedInCalls, 1);
            QCOMPARE(p.auth.lastLogin, sentLogin);
            QCOMPARE(p.auth.lastPassword, password); // exactly as typed
        }
    }

    void twoFastClicksSendOneRequest()
    {
        Page p;
        // Keeps the first request under way while the second click and the Return key arrive.
        p.auth.delay = 150ms;
        p.auth.loginAnswers = {test::makeUser("owner")};
        p.login()->setText(QStringLiteral("demo"));
        p.password()->setText(QStringLiteral("lumora-demo"));
        QTest::mouseClick(p.button(), Qt::LeftButton);
        QTest::mouseClick(p.button(), Qt::LeftButton);
        QTest::keyClick(p.password(), Qt::Key_Return);
        QVERIFY(p.page->isBusy());
        QVERIFY(p.button()->isBusy());
        QVERIFY(!p.button()->isEnabled());
        QTRY_COMPARE(p.loggedInCalls, 1);
        // Counted after the login has finished, so a repeat queued behind the first would be seen
        // too.
        QCOMPARE(p.auth.loginCalls, 1);
        QVERIFY(!p.page->isBusy());
    }

    void enterMovesOnThenSubmits()
    {
        Page p;
        p.auth.loginAnswers = {test::makeUser("owner")};
        // A field can report focus only in an active window, so the hasFocus check below depends
        // on this wait.
        p.page->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(p.page.get()));
        p.login()->setFocus();
        QTest::keyClicks(p.login(), QStringLiteral("demo"));
        QTest::keyClick(p.login(), Qt::Key_Return);
        QCOMPARE(p.auth.loginCalls, 0);
        QVERIFY(p.password()->hasFocus());
        QTest::keyClicks(p.password(), QStringLiteral("lumora-demo"));
        // Return was used in the login field; Enter is the keypad's key and must submit as well.
        QTest::keyClick(p.password(), Qt::Key_Enter);
        QTRY_COMPARE(p.loggedInCalls, 1);
    }

    void failureShowsTheTextAndKeepsTheInput_data()
    {
        QTest::addColumn<bool>("apiError");
        QTest::addColumn<QString>("shown");
        // The text of an ApiException reaches the user as it is. Any other exception is replaced
        // by a general sentence, so its technical text stays off the page.
        QTest::newRow("server's message") << true << "Kullanıcı adı veya parola hatalı.";
        QTest::newRow("anything else") << false << "Giriş tamamlanamadı.";
    }

    void failureShowsTheTextAndKeepsTheInput()
    {
        QFETCH(bool, apiError);
        QFETCH(QString, shown);

        // Opened with the restore message, which the first submit clears.
        Page p(apitext::unreachable);
        QCOMPARE(p.errorBox(), apitext::unreachable);
        // Leaves a gap between submit and failure, in which the old message can be seen to be
        // gone.
        p.auth.delay = 100ms;
        if (apiError)
            p.auth.loginAnswers = {test::failWith(ApiException(shown, 401))};
        else
            p.auth.loginAnswers = {test::failWith(std::runtime_error("Windows Credential Manager yazılamadı: 5"))};
        p.login()->setText(QStringLiteral("demo"));
        p.password()->setText(QStringLiteral("yanlis"));
        // The password is made visible before the submit, so the echo mode check at the end proves
        // that a failure does not hide it again.
        p.toggle()->trigger(); // shown
        QTest::mouseClick(p.button(), Qt::LeftButton);
        QCOMPARE(p.errorBox(), QString());
        QTRY_VERIFY(!p.page->isBusy());

        QCOMPARE(p.errorBox(), shown);
        QCOMPARE(p.loggedInCalls, 0);
        QCOMPARE(p.login()->text(), QStringLiteral("demo"));
        QCOMPARE(p.password()->text(), QStringLiteral("yanlis"));
        QCOMPARE(p.password()->echoMode(), QLineEdit::Normal);
        QVERIFY(p.button()->isEnabled());
    }

    void passwordShowHide()
    {
        Page p;
        QCOMPARE(p.password()->echoMode(), QLineEdit::Password);
        QCOMPARE(p.toggle()->toolTip(), QStringLiteral("Parolayı göster"));
        p.toggle()->trigger();
        QCOMPARE(p.password()->echoMode(), QLineEdit::Normal);
        QCOMPARE(p.toggle()->toolTip(), QStringLiteral("Parolayı gizle"));
        p.toggle()->trigger();
        QCOMPARE(p.password()->echoMode(), QLineEdit::Password);
    }

    void brandPanelFromWidth_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("brand");
        // The brand panel appears from 960 pixels on: 959 is the last width without it.
        QTest::newRow("959") << 959 << false;
        QTest::newRow("960") << 960 << true;
        QTest::newRow("420") << 420 << false;
    }

    void brandPanelFromWidth()
    {
        QFETCH(int, width);
        QFETCH(bool, brand);
        Page p(std::nullopt, width);
        QCOMPARE(p.shown("brandPanel"), brand);
        auto *form = p.page->findChild<QWidget *>(QStringLiteral("loginForm"));
        // The form stays within 440 pixels however wide the page is.
        QVERIFY(form->width() <= 440);
        // The footer names the year and the product.
        QVERIFY(p.text("loginFooter").contains(QString::number(QDate::currentDate().year())));
        QVERIFY(p.text("loginFooter").contains(QStringLiteral("Lumora ·")));
    }
};

QTEST_MAIN(TestLoginPage)
#include "test_login_page.moc"
