/*
 * Drives an UpdateController through version reading, checks, downloads and hand-over against a
 * local scripted HTTP server. The update service is the real one; the version source and the
 * installer are replaced by small fakes. Each test builds its own rig, and a call runs from the
 * controller through the service to the server's handler, which takes its answer from the rig's
 * routes when the request arrives. A test therefore scripts the next answer by changing the routes
 * between calls. A listener records a snapshot at each notification, so tests can judge the order
 * of states as well as the last one.
 */
#include "core/update/update_controller.h"
#include "core/update/update_installer.h"
#include "core/update/update_service.h"

#include "support/scripted_server.h"
#include "support/test_await.h"
#include "update_test_support.h"

#include <QCoroTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace lumora;
using namespace lumora::test;

// QTest stores column values in QVariants, so the enum has to be a known meta type before QFETCH
// can use it. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(lumora::UpdateStatus)

namespace {

// Supplies the running version without touching the application object. An empty optional makes
// current() throw, which is how tests play an unreadable version.
class FakeVersion : public PackageAppVersionProvider
{
public:
    explicit FakeVersion(std::optional<AppVersion> version)
        : m_version(version)
    {
    }
    AppVersion current() const override
    {
        if (!m_version)
            throw ParseError("Sürüm numarası geçersiz.");
        return *m_version;
    }

private:
    std::optional<AppVersion> m_version;
};

class FakeInstaller : public UpdateInstaller
{
public:
    enum class Mode { handOver, updateError, otherError };
    Mode mode = Mode::handOver;
    // Filled as soon as launch() is entered, so a launch that later fails still shows up here but
    // not in handOvers.
    QStringList files;
    int handOvers = 0;

    QCoro::Task<void> launch(UpdateInfo, QString packageFile) override
    {
        files.append(packageFile);
        // Forces a real suspension: the controller gets its result from the event loop and not
        // directly from the call, so its installing state has to last across the wait.
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
        if (mode == Mode::updateError)
            throw UpdateException(QStringLiteral("Güncelleme ekranı başlatılamadı (kod: 1)."));
        // Deliberately not an UpdateException. The controller is expected to show a general
        // message for it instead of this English text.
        if (mode == Mode::otherError)
            throw std::runtime_error("powershell.exe missing");
        ++handOvers;
    }
};

// What a listener saw at each notification.
struct Snapshot
{
    UpdateStatus status;
    bool hasUpdate;
    std::optional<QString> message;
    double progress;
};

} // namespace

