// The account page with a fake repository.
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/account/presentation/account_screen.h"

#include "fake_account_repository.h"
#include "support/typing.h"
#include "support/widget_probes.h"

#include <QDir>
#include <QLineEdit>
#include <QTest>

using namespace lumora;

// Each test sets up the fake repository first, then opens the screen on it and reads the result
// from the screen's child widgets. A slot whose name ends in _data supplies the rows for the slot
// of the same name without that ending.
class TestAccountScreen : public QObject
{
    Q_OBJECT

    std::shared_ptr<test::FakeAccountRepository> m_repository;
    // Has no parent widget, so this pointer alone owns it. It holds a callback into this object,
    // which outlives it.
    std::unique_ptr<AccountScreen> m_screen;
    int m_logouts = 0;

    // Returns without waiting for the account, for tests in which the load fails. Answers and
    // errors must be set on the repository before this call.
    AccountScreen *open(int width = 1280)
    {
        m_screen = std::make_unique<AccountScreen>(m_repository, [this] { ++m_logouts; });
        m_screen->resize(width, 900);
        m_screen->show();
        return m_screen.get();
    }

    AccountScreen *openLoaded(int width = 1280)
    {
        open(width);
        // QVERIFY cannot stand here because it returns without a value. After 5 s without an
        // account the helper simply goes on, so a test that depends on the account checks it
        // itself.
        [[maybe_unused]] bool ok = QTest::qWaitFor([this] { return m_screen->account().has_value(); }, 5000);
        return m_screen.get();
    }

    // Searches by object name at any depth and gives null when name or type does not match. The
    // names used in these tests must therefore stay in step with those the screen sets.
    template <typename T = QWidget> T *find(const QString &name) const { return m_screen->findChild<T *>(name); }
    QString fact(const char *key) const { return find<LmLabel>(QString::fromLatin1(key))->text(); }
    QLineEdit *field(const char *key) const { return find<QLineEdit>(QString::fromLatin1(key)); }

    QString shownNotice() const { return test::shownNotice(m_screen.get()); }

    void typePasswords(const QString &current, const QString &next, const QString &repeat)
    {
        test::typeText(field("currentPassword"), current);
        test::typeText(field("newPassword"), next);
        test::typeText(field("repeatPassword"), repeat);
    }

private Q_SLOTS:
    void initTestCase() { initLmKit(); }

