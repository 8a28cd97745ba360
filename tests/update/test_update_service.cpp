/*
 * Checks how UpdateService finds, downloads and verifies an update, using a local server that
 * plays back prepared replies. A test queues its replies first, builds the service with
 * makeService and then compares the outcome, the recorded requests and the files on disk with what
 * it expects. Checks read a manifest and compare it with kRunning; downloads store the package
 * under a folder named after its version and must remove it when anything fails. Failures are told
 * apart by their message text, so a changed wording has to be changed here too.
 */
#include "core/update/update_service.h"

#include "support/scripted_server.h"
#include "support/test_await.h"
#include "update_test_support.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

using namespace lumora;
using namespace lumora::test;

namespace {

const AppVersion kRunning = AppVersion::parse(QStringLiteral("1.0.6"), 8);

} // namespace

// One temporary folder serves the whole run, so a package stored by one test is still there for
// the next. Tests that depend on an existing file write it themselves.
class TestUpdateService : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;

    // Short limits let the timeout tests end quickly, and the storage root keeps packages out of
    // the user's own data folder. The path may carry a query, which becomes part of the manifest
    // URL.
    std::unique_ptr<UpdateService> makeService(const ScriptedServer &server,
                                               const QString &manifestPath
                                               = QStringLiteral("/lumora/update/latest.json"))
    {
        auto service = std::make_unique<UpdateService>(server.url(manifestPath));
        service->setLimits(shortLimits());
        service->setStorageRoot(m_dir.path() + QStringLiteral("/updates"));
        return service;
    }

    // The place where download is expected to store the package. For version 1.4.2 with build 37
    // it ends in updates/1.4.2-37/package.zip.
    QString packagePath(const UpdateInfo &update) const
    {
        return m_dir.path() + QStringLiteral("/updates/") + UpdateService::packageFolderName(update.version)
            + QStringLiteral("/package.zip");
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // ---- checkForUpdate

    void checkKeepsQueryAndAddsItsOwn()
    {
        ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray pkg = randomBytes(2048);
        server.enqueue(ScriptedResponse::json(200, manifestJson(server.url("/p.zip"), pkg)));
        // channel means nothing to the service and has to survive, while t and current are names
        // it sets itself. Their old values, 1 and 0.0.1, must be replaced and not joined by a
        // second entry.
        auto service = makeService(server, QStringLiteral("/lumora/update/latest.json?channel=beta&t=1&current=0.0.1"));

        // Taken before the call, so the t in the request, a time in milliseconds, cannot be
        // smaller.
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const auto outcome = await(service->checkForUpdate(kRunning));
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        QVERIFY(outcome.value->has_value());

        const RecordedRequest &request = server.last();
        QCOMPARE(request.path, QByteArray("/lumora/update/latest.json"));
        const QUrlQuery query(QString::fromLatin1(request.query));
        QCOMPARE(query.queryItemValue("channel"), QStringLiteral("beta"));
        // allQueryItemValues returns each entry of that name, so a leftover 0.0.1 would make this
        // a list of two.
        QCOMPARE(query.allQueryItemValues("current"), QStringList{QStringLiteral("1.0.6")});
        QCOMPARE(query.allQueryItemValues("build"), QStringList{QStringLiteral("8")});
        QCOMPARE(query.allQueryItemValues("t").size(), 1);
        QVERIFY(query.queryItemValue("t").toLongLong() >= before);
    }

    // The version decides first and the build only breaks a tie: 1.0.5 with build 99 is older than
    // 1.0.6 with build 8, while 1.1.0 with build 1 is newer.
    void checkTellsWhetherNewer_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<int>("build");
        QTest::addColumn<bool>("offered");
        QTest::newRow("same version and build") << "1.0.6" << 8 << false;
        QTest::newRow("same version, higher build") << "1.0.6" << 9 << true;
        QTest::newRow("older") << "1.0.5" << 99 << false;
        QTest::newRow("newer") << "1.1.0" << 1 << true;
    }
    void checkTellsWhetherNewer()
    {
        QFETCH(QString, version);
        QFETCH(int, build);
        QFETCH(bool, offered);
        ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray pkg = randomBytes(2048);
        server.enqueue(ScriptedResponse::json(200, manifestJson(server.url("/p.zip"), pkg, version, build)));
        auto service = makeService(server);
        const auto outcome = await(service->checkForUpdate(kRunning));
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        // Having nothing newer is a success with an empty optional, not an error, so the value may
        // be read only when an update is offered.
        QCOMPARE(outcome.value->has_value(), offered);
        if (offered) {
            QCOMPARE((*outcome.value)->version.build, build);
            QCOMPARE((*outcome.value)->sha256, sha256Of(pkg));
        }
    }

    // Four messages cover the failures: an unusable status, content that does not hold up, too
    // long a wait, and no connection. The scenario numbers are the case labels in checkFailures,
    // so both have to change together.
    void checkFailures_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("message");
        const QString noAnswer = QStringLiteral("Güncelleme sunucusu yanıt vermedi.");
        const QString invalid = QStringLiteral("Güncelleme bilgisi doğrulanamadı.");
        const QString timeout = QStringLiteral("Güncelleme denetimi zaman aşımına uğradı.");
        const QString unreachable = QStringLiteral("Güncelleme sunucusuna ulaşılamadı.");
        QTest::newRow("404") << 0 << noAnswer;
        QTest::newRow("500") << 1 << noAnswer;
        QTest::newRow("not json") << 2 << invalid;
        QTest::newRow("json array") << 3 << invalid;
        QTest::newRow("manifest rule broken") << 4 << invalid;
        QTest::newRow("download on another host") << 5 << invalid;
        QTest::newRow("silence") << 6 << timeout;
        QTest::newRow("slow body beyond the whole limit") << 7 << timeout;
        QTest::newRow("connection dropped") << 8 << unreachable;
        QTest::newRow("nobody listening") << 9 << unreachable;
        QTest::newRow("redirect to another host") << 10 << noAnswer;
        QTest::newRow("invalid UTF-8") << 11 << invalid;
    }
    void checkFailures()
    {
        QFETCH(int, scenario);
        QFETCH(QString, message);
        ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray pkg = randomBytes(2048);
        const QByteArray good = manifestJson(server.url("/p.zip"), pkg);
        // Cases that change a single field leave the rest valid, so the message can be traced to
        // that change. The 404 and 500 replies, for instance, still carry the good manifest, and
        // the status alone must get them refused.
        ScriptedResponse r = ScriptedResponse::json(200, good);
        switch (scenario) {
        case 0:
            r.status = 404;
            break;
        case 1:
            r.status = 500;
            break;
        case 2:
            r = ScriptedResponse::raw(200, "<html>bakım</html>");
            break;
        case 3:
            r.body = "[1,2]";
            break;
        case 4:
            // A size of 12 is below the 1 KiB minimum. The replacement needs this exact text: if
            // manifestJson added a space or pkg had another length, nothing would change and the
            // manifest would stay valid.
            r.body = QByteArray(good).replace("\"size\":2048", "\"size\":12");
            break;
        case 5:
            r.body = manifestJson(QUrl("http://localhost:1/p.zip"), pkg);
            break;
        case 6:
            r.silent = true;
            break;
        case 7:
            // About seven pauses of 200 ms fit into 1.5 s, so some 128 bytes get through before
            // the limit; the manifest has to be longer than that for the timeout to strike.
            r.chunkSize = 16;
            r.chunkDelayMs = 200;
            break; // steady, but longer than 1.5 s in all
        case 8:
            // Queued here and once more after the switch, so that the second attempt is dropped as
            // well.
            r.dropConnection = true;
            server.enqueue(r);
            break; // the HTTP client retries once
        case 9:
            break;
        case 10:
            r = ScriptedResponse::raw(302, "");
            r.headers.append(
                qMakePair(QByteArray("Location"),
                          QByteArray(server.url("/x.json").toString().replace("127.0.0.1", "localhost").toLatin1())));
            break;
        case 11:
            // The byte FF cannot occur in UTF-8. The backslash behind it also ends the hex escape,
            // which would otherwise take in further hex digits.
            r.body = "{\"version\":\"1.4.2\xff\"}";
            break;
        }
        server.enqueue(r);
        std::unique_ptr<UpdateService> service;
        if (scenario == 9) {
            // Listening for a moment yields a port that was free. After close nothing listens
            // there, so the connection is refused, and the reply queued above is never fetched.
            QTcpServer probe;
            QVERIFY(probe.listen(QHostAddress::LocalHost));
            const QUrl closed(QStringLiteral("http://127.0.0.1:%1/latest.json").arg(probe.serverPort()));
            probe.close();
            service = std::make_unique<UpdateService>(closed);
            service->setLimits(shortLimits());
        } else {
            service = makeService(server);
        }
        const auto outcome = await(service->checkForUpdate(kRunning));
        QCOMPARE(failureText(outcome), message);
    }

    void checkFollowsRedirectOnTheSameHost()
    {
        ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray pkg = randomBytes(2048);
        // Location holds a path without a host, which is resolved against the URL of the request
        // and so stays on the same server. Replies are played back in the order queued: first the
        // 302, then the manifest.
        ScriptedResponse moved = ScriptedResponse::raw(302, "");
        moved.headers.append(qMakePair(QByteArray("Location"), QByteArray("/lumora/update/v2/latest.json")));
        server.enqueue(moved);
        server.enqueue(ScriptedResponse::json(200, manifestJson(server.url("/p.zip"), pkg)));
        auto service = makeService(server);
        const auto outcome = await(service->checkForUpdate(kRunning));
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        QVERIFY(outcome.value->has_value());
        QCOMPARE(server.last().path, QByteArray("/lumora/update/v2/latest.json"));
    }

    // ---- download

    void downloadsAndVerifies()
    {
        ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray pkg = randomBytes(64 * 1024);
        ScriptedResponse r = ScriptedResponse::raw(200, pkg, "application/zip");
        // 64 KiB go out as 8 chunks of 8 KiB, 20 ms apart, so the file is put together from
        // several pieces and progress has time to move.
        r.chunkSize = 8 * 1024;
        r.chunkDelayMs = 20;
        server.enqueue(r);
        auto service = makeService(server);
        const UpdateInfo update = packageUpdate(server.url("/pkg/1.4.2.zip"), pkg);

        // an old file of the same version is replaced, not appended to
        QDir().mkpath(QFileInfo(packagePath(update)).path());
        QFile stale(packagePath(update));
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("old");
        stale.close();

        QList<double> reports;
        const auto outcome = await(service->download(update, [&](double f) { reports.append(f); }));
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        QCOMPARE(*outcome.value, packagePath(update));
        QVERIFY(outcome.value->endsWith(QStringLiteral("/updates/1.4.2-37/package.zip")));
        QFile file(*outcome.value);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), pkg);

        QCOMPARE(server.last().header("Accept"), QByteArray("application/zip"));
        QVERIFY(!reports.isEmpty());
        QCOMPARE(reports.last(), 1.0);
        for (int i = 1; i < reports.size(); ++i)
            QVERIFY2(reports[i] >= reports[i - 1], "progress went back");
        // There is no opening report of 0; the first one already counts received bytes.
        QVERIFY(reports.first() > 0 && reports.first() <= 1.0);
    }

    void progressIsThrottled()
    {
        ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray pkg = randomBytes(30 * 1024);
        ScriptedResponse r = ScriptedResponse::raw(200, pkg, "application/zip");
        // 30 chunks with 25 ms between them take about 725 ms. At 115 ms or more between reports
        // that leaves room for about seven and the final one, well under the bound of 20.
        r.chunkSize = 1024;
        r.chunkDelayMs = 25;
        server.enqueue(r);
        auto service = makeService(server);

        QList<double> reports;
        QList<qint64> times;
        QElapsedTimer clock;
        clock.start();
        const auto outcome = await(service->download(packageUpdate(server.url("/p.zip"), pkg), [&](double f) {
            reports.append(f);
            times.append(clock.elapsed());
        }));
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
        QCOMPARE(reports.last(), 1.0);
        // 30 chunks arrived; far fewer reports, and never two within the interval (the final 1.0
        // is always sent)
        QVERIFY2(reports.size() < 20, qPrintable(QString::number(reports.size())));
        // The condition i + 1 < size leaves out the last report, which may follow the one before
        // it at once. With 8 reports, i runs from 1 to 6.
        for (int i = 1; i + 1 < reports.size(); ++i)
            QVERIFY2(times[i] - times[i - 1] >= 115, qPrintable(QStringLiteral("%1 ms").arg(times[i] - times[i - 1])));
        for (int i = 1; i < reports.size(); ++i)
            QVERIFY(reports[i] >= reports[i - 1]);
    }

    void slowButSteadyDownloadIsNotCut()
    {
        // every pause is below the gap limit, the whole transfer well beyond it
        ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray pkg = randomBytes(12 * 1024);
        ScriptedResponse r = ScriptedResponse::raw(200, pkg, "application/zip");
        // 12 chunks with 11 pauses of 150 ms take about 1.65 s. A whole manifest check would be
        // ended at 1.5 s, so a download must be limited by its gaps and not by its total time.
        r.chunkSize = 1024;
        r.chunkDelayMs = 150;
        server.enqueue(r);
        auto service = makeService(server);
        const auto outcome = await(service->download(packageUpdate(server.url("/p.zip"), pkg)));
        QVERIFY2(outcome, qPrintable(failureText(outcome)));
    }

    // The scenario numbers are the case labels in downloadFailures. A '|' in a message separates
    // accepted alternatives, so no single message may contain one.
    void downloadFailures_data()
    {
        QTest::addColumn<int>("scenario");
        QTest::addColumn<QString>("message");
        QTest::newRow("one byte more than size") << 0 << QStringLiteral("Güncelleme paketi beklenenden büyük.");
        QTest::newRow("exact size, wrong digest") << 1 << QStringLiteral("Güncelleme paketi doğrulanamadı.");
        QTest::newRow("fewer bytes than size") << 2 << QStringLiteral("Güncelleme paketi eksik indirildi.");
        // Qt reports a body cut short either as a lost connection or as a normal end; then the
        // count tells
        QTest::newRow("body cut") << 3
                                  << QStringLiteral(
                                         "İndirme sırasında bağlantı koptu.|Güncelleme paketi eksik indirildi.");
        QTest::newRow("404") << 4 << QStringLiteral("Güncelleme paketi indirilemedi.");
        QTest::newRow("no head") << 5 << QStringLiteral("Güncelleme indirmesi zaman aşımına uğradı.");
        QTest::newRow("stall between chunks") << 6 << QStringLiteral("Güncelleme indirmesi zaman aşımına uğradı.");
        QTest::newRow("connection dropped") << 7 << QStringLiteral("İndirme sırasında bağlantı koptu.");
        QTest::newRow("redirect to another host") << 8 << QStringLiteral("Güncelleme paketi indirilemedi.");
        QTest::newRow("much more in many chunks") << 9 << QStringLiteral("Güncelleme paketi beklenenden büyük.");
    }
    void downloadFailures()
    {
        QFETCH(int, scenario);
        QFETCH(QString, message);
        ScriptedServer server;
        QVERIFY(server.listen());
        const QByteArray pkg = randomBytes(4096);
        // Announces 4096 bytes and the digest of pkg. The cases below spoil the reply, except for
        // the wrong digest, which changes the announcement.
        UpdateInfo update = packageUpdate(server.url("/p.zip"), pkg);
        ScriptedResponse r = ScriptedResponse::raw(200, pkg, "application/zip");
        switch (scenario) {
        case 0:
            // 4097 bytes against 4096 announced: a single extra byte has to be enough.
            r.body = pkg + "x";
            break;
        case 1:
            // The size still fits, so only the comparison of digests can refuse the file.
            update.sha256 = sha256Of("something else");
            break;
        case 2:
            // 96 bytes short. The digest would not match either, but the missing bytes are what
            // has to be reported.
            r.body = pkg.left(4000);
            break;
        case 3:
            r.cutAfter = 1000;
            break;
        case 4:
            r = ScriptedResponse::raw(404, "yok");
            break;
        case 5:
            r.silent = true;
            break;
        case 6:
            // A gap of 3 s is beyond the limit, while the pauses of 150 ms in
            // slowButSteadyDownloadIsNotCut are within it. Limits set in shortLimits have to stay
            // between the two.
            r.chunkSize = 1024;
            r.chunkDelayMs = 3000;
            break;
        case 7:
            r.dropConnection = true;
            server.enqueue(r);
            break; // the HTTP client retries once
        case 8:
            // As in a check, another host name is enough to stop the redirect, even with the same
            // port.
            r = ScriptedResponse::raw(302, "");
            r.headers.append(qMakePair(QByteArray("Location"),
                                       QByteArray("http://localhost:" + QByteArray::number(server.port()) + "/p.zip")));
            break;
        case 9:
            // Sixteen times the announced size; the fifth chunk of 1 KiB already passes 4096
            // bytes.
            r.body = randomBytes(64 * 1024);
            r.chunkSize = 1024;
            break;
        }
        server.enqueue(r);
        auto service = makeService(server);
        const QString file = packagePath(update);
        QDir().mkpath(QFileInfo(file).path());
        // Each scenario starts with a file at the target, including those where no byte arrives. A
        // failed download therefore has to remove what was there before, or a later step could
        // take the old file for the new package.
        QFile stale(file);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write("from an earlier attempt");
        stale.close();

        QList<double> reports;
        const auto outcome = await(service->download(update, [&](double f) { reports.append(f); }));
        // A message without '|' splits into a list of one, so both kinds of row go through the
        // same check.
        const QStringList accepted = message.split(QLatin1Char('|'));
        QVERIFY2(accepted.contains(failureText(outcome)), qPrintable(failureText(outcome)));
        QVERIFY2(!QFile::exists(file), "a rejected package was left behind");
        QVERIFY(QDir(QFileInfo(file).path()).exists()); // the version folder stays
        // The list may be empty, as a download can fail before any byte arrives; what was reported
        // has to be a fraction from 0 to 1.
        for (double f : reports)
            QVERIFY(f >= 0 && f <= 1.0);
    }

    // The kind of delivery is looked at before any request is made. The server has no reply queued
    // and runs only so that its request count can show this.
    void appStoreUpdateIsNotDownloaded()
    {
        ScriptedServer server;
        QVERIFY(server.listen());
        auto service = makeService(server);
        UpdateInfo update = packageUpdate(QUrl("https://apps.apple.com/app/id1"), {});
        update.delivery = UpdateDelivery::appStore;
        const auto outcome = await(service->download(update));
        QCOMPARE(failureText(outcome), QStringLiteral("Bu sürüm App Store üzerinden güncellenir."));
        QCOMPARE(server.requestCount(), 0);
    }

    // XDG_DATA_HOME is used when set, otherwise .local/share below HOME. The variables are read on
    // each call, so changing them between calls takes effect.
    void storageRootFollowsTheEnvironment()
    {
        const QByteArray xdg = qgetenv("XDG_DATA_HOME");
        const QByteArray home = qgetenv("HOME");
        // Set up before the first change, so the old values come back even if a comparison fails
        // and returns early.
        const auto restore = qScopeGuard([&] {
            qputenv("XDG_DATA_HOME", xdg);
            qputenv("HOME", home);
        });
#ifdef Q_OS_WIN
        QSKIP("LOCALAPPDATA is read on Windows");
#endif
        qputenv("XDG_DATA_HOME", m_dir.path().toUtf8());
        QCOMPARE(UpdateService::defaultStorageRoot(), m_dir.path() + QStringLiteral("/Lumora/updates"));
        qunsetenv("XDG_DATA_HOME");
        qputenv("HOME", "/home/terzi");
        QCOMPARE(UpdateService::defaultStorageRoot(), QStringLiteral("/home/terzi/.local/share/Lumora/updates"));
        qunsetenv("HOME");
        // This function throws directly, whereas a check or a download carries its error in the
        // outcome. QFAIL returns from the test, so it is reached only when nothing was thrown.
        try {
            UpdateService::defaultStorageRoot();
            QFAIL("no folder, yet a root");
        } catch (const UpdateException &e) {
            QCOMPARE(e.message(), QStringLiteral("Uygulama güncelleme klasörü bulunamadı."));
        }
    }
};

// Network replies and timers need a running application object; the QCoreApplication created here
// is enough, without a display.
QTEST_GUILESS_MAIN(TestUpdateService)
#include "test_update_service.moc"
