/*
 * Plays one update from start to finish against a real server process, which is started once and
 * picks its own port. The test puts an old application folder and a release package on disk, then
 * feeds each step with the result of the one before: the found update goes to download, the
 * downloaded path to launch. The package and its manifest are written while the server is already
 * running, and the updater may still be at work after launch has returned, so the end result is
 * polled.
 */
#include "core/update/update_installer.h"
#include "core/update/update_service.h"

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

// The whole self-update against lumora-server --updates: check, download, verify, and the real
// apply_update.sh replacing a tiny application folder.
class TestUpdateServer : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir and so destroyed before it, while the folder with the server's database
    // still exists.
    QProcess m_server;
    quint16 m_port = 0;

    QString path(const QString &name) const { return m_dir.path() + QLatin1Char('/') + name; }

private Q_SLOTS:
    void initTestCase()
    {
#ifdef Q_OS_WIN
        QSKIP("apply_update.sh is the updater of other systems");
#endif
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir().mkpath(path(QStringLiteral("updates/linux/packages"))));
        // Error output of the server shows up in the test's own; its stdout stays with QProcess.
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // Port 0 lets the system choose a free port, so parallel runs do not collide. The port
        // file is how the test learns which one it was.
        m_server.start(QStringLiteral(LUMORA_SERVER_BINARY),
                       {QStringLiteral("--db"), path(QStringLiteral("shop.db")), QStringLiteral("--listen"),
                        QStringLiteral("127.0.0.1:0"), QStringLiteral("--port-file"), path(QStringLiteral("port")),
                        QStringLiteral("--updates"), path(QStringLiteral("updates")), QStringLiteral("--quiet")});
        QVERIFY(m_server.waitForStarted(10000));
        // A started process is not yet a listening one, so the file is polled for up to 20 s. Text
        // that is no number would convert to 0 and fail the check below.
        QTRY_VERIFY_WITH_TIMEOUT(!readAll(path(QStringLiteral("port"))).trimmed().isEmpty(), 20000);
        m_port = quint16(readAll(path(QStringLiteral("port"))).trimmed().toUInt());
        QVERIFY(m_port != 0);
    }

    void cleanupTestCase()
    {
        // The state check covers a server that never started or has already ended. Otherwise it
        // gets 10 s to end by itself before it is killed.
        if (m_server.state() != QProcess::NotRunning) {
            m_server.terminate();
            if (!m_server.waitForFinished(10000)) {
                m_server.kill();
                m_server.waitForFinished(5000);
            }
        }
    }

    void checkDownloadAndHandOver()
    {
        const QString appDir = path(QStringLiteral("apps/lumora"));
        const QString marker = path(QStringLiteral("marker.txt"));
        // This program would write 'old' to the marker and the one in the package writes 'new', so
        // the marker tells which of them was started.
        QVERIFY(
            writeFile(appDir + "/lumora", "#!/bin/sh\necho old > '" + marker.toUtf8() + "'\n", QFileDevice::ExeOwner));
        // Not part of the new package, so it shows at the end whether the folder was replaced or
        // merely written over.
        QVERIFY(writeFile(appDir + "/old.txt", "eski\n"));

        ZipWriter zip;
        zip.addExecutable(QStringLiteral("lumora"), "#!/bin/sh\necho \"new $*\" > '" + marker.toUtf8() + "'\n");
        zip.add(QStringLiteral("share/notes.txt"), "Lumora 1.4.2\n");
        // a manifest announces at least 1 KiB
        zip.add(QStringLiteral("share/filler.bin"), randomBytes(2048));
        const QByteArray bytes = zip.bytes();
        QVERIFY(writeFile(path(QStringLiteral("updates/linux/packages/lumora-1.4.2.zip")), bytes));

        const QString base = QStringLiteral("http://127.0.0.1:%1/lumora/update/desktop/linux/").arg(m_port);
        // The manifest describes exactly the bytes written above; a changed archive needs a new
        // manifest, or the download is refused.
        const QByteArray manifest = manifestJson(QUrl(base + QStringLiteral("packages/lumora-1.4.2.zip")), bytes);
        QVERIFY(writeFile(path(QStringLiteral("updates/linux/latest.json")), manifest));

        UpdateService service(QUrl(base + QStringLiteral("latest.json")));
        service.setStorageRoot(path(QStringLiteral("downloads")));
        const auto checked = await(service.checkForUpdate(AppVersion::parse(QStringLiteral("1.0.6"), 8)));
        QVERIFY(checked);
        QVERIFY(checked.value->has_value());
        // The first dereference reaches the result, the second the optional inside it, which is
        // empty when nothing newer is offered.
        const UpdateInfo update = **checked.value;
        QCOMPARE(update.displayVersion(), QStringLiteral("1.4.2"));

        QList<double> progress;
        const auto downloaded = await(service.download(update, [&](double f) { progress.append(f); }));
        QVERIFY(downloaded);
        QCOMPARE(progress.last(), 1.0);
        QCOMPARE(readAll(*downloaded.value), bytes);

        QProcess parent; // plays the running application
        parent.start(QStringLiteral("sleep"), {QStringLiteral("120")});
        QVERIFY(parent.waitForStarted(5000));
        UpdateInstaller installer;
        installer.setUpdaterFolder(path(QStringLiteral("updater")));
        installer.setApplicationPath(appDir + QStringLiteral("/lumora"));
        installer.setProcessId(parent.processId());
        QList<int> quits;
        // Takes the place of the program's exit. waitForFinished also collects the killed child;
        // until then its pid would still exist, and that pid is what the updater was given.
        installer.setQuit([&](int code) {
            quits.append(code);
            parent.kill();
            parent.waitForFinished(5000);
        });
        const auto launched = await(installer.launch(update, *downloaded.value));
        QVERIFY(launched);
        QCOMPARE(quits, QList<int>{0});

        // launch returns once the updater has signalled, so the new program may start only later.
        // The space after 'new' is left by an empty $*, which shows that it was started without
        // arguments.
        QTRY_COMPARE_WITH_TIMEOUT(readAll(marker), QByteArray("new \n"), 30000);
        QProcess *updater = installer.handedOver();
        QVERIFY(updater);
        // The marker can appear while the script is still running, and the exit code means
        // something only after its end.
        QVERIFY(updater->state() == QProcess::NotRunning || updater->waitForFinished(30000));
        QCOMPARE(updater->exitCode(), 0);
        QVERIFY(QFile::exists(appDir + QStringLiteral("/share/notes.txt")));
        QVERIFY(!QFile::exists(appDir + QStringLiteral("/old.txt")));
    }
};

QTEST_GUILESS_MAIN(TestUpdateServer)
#include "test_update_server.moc"