    // Runs before each data row, not once per test, so errors set and changes recorded in one row
    // do not reach the next.
    void init()
    {
        m_repository = std::make_shared<test::FakeAccountRepository>();
        m_repository->answer = Json::parse(R"({"name": "Gülşen Yıldırımoğlu", "email": "gulsen@terzi-gulsen.com.tr",
                                               "role": "owner", "last_login_at": "2026-04-08T09:14:00"})");
        m_logouts = 0;
    }

    // Also runs after a failed row. Without it the old screen would live on until open() assigns
    // its successor, and two would exist for a moment.
    void cleanup() { m_screen.reset(); }

    void facts_data()
    {
        // The answers below are wrapped in QByteArray because a bare literal is stored as a
        // QString, and a cell's type must match its column.
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("role");
        QTest::addColumn<QString>("lastLogin");
        // The time carries no zone and is expected unshifted: 09:14 in, 09:14 out.
        QTest::newRow("owner") << QByteArray(R"({"name": "Gülşen", "email": "g@x.tr", "role": "owner",
                                                 "last_login_at": "2026-04-08T09:14:00"})")
                               << "Gülşen"
                               << "g@x.tr"
                               << "İşletme sahibi"
                               << "8 Nis 2026, 09:14";
        // With every key missing, the name stays empty, email and last login show a dash, and the
        // role falls back to the staff label.
        QTest::newRow("nothing sent") << QByteArray("{}") << ""
                                      << "—"
                                      << "Çalışan"
                                      << "—";
        // The role is matched by exact case: "Owner" is not "owner" and gets the staff label.
        QTest::newRow("Owner is staff") << QByteArray(R"({"name": "Ayşe", "role": "Owner"})") << "Ayşe"
                                        << "—"
                                        << "Çalışan"
                                        << "—";
        // A time that cannot be parsed shows the same dash as a missing one, and the load still
        // succeeds.
        QTest::newRow("unreadable time") << QByteArray(R"({"name": "Ayşe", "role": "staff", "last_login_at": "dün"})")
                                         << "Ayşe"
                                         << "—"
                                         << "Çalışan"
                                         << "—";
    }

    void facts()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, name);
        QFETCH(QString, email);
        QFETCH(QString, role);
        QFETCH(QString, lastLogin);
        m_repository->answer = Json::parse(answer.toStdString());
        openLoaded();
        QVERIFY(m_screen->account());
        QCOMPARE(fact("accountName"), name);
        QCOMPARE(fact("accountEmail"), email);
        QCOMPARE(fact("accountRole"), role);
        QCOMPARE(fact("accountLastLogin"), lastLogin);
    }

    void loadFailure_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("errorView");
        QTest::addColumn<int>("logouts");
        QTest::newRow("server error") << 500 << true << 0;
        // A 401 on load calls the logout callback once and leaves the error view hidden; a 500
        // does the opposite.
        QTest::newRow("signed out") << 401 << false << 1;
    }

    void loadFailure()
    {
        QFETCH(int, status);
        QFETCH(bool, errorView);
        QFETCH(int, logouts);
        m_repository->loadError = ApiException(QStringLiteral("Sunucu şu an yanıt vermiyor."), status);
        open();
        QTRY_COMPARE(m_repository->loadCalls, 1);
        // The fake counts the load before it throws, so the screen may not have handled the
        // failure yet when the count reaches 1.
        QTRY_COMPARE(m_logouts, logouts);
        // The view must exist even while hidden, as the 401 row reads isVisible() on it too.
        QWidget *failed = find(QStringLiteral("loadFailed"));
        QTRY_COMPARE(failed->isVisible(), errorView);
        const QStringList texts = test::loadFailedTexts(m_screen.get());
        if (!errorView)
            return;
        QVERIFY(texts.contains(QStringLiteral("Hesap bilgileri alınamadı")));
        QVERIFY(texts.contains(QStringLiteral("Sunucu şu an yanıt vermiyor.")));
        // With the error gone, the retry gets the answer from init(), which is where the name
        // expected below comes from.
        m_repository->loadError.reset();
        QTest::mouseClick(failed->findChild<LmButton *>(QStringLiteral("retryButton")), Qt::LeftButton);
        QTRY_VERIFY(m_screen->account());
        QCOMPARE(fact("accountName"), QStringLiteral("Gülşen Yıldırımoğlu"));
    }

    void passwordChange_data()
    {
        QTest::addColumn<QString>("how"); // "button" or "enter"
        QTest::addColumn<int>("status"); // 0: accepted
        QTest::addColumn<bool>("warnNotice"); // the server answers with a warning notice
        QTest::addColumn<QString>("notice");
        QTest::addColumn<LmTone>("tone");
        // True when the three fields must be empty afterwards. An accepted change clears them; a
        // refused one keeps what was typed.
        QTest::addColumn<bool>("emptied");
        QTest::addColumn<int>("logouts");
        QTest::newRow("accepted by button")
            << "button" << 0 << false << "Parolanız güncellendi." << LmTone::ok << true << 0;
        QTest::newRow("accepted by Enter")
            << "enter" << 0 << false << "Parolanız güncellendi." << LmTone::ok << true << 0;
        // The warning still counts as accepted: only the text and tone differ, and the fields are
        // cleared as usual.
        QTest::newRow("accepted with a warning")
            << "button" << 0 << true << "Diğer cihazlardaki oturumlar kapatıldı." << LmTone::warn << true << 0;
        QTest::newRow("wrong current password")
            << "button" << 422 << false << "Mevcut parola yanlış." << LmTone::err << false << 0;
        // A 401 on the change shows its message; only the load signs out.
        QTest::newRow("session over") << "enter" << 401 << false << "Mevcut parola yanlış." << LmTone::err << false
                                      << 0;
    }

    void passwordChange()
    {
        QFETCH(QString, how);
        QFETCH(int, status);
        QFETCH(bool, warnNotice);
        QFETCH(QString, notice);
        QFETCH(LmTone, tone);
        QFETCH(bool, emptied);
        QFETCH(int, logouts);
        if (status)
            m_repository->changeError = ApiException(QStringLiteral("Mevcut parola yanlış."), status);
        // When this is left unset, the fake answers with its own ok message, which the two plain
        // accepted rows expect.
        if (warnNotice)
            m_repository->changeNotice
                = LmMessage{QStringLiteral("Diğer cihazlardaki oturumlar kapatıldı."), LmTone::warn};
        openLoaded();
        // Loading the account must not count as input; only the typing below does.
        QVERIFY(!m_screen->hasUnsavedInput());
        // Nothing is checked here, not even that the two new ones match: the server decides.
        typePasswords(QStringLiteral("eski-Parola1"), QStringLiteral("yeni parola ğüş"), QStringLiteral("başka"));
        QVERIFY(m_screen->hasUnsavedInput());
        // One bullet per character: "yeni parola ğüş" has 4 + 1 + 6 + 1 + 3 = 15, each Turkish
        // letter being a single QChar.
        QCOMPARE(field("newPassword")->displayText(), QString(15, QChar(0x2022)));
        if (how == QLatin1String("enter"))
            QTest::keyClick(field("repeatPassword"), Qt::Key_Return);
        else
            QTest::mouseClick(find(QStringLiteral("changePassword")), Qt::LeftButton);
        QTRY_COMPARE(m_repository->changes.size(), 1);
        // The fake records the change before it answers, so a recorded change is not yet a
        // finished one. The notice and fields are read only after this wait.
        QTRY_VERIFY(!m_screen->isChanging());
        // Compares the exact request text: the three key names, unescaped Turkish letters, and a
        // repeat that differs from the new password passed on as typed.
        QCOMPARE(QString::fromStdString(m_repository->changes.first().toJson().dump()),
                 QStringLiteral(R"({"current":"eski-Parola1","new":"yeni parola ğüş","repeat":"başka"})"));
        QTRY_COMPARE(m_logouts, logouts);
        QCOMPARE(shownNotice(), notice);
        if (!notice.isEmpty())
            QCOMPARE(m_screen->notice()->tone, tone);
        QCOMPARE(field("currentPassword")->text().isEmpty(), emptied);
        QCOMPARE(field("newPassword")->text().isEmpty(), emptied);
        QCOMPARE(field("repeatPassword")->text().isEmpty(), emptied);
        // The button must be usable again after success and refusal alike.
        QVERIFY(find<LmButton>(QStringLiteral("changePassword"))->isEnabled());
    }

    void screenshots_data()
    {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("account-light-1280") << false << 1280;
        QTest::newRow("account-dark-1280") << true << 1280;
        QTest::newRow("account-light-460") << false << 460;
        QTest::newRow("account-dark-460") << true << 460;
    }

    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        // Applied before the screen is built, so the screen starts out in the theme being
        // pictured.
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        // A refused change puts both an error notice and filled password fields in the picture.
        m_repository->changeError = ApiException(QStringLiteral("Yeni parola en az 8 karakter olmalı."), 422);
        openLoaded(width);
        // Replaces the 900 height from open(): 1000 for the 460 width, 640 for the 1280 width.
        m_screen->resize(width, width < 600 ? 1000 : 640);
        typePasswords(QStringLiteral("eski-parola"), QStringLiteral("kısa"), QStringLiteral("kısa"));
        QTest::mouseClick(find(QStringLiteral("changePassword")), Qt::LeftButton);
        QTRY_VERIFY(!shownNotice().isEmpty());
        // Runs the event loop for 50 ms so that pending layout and paint events are handled before
        // the picture is taken.
        QTest::qWait(50);
        QVERIFY(test::saveScreenshot(m_screen.get()));
        // The theme is not tied to the screen and init() does not set it, so light is put back for
        // whatever runs next.
        applyLmTheme(LmBrightness::light);
    }
};

// The moc output is included below because the Q_OBJECT class is defined in this source file, not
// in a header.
QTEST_MAIN(TestAccountScreen)
#include "test_account_screen.moc"
