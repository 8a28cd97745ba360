/*
 * Runs the real updater script on a small application folder and checks what is left on disk
 * afterwards. Each test starts from an old version made of a shell stub and a text file, with a
 * sleeping process in the role of the running application. The installer checks a package, hands
 * over to the script and calls the quit callback, which ends that process; the script then works
 * on by itself. Whichever version gets started writes a word to a marker file, and the tests wait
 * for that word before they look at exit code and files.
 */
#include "core/update/update_installer.h"
#include "core/update/update_service.h"

#include "support/scripted_server.h"
#include "support/test_await.h"
#include "update_test_support.h"
#include "zip_writer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

namespace {

// A script standing in for the application: starting it writes the word to the marker. The quotes
// keep a path with blanks in one piece, and echo adds the newline the tests compare with.
QByteArray stub(const QString &marker, const QByteArray &word)
{
    return "#!/bin/sh\necho " + word + " > '" + marker.toUtf8() + "'\n";
}

} // namespace

// The real apply_update.sh, started by UpdateInstaller: a tiny application folder is replaced by
// a downloaded package while a stand-in parent process plays the running application.
class TestUpdateHandover : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<QProcess> m_parent;
    std::unique_ptr<UpdateInstaller> m_installer;
    // Codes passed to the quit callback. Empty means the application was never asked to end.
    QList<int> m_quits;

    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }
    QString appDir() const { return path(QStringLiteral("apps/lumora-app")); }
    QString marker() const { return path(QStringLiteral("marker.txt")); }

    // Has no old.txt, so a test can tell a replaced folder from one where new files were merely
    // added.
    ZipWriter newVersion() const
    {
        ZipWriter zip;
        zip.addExecutable(QStringLiteral("lumora"), stub(marker(), "new"));
        // Octal mode: 040000 marks a directory, 0755 gives its permissions.
        zip.add(QStringLiteral("data/"), {}, 040755);
        zip.add(QStringLiteral("data/new.txt"), "yeni sürüm\n");
        return zip;
    }

    // Writes the package where a download would have put it.
    QString storePackage(const QByteArray &bytes) const
    {
        const QString file = path(QStringLiteral("updates/1.4.2-37/package.zip"));
        writeFile(file, bytes);
        return file;
    }

    // Besides the old files, this checks that nothing else lies next to the application folder,
    // hidden entries included, so a forgotten staging or backup folder fails too.
    void verifyOldVersionInPlace() const
    {
        QVERIFY(QFile::exists(appDir() + QStringLiteral("/old.txt")));
        QVERIFY(!QFile::exists(appDir() + QStringLiteral("/data/new.txt")));
        QVERIFY(readAll(appDir() + QStringLiteral("/lumora")).contains("echo old"));
        const QStringList leftovers
            = QDir(path(QStringLiteral("apps"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(leftovers, QStringList{QStringLiteral("lumora-app")});
    }

    // Waits for the updater that took over to end, and returns its exit code.
    int updaterExitCode() const
    {
        // The negative results are outside the range of a script's exit code: -100 for no
        // hand-over, -101 for an updater still running after 30 seconds.
        QProcess *updater = m_installer->handedOver();
        if (!updater)
            return -100;
        // The state is asked first because waitForFinished() also returns false for a process that
        // has already ended, which would look like a timeout.
        if (updater->state() != QProcess::NotRunning && !updater->waitForFinished(30000))
            return -101;
        return updater->exitCode();
    }

private Q_SLOTS:
    void init()
    {
#ifdef Q_OS_WIN
        QSKIP("apply_update.sh is the updater of other systems");
#endif
        // Fails instead of skipping, so a machine without unzip can't report a pass for tests that
        // never ran.
        if (QStandardPaths::findExecutable(QStringLiteral("unzip")).isEmpty())
            QFAIL("unzip is missing (Debian package unzip)");
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_quits.clear();
        // The old stub must be executable, as a failed installation is expected to start it again.
        QVERIFY(writeFile(appDir() + QStringLiteral("/lumora"), stub(marker(), "old"), QFileDevice::ExeOwner));
        QVERIFY(writeFile(appDir() + QStringLiteral("/old.txt"), "eski\n"));

        // plays the running application; "quitting" ends it
        m_parent = std::make_unique<QProcess>();
        // Outlasts the 30-second waits below, yet ends by itself if the test program dies before
        // cleanup().
        m_parent->start(QStringLiteral("sleep"), {QStringLiteral("120")});
        QVERIFY(m_parent->waitForStarted(5000));

        m_installer = std::make_unique<UpdateInstaller>();
        m_installer->setUpdaterFolder(path(QStringLiteral("updater")));
        m_installer->setApplicationPath(appDir() + QStringLiteral("/lumora"));
        m_installer->setProcessId(m_parent->processId());
        m_installer->setQuit([this](int code) {
            m_quits.append(code);
            m_parent->kill();
            // Waiting also reaps the killed child. Until then its process id, which the installer
            // was given above, would still exist.
            m_parent->waitForFinished(5000);
        });
    }

    void cleanup()
    {
        // Lets a running updater finish first, so it no longer works in the temporary folder when
        // the next init() replaces it.
        if (m_installer && m_installer->handedOver())
            updaterExitCode();
        // Goes before the parent process, because its quit callback uses m_parent.
        m_installer.reset();
        if (m_parent && m_parent->state() != QProcess::NotRunning) {
            m_parent->kill();
            m_parent->waitForFinished(5000);
        }
        m_parent.reset();
    }

    void downloadedPackageReplacesTheApplication()
    {
        ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray package = newVersion().bytes();
        ScriptedResponse r = ScriptedResponse::raw(200, package, "application/zip");
        r.chunkSize = 256;
        server.enqueue(r);
        UpdateService service(server.url(QStringLiteral("/lumora/update/desktop/linux/latest.json")));
        service.setLimits(shortLimits());
        service.setStorageRoot(path(QStringLiteral("updates")));
        const UpdateInfo update = packageUpdate(server.url(QStringLiteral("/packages/1.4.2.zip")), package);
        const auto downloaded = await(service.download(update));
        QVERIFY(downloaded);

        const auto outcome = await(m_installer->launch(update, *downloaded.value));
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        // Asked to quit exactly once, with code 0.
        QCOMPARE(m_quits, QList<int>{0});

        // launch() returns while the script is still working, so the marker has to be polled. The
        // checks on the folder come after it and after the exit code.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(marker()), QByteArray("new\n"), 30000);
        QCOMPARE(updaterExitCode(), 0);
        QVERIFY(QFile::exists(appDir() + QStringLiteral("/data/new.txt")));
        QVERIFY(!QFile::exists(appDir() + QStringLiteral("/old.txt")));
        QVERIFY(QFileInfo(appDir() + QStringLiteral("/lumora")).isExecutable());
        const QStringList siblings
            = QDir(path(QStringLiteral("apps"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(siblings, QStringList{QStringLiteral("lumora-app")}); // no staging or backup left
        QVERIFY(QFile::exists(*downloaded.value)); // the package stays where it was
    }

    void refusedBeforeHandOver_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("message");
        // Four different defects share this one message; the scenario number tells them apart in
        // the switch below.
        const QString unsafe = QStringLiteral("Güncelleme ekranı başlatılamadı: Güncelleme paketi güvenli değil.");
        QTest::newRow("digest differs") << 0
                                        << QStringLiteral(
                                               "Güncelleme ekranı başlatılamadı: Güncelleme paketi doğrulanamadı.");
        QTest::newRow("dot-dot entry") << 1 << unsafe;
        QTest::newRow("absolute entry") << 2 << unsafe;
        QTest::newRow("link entry") << 3 << unsafe;
        QTest::newRow("not a zip") << 4 << unsafe;
        QTest::newRow("package missing") << 5
                                         << QStringLiteral(
                                                "Güncelleme ekranı başlatılamadı: Güncelleme paketi bulunamadı.");
    }
    void refusedBeforeHandOver()
    {
        QFETCH(int, scenario);
        QFETCH(QString, message);
        ZipWriter zip = newVersion();
        QByteArray bytes;
        switch (scenario) {
        case 1:
            // From the application folder, data/.. leads back to it and the second .. to apps, so
            // the entry would land at apps/escaped.txt, which is looked for below.
            zip.add(QStringLiteral("data/../../escaped.txt"), "x");
            break;
        case 2:
            // Points into the temporary folder, so a stray write would be found without touching
            // the rest of the system.
            zip.add(path(QStringLiteral("absolute.txt")), "x");
            break;
        case 3:
            zip.addLink(QStringLiteral("data/etc"), QStringLiteral("/etc"));
            break;
        case 4:
            // The update record is built from these same bytes, so this row is about the content
            // not being an archive and not about a wrong digest.
            bytes = randomBytes(4096);
            break;
        default:
            break;
        }
        // Only the not-a-zip scenario has filled the bytes already.
        if (bytes.isEmpty())
            bytes = zip.bytes();
        const QString file = storePackage(bytes);
        // The address is plain data here: launch() gets a local file, and no server runs in this
        // test.
        UpdateInfo update = packageUpdate(QUrl(QStringLiteral("https://api.lumora.app/p.zip")), bytes);
        if (scenario == 0)
            update.sha256 = sha256Of("another package");
        // Removed only now, after the record was built from the good bytes, so the missing file is
        // the sole defect.
        if (scenario == 5)
            QFile::remove(file);

        const auto outcome = await(m_installer->launch(update, file));
        QCOMPARE(failureText(outcome), message);
        QVERIFY(m_quits.isEmpty());
        // A refusal comes before the hand-over, so the running application must still be alive.
        QCOMPARE(m_parent->state(), QProcess::Running);
        verifyOldVersionInPlace();
        QVERIFY(!QFile::exists(path(QStringLiteral("apps/escaped.txt"))));
        QVERIFY(!QFile::exists(path(QStringLiteral("absolute.txt"))));
    }

    void failedInstallationRestoresTheOldVersion_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::newRow("application missing from the package") << 0;
        QTest::newRow("application not executable") << 1;
    }
    void failedInstallationRestoresTheOldVersion()
    {
        QFETCH(int, scenario);
        // Starts from an empty archive instead of newVersion(), so scenario 0 contains no
        // application at all.
        ZipWriter zip;
        if (scenario == 1)
            zip.add(QStringLiteral("lumora"), stub(marker(), "new")); // mode 0644
        zip.add(QStringLiteral("data/new.txt"), "yeni\n");
        const QByteArray bytes = zip.bytes();
        const QString file = storePackage(bytes);
        const UpdateInfo update = packageUpdate(QUrl(QStringLiteral("https://api.lumora.app/p.zip")), bytes);

        const auto outcome = await(m_installer->launch(update, file));
        // These packages pass the checks before the hand-over. The defect shows only after the
        // application has quit, so launch() succeeds and the script has to recover.
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        QCOMPARE(m_quits, QList<int>{0});

        // the updater gives up, puts the old files back and starts the old application again
        QTRY_COMPARE_WITH_TIMEOUT(readAll(marker()), QByteArray("old\n"), 30000);
        // Restoring the old version still counts as a failed update.
        QCOMPARE(updaterExitCode(), 1);
        verifyOldVersionInPlace();
        QVERIFY(readAll(path(QStringLiteral("updater/apply_update.log"))).contains("Güncelleme yapılamadı"));
    }
};

QTEST_GUILESS_MAIN(TestUpdateHandover)
#include "test_update_handover.moc"
