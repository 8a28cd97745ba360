// A work's life on its detail screen against a real lumora-server with the demo shop: a payment,
// "ready" with the SMS, delivery and the receipt printed twice on a queue of a private CUPS
// scheduler. The whole application runs: login page, panel, section table, print service.
#include "app.h"
#include "app_repositories.h"
#include "core/network/api_client.h"
#include "core/platform/cups_print_service.h"
#include "core/platform/receipt_printer.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/shell/panel_shell.h"
#include "features/works/data/works_repository.h"
#include "features/works/presentation/work_detail_screen.h"

#include "demo_server.h"
#include "sign_in.h"
#include "support/private_cups.h"
#include "support/private_preferences.h"
#include "support/test_await.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

using namespace lumora;

// The order of the tests matters: the first expects the login screen, so it must run before any
// session is kept, while the second copes with either state. `m_dir` is declared first and so
// destroyed last, after the scheduler that works inside it.
class TestE2eWorkDetail : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    test::PrivateCups m_cups;
    test::DemoServer m_server;
    // Optional because the repositories need the server's address, which is asked for only after
    // start().
    std::optional<AppRepositories> m_repositories;

    // Asks the server through the repository, independently of what the screen shows. A failure
    // aborts the whole program, because QVERIFY returns without a value and cannot be used in a
    // function that returns one.
    WorkDetail fetch(std::int64_t id)
    {
        auto outcome = test::await(m_repositories->works->get(id));
        if (!outcome)
            qFatal("the work cannot be read back");
        return *outcome.value;
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        QVERIFY(m_dir.isValid());
        initLmKit();
        // Must come before the first QSettings use: the clear() below would otherwise empty the
        // real preferences of whoever runs the test.
        test::keepPreferencesIn(m_dir.path());
        QSettings().clear();

        // Returns the reason for a failure; an empty string means the scheduler is up.
        const QString failure = m_cups.startWithTools(m_dir.filePath(QStringLiteral("cups")));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_cups.addQueue(QStringLiteral("Fis"), QStringLiteral("Fiş Yazıcısı")));
        // Makes "Fis" the default destination. The test never picks a printer, so the receipt can
        // reach this queue only as the default.
        QVERIFY(m_cups.runOk(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("Fis")}));

        QVERIFY2(m_server.start(), "lumora-server did not start");
        m_repositories = AppRepositories::remote(m_server.base());
    }

    void paymentReadyDeliveredAndPrinted()
    {
        // The app is given pointers to both services, so they are declared before it and destroyed
        // after it.
        CupsPrintService printService;
        ReceiptPrinterSetup printerSetup(printService);
        LumoraApp app(*m_repositories, nullptr, nullptr, AppServices{&printService, &printerSetup, nullptr});
        app.resize(1280, 860);
        app.show();
        QTRY_COMPARE_WITH_TIMEOUT(app.view(), LumoraApp::View::login, 30000);
        QVERIFY(test::signIn(app, QStringLiteral("demo")));
        PanelShell *shell = test::panelShell(app);
        QVERIFY(shell);

        // An in-progress work with at least 100 ₺ still open.
        auto page = test::await(m_repositories->works->list(WorkFilter::inProgress, 1, QString()));
        QVERIFY(page);
        std::optional<WorkListItem> pick;
        for (const WorkListItem &item : page.value->items) {
            // A missing total or payment counts as 0. With a total of 450 and 350 paid, 100 is
            // left and the work is taken; with 400 paid, 50 is left and the search goes on. The
            // payment made below therefore always fits.
            if (item.total.value_or(0) - item.paid.value_or(0) >= 100) {
                pick = item;
                break;
            }
        }
        QVERIFY2(pick, "the demo shop has no open in-progress work");
        // Read from the work itself, not from the list row, so that before and after come from the
        // same source.
        const double paidBefore = fetch(pick->id).paid.value_or(0);

        shell->open(section::isler);
        // The counter's value before the work is opened; the last check needs it to have grown.
        const int reloadBefore = shell->state().worksReload;
        shell->openWork(pick->id); // what a click on the list's row does
        // The screen has to exist as soon as openWork() returns, whereas its work arrives later
        // and is polled for.
        auto *detail = qobject_cast<WorkDetailScreen *>(shell->detailScreen());
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(detail->work().has_value(), 20000);
        auto find = [detail](const char *key) { return detail->findChild<QWidget *>(QString::fromLatin1(key)); };
        auto settled = [detail] { return !detail->isBusy(); };

        // A payment of 100 ₺ in cash.
        auto *amount = qobject_cast<QLineEdit *>(find("paymentAmount"));
        QVERIFY(amount);
        // Typing then replaces whatever the field already holds instead of adding to it.
        amount->selectAll();
        QTest::keyClicks(amount, QStringLiteral("100"));
        QTest::mouseClick(find("addPayment"), Qt::LeftButton);
        // Waits for any increase, not for the exact sum, so a wrong amount fails in the comparison
        // below with both numbers shown. With 250 paid before, 350 is expected on the screen and
        // then on the server.
        QTRY_VERIFY_WITH_TIMEOUT(detail->work()->paid.value_or(0) > paidBefore && settled(), 20000);
        QCOMPARE(detail->work()->paid.value_or(0), paidBefore + 100);
        QCOMPARE(fetch(pick->id).paid.value_or(0), paidBefore + 100);

        // Ready, with the SMS box left ticked.
        QVERIFY(qobject_cast<QCheckBox *>(find("smsCheck"))->isChecked());
        QTest::mouseClick(find("markReady"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(detail->work()->status, WorkStatus(WorkStatus::ready), 20000);
        // The new status can show while the screen is still busy; the next button is pressed only
        // after it has settled.
        QTRY_VERIFY(settled());
        QVERIFY(detail->work()->readyAt.has_value());

        QTest::mouseClick(find("markDelivered"), Qt::LeftButton);
        QTRY_COMPARE_WITH_TIMEOUT(detail->work()->status, WorkStatus(WorkStatus::delivered), 20000);
        QTRY_VERIFY(settled());
        QCOMPARE(fetch(pick->id).status, WorkStatus(WorkStatus::delivered));

        // The receipt: two jobs on the default queue, customer's copy first.
        QTest::mouseClick(find("printReceipt"), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!detail->isPrinting(), 30000);
        const QString receiptNo = detail->work()->receiptNo;
        const QList<test::CupsJob> done = m_cups.waitForCompleted(QStringLiteral("Fis"), 2);
        // Also guards the two indexed reads below.
        QCOMPARE(done.size(), 2);
        QCOMPARE(done[0].name, QStringLiteral("Fiş ") + receiptNo + QStringLiteral(" - MÜŞTERİ NÜSHASI"));
        QCOMPARE(done[1].name, QStringLiteral("Fiş ") + receiptNo + QStringLiteral(" - İŞYERİ NÜSHASI"));
        auto *notice = detail->findChild<LmNotice *>(QStringLiteral("noticeBar"));
        // A visible notice is accepted as long as it does not report an error.
        QVERIFY(!notice->isVisibleTo(detail) || notice->message().tone != LmTone::err);

        // Back to the list, which reloads.
        QTest::mouseClick(find("backToWorks"), Qt::LeftButton);
        // The detail screen is gone from here on, so `detail` and the widgets found in it must not
        // be used again.
        QTRY_VERIFY(!shell->detailScreen());
        QVERIFY(shell->state().worksReload > reloadBefore);
    }

    // The shop's PC and server are in Istanbul: a work taken in at 14:30 shows 14:30, not the UTC
    // clock's 11:30.
    void intakeTimeOnPcClock()
    {
        // The zone has to be set by whoever starts the test. The expected text is built from the
        // server's own clock digits, which match the PC's clock only in this zone.
        QCOMPARE(qgetenv("TZ"), QByteArray("Europe/Istanbul"));
        auto page = test::await(m_repositories->works->list(WorkFilter::all, 1, QString()));
        QVERIFY(page && !page.value->items.isEmpty());
        const std::int64_t id = page.value->items.constFirst().id;

        // What the server wrote, read without the client's date reader.
        ApiClient raw(m_server.base());
        Json credentials = Json::object();
        credentials["login"] = "demo";
        credentials["password"] = "lumora-demo";
        auto login = test::await(raw.post(QStringLiteral("auth/login"), credentials));
        QVERIFY(login);
        const QString token = json::text(*login.value, "token");
        auto work = test::await(raw.get(QStringLiteral("works/%1").arg(id), token));
        QVERIFY(work);
        const QString wire = json::text(json::objectOr(*work.value, "work"), "created_at");
        // Captures year, month, day, hour and minute; seconds and fractions are passed over. The
        // offset must be +03:00 or +0300, so a time written in UTC fails here instead of being
        // taken for local time.
        static const QRegularExpression written(
            QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}).*\+03:?00$)"));
        const auto m = written.match(wire);
        QVERIFY2(m.hasMatch(), qPrintable(wire));
        static const char *const months[]
            = {"Oca", "Şub", "Mar", "Nis", "May", "Haz", "Tem", "Ağu", "Eyl", "Eki", "Kas", "Ara"};
        // "2026-04-09T14:30:00+03:00" becomes "9 Nis 2026, 14:30": toInt() drops the day's leading
        // zero, month 4 picks index 3, and hour and minute stay text, so they keep their zeros.
        const QString expected = QStringLiteral("%1 %2 %3, %4:%5")
                                     .arg(m.captured(3).toInt())
                                     .arg(QString::fromUtf8(months[m.captured(2).toInt() - 1]), m.captured(1),
                                          m.captured(4), m.captured(5));

        CupsPrintService printService;
        ReceiptPrinterSetup printerSetup(printService);
        LumoraApp app(*m_repositories, nullptr, nullptr, AppServices{&printService, &printerSetup, nullptr});
        app.resize(1280, 860);
        app.show();
        QTRY_VERIFY_WITH_TIMEOUT(app.view() != LumoraApp::View::start, 30000);
        // A session kept by the previous test opens the panel directly; run alone, this test meets
        // the login screen and signs in.
        if (app.view() == LumoraApp::View::login)
            QVERIFY(test::signIn(app, QStringLiteral("demo")));
        PanelShell *shell = test::panelShell(app);
        QVERIFY(shell);
        shell->open(section::isler);
        shell->openWork(id);
        auto *detail = qobject_cast<WorkDetailScreen *>(shell->detailScreen());
        QVERIFY(detail);
        QTRY_VERIFY_WITH_TIMEOUT(detail->work().has_value(), 20000);
        auto *subtitle = detail->findChild<LmLabel *>(QStringLiteral("workSubtitle"));
        QVERIFY(subtitle);
        // Only the end is compared, as other text precedes the time. On failure the message shows
        // the subtitle beside the server's raw timestamp.
        QVERIFY2(subtitle->text().endsWith(QStringLiteral(" · ") + expected),
                 qPrintable(subtitle->text() + QStringLiteral(" / ") + wire));
    }

    void cleanupTestCase()
    {
        m_server.stop();
        m_cups.stop();
    }
};

// Creates the application object before any slot runs, which the widgets built in the tests depend
// on.
QTEST_MAIN(TestE2eWorkDetail)
#include "test_e2e_work_detail.moc"
