// Real printing: a private CUPS scheduler on a loopback port with raw queues that swallow the
// data, jobs read back with ipptool, the submitted documents kept in the spool for inspection.

#include "core/platform/cups_print_service.h"
#include "core/platform/receipt_printer.h"
#include "features/works/presentation/receipt_pdf.h"

#include "pdf_text.h"
#include "support/test_await.h"

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/prctl.h>

#include <csignal>

using namespace lumora;

namespace {

struct CupsJob
{
    int id = 0;
    QString name;
    QString state;
};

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
    std::function<void()> afterListing;

    QCoro::Task<QList<Printer>> printers() override
    {
        QList<Printer> list = co_await CupsPrintService::printers();
        if (afterListing)
            afterListing();
        co_return list;
    }
};

} // namespace

class TestReceiptCups : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir{QStringLiteral(LUMORA_CUPS_WORK_DIR "/cups-XXXXXX")};
    QProcess m_cupsd;
    int m_port = 0;
    CupsPrintService m_service;

    QString tool(const QString &name) const
    {
        return QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin"),
                                                     QStringLiteral("/sbin"), QStringLiteral("/bin")});
    }

    // Runs a CUPS command-line tool against the private scheduler; returns stdout + stderr.
    QString run(const QString &name, const QStringList &args, int *exitCode = nullptr) const
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        p.start(tool(name), args);
        p.waitForFinished(30000);
        if (exitCode)
            *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
        return QString::fromUtf8(p.readAll());
    }

    bool runOk(const QString &name, const QStringList &args) const
    {
        int code = 0;
        const QString out = run(name, args, &code);
        if (code != 0)
            qWarning().noquote() << name << args << "failed:" << out;
        return code == 0;
    }

    QString url(const QString &queue) const
    {
        return QStringLiteral("ipp://localhost:%1/printers/%2").arg(m_port).arg(queue);
    }

    // Every job of a queue (which: "completed", "not-completed" or "all"), oldest first.
    QList<CupsJob> jobs(const QString &queue, const QString &which = QStringLiteral("all")) const
    {
        const QString testFile = m_dir.filePath(QStringLiteral("get-jobs.test"));
        QFile f(testFile);
        if (f.open(QIODevice::WriteOnly)) {
            f.write(QStringLiteral("{\n OPERATION Get-Jobs\n GROUP operation-attributes-tag\n"
                                   " ATTR charset attributes-charset utf-8\n"
                                   " ATTR naturalLanguage attributes-natural-language en\n"
                                   " ATTR uri printer-uri $uri\n"
                                   " ATTR name requesting-user-name test\n"
                                   " ATTR keyword which-jobs %1\n"
                                   " ATTR keyword requested-attributes job-id,job-name,job-state\n}\n")
                        .arg(which)
                        .toUtf8());
            f.close();
        }
        const QString out = run(QStringLiteral("ipptool"),
                                {QStringLiteral("-tv"),
                                 QStringLiteral("ipp://127.0.0.1:%1/printers/%2").arg(m_port).arg(queue), testFile});
        // Job groups of the response are split by "-- separator --"; attributes come in any order.
        QList<CupsJob> list;
        const qsizetype received = out.indexOf(QLatin1String("RECEIVED:"));
        if (received < 0)
            return list;
        static const QRegularExpression attr(QStringLiteral(R"re(^\s*(job-id|job-name|job-state) \([^)]*\) = (.*)$)re"));
        for (const QString &group : out.mid(received).split(QLatin1String("-- separator --"))) {
            CupsJob job;
            for (const QString &line : group.split(QLatin1Char('\n'))) {
                const auto m = attr.match(line);
                if (!m.hasMatch())
                    continue;
                if (m.captured(1) == QLatin1String("job-id"))
                    job.id = m.captured(2).toInt();
                else if (m.captured(1) == QLatin1String("job-name"))
                    job.name = m.captured(2);
                else
                    job.state = m.captured(2);
            }
            if (job.id > 0)
                list.append(job);
        }
        std::sort(list.begin(), list.end(), [](const CupsJob &a, const CupsJob &b) { return a.id < b.id; });
        return list;
    }

    QList<CupsJob> waitForCompleted(const QString &queue, int count) const
    {
        QElapsedTimer timer;
        timer.start();
        QList<CupsJob> done;
        while (timer.elapsed() < 20000) {
            done = jobs(queue, QStringLiteral("completed"));
            if (done.size() >= count)
                break;
            QThread::msleep(100);
        }
        return done;
    }

    // The document CUPS received for a job (kept by PreserveJobFiles).
    QByteArray spooledDocument(int jobId) const
    {
        QFile f(m_dir.filePath(QStringLiteral("spool/d%1-001").arg(jobId, 5, 10, QLatin1Char('0'))));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *name : {"cupsd", "lpadmin", "lpstat", "cupsreject", "cupsdisable", "cancel", "ipptool"})
            QVERIFY2(!tool(QString::fromLatin1(name)).isEmpty(),
                     qPrintable(QStringLiteral("%1 is missing (scripts/bootstrap installs it)").arg(QString::fromLatin1(name))));
        QVERIFY(m_dir.isValid());
        QCoreApplication::setOrganizationName(QStringLiteral("Lumora"));
        QCoreApplication::setApplicationName(QStringLiteral("Lumora"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
        QSettings().clear();

        {
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
            m_port = probe.serverPort();
        }
        const QString root = m_dir.path();
        for (const char *sub : {"spool", "cache", "state", "logs"})
            QVERIFY(QDir(root).mkpath(QString::fromLatin1(sub)));
        QFile conf(root + QStringLiteral("/cupsd.conf"));
        QVERIFY(conf.open(QIODevice::WriteOnly));
        // Open to anyone on loopback: a throw-away scheduler for this test only.
        conf.write(QStringLiteral("Listen 127.0.0.1:%1\nLogLevel warn\nWebInterface No\nBrowsing No\n"
                                  "DefaultAuthType None\nPreserveJobFiles Yes\nMaxJobs 0\n"
                                  "<Location />\n Order allow,deny\n Allow all\n</Location>\n"
                                  "<Policy default>\n JobPrivateAccess all\n JobPrivateValues none\n"
                                  " SubscriptionPrivateAccess all\n SubscriptionPrivateValues none\n"
                                  " <Limit All>\n  Order allow,deny\n  Allow all\n </Limit>\n</Policy>\n")
                       .arg(m_port)
                       .toUtf8());
        conf.close();
        QFile files(root + QStringLiteral("/cups-files.conf"));
        QVERIFY(files.open(QIODevice::WriteOnly));
        files.write(QStringLiteral("FileDevice Yes\nServerRoot %1\nRequestRoot %1/spool\nCacheDir %1/cache\n"
                                   "StateDir %1/state\nTempDir %1/spool\nErrorLog %1/logs/error_log\n"
                                   "AccessLog %1/logs/access_log\nPageLog %1/logs/page_log\n")
                        .arg(root)
                        .toUtf8());
        files.close();

        // libcups (in every thread) and the command-line tools talk to this scheduler only.
        qputenv("CUPS_SERVER", QStringLiteral("127.0.0.1:%1").arg(m_port).toUtf8());
        qputenv("HOME", root.toUtf8()); // no personal lpoptions
        m_cupsd.setProcessChannelMode(QProcess::MergedChannels);
        // The scheduler goes with this process even when a timeout kills it.
        m_cupsd.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
        m_cupsd.start(tool(QStringLiteral("cupsd")),
                      {QStringLiteral("-f"), QStringLiteral("-c"), root + QStringLiteral("/cupsd.conf"),
                       QStringLiteral("-s"), root + QStringLiteral("/cups-files.conf")});
        QVERIFY(m_cupsd.waitForStarted());

        // lpstat -r exits 0 even when the scheduler is down: wait for its words instead.
        QElapsedTimer timer;
        timer.start();
        bool running = false;
        while (!running && timer.elapsed() < 20000 && m_cupsd.state() == QProcess::Running) {
            running = run(QStringLiteral("lpstat"), {QStringLiteral("-r")}).contains(QLatin1String("is running"));
            if (!running)
                QThread::msleep(100);
        }
        QVERIFY2(running, qPrintable(QString::fromUtf8(m_cupsd.readAll())));

        // Fis: the default receipt queue; Ofis: stopped; Red: will refuse jobs.
        for (const char *queue : {"Fis", "Ofis", "Red"})
            QVERIFY(runOk(QStringLiteral("lpadmin"), {QStringLiteral("-p"), QString::fromLatin1(queue), QStringLiteral("-E"),
                                                      QStringLiteral("-v"), QStringLiteral("file:///dev/null")}));
        QVERIFY(runOk(QStringLiteral("lpadmin"), {QStringLiteral("-p"), QStringLiteral("Fis"), QStringLiteral("-D"),
                                                  QStringLiteral("Fiş Yazıcısı")}));
        QVERIFY(runOk(QStringLiteral("lpadmin"), {QStringLiteral("-d"), QStringLiteral("Fis")}));
        QVERIFY(runOk(QStringLiteral("cupsdisable"), {QStringLiteral("Ofis")}));
    }

    void cleanupTestCase()
    {
        if (m_cupsd.state() == QProcess::Running) {
            run(QStringLiteral("cancel"), {QStringLiteral("-a"), QStringLiteral("-x")});
            m_cupsd.terminate();
            if (!m_cupsd.waitForFinished(10000))
                m_cupsd.kill();
            m_cupsd.waitForFinished(5000);
        }
    }

    void listsTheQueues()
    {
        const auto outcome = test::await(ReceiptPrinterSetup(m_service).list());
        QVERIFY(outcome);
        const QList<Printer> list = *outcome.value;
        QCOMPARE(list.size(), 3);
        QCOMPARE(list[0], (Printer{url(QStringLiteral("Fis")), QStringLiteral("Fiş Yazıcısı"), true, true}));
        QCOMPARE(list[1], (Printer{url(QStringLiteral("Ofis")), QStringLiteral("Ofis"), false, false}));
        QCOMPARE(list[2], (Printer{url(QStringLiteral("Red")), QStringLiteral("Red"), false, true}));
    }

    void printsTwoCopiesOnTheDefaultWhenTheStoredOneIsStopped()
    {
        ReceiptPrinterSetup setup(m_service);
        setup.select(url(QStringLiteral("Ofis")));
        const auto outcome = test::await(ReceiptPdf::print(sampleWork(), setup));
        QVERIFY2(bool(outcome), outcome.errorAs<PrinterError>() ? qPrintable(outcome.errorAs<PrinterError>()->message()) : "");

        const QList<CupsJob> done = waitForCompleted(QStringLiteral("Fis"), 2);
        QCOMPARE(done.size(), 2);
        QCOMPARE(done[0].name, QStringLiteral("Fiş 2612-0001 - MÜŞTERİ NÜSHASI"));
        QCOMPARE(done[1].name, QStringLiteral("Fiş 2612-0001 - İŞYERİ NÜSHASI"));
        QVERIFY(jobs(QStringLiteral("Ofis")).isEmpty());
        for (int i = 0; i < 2; ++i) {
            const test::PdfText text = test::readPdf(spooledDocument(done[i].id));
            QVERIFY2(std::abs(text.pageWidth - 80 * PageFormat::mm) <= 0.5, qPrintable(QString::number(text.pageWidth)));
            QVERIFY(!text.lines.isEmpty());
            QCOMPARE(text.lines.first().text(), ReceiptPdf::copyLabels()[i]);
        }
        QVERIFY(setup.selectedUrl() == url(QStringLiteral("Ofis"))); // the stored choice stays
    }

    void refusedFirstCopyStopsThePrint()
    {
        ReceiptPrinterSetup(m_service).select(url(QStringLiteral("Red")));
        RefuseAfterListing service;
        service.afterListing = [this] { QVERIFY(runOk(QStringLiteral("cupsreject"), {QStringLiteral("Red")})); };
        const auto outcome = test::await(ReceiptPdf::print(sampleWork(), ReceiptPrinterSetup(service)));
        QVERIFY(!outcome);
        QVERIFY(outcome.errorAs<PrinterError>());
        QCOMPARE(outcome.errorAs<PrinterError>()->message(), QStringLiteral("Yazdırma yazıcı tarafından iptal edildi."));
        QVERIFY(jobs(QStringLiteral("Red")).isEmpty());
        QCOMPARE(jobs(QStringLiteral("Fis")).size(), 2); // nothing went elsewhere
    }

    void serviceReportsARefusalAsFalse()
    {
        PrintJob job;
        job.name = QStringLiteral("Fiş 1 - MÜŞTERİ NÜSHASI");
        job.format = ReceiptPdf::format();
        job.pdf = [](const PageFormat &f) { return ReceiptPdf::build(sampleWork(), std::nullopt, ReceiptPdf::fitTo(f)); };
        const auto outcome = test::await(m_service.print(Printer{url(QStringLiteral("Red")), QStringLiteral("Red"), false, true}, job));
        QVERIFY(outcome);
        QCOMPARE(*outcome.value, false);

        const auto gone = test::await(m_service.print(Printer{url(QStringLiteral("Yok")), QStringLiteral("Yok"), false, true}, job));
        QVERIFY(!gone);
        QVERIFY(gone.errorAs<PrinterError>());
    }

    void noAvailablePrinter()
    {
        QVERIFY(runOk(QStringLiteral("cupsreject"), {QStringLiteral("Fis")}));
        const auto outcome = test::await(ReceiptPdf::print(sampleWork(), ReceiptPrinterSetup(m_service)));
        QVERIFY(!outcome);
        QVERIFY(outcome.errorAs<PrinterError>());
        QCOMPARE(outcome.errorAs<PrinterError>()->message(), QStringLiteral("Kullanılabilir yazıcı bulunamadı."));
        QCOMPARE(jobs(QStringLiteral("Fis")).size(), 2);
    }
};

QTEST_MAIN(TestReceiptCups)
#include "test_receipt_cups.moc"
