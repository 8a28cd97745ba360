// The counter extras against a real lumora-server with the demo shop and a private CUPS
// scheduler: a work's garment tags printed from its detail, read back with a barcode reader and
// scanned into the works search, which opens the work again; the day's takings from the works
// toolbar, shown and printed.
#include "app.h"
#include "app_repositories.h"
#include "core/format/format.h"
#include "core/platform/cups_print_service.h"
#include "core/platform/receipt_printer.h"
#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/shell/panel_shell.h"
#include "features/works/data/day_report_repository.h"
#include "features/works/presentation/day_report_dialog.h"
#include "features/works/presentation/work_detail_screen.h"
#include "features/works/presentation/works_screen.h"

#include "demo_server.h"
#include "receipt/pdf_text.h"
#include "sign_in.h"
#include "support/private_cups.h"
#include "support/private_preferences.h"
#include "support/test_await.h"

#include <QLineEdit>
#include <QSettings>
#include <QTest>

using namespace lumora;

namespace {

// Every Code 128 symbol on the PDF's page, read by zbarimg from a 200 dpi picture.
QStringList scanPdf(const QByteArray &pdf, const QString &dir)
{
    // With -singlefile, pdftoppm adds only .png to this base name, with no page number, so zbarimg
    // below can rely on the name scan.png. A later call in the same folder overwrites both files.
    const QString base = dir + QStringLiteral("/scan");
    QFile file(base + QStringLiteral(".pdf"));
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write(pdf);
    file.close();
    // execute() returns a negative number when the tool cannot be started or crashes, so a missing
    // pdftoppm also ends in an empty list.
    if (QProcess::execute(QStringLiteral("pdftoppm"),
                          {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("200"),
                           QStringLiteral("-singlefile"), file.fileName(), base})
        != 0)
        return {};
    QProcess zbar;
    // All symbologies are switched off and Code 128 alone is switched on again, so no other
    // pattern on the page is reported. --raw leaves out the symbology name, which makes each
    // output line just the encoded text.
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("--raw"), QStringLiteral("-q"), QStringLiteral("-Sdisable"),
                QStringLiteral("-Scode128.enable"), base + QStringLiteral(".png")});
    zbar.waitForFinished(60000);
    // Dropping empty parts removes the piece after the last newline. No symbol, or no zbarimg,
    // gives an empty list, so callers check for that before taking first().
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

