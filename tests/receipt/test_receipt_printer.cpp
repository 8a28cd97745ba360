// Printer choice and the two-copy print, against a scripted print service.

#include "core/platform/receipt_printer.h"
#include "features/works/presentation/receipt_pdf.h"

#include "pdf_text.h"
#include "support/fake_print_service.h"
#include "support/private_preferences.h"
#include "support/test_await.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

using namespace lumora;
using lumora::test::FakePrintService;

// Runs ReceiptPrinterSetup and ReceiptPdf::print() against a FakePrintService: a test sets its
// printers, answers, paper or listing failure, and then reads from its jobs what was sent. The
// printers() helper below turns short names with marks into such a list and builds the URLs that
// the tests pass to select(). The stored choice lives in QSettings and is the one state the tests
// share, so it is moved to a temporary directory at the start and cleared before each test. The
// last test checks paperFor() alone.
Q_DECLARE_METATYPE(QList<lumora::Printer>)

namespace {

// "name" → not default, available; "*name" → default; "name!" → not available.
QList<Printer> printers(const QStringList &entries)
{
    QList<Printer> list;
    // The entry is taken by value because its marks are cut off below.
    for (QString entry : entries) {
        Printer p;
        // Both marks are read before they are removed. "*Main!" becomes the default printer Main,
        // not available.
        p.isDefault = entry.startsWith(QLatin1Char('*'));
        p.available = !entry.endsWith(QLatin1Char('!'));
        entry.remove(QLatin1Char('*')).remove(QLatin1Char('!'));
        p.name = entry;
        // Built from the name without its marks, so a test can store a choice by appending the
        // plain name to the same prefix.
        p.url = QStringLiteral("ipp://localhost/printers/") + entry;
        list.append(p);
    }
    return list;
}

QStringList names(const QList<Printer> &list)
{
    QStringList out;
    for (const Printer &p : list)
        out << p.name;
    return out;
}

// Carries no due date, address or phone; the tests here look at job names, copy labels and
// positions, not at the full text.
WorkDetail sampleWork()
{
    return WorkDetail::fromJson(Json::parse(R"({
        "id": 9, "receipt_no": "2612-0001", "customer_name": "Ali Veli", "total": 300, "paid": 100,
        "created_at": "2026-03-05T10:00:00",
        "items": [{"id": 1, "name": "Paça", "qty": 2, "price": 150}],
        "shop": {"name": "Usta Terzi"}
    })"));
}

} // namespace

// The tests compare what the fake service received, so they need neither a scheduler nor a real
// printer.
class TestReceiptPrinter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settingsDir;

