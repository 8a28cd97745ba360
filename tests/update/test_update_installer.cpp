/*
 * Exercises the hand-over from the running program to the updater: launch starts a script, waits
 * for its ready-signal file and, once that appears, calls the quit callback with 0. Tests of this
 * path write a shell script with fakeUpdater, pass it to makeInstaller and check the outcome of
 * launch together with the codes collected in m_quits. A script that ends or stays silent without
 * signalling must give an error and leave the program open. Other tests check the folders, the
 * command lines and the bundled scripts.
 */
#include "core/update/update_installer.h"
#include "core/update/update_service.h"

#include "support/test_await.h"
#include "update_test_support.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

// Runs UpdateInstaller with small stand-in updater scripts under /bin/sh.
class TestUpdateInstaller : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Exit codes passed to the quit callback, in order; an empty list means the program was not
    // asked to end. The callbacks capture this object, so an installer must not outlive it.
    QList<int> m_quits;

    QString path(const QString &name) const { return m_dir->path() + QLatin1Char('/') + name; }

    // A stand-in updater: finds its ready signal, records its arguments, then runs `body`.
    QString fakeUpdater(const QByteArray &body)
    {
        const QString script = path(QStringLiteral("fake.sh"));
        // The script has no interpreter line, so it has to be run as an argument of /bin/sh. The
        // arguments are written out before the loop because shift consumes them, and printf
        // repeats its format to give one line for each. The body runs in the same shell and can
        // therefore use $sig, the value that followed -ReadySignalPath.
        writeFile(script,
                  "args_file='" + path(QStringLiteral("args.txt")).toUtf8()
                      + "'\n"
                        "printf '%s\\n' \"$0\" \"$@\" > \"$args_file\"\n"
                        "while [ $# -gt 0 ]; do [ \"$1\" = -ReadySignalPath ] && sig=$2; shift; done\n"
                      + body + "\n");
        return script;
    }

    // All paths lie in the temporary folder, and app/lumora is never created: launch works from
    // its path alone. The fixed process id makes the signal name predictable, ready-424242.signal.
    // A test that needs another setting has to change it before launch.
    std::unique_ptr<UpdateInstaller> makeInstaller(const QString &script)
    {
        auto installer = std::make_unique<UpdateInstaller>();
        installer->setUpdaterFolder(path(QStringLiteral("updater")));
        installer->setScriptSource(script);
        installer->setApplicationPath(path(QStringLiteral("app/lumora")));
        installer->setProcessId(424242);
        installer->setReadyTimeout(std::chrono::milliseconds(5000));
        installer->setQuit([this](int code) { m_quits.append(code); });
        return installer;
    }

    // No package file is written to go with it. The launch tests here pass paths that do not
    // exist, because launch hands over the path and the expected digest without needing the file
    // itself.
    static UpdateInfo someUpdate()
    {
        return packageUpdate(QUrl(QStringLiteral("https://api.lumora.app/p.zip")), randomBytes(2048));
    }

private Q_SLOTS:
    // Runs before each test function and each data row, so no script, signal or recorded quit
    // carries over to the next. A skip in here also keeps the test function from running.
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        m_quits.clear();
#ifdef Q_OS_WIN
        QSKIP("the stand-in updaters are shell scripts");