// Both tests print to one private queue and use one demo server, so each counts the queue's jobs
// before its click and expects exactly one more. Each builds its own LumoraApp on the shared
// repositories.
class TestE2eCounterExtras : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    test::PrivateCups m_cups;
    test::DemoServer m_server;
    // Empty until initTestCase fills it, because the server's address is known only once the
    // server runs.
    std::optional<AppRepositories> m_repositories;

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        QVERIFY(m_dir.isValid());
        initLmKit();
        // Has to come before clear(), which would otherwise empty the settings of the account
        // running the test.
        test::keepPreferencesIn(m_dir.path());
        QSettings().clear();

        // Returns a description of what went wrong; an empty text means the scheduler is up.
        const QString failure = m_cups.startWithTools(m_dir.filePath(QStringLiteral("cups")));
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        QVERIFY(m_cups.addQueue(QStringLiteral("Fis"), QStringLiteral("Fiş Yazıcısı")));
        // Makes the queue the scheduler's default, since neither test chooses a printer in the
        // app.
        QVERIFY(m_cups.runOk(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("Fis")}));

        QVERIFY2(m_server.start(), "lumora-server did not start");
        m_repositories = AppRepositories::remote(m_server.base());
    }

    void tagsPrintedThenScannedAtTheSearch()
    {
        // The two print objects are declared before the app that receives their addresses, so they
        // are destroyed after it.
        CupsPrintService printService;
        ReceiptPrinterSetup printerSetup(printService);
        LumoraApp app(*m_repositories, nullptr, nullptr, AppServices{&printService, &printerSetup, nullptr});
        app.resize(1280, 860);
        app.show();
        QTRY_COMPARE_WITH_TIMEOUT(app.view(), LumoraApp::View::login, 30000);
        QVERIFY(test::signIn(app, QStringLiteral("demo")));
        PanelShell *shell = test::panelShell(app);
        QVERIFY(shell);

        auto page = test::await(m_repositories->works->list(WorkFilter::inProgress, 1, QString()));
        QVERIFY(page && !page.value->items.isEmpty());
        const std::int64_t id = page.value->items.constFirst().id;
        auto work = test::await(m_repositories->works->get(id));
        QVERIFY(work);
        // One tag is expected for each piece and at least one for each item: quantities 2, 1 and 0
        // give 2 + 1 + 1 = 4.
        int pieces = 0;
        for (const WorkItem &item : work.value->items)
            pieces += int(std::max<std::int64_t>(1, item.qty));
        QVERIFY(pieces > 0);

        shell->open(section::isler);
        shell->openWork(id);
        auto *detail = qobject_cast<WorkDetailScreen *>(shell->detailScreen());
        QVERIFY(detail);
        // The detail screen exists before its work has arrived, so work() may be dereferenced only
        // after this wait.
        QTRY_VERIFY_WITH_TIMEOUT(detail->work().has_value(), 20000);
        const QString receiptNo = detail->work()->receiptNo;

        const int before = m_cups.jobs(QStringLiteral("Fis")).size();
        QWidget *printTags = detail->findChild<QWidget *>(QStringLiteral("printTags"));
        QVERIFY(printTags && printTags->isVisible());
        QTest::mouseClick(printTags, Qt::LeftButton);
        // The job leaves the client from the event loop; the CUPS wait below does not run it.
        QTRY_VERIFY_WITH_TIMEOUT((!detail->isPrintingTags() && m_cups.jobs(QStringLiteral("Fis")).size() > before)
                                     || (detail->notice() && detail->notice()->tone == LmTone::err),
                                 30000);
        const QString noticeText = detail->notice() ? detail->notice()->text : QString();
        // The wait above also ends on an error notice, so the test fails here with the notice's
        // own text instead of running into the time-out.
        QVERIFY2(!detail->notice() || detail->notice()->tone != LmTone::err, qPrintable(noticeText));
        const QList<test::CupsJob> done = m_cups.waitForCompleted(QStringLiteral("Fis"), before + 1);
        QCOMPARE(done.size(), before + 1);
        QCOMPARE(done.last().name, QStringLiteral("Etiket ") + receiptNo);
        const QByteArray pdf = m_cups.spooledDocument(done.last().id);
        const test::PdfText text = test::readPdf(pdf);
        // Each tag prints the receipt number once as text, so the number of occurrences is the
        // number of tags.
        QCOMPARE(int(text.texts().count(receiptNo)), pieces);
        const QStringList scanned = scanPdf(pdf, m_dir.path());
        // The reader reports a symbol seen several times on one picture once; each tag's own
        // symbol is read in test_tag_pdf.
        QVERIFY(!scanned.isEmpty());
        QCOMPARE(scanned.first(), receiptNo);

        // Back at the list, the scanner types the tag's code and Enter: the work opens.
        QTest::mouseClick(detail->findChild<QWidget *>(QStringLiteral("backToWorks")), Qt::LeftButton);
        // The old detail must be gone first, or the wait after the search could be satisfied by it
        // without the search opening anything.
        QTRY_VERIFY(!shell->detailScreen());
        auto *works = shell->findChild<WorksScreen *>();
        QVERIFY(works);
        QLineEdit *search = works->searchBox();
        search->setFocus();
        // Types what was read from the printed picture, not the known receipt number, so the path
        // from paper back to the work is really tested.
        QTest::keyClicks(search, scanned.first());
        QTest::keyClick(search, Qt::Key_Return);
        QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<WorkDetailScreen *>(shell->detailScreen()), 20000);
        // Any detail screen would satisfy the wait, so the id confirms that the code led to the
        // same work.
        QCOMPARE(qobject_cast<WorkDetailScreen *>(shell->detailScreen())->workId(), id);
    }

    void dayReportShownAndPrinted()
    {
        CupsPrintService printService;
        ReceiptPrinterSetup printerSetup(printService);
        LumoraApp app(*m_repositories, nullptr, nullptr, AppServices{&printService, &printerSetup, nullptr});
        app.resize(1280, 860);
        app.show();
        // Waits only for the start view to pass, because a session left by the previous test may
        // lead straight to the panel. signIn() returns false from any view but the login page,
        // hence the condition before it.
        QTRY_VERIFY_WITH_TIMEOUT(app.view() != LumoraApp::View::start, 30000);
        if (app.view() == LumoraApp::View::login)
            QVERIFY(test::signIn(app, QStringLiteral("demo")));
        PanelShell *shell = test::panelShell(app);
        QVERIFY(shell);
        // What the server adds up for today, asked directly.
        auto probe = test::await(m_repositories->dayReports->day(QDate::currentDate()));
        QVERIFY(probe);
        // The demo shop's takings are not fixed numbers, so the server's own answer is the
        // reference for both the dialog and the paper.
        const DayReport expected = *probe.value;
        // A day without payments must add up to zero.
        QVERIFY(expected.paymentCount > 0 || expected.total == 0);

        shell->open(section::isler);
        auto *works = shell->findChild<WorksScreen *>();
        QVERIFY(works);
        QTRY_VERIFY_WITH_TIMEOUT(works->dayReportButton()->isVisible(), 20000);
        QTest::mouseClick(works->dayReportButton(), Qt::LeftButton);
        DayReportDialog *dialog = nullptr;
        // The assignment is repeated with every try of the macro, so dialog holds the pointer as
        // soon as the dialog exists.
        QTRY_VERIFY((dialog = app.findChild<DayReportDialog *>()) != nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(dialog->report().has_value() && !dialog->isLoading(), 20000);
        QCOMPARE(dialog->findChild<LmLabel *>(QStringLiteral("dayReportTotal"))->text(), para(expected.total));

        const int before = m_cups.jobs(QStringLiteral("Fis")).size();
        QTest::mouseClick(dialog->findChild<QWidget *>(QStringLiteral("dayReportPrint")), Qt::LeftButton);
        // Printing must be seen to begin first; otherwise the next wait could pass at once, before
        // the job had started.
        QTRY_VERIFY(dialog->isPrinting());
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->isPrinting(), 30000);
        auto *notice = dialog->findChild<LmNotice *>(QStringLiteral("dayReportNotice"));
        // A visible notice counts as a failed print, and its text becomes the test's message.
        QVERIFY2(!notice->isVisible(), qPrintable(notice->message().text));
        const QList<test::CupsJob> done = m_cups.waitForCompleted(QStringLiteral("Fis"), before + 1);
        QCOMPARE(done.size(), before + 1);
        QCOMPARE(done.last().name, QStringLiteral("Gün sonu ") + QDate::currentDate().toString(Qt::ISODate));
        const test::PdfText text = test::readPdf(m_cups.spooledDocument(done.last().id));
        // Uses the same para() formatting as the check of the dialog's total, so server, screen
        // and paper must agree to the character.
        QVERIFY(text.texts().contains(QStringLiteral("Toplam tahsilat ") + para(expected.total)));
    }

    void cleanupTestCase()
    {
        // DemoServer::stop() returns at once when no server runs, so this also works after a start
        // that failed.
        m_server.stop();
        m_cups.stop();
    }
};

QTEST_MAIN(TestE2eCounterExtras)
#include "test_e2e_counter_extras.moc"
