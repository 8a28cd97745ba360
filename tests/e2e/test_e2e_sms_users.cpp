// The SMS and users sections against a real lumora-server with the demo shop: the owner sends a
// bulk message and opens a staff account; that account sees only its sections and is signed out
// at its next request once the owner suspends it.
#include "app.h"
#include "app_repositories.h"
#include "core/storage/token_storage.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_row_list.h"
#include "core/widgets/lm_widgets.h"
#include "features/shell/panel_shell.h"
#include "features/shell/shell_parts.h"
#include "features/sms/presentation/sms_screen.h"
#include "features/users/presentation/user_form.h"
#include "features/users/presentation/users_screen.h"

#include "demo_server.h"
#include "sign_in.h"

#include "support/clicks.h"
#include "support/typing.h"
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <QTest>

using namespace lumora;
using namespace std::chrono_literals;

namespace {

// A second person at another computer: a token store of its own.
class MemoryTokenStorage : public TokenStorage
{
public:
    // Holds nothing until write() has run and again after del(), so a fresh store reads as "no
    // session".
    QCoro::Task<std::optional<QString>> read() override { co_return std::optional<QString>(m_token); }
    // The expiry is ignored: a token stays until it is overwritten or deleted.
    QCoro::Task<> write(QString token, QDateTime) override
    {
        m_token = token;
        co_return;
    }
    QCoro::Task<> del() override
    {
        m_token.reset();
        co_return;
    }

private:
    // Lives only as long as this object, so the session kept here is shared with no other app the
    // test starts.
    std::optional<QString> m_token;
};

// A link counts by being in the widget tree; whether it is shown is not asked. The ids come in the
// order findChildren() finds the links, and the caller compares them as an ordered list.
QStringList visibleLinks(QWidget *shell)
{
    QStringList ids;
    for (ShellLink *link : shell->findChildren<ShellLink *>())
        ids << link->item().id;
    return ids;
}

// The letters outside ASCII are deliberate test data: the name is typed, stored by the server and
// compared again once the employee has signed in.
const QString staffName = QStringLiteral("Çırak Ümit Şahin");
// Also the value by which the new account is found in the reloaded users list.
const QString staffLogin = QStringLiteral("cirak");
const QString staffPassword = QStringLiteral("cirak-parola-2026");

} // namespace

// The slots run in declaration order against one server, so what the first test leaves behind, a
// sent message and perhaps a kept session, is there for the second.
class TestE2eSmsUsers : public QObject
{
    Q_OBJECT

    test::DemoServer m_server;

    static std::unique_ptr<LumoraApp> startApp(const AppRepositories &repositories)
    {
        auto app = std::make_unique<LumoraApp>(repositories, nullptr, nullptr);
        app->setRestoreRetry(2, 50ms);
        app->resize(1280, 860);
        app->show();
        // The result is dropped on purpose: after 30 seconds the app is returned even if it is
        // still on its start view, and the caller's next check is what fails.
        [[maybe_unused]] bool started = QTest::qWaitFor([&] { return app->view() != LumoraApp::View::start; }, 30000);
        return app;
    }

    static bool logIn(LumoraApp &app, const QString &login, const QString &password)
    {
        return test::signIn(app, login, password);
    }

    // Does nothing when no link has that id and does not wait for the section, so callers poll for
    // the screen or view they expect.
    static void openSection(LumoraApp &app, const QString &id)
    {
        for (ShellLink *link : app.content()->findChildren<ShellLink *>())
            if (link->item().id == id)
                QTest::mouseClick(link, Qt::LeftButton);
    }

    // True once the login screen is back.
    static bool signOut(LumoraApp &app)
    {
        QTest::mouseClick(app.content()->findChild<QAbstractButton *>(QStringLiteral("logoutButton")), Qt::LeftButton);
        return QTest::qWaitFor([&] { return app.view() == LumoraApp::View::login; }, 20000);
    }

    // Null while no dialog is open, which lets callers poll it. The search starts at the app
    // window, not at the section's screen.
    static LmDialog *confirmDialog(QWidget *window)
    {
        return window->findChild<LmDialog *>(QStringLiteral("confirmDialog"));
    }