#endif
    }

    void signalEndsTheProgram()
    {
        auto installer = makeInstaller(fakeUpdater("sleep 0.4; : > \"$sig\"; sleep 0.2"));
        const UpdateInfo update = someUpdate();
        const QString package = path(QStringLiteral("updates/1.4.2-37/package.zip"));
        QElapsedTimer clock;
        clock.start();
        const auto outcome = await(installer->launch(update, package));
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        QCOMPARE(m_quits, QList<int>{0});
        // The signal appears 400 ms after the script starts at the earliest, so 650 ms in all
        // means that launch waits about another 250 ms before it reports success.
        QVERIFY(clock.elapsed() >= 400 + 250);
        QVERIFY2(!QFile::exists(installer->readySignalPath()), "the signal was not removed");
        QVERIFY(installer->readySignalPath().endsWith(QStringLiteral("/updater/ready-424242.signal")));

        // the script file is the asset as it is (no byte-order mark for a shell)
        const QString scriptFile = path(QStringLiteral("updater/apply_update.sh"));
        QCOMPARE(readAll(scriptFile), readAll(path(QStringLiteral("fake.sh"))));

        // Seventeen lines are expected: the script path from $0, then eight pairs of name and
        // value. SkipEmptyParts drops the empty piece behind the last line break.
        const QStringList args
            = QString::fromUtf8(readAll(path(QStringLiteral("args.txt")))).split('\n', Qt::SkipEmptyParts);
        // The target is the folder that holds app/lumora, and the logo path is built below it,
        // although neither exists. The package path and the digest are passed on unchanged.
        const QStringList expected{scriptFile,
                                   "-PackagePath",
                                   package,
                                   "-TargetDirectory",
                                   path("app"),
                                   "-ApplicationPath",
                                   path("app/lumora"),
                                   "-ExpectedSha256",
                                   update.sha256,
                                   "-ReleaseVersion",
                                   "1.4.2",
                                   "-ParentProcessId",
                                   "424242",
                                   "-LogoPath",
                                   path("app/assets/branding/logo-light.png"),
                                   "-ReadySignalPath",
                                   installer->readySignalPath()};
        QCOMPARE(args, expected);

        QVERIFY(installer->handedOver());
        QProcess *updater = installer->handedOver();
        // waitForFinished returns false for a process that has already ended, hence the state
        // check first. Waiting also keeps the temporary folder in place until the script is done.
        QVERIFY(updater->state() == QProcess::NotRunning || updater->waitForFinished(5000));
    }

    // The message names the exit code unless the script wrote to stderr; then the trimmed text
    // takes its place, so '  Paket bozuk.  ' with exit 2 gives 'Paket bozuk.' and no code. Output
    // on stdout does not count, and exit 0 is a failure too when no signal came.
    void updaterEndsBeforeSignalling_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("exit 1, no output")
            << QByteArray("exit 1") << QStringLiteral("Güncelleme ekranı başlatılamadı (kod: 1).");
        QTest::newRow("a line on stderr") << QByteArray("printf '  Paket bozuk.  \\n' >&2; exit 2")
                                          << QStringLiteral("Güncelleme ekranı başlatılamadı: Paket bozuk.");
        QTest::newRow("stdout is not the reason")
            << QByteArray("echo 'ekran'; exit 4") << QStringLiteral("Güncelleme ekranı başlatılamadı (kod: 4).");
        QTest::newRow("exit 0 without signal")
            << QByteArray("sleep 0.2") << QStringLiteral("Güncelleme ekranı başlatılamadı (kod: 0).");
        QTest::newRow("turkish reason") << QByteArray("echo 'Güncelleme paketi doğrulanamadı.' >&2; exit 1")
                                        << QStringLiteral(
                                               "Güncelleme ekranı başlatılamadı: Güncelleme paketi doğrulanamadı.");
    }
    void updaterEndsBeforeSignalling()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        auto installer = makeInstaller(fakeUpdater(body));
        const auto outcome = await(installer->launch(someUpdate(), path(QStringLiteral("p.zip"))));
        QCOMPARE(failureText(outcome), message);
        // After a failed launch the program must be able to go on: no quit call, and no process
        // counted as handed over.
        QVERIFY(m_quits.isEmpty());
        QVERIFY(!installer->handedOver());
    }

    void silentUpdaterIsKilledAtTheDeadline()
    {
        const QString pidFile = path(QStringLiteral("pid.txt"));
        // exec lets sleep take over the shell's process, so the pid written by $$ is the one that
        // gets killed and no child is left behind.
        auto installer = makeInstaller(fakeUpdater("echo $$ > '" + pidFile.toUtf8() + "'; exec sleep 60"));
        // Replaces the 5 s from makeInstaller, so the deadline passes long before the 60 s of the
        // script.
        installer->setReadyTimeout(std::chrono::milliseconds(800));
        const auto outcome = await(installer->launch(someUpdate(), path(QStringLiteral("p.zip"))));
        QCOMPARE(failureText(outcome),
                 QStringLiteral("Güncelleme ekranı zamanında açılamadı. Uygulama açık bırakıldı."));
        QVERIFY(m_quits.isEmpty());
        const QByteArray pid = readAll(pidFile).trimmed();
        QVERIFY(!pid.isEmpty());
        // On Linux a killed child keeps its /proc entry until its parent has collected it, so the
        // updater has to be both ended and waited for by the time launch reports.
        QVERIFY2(!QFileInfo::exists(QStringLiteral("/proc/") + QString::fromLatin1(pid)), "the updater still runs");
    }

    // A file left by an earlier run looks just like the signal of this one. Here it exists before
    // launch, and the script ends with 3 after 300 ms without signalling. If launch did not delete
    // the file first, it could take it for the signal, report success and quit.
    void staleSignalIsRemovedFirst()
    {
        auto installer = makeInstaller(fakeUpdater("sleep 0.3; exit 3"));
        writeFile(installer->readySignalPath(), {});
        const auto outcome = await(installer->launch(someUpdate(), path(QStringLiteral("p.zip"))));
        QCOMPARE(failureText(outcome), QStringLiteral("Güncelleme ekranı başlatılamadı (kod: 3)."));
        QVERIFY(m_quits.isEmpty());
    }

    // A program that cannot be started gives an error of another type than UpdateException, so a
    // caller that handles only that type would miss this case.
    void missingProgramIsAnotherError()
    {
        auto installer = makeInstaller(fakeUpdater("exit 0"));
        installer->setProgram(path(QStringLiteral("no-such-shell")));
        const auto outcome = await(installer->launch(someUpdate(), path(QStringLiteral("p.zip"))));
        QVERIFY(outcome.error);
        QVERIFY(!outcome.errorAs<UpdateException>());
        QVERIFY(m_quits.isEmpty());
    }

    // Without setUpdaterFolder the folder is worked out from the environment at the time of the
    // call, which is why changing the variables after construction takes effect.
    void foldersFollowTheEnvironment()
    {
        const QByteArray xdg = qgetenv("XDG_DATA_HOME");
        const QByteArray home = qgetenv("HOME");
        // Also runs on the early return of a failed QCOMPARE, so the changed variables do not
        // reach later tests.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_HOME", xdg);
            qputenv("HOME", home);
        });
        UpdateInstaller installer;
        installer.setQuit([this](int code) { m_quits.append(code); });
        qputenv("XDG_DATA_HOME", m_dir->path().toUtf8());
        QCOMPARE(installer.updaterFolder(), path(QStringLiteral("Lumora/updater")));
        QCOMPARE(installer.readySignalPath(),
                 path(QStringLiteral("Lumora/updater/ready-%1.signal").arg(QCoreApplication::applicationPid())));

        // With neither variable there is no folder to put the script in. launch has to report this
        // through its outcome and must not quit.
        qunsetenv("XDG_DATA_HOME");
        qunsetenv("HOME");
        const auto outcome = await(installer.launch(someUpdate(), path(QStringLiteral("p.zip"))));
        QCOMPARE(failureText(outcome), QStringLiteral("Windows uygulama klasörü bulunamadı."));
        QVERIFY(m_quits.isEmpty());
    }

    // The Windows paths are plain strings here, so the PowerShell command line can be checked on
    // another system. Values with spaces carry no quotes because each is a list entry of its own.
    void powerShellCommandLine()
    {
        UpdaterParameters p;
        p.scriptPath = QStringLiteral("C:\\Users\\a\\AppData\\Local\\Lumora\\updater\\apply_update.ps1");
        p.packagePath = QStringLiteral("C:\\u\\package.zip");
        p.targetDirectory = QStringLiteral("C:\\Program Files\\Lumora");
        p.applicationPath = QStringLiteral("C:\\Program Files\\Lumora\\lumora.exe");
        // Gives 64 characters, the length of a SHA-256 digest in hex.
        p.expectedSha256 = QStringLiteral("ab").repeated(32);
        p.releaseVersion = QStringLiteral("1.4.2");
        p.parentProcessId = 4321;
        p.logoPath = QStringLiteral("C:\\Program Files\\Lumora\\logo.png");
        p.readySignalPath = QStringLiteral("C:\\u\\ready-4321.signal");
        const QStringList expected{"-NoLogo",
                                   "-NoProfile",
                                   "-ExecutionPolicy",
                                   "Bypass",
                                   "-WindowStyle",
                                   "Hidden",
                                   "-STA",
                                   "-File",
                                   p.scriptPath,
                                   "-PackagePath",
                                   p.packagePath,
                                   "-TargetDirectory",
                                   p.targetDirectory,
                                   "-ApplicationPath",
                                   p.applicationPath,
                                   "-ExpectedSha256",
                                   p.expectedSha256,
                                   "-ReleaseVersion",
                                   "1.4.2",
                                   "-ParentProcessId",
                                   "4321",
                                   "-LogoPath",
                                   p.logoPath,
                                   "-ReadySignalPath",
                                   p.readySignalPath};
        // Eight entries up to and including -File, the script path, and eight pairs: 8 + 1 + 16 =
        // 25.
        QCOMPARE(expected.size(), 25);
        QCOMPARE(UpdateInstaller::powerShellArguments(p), expected);
        // mid(8) drops everything through -File, so both command lines must agree from the script
        // path on.
        QCOMPARE(UpdateInstaller::shellArguments(p), expected.mid(8));
    }

    void scriptsAreResources()
    {
        QFile ps1(QStringLiteral(":/lumora/updater/apply_update.ps1"));
        QVERIFY(ps1.open(QIODevice::ReadOnly));
        const QByteArray ps1Text = ps1.readAll();
        QVERIFY(ps1Text.contains("Set-StrictMode -Version Latest"));
        QVERIFY(ps1Text.contains("$ErrorActionPreference = 'Stop'"));
        // These are the names that powerShellArguments passes, so a parameter renamed only in the
        // script would break the hand-over.
        for (const char *name : {"PackagePath", "TargetDirectory", "ApplicationPath", "ExpectedSha256",
                                 "ReleaseVersion", "ParentProcessId", "LogoPath", "ReadySignalPath"})
            QVERIFY2(ps1Text.contains(QByteArray("$") + name), name);

        QFile sh(UpdateInstaller::scriptResource());
        QVERIFY(sh.open(QIODevice::ReadOnly));
        // The interpreter line has to be the very first bytes; a byte-order mark ahead of it would
        // fail this check.
        QVERIFY(sh.readAll().startsWith("#!/bin/sh\n"));
        QCOMPARE(UpdateInstaller::updaterProgram(), QStringLiteral("/bin/sh"));
    }
};

// Creates a QCoreApplication, so no window system is needed. The .moc include comes after the
// class because the generated code needs its full definition.
QTEST_GUILESS_MAIN(TestUpdateInstaller)
#include "test_update_installer.moc"
