#include "core/config/app_config.h"

#include <QProcess>
#include <QTest>

using namespace lumora;

class TestAppConfig : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void validate_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("vendor https") << QStringLiteral("https://api.lumora.app/lumora/v1") << true;
        QTest::newRow("https with port") << QStringLiteral("https://terzi.example:8443/lumora/v1/") << true;
        QTest::newRow("HTTPS upper case") << QStringLiteral("HTTPS://API.LUMORA.APP/lumora/v1") << true;
        QTest::newRow("http 127.0.0.1") << QStringLiteral("http://127.0.0.1:8080/lumora/v1") << true;
        QTest::newRow("http localhost") << QStringLiteral("http://localhost/lumora/v1") << true;
        QTest::newRow("http LOCALHOST") << QStringLiteral("http://LOCALHOST:9000/") << true;
        QTest::newRow("http ::1") << QStringLiteral("http://[::1]:8080/lumora/v1") << true;
        QTest::newRow("http remote") << QStringLiteral("http://api.lumora.app/lumora/v1") << false;
        QTest::newRow("http private address") << QStringLiteral("http://192.168.1.10/lumora/v1") << false;
        QTest::newRow("http 127.0.0.2") << QStringLiteral("http://127.0.0.2/lumora/v1") << false;
        QTest::newRow("http localhost lookalike") << QStringLiteral("http://localhost.example.com/") << false;
        QTest::newRow("http localhost as user") << QStringLiteral("http://localhost@example.com/") << false;
        QTest::newRow("other scheme") << QStringLiteral("ftp://127.0.0.1/lumora/v1") << false;
        QTest::newRow("no scheme") << QStringLiteral("api.lumora.app/lumora/v1") << false;
        QTest::newRow("https without host") << QStringLiteral("https:///lumora/v1") << false;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("garbage") << QStringLiteral("https://exa mple.com/") << false;
    }
    void validate()
    {
        QFETCH(QString, base);
        QFETCH(bool, accepted);
        const QString reason = AppConfig::validate(QUrl(base, QUrl::StrictMode));
        QCOMPARE(reason.isEmpty(), accepted);
    }

    void reasonHidesPassword()
    {
        const QString reason = AppConfig::validate(QUrl(QStringLiteral("http://ali:gizli@example.com/lumora/v1")));
        QVERIFY(!reason.isEmpty());
        QVERIFY(reason.contains(QStringLiteral("example.com")));
        QVERIFY(!reason.contains(QStringLiteral("gizli")));
    }

    void manifestFor_data()
    {
        QTest::addColumn<QString>("base");
        QTest::addColumn<QString>("platform");
        QTest::addColumn<QString>("manifest");
        QTest::newRow("vendor, windows") << QStringLiteral("https://api.lumora.app/lumora/v1")
                                         << QStringLiteral("windows")
                                         << QStringLiteral(
                                                "https://api.lumora.app/lumora/update/desktop/windows/latest.json");
        QTest::newRow("vendor, linux") << QStringLiteral("https://api.lumora.app/lumora/v1/") << QStringLiteral("linux")
                                       << QStringLiteral(
                                              "https://api.lumora.app/lumora/update/desktop/linux/latest.json");
        QTest::newRow("port kept, rest dropped")
            << QStringLiteral("http://127.0.0.1:8080/other/base?x=1#f") << QStringLiteral("linux")
            << QStringLiteral("http://127.0.0.1:8080/lumora/update/desktop/linux/latest.json");
        QTest::newRow("ipv6 loopback") << QStringLiteral("http://[::1]:9000/lumora/v1") << QStringLiteral("windows")
                                       << QStringLiteral("http://[::1]:9000/lumora/update/desktop/windows/latest.json");
    }
    void manifestFor()
    {
        QFETCH(QString, base);
        QFETCH(QString, platform);
        QFETCH(QString, manifest);
        QCOMPARE(AppConfig::manifestFor(QUrl(base), platform).toString(), manifest);
    }

    void manifestOfThisBuild()
    {
#ifdef Q_OS_WIN
        const QString platform = QStringLiteral("windows");
#else
        const QString platform = QStringLiteral("linux");
#endif
        QCOMPARE(AppConfig::updatePlatform(), platform);
        QCOMPARE(AppConfig::manifestFor(QUrl(QStringLiteral("https://h/lumora/v1"))).path(),
                 QStringLiteral("/lumora/update/desktop/%1/latest.json").arg(platform));
    }

    void environmentOverridesTheBuildSetting()
    {
        const QByteArray saved = qgetenv("LUMORA_API_BASE_URL");
        qunsetenv("LUMORA_API_BASE_URL");
        QCOMPARE(AppConfig::configuredBase(), QUrl(QStringLiteral(LUMORA_API_BASE_URL)));
        qputenv("LUMORA_API_BASE_URL", "  ");
        QCOMPARE(AppConfig::configuredBase(), QUrl(QStringLiteral(LUMORA_API_BASE_URL)));
        qputenv("LUMORA_API_BASE_URL", " http://127.0.0.1:8080/lumora/v1 ");
        QCOMPARE(AppConfig::configuredBase(), QUrl(QStringLiteral("http://127.0.0.1:8080/lumora/v1")));
        if (saved.isNull())
            qunsetenv("LUMORA_API_BASE_URL");
        else
            qputenv("LUMORA_API_BASE_URL", saved);
    }

    void theBuildSettingIsAcceptable()
    {
        QVERIFY(AppConfig::validate(QUrl(QStringLiteral(LUMORA_API_BASE_URL))).isEmpty());
    }

    void hostRefusesAnUnsafeBase_data()
    {
        QTest::addColumn<QString>("base");
        QTest::newRow("plain http to a remote host") << QStringLiteral("http://api.lumora.app/lumora/v1");
        QTest::newRow("not an address") << QStringLiteral("lumora");
    }
    void hostRefusesAnUnsafeBase()
    {
        QFETCH(QString, base);
        QProcess host;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("LUMORA_API_BASE_URL"), base);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        host.setProcessEnvironment(env);
        host.start(QStringLiteral(LUMORA_HOST_PATH), {});
        QVERIFY(host.waitForStarted());
        if (!host.waitForFinished(20000)) {
            host.kill();
            host.waitForFinished();
            QFAIL("the host did not stop");
        }
        QCOMPARE(host.exitStatus(), QProcess::NormalExit);
        QCOMPARE(host.exitCode(), 1);
        const QString err = QString::fromUtf8(host.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("API adresi")), qPrintable(err));
    }
};

QTEST_GUILESS_MAIN(TestAppConfig)
#include "test_app_config.moc"
