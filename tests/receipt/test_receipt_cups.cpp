// Real printing: a private CUPS scheduler on a loopback port with raw queues that swallow the
// data, jobs read back with ipptool, the submitted documents kept in the spool for inspection.

#include "core/platform/cups_print_service.h"
#include "core/platform/qprinter_print_service.h"
#include "core/platform/receipt_printer.h"
#include "features/works/presentation/receipt_pdf.h"

#include "pdf_text.h"
#include "support/private_cups.h"
#include "support/private_preferences.h"
#include "support/test_await.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

using namespace lumora;

namespace {

// Sends receipts through CupsPrintService and QPrinterPrintService to a scheduler started for this
// run, then checks the queues and the spooled documents. The scheduler and the stored printer
// choice are shared by the whole class and are not reset between tests, and Qt Test runs the slots
// in the order they are declared. Later tests build on earlier ones: the two jobs left on Fis are
// counted again, and Red keeps refusing once a test has made it do so. The last test makes Fis
// refuse as well, so a test that prints there has to stand before it.
WorkDetail sampleWork()
{
    return WorkDetail::fromJson(Json::parse(R"({
        "id": 9, "receipt_no": "2612-0001", "customer_name": "Ali Veli", "total": 300, "paid": 100,
        "created_at": "2026-03-05T10:00:00", "due_date": "2026-03-08",
        "items": [{"id": 1, "name": "Paça kısaltma", "qty": 2, "price": 150}],
        "shop": {"name": "Usta Terzi", "phone": "0216 555 11 22"}
    })"));
}

// Reports the queues as the scheduler does, then has `queue` start refusing jobs before the
// first one arrives: the race between choosing a printer and sending to it.
class RefuseAfterListing : public CupsPrintService
{
public:
    // Runs after the base class has its answer and before the caller sees it; when left empty, the
    // listing is passed on unchanged.
    std::function<void()> afterListing;

    // The list is held in a local before the callback runs, so the caller still gets the queue as
    // available although the scheduler already refuses its jobs.
    QCoro::Task<QList<Printer>> printers() override
    {
        QList<Printer> list = co_await CupsPrintService::printers();
        if (afterListing)
            afterListing();
        co_return list;
    }
};

} // namespace

// One scheduler serves the whole class, so the tests measure either against a known earlier state
// or against a count taken at their start.
class TestReceiptCups : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir{QStringLiteral(LUMORA_CUPS_WORK_DIR "/cups-XXXXXX")};
    // Declared after m_dir and therefore destroyed before it, while the directory the scheduler
    // was started in still exists.
    test::PrivateCups m_cups;
    CupsPrintService m_service;

    QString url(const QString &queue) const { return m_cups.url(queue); }
    // Finished jobs are included: the two copies on Fis are still counted after they have
    // completed.
    QList<test::CupsJob> jobs(const QString &queue) const { return m_cups.jobs(queue); }
    bool runOk(const QString &name, const QStringList &args) const { return m_cups.runOk(name, args); }

