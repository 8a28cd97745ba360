// The settings and account sections against a real lumora-server with the demo shop, a private
// CUPS scheduler for the test receipt and a private XDG_CONFIG_HOME for the autostart entry: the
// owner changes the shop, picks the receipt printer, prints a test receipt, switches starting with
// the system on and off, and changes the password.
#include "app.h"
#include "app_repositories.h"
#include "core/platform/cups_print_service.h"
#include "core/platform/receipt_printer.h"
#include "core/platform/startup_setting.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/account/presentation/account_screen.h"
#include "features/settings/presentation/settings_parts.h"
#include "features/settings/presentation/settings_screen.h"
#include "features/shell/panel_shell.h"
#include "features/shell/shell_parts.h"

#include "demo_server.h"
#include "receipt/pdf_text.h"
#include "support/private_cups.h"
#include "support/private_preferences.h"
#include "support/typing.h"
#include "support/widget_probes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

using namespace lumora;

// The first test works through the settings page with real services for printing and autostart,
// and the second changes the password in the account section. Each test builds its own app on the
// stack, while the server, the CUPS scheduler and the temporary folder are shared. The order
// matters: the first test signs in with the demo password, which the second one replaces on the
// server.
class TestE2eSettings : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    test::PrivateCups m_cups;
    test::DemoServer m_server;

    // Waits for the login page, submits the owner's login and waits for the panel. It reports a
    // timeout of either wait as false, so the caller can put it in QVERIFY and stop there. An app
    // that restored a session never shows the login page and also gives false.
    static bool logIn(LumoraApp &app, const QString &password)
    {
        if (!QTest::qWaitFor([&] { return app.view() == LumoraApp::View::login; }, 30000))
            return false;
        QWidget *page = app.content();
        page->findChild<QLineEdit *>(QStringLiteral("loginField"))->setText(QStringLiteral("demo"));
        page->findChild<QLineEdit *>(QStringLiteral("passwordField"))->setText(password);
        QTest::mouseClick(page->findChild<LmButton *>(QStringLiteral("loginButton")), Qt::LeftButton);
        return QTest::qWaitFor([&] { return app.view() == LumoraApp::View::panel; }, 20000);
    }

    // Clicks the menu link with the given id. It does not wait for the section, because leaving a
    // page with unsaved input may bring up a question instead; callers wait for what they expect.
    // An id without a link does nothing.
    static void openSection(LumoraApp &app, const QString &id)
    {
        for (ShellLink *link : app.content()->findChildren<ShellLink *>())
            if (link->item().id == id)
                QTest::mouseClick(link, Qt::LeftButton);
    }

    // Replaces the text by key events, as a user would, rather than through a setter. Select all
    // and delete work the same in a line edit and a plain text edit, so one helper serves both.
    static void retype(QWidget *field, const QString &text)
    {
        field->setFocus();
        QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(field, Qt::Key_Delete);
        test::typeText(field, text);
    }

    // Gives null until the page exists and has loaded, so it can be polled. Typing into the fields
    // before that could be overwritten by the loaded values.
    static SettingsScreen *settingsOf(LumoraApp &app)
    {
        auto *screen = app.content()->findChild<SettingsScreen *>();
        return screen && screen->isLoaded() ? screen : nullptr;
    }

    // The folder matches the XDG_CONFIG_HOME that initTestCase sets; the two have to change
    // together.
    QString autostartEntry() const { return m_dir.filePath(QStringLiteral("config/autostart/lumora.desktop")); }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        QVERIFY(m_dir.isValid());
        initLmKit();
        // Nothing of the real user's: preferences and the autostart folder live in the temporary folder.
        test::keepPreferencesIn(m_dir.path());
        // Runs after the preferences were redirected; in the other order it would clear the user's
        // own settings.
        QSettings().clear();
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_dir.filePath(QStringLiteral("config"))));

        // An empty string means the scheduler started; otherwise the text says why and becomes the
        // failure message.
        const QString failure = m_cups.startWithTools(m_dir.filePath(QStringLiteral("cups")));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The default queue is the office printer: the receipt printer has to be chosen.
        QVERIFY(m_cups.addQueue(QStringLiteral("Ofis"), QStringLiteral("Ofis Yazıcısı")));
        QVERIFY(m_cups.addQueue(QStringLiteral("Fis"), QStringLiteral("Fiş Yazıcısı")));
        // lpadmin -d makes the office queue the default, so a receipt sent without regard to the
        // choice would land there and be noticed.
        QVERIFY(m_cups.runOk(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("Ofis")}));

        QVERIFY2(m_server.start(), "lumora-server did not start");
    }

    void cleanupTestCase()
    {
        m_server.stop();
        m_cups.stop();
    }

    void ownerSetsUpTheShopAndThisComputer()
    {
        // The app is given pointers to these three services, so they are declared before it:
        // locals are destroyed in reverse order, and the app goes first.
        CupsPrintService printService;
        ReceiptPrinterSetup printerSetup(printService);
        // This path is what the autostart entry is expected to start, checked further down.
        WindowsStartup startup(QStringLiteral("/opt/lumora/lumora"));
        LumoraApp app(AppRepositories::remote(m_server.base()), nullptr, nullptr,
                      AppServices{&printService, &printerSetup, &startup});
        app.resize(1280, 900);
        app.show();
        QVERIFY(logIn(app, QStringLiteral("lumora-demo")));

        // The shop's name and the template, saved and read back after leaving the page.
        openSection(app, QStringLiteral("ayarlar"));
        SettingsScreen *screen = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((screen = settingsOf(app)), 20000);
        const QString name = QStringLiteral("Terzi Gülşen İğne & İplik");
        const QString smsTemplate = QStringLiteral("Merhaba {ad}, {fis} numaralı işiniz hazır. {firma}");
        retype(screen->findChild<QLineEdit *>(QStringLiteral("settingsName")), name);
        retype(screen->findChild<QPlainTextEdit *>(QStringLiteral("settingsTemplate")), smsTemplate);
        // The preview follows the typing before anything is saved: {ad} becomes "Ayşe Yılmaz",
        // {fis} becomes "2612-0001" and {firma} the name just typed.
        QCOMPARE(screen->findChild<LmLabel *>(QStringLiteral("settingsPreview"))->text(),
                 QStringLiteral("Önizleme: Merhaba Ayşe Yılmaz, 2612-0001 numaralı işiniz hazır. ") + name);
        QTest::keyClick(screen->findChild<QLineEdit *>(QStringLiteral("settingsName")), Qt::Key_S, Qt::ControlModifier);
        QTRY_COMPARE_WITH_TIMEOUT(test::shownNotice(screen), QStringLiteral("Ayarlar kaydedildi."), 20000);
        QVERIFY(!screen->hasUnsavedInput());

        // Typed and not saved: leaving asks first, and "Vazgeç" stays on the page.
        auto *phone = screen->findChild<QLineEdit *>(QStringLiteral("settingsPhone"));
        phone->setFocus();
        // Moves the cursor to the end without selecting, so the text is appended to the number and
        // does not replace it.
        phone->end(false);
        test::typeText(phone, QStringLiteral(" dahili 2"));
        QVERIFY(screen->hasUnsavedInput());
        openSection(app, QStringLiteral("genel"));
        LmDialog *ask = nullptr;
        QTRY_VERIFY((ask = app.findChild<LmDialog *>(QStringLiteral("confirmDialog"))));
        QTest::mouseClick(ask->findChild<LmButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
        // The dialog must be gone before the next attempt, or the search there could find this old
        // one.
        QTRY_VERIFY(!app.findChild<LmDialog *>(QStringLiteral("confirmDialog")));
        // The same pointer shows that the page was kept, not closed and built again.
        QCOMPARE(app.content()->findChild<SettingsScreen *>(), screen);
        openSection(app, QStringLiteral("genel"));
        QTRY_VERIFY((ask = app.findChild<LmDialog *>(QStringLiteral("confirmDialog"))));
        QTest::mouseClick(ask->findChild<LmButton *>(QStringLiteral("confirmButton")), Qt::LeftButton);
        // Confirming leaves the page and drops the typed phone text. The old screen pointer must
        // not be used from here on.
        QTRY_VERIFY(!app.content()->findChild<SettingsScreen *>());
        openSection(app, QStringLiteral("ayarlar"));
        // This is a new page, so the name and template below come from loaded data and not from
        // fields left filled.
        QTRY_VERIFY_WITH_TIMEOUT((screen = settingsOf(app)), 20000);
        QCOMPARE(screen->findChild<QLineEdit *>(QStringLiteral("settingsName"))->text(), name);
        QCOMPARE(screen->findChild<QPlainTextEdit *>(QStringLiteral("settingsTemplate"))->toPlainText(), smsTemplate);

        // The receipt printer: both CUPS queues are offered; the choice applies at once.
        auto *printers = screen->findChild<QComboBox *>(QStringLiteral("settingsPrinter"));
        // Three entries are the two queues and one more that is neither of them.
        QTRY_COMPARE_WITH_TIMEOUT(printers->count(), 3, 20000);
        const int fis = printers->findText(QStringLiteral("Fiş Yazıcısı"));
        // findText gives -1 for a missing name, and the first entry is not accepted either.
        QVERIFY(fis > 0);
        printers->setFocus();
        // Moves down one entry per key press, so the choice is made by user input rather than by
        // setting the index. If the list already stood below the wanted entry, the loop would not
        // run and the next check would fail.
        while (printers->currentIndex() < fis)
            QTest::keyClick(printers, Qt::Key_Down);
        QCOMPARE(printers->currentIndex(), fis);
        // The setup object, which lives outside the page, already holds the queue's url without
        // any saving.
        QCOMPARE(printerSetup.selectedUrl(), std::optional<QString>(printers->itemData(fis).toString()));

        // One test receipt on the chosen queue, none on the default one.
        QTest::mouseClick(screen->findChild<LmButton *>(QStringLiteral("printTestReceipt")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(test::shownNotice(screen), QStringLiteral("Deneme fişi yazıcıya gönderildi."), 30000);
        // The notice only tells that the receipt was handed over; this waits until the scheduler
        // has finished the job.
        const QList<test::CupsJob> done = m_cups.waitForCompleted(QStringLiteral("Fis"), 1);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().name, QStringLiteral("Fiş 2612-0001 - DENEME FİŞİ"));
        // The sample shows the shop as saved.
        const QStringList lines = test::readPdf(m_cups.spooledDocument(done.first().id)).texts();
        // The size is tested first, so the two lines are read only when they exist. The first is
        // the test heading and the second the shop's saved name; on failure all the lines are
        // printed.
        QVERIFY2(lines.size() > 3 && lines[0] == QStringLiteral("DENEME FİŞİ") && lines[1] == name,
                 qPrintable(lines.join(QLatin1Char('|'))));
        QVERIFY(m_cups.jobs(QStringLiteral("Ofis")).isEmpty());

        // Starting with the system: the entry comes and goes with the switch.
        auto *autoStart = screen->findChild<SettingsSwitch *>(QStringLiteral("settingsAutoStart"));
        QVERIFY(!autoStart->isChecked());
        QVERIFY(!QFile::exists(autostartEntry()));
        QTest::mouseClick(autoStart, Qt::LeftButton);
        // Waits for the switch to be on and for the change to have ended, because the file is
        // looked at right after.
        QTRY_VERIFY(autoStart->isChecked() && !screen->isSwitching());
        QVERIFY(QFile::exists(autostartEntry()));
        QFile entry(autostartEntry());
        QVERIFY(entry.open(QIODevice::ReadOnly));
        // The path is expected in double quotes and on a line of its own.
        QVERIFY(entry.readAll().contains("Exec=\"/opt/lumora/lumora\"\n"));
        entry.close();
        QTest::mouseClick(autoStart, Qt::LeftButton);
        QTRY_VERIFY(!autoStart->isChecked() && !screen->isSwitching());
        QVERIFY(!QFile::exists(autostartEntry()));
    }

    void ownerChangesThePassword()
    {
        // No app services are passed, since this test neither prints nor touches the autostart
        // entry.
        LumoraApp app(AppRepositories::remote(m_server.base()), nullptr, nullptr);
        app.resize(1280, 900);
        app.show();
        // The session of the first test may still be stored.
        QTRY_VERIFY_WITH_TIMEOUT(app.view() != LumoraApp::View::start, 30000);
        // logIn waits for the login page, so calling it with the panel already open would run into
        // its timeout.
        if (app.view() != LumoraApp::View::panel)
            QVERIFY(logIn(app, QStringLiteral("lumora-demo")));
        openSection(app, QStringLiteral("hesabim"));
        AccountScreen *screen = nullptr;
        // The page appears before its data, so the wait also asks for the loaded account.
        QTRY_VERIFY_WITH_TIMEOUT((screen = app.content()->findChild<AccountScreen *>()) && screen->account(), 20000);
        QCOMPARE(screen->findChild<LmLabel *>(QStringLiteral("accountRole"))->text(), QStringLiteral("İşletme sahibi"));
        // Clears the field before typing, so a second call for the same field replaces the earlier
        // text.
        const auto type = [screen](const char *key, const QString &text) {
            auto *field = screen->findChild<QLineEdit *>(QString::fromLatin1(key));
            field->clear();
            test::typeText(field, text);
        };

        // A wrong current password: the server's refusal, the fields kept.
        type("currentPassword", QStringLiteral("yanlış-parola"));
        type("newPassword", QStringLiteral("yeni-Parola-2026"));
        type("repeatPassword", QStringLiteral("yeni-Parola-2026"));
        // Return in the last field submits the form; the second attempt below uses the button, so
        // both ways are covered.
        QTest::keyClick(screen->findChild<QLineEdit *>(QStringLiteral("repeatPassword")), Qt::Key_Return);
        QTRY_COMPARE_WITH_TIMEOUT(test::shownNotice(screen), QStringLiteral("Mevcut parola hatalı."), 20000);
        QCOMPARE(screen->findChild<QLineEdit *>(QStringLiteral("newPassword"))->text(),
                 QStringLiteral("yeni-Parola-2026"));

        // Only the current password is typed again; the attempt relies on the two new-password
        // fields having been kept.
        type("currentPassword", QStringLiteral("lumora-demo"));
        QTest::mouseClick(screen->findChild<LmButton *>(QStringLiteral("changePassword")), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(test::shownNotice(screen), QStringLiteral("Parolanız güncellendi."), 20000);
        // After a success the field is emptied, unlike after the refusal above.
        QVERIFY(screen->findChild<QLineEdit *>(QStringLiteral("newPassword"))->text().isEmpty());

        // Signed out, the new password opens the panel again.
        QTest::mouseClick(app.content()->findChild<QAbstractButton *>(QStringLiteral("logoutButton")), Qt::LeftButton);
        // The server now holds the new password for the rest of the run, so a test added after
        // this one has to sign in with it.
        QVERIFY(logIn(app, QStringLiteral("yeni-Parola-2026")));
    }
};

QTEST_MAIN(TestE2eSettings)
#include "test_e2e_settings.moc"
