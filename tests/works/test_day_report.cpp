// The day's takings: the record, the repository and its probe over a scripted server, the dialog
// (content, days, printing), the works toolbar's button (hidden on 404 and without "odeme"), the
// printed PDF's text and pictures of the dialog.

#include "core/theme/lm_theme.h"
#include "core/widgets/lm_widgets.h"
#include "features/works/data/day_report_repository.h"
#include "features/works/presentation/day_report_dialog.h"
#include "features/works/presentation/day_report_pdf.h"
#include "features/works/presentation/receipt_pdf.h"
#include "features/works/presentation/works_screen.h"

#include "receipt/pdf_text.h"
#include "support/fake_print_service.h"
#include "support/fake_token_source.h"
#include "support/fake_works.h"
#include "support/scripted_server.h"
#include "support/test_await.h"

#include <QDir>
#include <QUrlQuery>
#include <QtTest>

using namespace lumora;

namespace {

// A day's answer as our server gives it, for the date asked.
QByteArray reportJson(const QString &date)
{
    // The three breakdowns add up to the headline, so a test can compare either with the other:
    // 2500 + 1350.5 + 500 and 3000 + 1000.5 + 350 both give 4350.5, and the counts 4 + 2 + 1 and 5
    // + 1 + 1 both give 7. Keep that when changing a number. The date is the sole placeholder, so
    // no other percent sign followed by a digit may enter the text.
    return QStringLiteral(R"({"date": "%1", "total": 4350.5, "count": 7, "works_taken": 3,
        "cancelled": {"total": 300, "count": 1},
        "by_method": [{"method": "nakit", "total": 2500, "count": 4}, {"method": "kart", "total": 1350.5, "count": 2},
                      {"method": "havale", "total": 500, "count": 1}],
        "by_user": [{"user_id": 1, "name": "Gülşen İnceoğlu-Karaağaçlı", "total": 3000, "count": 5},
                    {"user_id": 4, "name": "Şükrü Öztürk", "total": 1000.5, "count": 1},
                    {"user_id": null, "name": "Silinmiş kullanıcı", "total": 350, "count": 1}]})")
        .arg(date)
        .toUtf8();
}

// Reads the day back from a recorded request. A request without the parameter gives an empty
// string, which then fails a comparison with a date.
QString dateOf(const test::RecordedRequest &request)
{
    return QUrlQuery(QString::fromUtf8(request.query)).queryItemValue(QStringLiteral("date"));
}

// The "isler" permission is there in both cases, so the one thing a test varies is "odeme", on
// which the takings button depends.
AuthUser userWith(bool money)
{
    Json perms = Json::array({"isler"});
    if (money)
        perms.push_back("odeme");
    return AuthUser::fromJson(Json{{"id", 1}, {"name", "Ayşe"}, {"role", "staff"}, {"permissions", perms}});
}

// The real repository and HTTP client talking to a local scripted server. Members are destroyed in
// reverse order, so the share in `reports` goes before the tokens and the client it was built
// from. Tests declare their screens and dialog hosts after this object, which makes those go
// first.
struct Server
{
    test::ScriptedServer server;
    std::unique_ptr<ApiClient> api;
    test::FakeTokenSource tokens{QStringLiteral("tok-1")};
    std::shared_ptr<RemoteDayReportRepository> reports;

    // `status` 200 answers every day with reportJson; anything else fails with it.
    explicit Server(int status = 200)
    {
        if (!server.listen())
            qFatal("scripted server did not start");
        // `status` is captured by value because the handler runs after the constructor has
        // returned, when its parameter no longer exists.
        server.setHandler([status](const test::RecordedRequest &r) {
            if (status != 200)
                return test::ScriptedResponse::fail(status, QStringLiteral("Bulunamadı."));
            // The answer repeats the date of the request, so a test can tell from the parsed
            // report which day was loaded.
            return test::ScriptedResponse::ok(reportJson(dateOf(r)));
        });
        api = std::make_unique<ApiClient>(server.url(QStringLiteral("/lumora/v1")), std::chrono::seconds(5));
        reports = std::make_shared<RemoteDayReportRepository>(*api, tokens);
    }
};