    static QString noticeOf(QWidget *w)
    {
        // Several bars can share this object name, so hidden ones are skipped. isVisibleTo() asks
        // about visibility relative to `w`, and an empty string means no notice is showing.
        for (LmNotice *bar : w->findChildren<LmNotice *>(QStringLiteral("noticeBar")))
            if (bar->isVisibleTo(w))
                return bar->message().text;
        return {};
    }

    // Opens the form of the row with that key, or the new user form.
    static UserForm *openForm(UsersScreen *screen, const QString &key)
    {
        // An empty key stands for a new user; otherwise the key names a row's edit button, such as
        // "editUser-7" for the account with id 7.
        if (key.isEmpty()) {
            QTest::mouseClick(screen->findChild<LmButton *>(QStringLiteral("newUser")), Qt::LeftButton);
        } else {
            auto *list = screen->findChild<LmRowList *>(QStringLiteral("usersList"));
            const int row = list->rowOfKey(key);
            if (row < 0)
                return nullptr;
            // The button is reached by its position inside the list's viewport, not as a child
            // widget, so the click goes to the viewport at the centre of the button's rectangle.
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->buttonRect(row).center());
        }
        // Null when the form does not open in time.
        if (!QTest::qWaitFor([&] { return screen->form() != nullptr; }, 5000))
            return nullptr;
        return screen->form();
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip in initTestCase() skips every test function of the class.
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        initLmKit();
        QVERIFY2(m_server.start(), "lumora-server did not start");
    }

    void cleanupTestCase() { m_server.stop(); }

    void ownerSendsBulkSms()
    {
        auto app = startApp(AppRepositories::remote(m_server.base()));
        QVERIFY(logIn(*app, QStringLiteral("demo"), QStringLiteral("lumora-demo")));
        openSection(*app, QStringLiteral("sms"));
        SmsScreen *screen = nullptr;
        // The assignment sits inside the polled condition, so the lookup is repeated until the
        // screen exists and its overview has loaded; afterwards `screen` is set.
        QTRY_VERIFY_WITH_TIMEOUT((screen = app->content()->findChild<SmsScreen *>()) && screen->overview(), 20000);
        // The notice text, log status and row text checked below hold only while the server
        // simulates its messages.
        QVERIFY(screen->overview()->simulated);
        QVERIFY(screen->findChild<LmNotice *>(QStringLiteral("simulatedNotice"))->isVisibleTo(screen));
        // Counted before sending. The later check asks only for growth, so it does not depend on
        // how many entries one bulk message writes.
        const qsizetype before = screen->overview()->logs.size();

        const QString message = QStringLiteral("Değerli müşterimiz, 9-11 Nisan günleri atölyemiz kapalıdır.");
        auto *content = screen->findChild<QPlainTextEdit *>(QStringLiteral("smsContent"));
        content->setFocus();
        test::typeText(content, message);
        QTest::mouseClick(screen->findChild<LmButton *>(QStringLiteral("sendBulk")), Qt::LeftButton);
        // The first click only asks for confirmation; the message goes out with the dialog's own
        // button.
        QTRY_VERIFY(confirmDialog(app.get()));
        QTest::mouseClick(confirmDialog(app.get())->findChild<LmButton *>(QStringLiteral("confirmButton")),
                          Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(noticeOf(screen).contains(QStringLiteral("simülasyon olarak kaydedildi")), 20000);
        // The notice and the end of sending are awaited separately. The checks that follow do not
        // retry, so the cleared text box and the refreshed log must be in place once isSending()
        // turns false.
        QTRY_VERIFY_WITH_TIMEOUT(!screen->isSending(), 20000);
        QCOMPARE(content->toPlainText(), QString());
        // Taken only now, after the refresh, and read with first(): the newest entry is expected
        // at the top.
        const QList<SmsLog> &logs = screen->overview()->logs;
        QVERIFY(logs.size() > before);
        QCOMPARE(logs.first().message, message);
        QCOMPARE(logs.first().type, QStringLiteral("toplu"));
        QCOMPARE(logs.first().status, SmsStatus::simulated);
        auto *log = screen->findChild<LmRowList *>(QStringLiteral("smsLog"));
        QVERIFY(log->model()->index(0, 0).data().toString().contains(message));
        // Only the end of the row is compared, since what stands before it is not fixed here. The
        // type "toplu" is shown as "Toplu SMS" and the simulated status as "Simülasyon".
        QVERIFY(log->model()->index(0, 0).data().toString().endsWith(QStringLiteral("Toplu SMS · ") + message
                                                                     + QStringLiteral(" · Simülasyon")));
    }

    // Two apps run side by side in one process. The owner needs a separate token store, or the
    // employee's sign-in would share the owner's stored session and the last check would prove
    // nothing.
    void staffAccountSeesOnlyItsSectionsUntilSuspended()
    {
        // The owner, at a computer of their own.
        const AppRepositories ownerRepositories
            = AppRepositories::remote(m_server.base(), std::make_unique<MemoryTokenStorage>());
        auto owner = startApp(ownerRepositories);
        QVERIFY(logIn(*owner, QStringLiteral("demo"), QStringLiteral("lumora-demo")));
        openSection(*owner, QStringLiteral("kullanicilar"));
        UsersScreen *users = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((users = owner->content()->findChild<UsersScreen *>()) && !users->users().isEmpty(),
                                 20000);
        // The pointer is good only until the form closes after saving; the edit further down
        // fetches a new one.
        UserForm *form = openForm(users, QString());
        QVERIFY(form);
        test::typeText(form->findChild<QLineEdit *>(QStringLiteral("userName")), staffName);
        test::typeText(form->findChild<QLineEdit *>(QStringLiteral("userUsername")), staffLogin);
        test::typeText(form->findChild<QLineEdit *>(QStringLiteral("userPassword")), staffPassword);
        // The only permission box clicked, so the saved account must list exactly "isler".
        QTest::mouseClick(form->findChild<QCheckBox *>(QStringLiteral("perm-isler")), Qt::LeftButton);
        QTest::mouseClick(form->findChild<LmButton *>(QStringLiteral("saveUser")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!users->form(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(noticeOf(users), QStringLiteral("Kullanıcı eklendi."), 20000);
        std::optional<ManagedUser> created;
        // The list may reload after the notice appears, hence the polling. The match is copied
        // into `created`, so its id outlives later reloads of the list.
        QTRY_VERIFY_WITH_TIMEOUT(std::any_of(users->users().begin(), users->users().end(),
                                             [&](const ManagedUser &u) {
                                                 if (u.username != staffLogin)
                                                     return false;
                                                 created = u;
                                                 return true;
                                             }),
                                 20000);
        QCOMPARE(created->permissions, QStringList{QStringLiteral("isler")});
        QVERIFY(created->active);

        // The employee signs in at the shop's computer and sees only the works.
        auto staff = startApp(AppRepositories::remote(m_server.base()));
        // This app uses the default token store, where the demo session of the previous test may
        // still be kept. It would then open straight on the panel, so it is signed out first.
        if (staff->view() == LumoraApp::View::panel)
            QVERIFY(signOut(*staff));
        QVERIFY(logIn(*staff, staffLogin, staffPassword));
        // "genel" and "hesabim" appear without having been granted; "isler" comes from the
        // permission. Links to the SMS and users sections must be missing altogether.
        QCOMPARE(visibleLinks(staff->content()), (QStringList{"genel", "isler", "hesabim"}));
        QCOMPARE(staff->user()->name(), staffName);

        // The owner suspends the account.
        form = openForm(users, QStringLiteral("editUser-%1").arg(created->id));
        QVERIFY(form);
        // The suspended state is chosen by its position in the box, so reordering the entries
        // would change what this step does.
        form->findChild<QComboBox *>(QStringLiteral("userStatus"))->setCurrentIndex(1);
        QTest::mouseClick(form->findChild<LmButton *>(QStringLiteral("saveUser")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!users->form(), 20000);
        QTRY_COMPARE_WITH_TIMEOUT(noticeOf(users), QStringLiteral("Kullanıcı güncellendi."), 20000);

        // The employee's next request ends the session.
        openSection(*staff, QStringLiteral("isler"));
        QTRY_COMPARE_WITH_TIMEOUT(staff->view(), LumoraApp::View::login, 20000);
        QCOMPARE(owner->view(), LumoraApp::View::panel);
    }
};

// The Q_OBJECT class is defined in this .cpp, so the moc output has to be included after it.
QTEST_MAIN(TestE2eSmsUsers)
#include "test_e2e_sms_users.moc"