private Q_SLOTS:
    // The order matters. QSettings().clear() empties whatever store is current at that moment, so
    // the preferences are moved to the temporary directory first. The scheduler has to run before
    // queues can be added to it.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        test::keepPreferencesIn(m_dir.path());
        QSettings().clear();

        // An empty string means the start succeeded; otherwise the text says what went wrong and
        // becomes the test's message.
        const QString failure = m_cups.startWithTools(m_dir.path());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // Fis: the default receipt queue; Ofis: stopped; Red: will refuse jobs.
        QVERIFY(m_cups.addQueue(QStringLiteral("Fis"), QStringLiteral("Fiş Yazıcısı")));
        QVERIFY(m_cups.addQueue(QStringLiteral("Ofis")));
        QVERIFY(m_cups.addQueue(QStringLiteral("Red")));
        // Makes Fis the scheduler's default, which the service has to report as isDefault and
        // which later serves as the fallback for a stopped choice.
        QVERIFY(runOk(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("Fis")}));
        // cupsdisable stops the queue from printing, while cupsreject, used further down, makes a
        // queue turn new jobs away. Either state has to make a printer unavailable.
        QVERIFY(runOk(QStringLiteral("cupsdisable"), {QStringLiteral("Ofis")}));
    }

    void cleanupTestCase() { m_cups.stop(); }

    void listsTheQueues()
    {
        const auto outcome = test::await(ReceiptPrinterSetup(m_service).list());
        QVERIFY(outcome);
        const QList<Printer> list = *outcome.value;
        QCOMPARE(list.size(), 3);
        // The two flags are isDefault and then available. Ofis below is neither, and Red is
        // available because it does not refuse jobs until a later test.
        QCOMPARE(list[0], (Printer{url(QStringLiteral("Fis")), QStringLiteral("Fiş Yazıcısı"), true, true}));
        QCOMPARE(list[1], (Printer{url(QStringLiteral("Ofis")), QStringLiteral("Ofis"), false, false}));
        QCOMPARE(list[2], (Printer{url(QStringLiteral("Red")), QStringLiteral("Red"), false, true}));
    }

    // Ofis is stored but stopped, so resolving falls back to the default, Fis. Both copies must go
    // there, in the order of copyLabels(), and nothing may reach Ofis.
    void printsTwoCopiesOnTheDefaultWhenTheStoredOneIsStopped()
    {
        ReceiptPrinterSetup setup(m_service);
        setup.select(url(QStringLiteral("Ofis")));
        const auto outcome = test::await(ReceiptPdf::print(sampleWork(), setup));
        QVERIFY2(bool(outcome),
                 outcome.errorAs<PrinterError>() ? qPrintable(outcome.errorAs<PrinterError>()->message()) : "");

        // The scheduler works on jobs after accepting them, so the test waits for two completed
        // ones before it reads their names and documents.
        const QList<test::CupsJob> done = m_cups.waitForCompleted(QStringLiteral("Fis"), 2);
        QCOMPARE(done.size(), 2);
        QCOMPARE(done[0].name, QStringLiteral("Fiş 2612-0001 - MÜŞTERİ NÜSHASI"));
        QCOMPARE(done[1].name, QStringLiteral("Fiş 2612-0001 - İŞYERİ NÜSHASI"));
        QVERIFY(jobs(QStringLiteral("Ofis")).isEmpty());
        for (int i = 0; i < 2; ++i) {
            const test::PdfText text = test::readPdf(m_cups.spooledDocument(done[i].id));
            // 80 mm is 226.77 pt; a page box in whole points is 227, which is 0.23 off and within
            // the half point allowed.
            QVERIFY2(std::abs(text.pageWidth - 80 * PageFormat::mm) <= 0.5,
                     qPrintable(QString::number(text.pageWidth)));
            QVERIFY(!text.lines.isEmpty());
            QCOMPARE(text.lines.first().text(), ReceiptPdf::copyLabels()[i]);
        }
        QVERIFY(setup.selectedUrl() == url(QStringLiteral("Ofis"))); // the stored choice stays
    }

    // Red is still accepting when it is chosen and refuses by the time the first copy arrives. The
    // refusal has to end the print with an error, without a second copy and without falling back
    // to another printer.
    void refusedFirstCopyStopsThePrint()
    {
        ReceiptPrinterSetup(m_service).select(url(QStringLiteral("Red")));
        RefuseAfterListing service;
        // A QVERIFY that fails here returns from the lambda alone; the test is marked as failed,
        // but the print still goes on.
        service.afterListing = [this] { QVERIFY(runOk(QStringLiteral("cupsreject"), {QStringLiteral("Red")})); };
        const auto outcome = test::await(ReceiptPdf::print(sampleWork(), ReceiptPrinterSetup(service)));
        QVERIFY(!outcome);
        QVERIFY(outcome.errorAs<PrinterError>());
        QCOMPARE(outcome.errorAs<PrinterError>()->message(),
                 QStringLiteral("Yazdırma yazıcı tarafından iptal edildi."));
        QVERIFY(jobs(QStringLiteral("Red")).isEmpty());
        // The two are the copies from printsTwoCopiesOnTheDefaultWhenTheStoredOneIsStopped(), so
        // this number depends on what ran before.
        QCOMPARE(jobs(QStringLiteral("Fis")).size(), 2); // nothing went elsewhere
    }

    // Separates two outcomes at the service level: a queue that refuses gives a successful outcome
    // holding false, while a queue that does not exist gives a PrinterError. Red refuses here
    // because the previous test left it that way.
    void serviceReportsARefusalAsFalse()
    {
        PrintJob job;
        job.name = QStringLiteral("Fiş 1 - MÜŞTERİ NÜSHASI");
        job.format = ReceiptPdf::format();
        // The layout is a callback because the paper is known to the service, not to the job;
        // fitTo() turns that paper into the receipt's margins.
        job.pdf
            = [](const PageFormat &f) { return ReceiptPdf::build(sampleWork(), std::nullopt, ReceiptPdf::fitTo(f)); };
        const auto outcome = test::await(
            m_service.print(Printer{url(QStringLiteral("Red")), QStringLiteral("Red"), false, true}, job));
        QVERIFY(outcome);
        QCOMPARE(*outcome.value, false);

        const auto gone = test::await(
            m_service.print(Printer{url(QStringLiteral("Yok")), QStringLiteral("Yok"), false, true}, job));
        QVERIFY(!gone);
        QVERIFY(gone.errorAs<PrinterError>());
    }

    // Empty bytes from the layout callback mean that there is no document. Fis is accepting at
    // this point, so the error comes from the layout, and it must not be reported as false, which
    // would read as a refusal by the printer.
    void aLayoutThatFailsIsNotARefusal()
    {
        PrintJob job;
        job.name = QStringLiteral("Fiş 1 - MÜŞTERİ NÜSHASI");
        job.format = ReceiptPdf::format();
        job.pdf = [](const PageFormat &) { return QByteArray(); };
        const auto outcome
            = test::await(m_service.print(Printer{url(QStringLiteral("Fis")), QStringLiteral("Fis"), true, true}, job));
        QVERIFY(!outcome);
        QVERIFY(outcome.errorAs<PrinterError>());
        QVERIFY(outcome.errorAs<PrinterError>()->message().startsWith(QStringLiteral("Fiş hazırlanamadı")));
    }

    // The spooler path (Windows): the list and the painting, which opens the printer and spools
    // the job, run off the UI thread; here Qt's printer support reaches the same scheduler.
    void qprinterServiceWorksOffTheUiThread()
    {
        QThread *listedOn = nullptr;
        // The lister is injected so that it can record its thread. The printer's url is the bare
        // queue name here, unlike the m_cups.url() form used with CupsPrintService.
        QPrinterPrintService service([&listedOn] {
            listedOn = QThread::currentThread();
            return QList<Printer>{Printer{QStringLiteral("Fis"), QStringLiteral("Fiş Yazıcısı"), true, true}};
        });
        const auto listed = test::await(service.printers());
        QVERIFY(listed);
        QCOMPARE(listed.value->size(), 1);
        QVERIFY(listedOn && listedOn != QThread::currentThread());

        // Earlier tests have left completed jobs on Fis, so the test expects one more than this
        // count instead of a fixed number.
        const int before = m_cups.jobs(QStringLiteral("Fis"), QStringLiteral("completed")).size();
        QThread *paintedOn = nullptr;
        PrintJob job;
        job.name = QStringLiteral("Fiş 2612-0001 - MÜŞTERİ NÜSHASI");
        job.format = ReceiptPdf::format();
        // This service is given paint instead of pdf: the receipt is drawn straight onto the
        // printer device, with no PDF bytes passed in between.
        job.paint = [&paintedOn](QPagedPaintDevice &device, const PageFormat &paper) {
            paintedOn = QThread::currentThread();
            return ReceiptPdf::paint(device, sampleWork(), QStringLiteral("MÜŞTERİ NÜSHASI"), ReceiptPdf::fitTo(paper));
        };
        const auto printed = test::await(service.print(listed.value->first(), job));
        QVERIFY(printed);
        QVERIFY(*printed.value);
        QVERIFY(paintedOn && paintedOn != QThread::currentThread());
        const QList<test::CupsJob> done = m_cups.waitForCompleted(QStringLiteral("Fis"), before + 1);
        QCOMPARE(done.size(), before + 1);

        // A printer that is gone, and a spooler that cannot be asked, are errors with their text.
        const auto gone
            = test::await(service.print(Printer{QStringLiteral("Yok"), QStringLiteral("Yok"), false, true}, job));
        QVERIFY(gone.errorAs<PrinterError>());
        QCOMPARE(gone.errorAs<PrinterError>()->message(), QStringLiteral("Yazıcı bulunamadı: Yok"));
        // The return type is spelled out because a lambda that does nothing but throw would
        // otherwise be deduced as returning void.
        QPrinterPrintService broken(
            []() -> QList<Printer> { throw std::runtime_error("Yazıcılar listelenemedi (1722)."); });
        const auto failed = test::await(broken.printers());
        QVERIFY(failed.errorAs<PrinterError>());
        QCOMPARE(failed.errorAs<PrinterError>()->message(), QStringLiteral("Yazıcılar listelenemedi (1722)."));
    }

    // Once Fis refuses, no queue is left: Ofis has been stopped since initTestCase(), and Red,
    // still the stored choice, has refused since refusedFirstCopyStopsThePrint(). The job count on
    // Fis must stay as it was.
    void noAvailablePrinter()
    {
        const qsizetype before = jobs(QStringLiteral("Fis")).size();
        QVERIFY(runOk(QStringLiteral("cupsreject"), {QStringLiteral("Fis")}));
        const auto outcome = test::await(ReceiptPdf::print(sampleWork(), ReceiptPrinterSetup(m_service)));
        QVERIFY(!outcome);
        QVERIFY(outcome.errorAs<PrinterError>());
        QCOMPARE(outcome.errorAs<PrinterError>()->message(), QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
        QCOMPARE(jobs(QStringLiteral("Fis")).size(), before);
    }
};

QTEST_MAIN(TestReceiptCups)
#include "test_receipt_cups.moc"