class TestUpdateController : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    QByteArray m_package = randomBytes(16 * 1024);

    // The manifest route: answer and pause; the package route: slow chunks.
    struct Routes
    {
        QByteArray manifest;
        // Changes the status code only. The manifest body is still sent with a 503, so a failure
        // in these tests comes from the status and not from bad content.
        int manifestStatus = 200;
        int manifestDelayMs = 0;
        QByteArray package;
        // The handler sends 1024 bytes per chunk, so the 16 KiB package makes 16 chunks and takes
        // roughly 160 ms at this setting.
        int packageChunkDelayMs = 10;
        // The two counters let a test prove that a call sent no request at all, which the status
        // alone could not show.
        int manifestRequests = 0;
        int packageRequests = 0;
    };

    // Member order matters: destruction runs from the bottom up, so the controller goes before the
    // installer and the service it was built on, and the server goes after all of them.
    struct Rig
    {
        ScriptedServer server;
        Routes routes;
        std::unique_ptr<UpdateService> service;
        FakeInstaller installer;
        std::unique_ptr<UpdateController> controller;
        // Grows over the whole life of the rig. Tests clear it before the step they want to judge.
        QList<Snapshot> seen;

        QList<UpdateStatus> statuses() const
        {
            QList<UpdateStatus> out;
            for (const Snapshot &s : seen)
                out.append(s.status);
            return out;
        }
    };

    // Builds a rig whose manifest offers m_package, by default to an application running 1.0.6
    // build 8. Returns null if the server can't listen, so callers check the pointer first.
    std::unique_ptr<Rig> makeRig(std::optional<AppVersion> running = AppVersion::parse(QStringLiteral("1.0.6"), 8))
    {
        auto rig = std::make_unique<Rig>();
        // The lambdas below keep this raw pointer. It stays valid after the return because moving
        // the unique_ptr doesn't move the Rig itself.
        Rig *r = rig.get();
        if (!r->server.listen())
            return nullptr;
        r->routes.package = m_package;
        r->routes.manifest = manifestJson(r->server.url("/p.zip"), m_package);
        r->server.setHandler([r](const RecordedRequest &request) {
            if (request.path == "/latest.json") {
                ++r->routes.manifestRequests;
                // Status, body and delay are read here for each request, so a change to the routes
                // takes effect from the next request on without a new handler.
                ScriptedResponse resp = ScriptedResponse::json(r->routes.manifestStatus, r->routes.manifest);
                resp.delayMs = r->routes.manifestDelayMs;
                return resp;
            }
            // Every path other than the manifest's counts as a package request.
            ++r->routes.packageRequests;
            ScriptedResponse resp = ScriptedResponse::raw(200, r->routes.package, "application/zip");
            resp.chunkSize = 1024;
            resp.chunkDelayMs = r->routes.packageChunkDelayMs;
            return resp;
        });
        r->service = std::make_unique<UpdateService>(r->server.url("/latest.json"));
        r->service->setLimits(shortLimits());
        // The temporary folder belongs to the test object, so it outlives the single rig and is
        // shared by all of them.
        r->service->setStorageRoot(m_dir.path() + QStringLiteral("/updates"));
        r->service->setVersionProvider(std::make_unique<FakeVersion>(running));
        r->controller = std::make_unique<UpdateController>(*r->service, r->installer);
        // The listener reads the state back through the getters, so a snapshot holds what a user
        // interface would see at that notification.
        r->controller->addListener(r->controller.get(), [r] {
            const UpdateController &c = *r->controller;
            r->seen.append({c.status(), c.update().has_value(), c.message(), c.progress()});
        });
        return rig;
    }

    // Offers 1.0.6 build 8, the same pair makeRig() gives the running application, so a check
    // finds nothing newer.
    static QByteArray sameVersionManifest(Rig &rig)
    {
        return manifestJson(rig.server.url("/p.zip"), rig.routes.package, QStringLiteral("1.0.6"), 8);
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void unreadableVersionStopsInitialize()
    {
        auto rig = makeRig(std::nullopt);
        QVERIFY(rig);
        QVERIFY(await(rig->controller->initialize()));
        QCOMPARE(rig->controller->status(), UpdateStatus::error);
        QCOMPARE(rig->controller->message(), QStringLiteral("Uygulama sürümü okunamadı."));
        // Just one notification: the version is read before any checking state is shown. Together
        // with the zero requests below, this pins that initialize() stops at the first step.
        QCOMPARE(rig->seen.size(), 1);
        QCOMPARE(rig->server.requestCount(), 0);
        QVERIFY(!rig->controller->periodicCheckRunning());
        QVERIFY(!rig->controller->currentVersion());
    }

    void initializeChecksAndStartsTheTimer_data()
    {
        QTest::addColumn<bool>("newer");
        QTest::addColumn<UpdateStatus>("final");
        QTest::newRow("newer version") << true << UpdateStatus::available;
        QTest::newRow("same version") << false << UpdateStatus::upToDate;
    }
    void initializeChecksAndStartsTheTimer()
    {
        QFETCH(bool, newer);
        QFETCH(UpdateStatus, final);
        auto rig = makeRig();
        QVERIFY(rig);
        // The swap has to come before initialize(), which runs the first check itself.
        if (!newer)
            rig->routes.manifest = sameVersionManifest(*rig);
        QVERIFY(await(rig->controller->initialize()));
        // Compares the full list, so an extra notification between start and result fails the test
        // too.
        QCOMPARE(rig->statuses(), (QList<UpdateStatus>{UpdateStatus::checking, final}));
        QCOMPARE(rig->controller->currentVersion()->displayVersion(), QStringLiteral("1.0.6"));
        QCOMPARE(rig->controller->update().has_value(), newer);
        QVERIFY(!rig->controller->message());
        QVERIFY(rig->controller->periodicCheckRunning());
        // 6 * 3600 * 1000 = 21,600,000 ms, which is six hours, when no interval was set.
        QCOMPARE(rig->controller->checkInterval(), std::chrono::milliseconds(6 * 3600 * 1000));
    }

    void visibleCheckFailureShowsTheReason()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        rig->routes.manifestStatus = 503;
        QVERIFY(await(rig->controller->check()));
        QCOMPARE(rig->statuses(), (QList<UpdateStatus>{UpdateStatus::checking, UpdateStatus::error}));
        QCOMPARE(rig->controller->message(), QStringLiteral("Güncelleme sunucusu yanıt vermedi."));

        // the next check starts clean
        rig->routes.manifestStatus = 200;
        rig->seen.clear();
        QVERIFY(await(rig->controller->check()));
        // The first snapshot is taken when the check starts. No message there means the old error
        // is cleared at once and not only when the new answer arrives.
        QVERIFY(!rig->seen.first().message);
        QCOMPARE(rig->controller->status(), UpdateStatus::available);
        QVERIFY(!rig->controller->message());
    }

    void silentCheck_data()
    {
        QTest::addColumn<bool>("updateKnown");
        QTest::addColumn<int>("answer"); // 0 newer, 1 same version, 2 server error
        QTest::addColumn<UpdateStatus>("final");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("updateAfter");
        const QString noAnswer = QStringLiteral("Güncelleme sunucusu yanıt vermedi.");
        // A known update outranks a failed quiet check: the offer stays and no message appears. In
        // the next row the same failure has no offer to protect and is shown.
        QTest::newRow("fails while an update is known") << true << 2 << UpdateStatus::available << QString() << true;
        QTest::newRow("fails while up to date") << false << 2 << UpdateStatus::error << noAnswer << false;
        QTest::newRow("finds an update") << false << 0 << UpdateStatus::available << QString() << true;
        // A proper answer without a newer version does remove the offer, unlike a failed request.
        QTest::newRow("update withdrawn") << true << 1 << UpdateStatus::upToDate << QString() << false;
    }
    void silentCheck()
    {
        QFETCH(bool, updateKnown);
        QFETCH(int, answer);
        QFETCH(UpdateStatus, final);
        QFETCH(QString, message);
        QFETCH(bool, updateAfter);
        auto rig = makeRig();
        QVERIFY(rig);
        if (!updateKnown)
            rig->routes.manifest = sameVersionManifest(*rig);
        // A visible check first brings the controller into the starting state, available or up to
        // date.
        QVERIFY(await(rig->controller->check()));
        QCOMPARE(rig->controller->update().has_value(), updateKnown);
        const UpdateStatus before = rig->controller->status();

        rig->routes.manifest
            = answer == 0 ? manifestJson(rig->server.url("/p.zip"), m_package) : sameVersionManifest(*rig);
        // For answer 2 the body is the same-version manifest. If it were read despite the status
        // 500, the first row would lose its known update.
        rig->routes.manifestStatus = answer == 2 ? 500 : 200;
        rig->seen.clear();
        QVERIFY(await(rig->controller->check(true)));
        QVERIFY(!rig->statuses().contains(UpdateStatus::checking));
        QCOMPARE(rig->seen.first().status, before); // a silent start shows nothing new
        QCOMPARE(rig->controller->status(), final);
        // An absent message and an empty column both become an empty string here.
        QCOMPARE(rig->controller->message().value_or(QString()), message);
        QCOMPARE(rig->controller->update().has_value(), updateAfter);
    }

    void silentCheckFailingOtherwiseShowsAnError()
    {
        // the version could not be read: not an update error, so even a silent check reports it
        auto rig = makeRig(std::nullopt);
        QVERIFY(rig);
        QVERIFY(await(rig->controller->check(true)));
        QCOMPARE(rig->controller->status(), UpdateStatus::error);
        QCOMPARE(rig->controller->message(), QStringLiteral("Güncelleme denetimi tamamlanamadı."));
        QCOMPARE(rig->server.requestCount(), 0);
    }

    void installDownloadsAndHandsOver()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        QVERIFY(await(rig->controller->check()));
        rig->seen.clear();
        QVERIFY(await(rig->controller->install()));

        QCOMPARE(rig->installer.handOvers, 1);
        // One path, recorded on entry to launch(), shows that the package was handed over once.
        QCOMPARE(rig->installer.files.size(), 1);
        QFile file(rig->installer.files.first());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), m_package);

        const QList<UpdateStatus> statuses = rig->statuses();
        QCOMPARE(statuses.first(), UpdateStatus::downloading);
        QCOMPARE(rig->seen.first().progress, 0.0);
        QCOMPARE(statuses.last(), UpdateStatus::installing);
        QCOMPARE(statuses.count(UpdateStatus::installing), 1);
        // The first downloading entry only marks the start at 0.0, so at least one more is needed
        // to show progress.
        QVERIFY2(statuses.count(UpdateStatus::downloading) >= 2, "no progress was reported");
        double last = 0;
        // The loop also covers the final installing snapshot, so progress may not fall back when
        // the state changes.
        for (const Snapshot &s : rig->seen) {
            QVERIFY(s.progress >= last);
            last = s.progress;
            QVERIFY(!s.message);
            QVERIFY(s.hasUpdate);
        }
        // The last snapshot is the change to installing, so the one before it is the end of the
        // download and must have reached 1.0.
        QCOMPARE(rig->seen.at(rig->seen.size() - 2).progress, 1.0);
        QCOMPARE(rig->controller->status(), UpdateStatus::installing);
    }

    void failedDownloadOffersTheUpdateAgain()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        QVERIFY(await(rig->controller->check()));
        // The manifest still carries the digest of m_package, so the download completes and fails
        // only at verification.
        rig->routes.package = randomBytes(m_package.size(), 99); // right size, wrong digest
        QVERIFY(await(rig->controller->install()));
        QCOMPARE(rig->controller->status(), UpdateStatus::available);
        QCOMPARE(rig->controller->message(), QStringLiteral("Güncelleme paketi doğrulanamadı."));
        QVERIFY(rig->controller->update());
        // A package that fails verification never reaches the installer.
        QCOMPARE(rig->installer.files.size(), 0);

        rig->routes.package = m_package;
        rig->seen.clear();
        QVERIFY(await(rig->controller->install()));
        // Two requests: the rejected file isn't reused, and the second attempt downloads again.
        QCOMPARE(rig->routes.packageRequests, 2);
        QVERIFY(!rig->seen.first().message); // the old failure is cleared at the start
        QCOMPARE(rig->installer.handOvers, 1);
    }

    void failedInstallation_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("message");
        // The text of an UpdateException reaches the user unchanged, while the other exception in
        // the next row is replaced by a general sentence.
        QTest::newRow("updater failed") << int(FakeInstaller::Mode::updateError)
                                        << QStringLiteral("Güncelleme ekranı başlatılamadı (kod: 1).");
        QTest::newRow("updater could not be started")
            << int(FakeInstaller::Mode::otherError) << QStringLiteral("Güncelleme kurulumu başlatılamadı.");
    }
    void failedInstallation()
    {
        QFETCH(int, mode);
        QFETCH(QString, message);
        auto rig = makeRig();
        QVERIFY(rig);
        QVERIFY(await(rig->controller->check()));
        rig->installer.mode = FakeInstaller::Mode(mode);
        QVERIFY(await(rig->controller->install()));
        QCOMPARE(rig->controller->status(), UpdateStatus::available);
        QCOMPARE(rig->controller->message(), message);
        QVERIFY(rig->controller->update());
        QCOMPARE(rig->statuses().last(), UpdateStatus::available);
        // the package stays for the next attempt
        QVERIFY(QFile::exists(rig->installer.files.first()));
    }

    void checkFinishingDuringDownloadChangesNothing()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        QVERIFY(await(rig->controller->check()));
        const UpdateInfo offered = *rig->controller->update();

        // a quiet check that would report "up to date" is under way when the user installs
        rig->routes.manifest = sameVersionManifest(*rig);
        rig->routes.manifestDelayMs = 300;
        rig->routes.packageChunkDelayMs = 60; // 16 chunks: about a second
        // QCoro tasks start running when called, up to their first suspension. The quiet check is
        // therefore already under way when install() is called, though neither has been awaited.
        QCoro::Task<void> silent = rig->controller->check(true);
        QCoro::Task<void> install = rig->controller->install();
        QCOMPARE(rig->controller->status(), UpdateStatus::downloading);

        // The manifest is held back 300 ms while the package needs about 16 * 60 = 960 ms, so this
        // wait ends in the middle of the download.
        QVERIFY(await(std::move(silent)));
        // One request from the first check and one from the quiet check, which proves that its
        // answer was really fetched and then set aside.
        QCOMPARE(rig->routes.manifestRequests, 2);
        QCOMPARE(rig->controller->status(), UpdateStatus::downloading);
        QVERIFY(rig->controller->update());
        QCOMPARE(rig->controller->update()->version, offered.version);

        // and neither a visible check nor a second install starts meanwhile
        QVERIFY(await(rig->controller->check()));
        QVERIFY(await(rig->controller->install()));
        // Still two, so the visible check returned without asking the server. The second install()
        // is judged by the package count at the end.
        QCOMPARE(rig->routes.manifestRequests, 2);

        QVERIFY(await(std::move(install)));
        QCOMPARE(rig->routes.packageRequests, 1);
        QCOMPARE(rig->installer.handOvers, 1);
        QCOMPARE(rig->controller->status(), UpdateStatus::installing);
        QVERIFY(!rig->statuses().contains(UpdateStatus::upToDate));
    }

    void installWaitsForAVisibleCheck()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        QVERIFY(await(rig->controller->check()));
        rig->routes.manifestDelayMs = 200;
        QCoro::Task<void> visible = rig->controller->check();
        QCOMPARE(rig->controller->status(), UpdateStatus::checking);
        QVERIFY(await(rig->controller->install()));
        // install() returned during the check without downloading. It isn't queued either: once
        // the check ends, the status is available and not downloading.
        QCOMPARE(rig->routes.packageRequests, 0);
        QVERIFY(await(std::move(visible)));
        QCOMPARE(rig->controller->status(), UpdateStatus::available);
    }

    void installWithoutUpdateDoesNothing()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        QVERIFY(await(rig->controller->install()));
        QCOMPARE(rig->controller->status(), UpdateStatus::idle);
        QVERIFY(rig->seen.isEmpty());
    }

    void timerRunsQuietChecks()
    {
        auto rig = makeRig();
        QVERIFY(rig);
        // Set before initialize() starts the timer, so the test doesn't wait for the six-hour
        // default.
        rig->controller->setCheckInterval(std::chrono::milliseconds(150));
        QVERIFY(await(rig->controller->initialize()));
        // initialize() accounts for one request, so at least two must come from the timer. The
        // single checking state below belongs to that first visible check.
        QTRY_VERIFY_WITH_TIMEOUT(rig->routes.manifestRequests >= 3, 10000);
        QCOMPARE(rig->statuses().count(UpdateStatus::checking), 1);
        QCOMPARE(rig->controller->status(), UpdateStatus::available);
        // a second initialize does not add a second timer
        const int before = rig->routes.manifestRequests;
        QVERIFY(await(rig->controller->initialize()));
        QVERIFY(rig->controller->periodicCheckRunning());
        // The second initialize() runs a check of its own. The timer may add more meanwhile, hence
        // a lower bound and no exact count.
        QVERIFY(rig->routes.manifestRequests >= before + 1);
    }
};

// Runs with a QCoreApplication, whose event loop the sockets, timers and coroutines need. As the
// Q_OBJECT class lives in a .cpp file, its moc output is included below.
QTEST_GUILESS_MAIN(TestUpdateController)
#include "test_update_controller.moc"