// Built through fromJson rather than by hand, so the printed text is checked against the same
// figures the server tests use.
DayReport sampleReport()
{
    return DayReport::fromJson(Json::parse(reportJson(QStringLiteral("2026-12-18")).toStdString()));
}

// Gives null when no label has that name, and the callers use the result directly, so a renamed
// label ends the run instead of failing a comparison.
LmLabel *label(QWidget *root, const char *name)
{
    return root->findChild<LmLabel *>(QString::fromLatin1(name));
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for its
// namesake. Tests that need a server build their own, so an answer remembered by one repository
// cannot change the request counts of another test.
class TestDayReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Runs once before the tests. The receipt fonts have to be loaded before a PDF is built,
    // because the printed line breaks are compared exactly.
    void initTestCase()
    {
        initLmKit();
        ReceiptPdf::loadFonts();
    }
    // Runs after each test row, so a dark row of the screenshots does not leave its theme to
    // whatever runs next.
    void cleanup() { applyLmTheme(LmBrightness::light); }

    void readsTheReport()
    {
        const DayReport r = sampleReport();
        QCOMPARE(r.date, QDate(2026, 12, 18));
        QCOMPARE(r.total, 4350.5);
        QCOMPARE(r.paymentCount, 7);
        QCOMPARE(r.worksTakenIn, 3);
        QCOMPARE(r.byMethod.size(), 3);
        // The known code "havale" is replaced by a readable label, unlike the unknown "cek" below,
        // which stays as it came.
        QCOMPARE(r.byMethod[2].label, QStringLiteral("Havale / EFT"));
        QCOMPARE(r.byUser[1].key, QStringLiteral("4"));
        QCOMPARE(r.byUser[1].label, QStringLiteral("Şükrü Öztürk"));
        // A null user_id becomes the key "none". The dialog builds its line names from this key,
        // which is why the screenshot test looks for "dayReportUser-none".
        QCOMPARE(r.byUser[2].key, QStringLiteral("none"));
        QCOMPARE(r.cancelledTotal, 300.0);
        QCOMPARE(r.cancelledCount, 1);

        // A method this client does not know keeps its code; a nameless user gets a name.
        const DayReport odd = DayReport::fromJson(Json::parse(R"({"date": "2026-12-18",
            "by_method": [{"method": "cek", "total": 5, "count": 1}], "by_user": [{"user_id": 9, "name": " "}]})"));
        QCOMPARE(odd.byMethod[0].label, QStringLiteral("cek"));
        // The name sent was a single space, so blank counts as nameless, not just missing. The
        // same row has no total or count and is still accepted.
        QCOMPARE(odd.byUser[0].label, QStringLiteral("Adsız kullanıcı"));
        QCOMPARE(odd.total, 0.0);

        // Missing figures are read as zero, but wrong ones are refused: a date that does not
        // parse, a total given as the string "9", and an object where the list of users belongs.
        QVERIFY_THROWS_EXCEPTION(ParseError, DayReport::fromJson(Json::parse(R"({"date": "dün"})")));
        QVERIFY_THROWS_EXCEPTION(ParseError,
                                 DayReport::fromJson(Json::parse(R"({"date": "2026-12-18", "total": "9"})")));
        QVERIFY_THROWS_EXCEPTION(ParseError,
                                 DayReport::fromJson(Json::parse(R"({"date": "2026-12-18", "by_user": {}})")));
    }

    void asksForTheDay()
    {
        Server s;
        const auto outcome = test::await(s.reports->day(QDate(2026, 3, 5)));
        QVERIFY(outcome);
        QCOMPARE(s.server.last().method, QByteArray("GET"));
        // Month and day are padded to two digits, so 5 March is sent as 2026-03-05.
        QCOMPARE(s.server.last().target, QByteArray("/lumora/v1/reports/day?date=2026-03-05"));
        QCOMPARE(outcome.value->date, QDate(2026, 3, 5));
    }

    // A report or a 404 is remembered (one request for many askers); other failures are not.
    void probeRemembersOnlyAYesOrA404_data()
    {
        // Each row asks three times. A remembered answer therefore costs 1 request in all, and one
        // that is not remembered costs 3.
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("available");
        QTest::addColumn<int>("requests");
        QTest::newRow("report") << 200 << true << 1;
        QTest::newRow("404") << 404 << false << 1;
        QTest::newRow("500: asked again") << 500 << false << 3;
        QTest::newRow("403: asked again") << 403 << false << 3;
    }
    void probeRemembersOnlyAYesOrA404()
    {
        QFETCH(int, status);
        QFETCH(bool, available);
        QFETCH(int, requests);
        Server s(status);
        for (int i = 0; i < 3; ++i) {
            const auto outcome = test::await(s.reports->available());
            // The probe itself completes normally even for a 500 or 403. The failure comes out as
            // "not available", not as an error the caller must handle.
            QVERIFY(outcome);
            QCOMPARE(*outcome.value, available);
        }
        QCOMPARE(s.server.requestCount(), requests);
        // One request for three calls means the answer was kept, so the same number also tells
        // whether knownAvailable must hold a value.
        QCOMPARE(s.reports->knownAvailable().has_value(), requests == 1);
        // The probe has no address of its own: it asks for today's report and judges by the
        // answer.
        QCOMPARE(dateOf(s.server.last()), QDate::currentDate().toString(Qt::ISODate));
    }

    void toolbarButton_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("money");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("requests");
        // The columns are the server's status, whether the user has "odeme", whether the button
        // shows, and how many requests the first screen makes. A 500 hides the button just as a
        // 404 does; the two differ when the second screen opens.
        QTest::newRow("extension, with odeme") << 200 << true << true << 1;
        QTest::newRow("server without the extension") << 404 << true << false << 1;
        QTest::newRow("without odeme: not even asked") << 200 << false << false << 0;
        QTest::newRow("server error") << 500 << true << false << 1;
    }
    void toolbarButton()
    {
        QFETCH(int, status);
        QFETCH(bool, money);
        QFETCH(bool, shown);
        QFETCH(int, requests);
        Server s(status);
        auto works = std::make_shared<test::FakeWorksRepository>();
        WorksScreen screen(works, userWith(money), 0, {}, {}, {});
        screen.setDayReport(s.reports, {});
        screen.resize(1280, 800);
        screen.show();
        QTRY_VERIFY(screen.data().has_value());
        // Waiting for the request matters in the hidden rows: the button may be hidden before the
        // answer too, so the check below could pass without the probe having run.
        if (requests > 0)
            QVERIFY(s.server.waitForRequests(requests));
        QTRY_COMPARE(screen.dayReportButton()->isVisible(), shown);
        // Gives a late answer time to arrive, then checks again that it did not show a button that
        // must stay hidden.
        QTest::qWait(50);
        QCOMPARE(screen.dayReportButton()->isVisible(), shown);
        QCOMPARE(s.server.requestCount(), requests);
        // Nothing on screen says anything went wrong.
        QVERIFY(!screen.findChild<QWidget *>(QStringLiteral("worksError"))->isVisible());

        // A second works screen in the same program asks nothing more.
        WorksScreen again(works, userWith(money), 0, {}, {}, {});
        // It gets the same repository object, which is where the remembered answer lives. The
        // total therefore stays at 1 for 200 and 404 and at 0 without "odeme", and a 500 brings it
        // to 2.
        again.setDayReport(s.reports, {});
        again.show();
        QTRY_VERIFY(again.data().has_value());
        QTRY_COMPARE(again.dayReportButton()->isVisible(), shown);
        if (status == 500) // not remembered: asked again
            QVERIFY(s.server.waitForRequests(2));
        QTest::qWait(50);
        QCOMPARE(s.server.requestCount(), status == 500 ? 2 : requests);

        if (!shown)
            return;
        QTest::mouseClick(screen.dayReportButton(), Qt::LeftButton);
        QTRY_VERIFY(screen.window()->findChild<DayReportDialog *>(QStringLiteral("dayReportDialog")));
    }

    // What the dialog shows is what the server answered; the day moves back and forth, never past today.
    void dialogShowsTheServersFigures()
    {
        Server s;
        QWidget host;
        host.resize(1000, 800);
        host.show();
        QList<DayReport> printed;
        // Parented to the host, so the last check can look among the host's children to see that
        // the dialog is really gone.
        auto *dialog = new DayReportDialog(&host, s.reports,
                                           [&printed](DayReport r) -> QCoro::Task<> {
                                               printed << r;
                                               co_return;
                                           },
                                           {});
        dialog->open();
        QTRY_VERIFY(dialog->report().has_value());
        QTRY_VERIFY(!dialog->isLoading());
        QCOMPARE(dateOf(s.server.last()), QDate::currentDate().toString(Qt::ISODate));
        // Amounts are in Turkish notation: 4350.5 is written with a dot for thousands and two
        // decimals, while the whole amount 300 below has no decimals.
        QCOMPARE(label(dialog, "dayReportTotal")->text(), QStringLiteral("4.350,50 ₺"));
        QCOMPARE(label(dialog, "dayReportCounts")->text(), QStringLiteral("7 ödeme · 3 iş alındı"));
        QCOMPARE(label(dialog, "dayReportCancelled")->text(),
                 QStringLiteral("Bunun 300 ₺’si (1 ödeme) şimdi iptal edilmiş işlere ait."));
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("dayReportMethod-nakit"))->isVisible());
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("dayReportMethod-havale"))->isVisible());
        QVERIFY(dialog->findChild<QWidget *>(QStringLiteral("dayReportUser-4"))->isVisible());
        auto *next = dialog->findChild<LmButton *>(QStringLiteral("dayReportNext"));
        QVERIFY(!next->isEnabled()); // no takings tomorrow

        QTest::mouseClick(dialog->findChild<LmButton *>(QStringLiteral("dayReportPrev")), Qt::LeftButton);
        QTRY_COMPARE(dateOf(s.server.last()), QDate::currentDate().addDays(-1).toString(Qt::ISODate));
        // The server records a request before the dialog has read the answer, so the date on the
        // report needs its own wait after the one on the request.
        QTRY_COMPARE(dialog->report()->date, QDate::currentDate().addDays(-1));
        QVERIFY(next->isEnabled());

        QTest::mouseClick(dialog->findChild<LmButton *>(QStringLiteral("dayReportPrint")), Qt::LeftButton);
        QTRY_COMPARE(printed.size(), 1);
        QCOMPARE(printed[0].date, QDate::currentDate().addDays(-1));
        QTRY_VERIFY(!dialog->isPrinting());
        QVERIFY(!dialog->findChild<QWidget *>(QStringLiteral("dayReportNotice"))->isVisible());
        QTest::keyClick(dialog, Qt::Key_Escape);
        // A dialog that was merely hidden would still be found here, so this proves that Escape
        // also removes it.
        QTRY_VERIFY(!host.findChild<DayReportDialog *>());
    }

    void dialogErrors()
    {
        // A failed load shows the server's message; a failed print shows the printer notice.
        Server down(500);
        QWidget host;
        host.resize(800, 700);
        host.show();
        auto *failing = new DayReportDialog(&host, down.reports, {}, {});
        failing->open();
        QTRY_VERIFY(label(failing, "dayReportError")->isVisible());
        // The scripted server sends this same text with whatever failing status it is given, so it
        // appears here for a 500.
        QCOMPARE(label(failing, "dayReportError")->text(), QStringLiteral("Bulunamadı."));
        QVERIFY(!failing->findChild<LmButton *>(QStringLiteral("dayReportPrint"))->isEnabled());
        failing->reject();

        Server up;
        auto *dialog = new DayReportDialog(&host, up.reports,
                                           [](DayReport) -> QCoro::Task<> {
                                               throw PrinterError(QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
                                               // Never reached, but it makes the lambda a
                                               // coroutine. The exception is then kept in the task
                                               // and thrown where the dialog awaits it, as with a
                                               // real printer.
                                               co_return;
                                           },
                                           {});
        dialog->open();
        QTRY_VERIFY(dialog->report().has_value() && !dialog->isLoading());
        QTest::keyClick(dialog, Qt::Key_P, Qt::ControlModifier);
        QTRY_VERIFY(dialog->findChild<QWidget *>(QStringLiteral("dayReportNotice"))->isVisible());
        // The user reads the dialog's own advice, not the text carried by the PrinterError.
        QCOMPARE(dialog->findChild<LmNotice *>(QStringLiteral("dayReportNotice"))->message().text,
                 QStringLiteral("Gün sonu yazdırılamadı. Yazıcının bağlı ve açık olduğundan emin olun; Ayarlar > Bu "
                                "bilgisayar bölümünden yazıcıyı seçebilirsiniz."));
        dialog->reject();
    }

    void printedText()
    {
        test::FakePrintService service;
        service.printerList = {Printer{QStringLiteral("ipp://x/Fis"), QStringLiteral("Fiş"), true, true}};
        const auto outcome = test::await(
            DayReportPdf::print(sampleReport(), QStringLiteral("Usta Terzi"), ReceiptPrinterSetup(service)));
        QVERIFY(outcome);
        QCOMPARE(service.jobs.size(), 1);
        QCOMPARE(service.jobs[0].name, QStringLiteral("Gün sonu 2026-12-18"));
        const QByteArray pdf = service.jobs[0].pdf;
        const test::PdfText text = test::readPdf(pdf);
        QCOMPARE(text.pages, 1);
        // The roll is 80 mm wide. The half unit of tolerance absorbs rounding in the written page
        // size.
        QVERIFY(std::abs(text.pageWidth - 80 * PageFormat::mm) <= 0.5);
        const QStringList lines = text.texts();
        const QStringList expected{
            QStringLiteral("GÜN SONU"),
            QStringLiteral("Usta Terzi"),
            QStringLiteral("18 Aralık 2026, Cuma"),
            QStringLiteral("Toplam tahsilat 4.350,50 ₺"),
            QStringLiteral("Ödeme sayısı 7"),
            QStringLiteral("Alınan iş 3"),
            QStringLiteral("İptal edilen işlere ait (1) 300 ₺"),
            QStringLiteral("Ödeme yöntemine göre"),
            QStringLiteral("Nakit (4) 2.500 ₺"),
            QStringLiteral("Kart (2) 1.350,50 ₺"),
            QStringLiteral("Havale / EFT (1) 500 ₺"),
            QStringLiteral("Kullanıcıya göre"),
        };
        // The fixed part is compared line by line, in order. The user lines, which wrap, and the
        // last line, which holds the time of printing, are checked separately below.
        QCOMPARE(lines.mid(0, expected.size()), expected);
        // The long name wraps beside its amount.
        const QStringList users = lines.mid(expected.size());
        // The break falls at the hyphen. The amount stays on the first line, and the payment count
        // goes with the rest of the name to the second.
        QCOMPARE(users.mid(0, 2),
                 (QStringList{QStringLiteral("Gülşen İnceoğlu- 3.000 ₺"), QStringLiteral("Karaağaçlı (5)")}));
        QCOMPARE(users.mid(2, 2),
                 (QStringList{QStringLiteral("Şükrü Öztürk (1) 1.000,50 ₺"),
                              QStringLiteral("Silinmiş kullanıcı (1) 350 ₺")}));
        QVERIFY2(lines.last().startsWith(QStringLiteral("Yazdırıldı: ")), qPrintable(lines.last()));

        // An empty day prints its zeros and says there were no payments.
        const DayReport empty = DayReport::fromJson(Json::parse(R"({"date": "2026-12-19"})"));
        const QStringList none = test::readPdf(DayReportPdf::build(empty, QStringLiteral("Usta Terzi"),
                                                                   QDateTime::currentDateTime(), ReceiptPdf::format()))
                                     .texts();
        QVERIFY(none.contains(QStringLiteral("Toplam tahsilat 0 ₺")));
        // The lines are joined first so that the word is found wherever it stands. With nothing
        // cancelled, the whole line is left out instead of printing a zero.
        QVERIFY(!none.join(QLatin1Char(' ')).contains(QStringLiteral("İptal")));
        // Two times, once for each empty breakdown: by method and by user.
        QCOMPARE(none.count(QStringLiteral("Ödeme yok")), 2);

        // The files are written just when this variable names a folder, so an ordinary run needs
        // neither the folder nor pdftoppm.
        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QFile file(dir + QStringLiteral("/day-report.pdf"));
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(pdf);
            // Closing writes out what is still buffered. The converter is a separate process and
            // would otherwise read an incomplete file.
            file.close();
            QCOMPARE(QProcess::execute(QStringLiteral("pdftoppm"),
                                       {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("200"),
                                        QStringLiteral("-singlefile"), file.fileName(),
                                        dir + QStringLiteral("/day-report-roll")}),
                     0);
        }
    }

    void screenshots_data()
    {
        // The row names double as file names for the pictures, so they must stay unique and valid
        // in a path.
        QTest::addColumn<bool>("dark");
        QTest::addColumn<int>("width");
        QTest::newRow("day-report-light-1280") << false << 1280;
        QTest::newRow("day-report-dark-1280") << true << 1280;
        QTest::newRow("day-report-light-420") << false << 420;
        QTest::newRow("day-report-dark-420") << true << 420;
    }
    void screenshots()
    {
        QFETCH(bool, dark);
        QFETCH(int, width);
        // Set before the screen is built, so its widgets are created under the theme being
        // pictured.
        applyLmTheme(dark ? LmBrightness::dark : LmBrightness::light);
        Server s;
        auto works = std::make_shared<test::FakeWorksRepository>();
        WorksScreen screen(works, userWith(true), 0, {}, {}, {});
        screen.setDayReport(s.reports, [](DayReport) -> QCoro::Task<> { co_return; });
        screen.resize(width, 900);
        screen.show();
        QTRY_VERIFY(screen.dayReportButton()->isVisible());
        const QString dir = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        const QString tag = QString::fromLatin1(QTest::currentDataTag());
        if (!dir.isEmpty()) {
            QDir().mkpath(dir);
            QCoreApplication::processEvents();
            // mid(11) cuts the leading "day-report-" from the row name: "day-report-light-1280" is
            // saved as "works-toolbar-light-1280.png".
            QVERIFY(screen.grab().save(dir + QStringLiteral("/works-toolbar-") + tag.mid(11) + QStringLiteral(".png")));
        }
        screen.openDayReport();
        DayReportDialog *dialog = nullptr;
        // The assignment sits inside the condition so that the search is repeated until the dialog
        // exists and the pointer is kept for the steps below.
        QTRY_VERIFY((dialog = screen.window()->findChild<DayReportDialog *>()) != nullptr);
        QTRY_VERIFY(dialog->report().has_value() && !dialog->isLoading());
        QTest::qWait(300); // the dialog's fade-in
        // Everything fits the card's width.
        auto *total = label(dialog, "dayReportTotal");
        // The label's right edge is converted to the dialog's coordinates, which matters most in
        // the rows that are 420 wide.
        QVERIFY(total->mapTo(dialog, QPoint(total->width(), 0)).x() <= dialog->width());
        // The card grew to its content: the last user line shows without scrolling.
        QWidget *last = dialog->findChild<QWidget *>(QStringLiteral("dayReportUser-none"));
        QVERIFY(last && last->isVisible());
        // isVisible stays true for a line scrolled out of sight. The visible region is clipped by
        // the parents, so its full height proves that nothing cuts the line off.
        QTRY_VERIFY(last->visibleRegion().boundingRect().height() == last->height());
        if (!dir.isEmpty())
            QVERIFY(dialog->grab().save(dir + QLatin1Char('/') + tag + QStringLiteral(".png")));
        dialog->reject();
    }
};

// Supplies main() with an application object. The class is declared in a .cpp file, so its
// generated moc code has to be included after it.
QTEST_MAIN(TestDayReport)
#include "test_day_report.moc"
