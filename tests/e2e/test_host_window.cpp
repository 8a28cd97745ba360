// The lumora executable under a private X server: the window comes up titled "Lumora" and
// maximised, shows the login page (and the panel once a session is stored), and closing it ends
// the program with exit code 0.
#include "app_repositories.h"

#include "demo_server.h"
#include "support/test_await.h"
#include "x_session.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

// The order of the slots matters: the login page is tested before panelWithAStoredSession() signs
// in, because a stored session would bring up the panel instead. Each test starts its own process
// on the shared X server.
class TestHostWindow : public QObject
{
    Q_OBJECT

    test::DemoServer m_server;
    Xserver m_x;
    QString m_shots;

    // Starts lumora, waits for its window, saves a screenshot, closes it; `code` is its exit code.
    void runOnce(const QString &shot, int &code)
    {
        // Set first, so that a check that leaves this method early cannot leave a 0 behind that
        // looks like a good end.
        code = -1;
        QProcess lumora;
        // A copy of this process's environment with three settings changed, so the program
        // otherwise runs in the same surroundings as the test.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LUMORA_API_BASE_URL"), m_server.base().toString());
        lumora.setProcessEnvironment(env);
        lumora.setProcessChannelMode(QProcess::ForwardedChannels);
        lumora.start(qEnvironmentVariable("LUMORA_HOST"), {});
        QVERIFY(lumora.waitForStarted(10000));

        Display *d = m_x.display();
        Window window = 0;
        // The search is repeated until the window is there and also mapped; a window that was
        // created but not yet shown is not enough.
        QTRY_VERIFY_WITH_TIMEOUT((window = findNamed(d, DefaultRootWindow(d), "Lumora")) && isViewable(d, window),
                                 30000);
        // Waited for, since the state may be set later than the window is found; once the vertical
        // half is there, the horizontal one is expected at once.
        QTRY_VERIFY_WITH_TIMEOUT(netWmState(d, window).contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")), 10000);
        QVERIFY(netWmState(d, window).contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")));
        // Let the session restore settle, then take the picture.
        QTest::qWait(2500);
        const QImage picture = grab(d, window);
        if (!m_shots.isEmpty())
            picture.save(QDir(m_shots).filePath(shot));
        if (distinctColours(picture) < 4)
            qWarning("window looks empty");

        closeWindow(d, window);
        // The window is asked to close, not destroyed, so the program has to end by itself. After
        // 15 seconds it is killed, and `code` stays -1.
        if (!lumora.waitForFinished(15000)) {
            lumora.kill();
            QFAIL("lumora did not end after its window was closed");
        }
        // QProcess gives a meaningful exit code only after a normal exit, so a crash has to be
        // ruled out first.
        QCOMPARE(lumora.exitStatus(), QProcess::NormalExit);
        code = lumora.exitCode();
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
            QSKIP("Xvfb is not installed");
        QVERIFY2(m_x.start(), "Xvfb did not start");
        QVERIFY2(m_server.start(), "lumora-server did not start");
        m_shots = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!m_shots.isEmpty())
            QDir().mkpath(m_shots);
    }

    void loginPageThenClose()
    {
        int code = -1;
        runOnce(QStringLiteral("host-login.png"), code);
        // A failed check inside runOnce() returns only from runOnce(); this stops the test before
        // it compares a code that was never set.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(code, 0);
    }

    void panelWithAStoredSession()
    {
        const AppRepositories repositories = AppRepositories::remote(m_server.base());
        // Signs in from this process; the session this stores is what the program started next
        // finds.
        const auto user = test::await(repositories.auth->login(QStringLiteral("demo"), QStringLiteral("lumora-demo")));
        QVERIFY(user);
        int code = -1;
        runOnce(QStringLiteral("host-shell.png"), code);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(code, 0);
    }

    void refusesAPlainRemoteAddress()
    {
        QProcess lumora;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x.name());
        env.insert(QStringLiteral("LUMORA_API_BASE_URL"), QStringLiteral("http://example.com/lumora/v1"));
        lumora.setProcessEnvironment(env);
        lumora.start(qEnvironmentVariable("LUMORA_HOST"), {});
        // Nobody closes anything here: the program has to give up by itself on a plain http
        // address of another host, with code 1 and no window.
        QVERIFY(lumora.waitForFinished(15000));
        QCOMPARE(lumora.exitCode(), 1);
        QVERIFY(!findNamed(m_x.display(), DefaultRootWindow(m_x.display()), "Lumora"));
    }
};

QTEST_MAIN(TestHostWindow)
#include "test_host_window.moc"