private Q_SLOTS:
    // Without a directory of its own, the clear() in init() would empty the preferences of whoever
    // runs the tests.
    void initTestCase()
    {
        QVERIFY(m_settingsDir.isValid());
        test::keepPreferencesIn(m_settingsDir.path());
    }
    // Qt Test calls this before each test and before each data row, so a choice stored by one row
    // cannot decide the next.
    void init() { QSettings().clear(); }

    // Xprinter leads because it is the default, although its name sorts near the end. Brother is
    // offline but keeps its place by name, since list() does not filter. A comparison by character
    // code would put the capitals B and E before alpha.
    void listSortsDefaultFirstThenNameIgnoringCase()
    {
        FakePrintService service;
        service.printerList = printers({QStringLiteral("zebra"), QStringLiteral("Brother!"),
                                        QStringLiteral("*Xprinter"), QStringLiteral("alpha"), QStringLiteral("Epson")});
        const auto outcome = test::await(ReceiptPrinterSetup(service).list());
        QVERIFY(bool(outcome));
        QCOMPARE(names(*outcome.value),
                 (QStringList{QStringLiteral("Xprinter"), QStringLiteral("alpha"), QStringLiteral("Brother"),
                              QStringLiteral("Epson"), QStringLiteral("zebra")}));
    }

    // The rows walk down the order of choice: the stored printer if it is available, then the
    // default if it is available, then the first available one by name, then none.
    void resolve_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected"); // empty: none

        const QString none;
        QTest::newRow("stored and available") << QStringList{QStringLiteral("*Main"), QStringLiteral("Receipt")}
                                              << QStringLiteral("Receipt") << QStringLiteral("Receipt");
        // Alpha is available and sorts first, so getting Main proves that the default comes before
        // the order by name.
        QTest::newRow("stored but offline: the default")
            << QStringList{QStringLiteral("Alpha"), QStringLiteral("*Main"), QStringLiteral("Receipt!")}
            << QStringLiteral("Receipt") << QStringLiteral("Main");
        QTest::newRow("stored but gone: the default") << QStringList{QStringLiteral("Alpha"), QStringLiteral("*Main")}
                                                      << QStringLiteral("Receipt") << QStringLiteral("Main");
        // The candidates left are zeta, Beta and alpha. Ignoring case, alpha is first; by
        // character code it would be Beta.
        QTest::newRow("stored offline, default offline: first available by name")
            << QStringList{QStringLiteral("zeta"), QStringLiteral("*Main!"), QStringLiteral("Receipt!"),
                           QStringLiteral("Beta"), QStringLiteral("alpha")}
            << QStringLiteral("Receipt") << QStringLiteral("alpha");
        QTest::newRow("nothing stored: the default")
            << QStringList{QStringLiteral("alpha"), QStringLiteral("*Main")} << none << QStringLiteral("Main");
        // With case ignored, bravo comes before Charlie, although a capital C has the lower
        // character code.
        QTest::newRow("nothing stored, default offline: first by name, case ignored")
            << QStringList{QStringLiteral("Charlie"), QStringLiteral("*Main!"), QStringLiteral("bravo")} << none
            << QStringLiteral("bravo");
        // The stored printer exists but is offline, as is the default, so nothing may be chosen;
        // an offline printer is not used as a last resort.
        QTest::newRow("nothing available")
            << QStringList{QStringLiteral("*Main!"), QStringLiteral("Other!")} << QStringLiteral("Other") << none;
        QTest::newRow("no printers at all") << QStringList{} << none << none;
    }
    void resolve()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        FakePrintService service;
        service.printerList = printers(entries);
        ReceiptPrinterSetup setup(service);
        // For rows without a stored choice select() is not called at all, so the key is really
        // absent and not stored as empty.
        if (!stored.isEmpty())
            setup.select(QStringLiteral("ipp://localhost/printers/") + stored);
        const auto outcome = test::await(setup.resolve());
        QVERIFY(bool(outcome));
        const std::optional<Printer> chosen = *outcome.value;
        // No printer is mapped to an empty name, which matches the empty expected value of the
        // rows without a result.
        QCOMPARE(chosen ? chosen->name : QString(), expected);
        // Resolving never rewrites the stored choice.
        QCOMPARE(setup.selectedUrl().value_or(QString()),
                 stored.isEmpty() ? QString() : QStringLiteral("ipp://localhost/printers/") + stored);
    }

    // Follows the settings key through its life: absent at first, written by select(), removed by
    // nullopt. The key's name is spelled out here, so renaming it in the code, which would lose
    // choices already stored, fails this test.
    void selectStoresAndNoneRemovesTheKey()
    {
        FakePrintService service;
        ReceiptPrinterSetup setup(service);
        QCOMPARE(setup.selectedUrl(), std::nullopt);
        setup.select(QStringLiteral("ipp://localhost/printers/Receipt"));
        QCOMPARE(QSettings().value(QStringLiteral("receipt_printer_url")).toString(),
                 QStringLiteral("ipp://localhost/printers/Receipt"));
        QCOMPARE(setup.selectedUrl(), std::optional<QString>(QStringLiteral("ipp://localhost/printers/Receipt")));
        setup.select(std::nullopt);
        QVERIFY(!QSettings().contains(QStringLiteral("receipt_printer_url")));
        QCOMPARE(setup.selectedUrl(), std::nullopt);
        // The key is already gone at this point, so an empty URL must not create it again with an
        // empty value.
        setup.select(QString());
        QVERIFY(!QSettings().contains(QStringLiteral("receipt_printer_url")));
    }

    // One print gives two jobs on the stored printer, the customer's copy first and then the
    // shop's, and each document opens with the label of its own copy.
    void printMakesTwoCopiesInOrder()
    {
        FakePrintService service;
        service.printerList = printers({QStringLiteral("*Main"), QStringLiteral("Receipt")});
        ReceiptPrinterSetup setup(service);
        setup.select(QStringLiteral("ipp://localhost/printers/Receipt"));

        const auto outcome = test::await(ReceiptPdf::print(sampleWork(), setup));
        QVERIFY(bool(outcome));
        QCOMPARE(service.jobs.size(), 2);
        QCOMPARE(service.jobs[0].name, QStringLiteral("Fiş 2612-0001 - MÜŞTERİ NÜSHASI"));
        QCOMPARE(service.jobs[1].name, QStringLiteral("Fiş 2612-0001 - İŞYERİ NÜSHASI"));
        for (int i = 0; i < 2; ++i) {
            const auto &job = service.jobs[i];
            QCOMPARE(job.printer.name, QStringLiteral("Receipt"));
            // The job asks for the default receipt width; the page built for it is measured
            // separately below.
            QCOMPARE(job.requested.width, ReceiptPdf::format().width);
            const test::PdfText text = test::readPdf(job.pdf);
            QCOMPARE(text.lines.first().text(), ReceiptPdf::copyLabels()[i]);
            QVERIFY(std::abs(text.pageWidth - 80 * PageFormat::mm) <= 0.5);
        }
    }

    void printLaysOutOnThePrintersPaper()
    {
        FakePrintService service;
        service.printerList = printers({QStringLiteral("*Narrow")});
        // The fake service offers this paper in place of the requested one. It has no margins, so
        // the ones in the result come from fitTo().
        service.paper = PageFormat{58 * PageFormat::mm, 200 * PageFormat::mm, 0, 0, 0, 0};
        QVERIFY(bool(test::await(ReceiptPdf::print(sampleWork(), ReceiptPrinterSetup(service)))));
        QCOMPARE(service.jobs.size(), 2);
        const test::PdfText text = test::readPdf(service.jobs[0].pdf);
        QVERIFY(std::abs(text.pageWidth - 58 * PageFormat::mm) <= 0.5);
        // fitTo: 2 mm from the left and from the right of a 58 mm roll.
        const double right = 56 * PageFormat::mm;
        // The total is printed flush right, so the end of its line shows where the printed area
        // ends: 56 mm, about 158.7 pt.
        QVERIFY(std::abs(text.lines[text.find(QStringLiteral("TOPLAM"))].xMax() - right) < 1.5);
    }

    // The answers are what the fake service returns for the jobs in turn. The jobs column counts
    // attempts, so a refused copy is included.
    void printFailures_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<int>("jobs");
        QTest::addColumn<QString>("error");

        // The second answer would be a success, so a print that carried on after the refusal would
        // show up as a second job.
        QTest::newRow("first copy refused: no second job")
            << QStringList{QStringLiteral("*Main")} << QList<bool>{false, true} << 1
            << QStringLiteral("Yazdırma yazıcı tarafından iptal edildi.");
        // The first copy is already out when the second is refused; the print as a whole must
        // still be reported as failed.
        QTest::newRow("second copy refused") << QStringList{QStringLiteral("*Main")} << QList<bool>{true, false} << 2
                                             << QStringLiteral("Yazdırma yazıcı tarafından iptal edildi.");
        // Without an available printer no job is sent, so there are no answers to give, and the
        // error is a different one from a refusal.
        QTest::newRow("no available printer: nothing printed")
            << QStringList{QStringLiteral("*Main!"), QStringLiteral("Other!")} << QList<bool>{} << 0
            << QStringLiteral("Kullanılabilir yazıcı bulunamadı.");
        QTest::newRow("no printer at all")
            << QStringList{} << QList<bool>{} << 0 << QStringLiteral("Kullanılabilir yazıcı bulunamadı.");
    }
    void printFailures()
    {
        QFETCH(QStringList, entries);
        QFETCH(QList<bool>, answers);
        QFETCH(int, jobs);
        QFETCH(QString, error);
        FakePrintService service;
        service.printerList = printers(entries);
        service.answers = answers;
        const auto outcome = test::await(ReceiptPdf::print(sampleWork(), ReceiptPrinterSetup(service)));
        QVERIFY(!bool(outcome));
        const std::optional<PrinterError> e = outcome.errorAs<PrinterError>();
        QVERIFY(e);
        QCOMPARE(e->message(), error);
        QCOMPARE(service.jobs.size(), jobs);
    }

    // An error while listing has to reach the caller of print() as a PrinterError, before any job
    // is sent.
    void serviceErrorReachesTheCaller()
    {
        FakePrintService service;
        service.failListing = true;
        const auto outcome = test::await(ReceiptPdf::print(sampleWork(), ReceiptPrinterSetup(service)));
        QVERIFY(!bool(outcome));
        QVERIFY(outcome.errorAs<PrinterError>().has_value());
        QCOMPARE(service.jobs.size(), 0);
    }

    // The same setup object prints twice with a new choice in between, so a choice remembered from
    // the first print would be noticed.
    void choiceIsReadAfreshOnEveryPrint()
    {
        FakePrintService service;
        service.printerList = printers({QStringLiteral("*Main"), QStringLiteral("Receipt")});
        ReceiptPrinterSetup setup(service);
        QVERIFY(bool(test::await(ReceiptPdf::print(sampleWork(), setup))));
        setup.select(QStringLiteral("ipp://localhost/printers/Receipt"));
        QVERIFY(bool(test::await(ReceiptPdf::print(sampleWork(), setup))));
        QCOMPARE(service.jobs.size(), 4);
        // Each print adds two jobs, so index 1 is the last one before the change and index 2 the
        // first one after it.
        QCOMPARE(service.jobs[1].printer.name, QStringLiteral("Main"));
        QCOMPARE(service.jobs[2].printer.name, QStringLiteral("Receipt"));
    }

    void paperForKeepsReceiptsOffWideSheets_data()
    {
        QTest::addColumn<double>("reportedMm");
        QTest::addColumn<double>("expectedMm");
        QTest::newRow("58 mm roll") << 58.0 << 58.0;
        QTest::newRow("80 mm roll") << 80.0 << 80.0;
        // A sheet this wide is not a roll, so the requested 80 mm is kept and the receipt is not
        // spread over 210 mm.
        QTest::newRow("A4 sheet") << 210.0 << 80.0;
        // Zero stands for a printer that reports no paper; the test then passes an empty optional,
        // not a format of width 0.
        QTest::newRow("nothing reported") << 0.0 << 80.0;
    }
    void paperForKeepsReceiptsOffWideSheets()
    {
        QFETCH(double, reportedMm);
        QFETCH(double, expectedMm);
        const PageFormat requested{80 * PageFormat::mm, PageFormat::unbounded, 0, 0, 0, 0};
        std::optional<PageFormat> reported;
        if (reportedMm > 0)
            reported = PageFormat{reportedMm * PageFormat::mm, 297 * PageFormat::mm, 3, 3, 3, 3};
        QCOMPARE(paperFor(requested, reported).width, expectedMm * PageFormat::mm);
    }
};

QTEST_MAIN(TestReceiptPrinter)
#include "test_receipt_printer.moc"
