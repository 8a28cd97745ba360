/*
 * Pins the rules for reading versions and update manifests and for deciding which download
 * addresses are trusted. No network or files are involved: the tests feed text, JSON and URLs
 * straight into the parsers and compare the result or the reason of refusal. The manifest tests
 * start from one accepted manifest and change a few members of it, so a refusal can be traced to
 * that change. The expected reasons are the exact messages, which also fixes the order of the
 * checks when two members are wrong.
 */
#include "core/update/app_version.h"
#include "core/update/update_info.h"

#include <QCoreApplication>
#include <QTest>

using namespace lumora;

namespace {

// 2 * 32 = 64 hex digits, the length of a SHA-256 digest. Lower case matters, because parsed
// digests are compared with this value.
const QString kSha = QStringLiteral("ab").repeated(32);
// Download addresses are judged against the host and scheme of this manifest address.
const QUrl kManifest(QStringLiteral("https://api.lumora.app/lumora/update/desktop/windows/latest.json"));

// The accepted starting point. It has neither a mandatory nor a delivery member, so tests that
// leave them out see the defaults.
Json packageManifest()
{
    return Json{{"version", "1.4.2"},
                {"build", 37},
                {"downloadUrl", "https://api.lumora.app/pkg/1.4.2.zip"},
                {"sha256", kSha.toStdString()},
                {"size", 2048},
                {"notes", Json::array({"Hızlı arama"})},
                {"publishedAt", "2024-05-01T10:00:00Z"}};
}

// The reason a manifest is refused with, or empty when it is accepted.
QString refusal(const Json &manifest, const QUrl &manifestUri = kManifest)
{
    // Only ParseError is turned into a reason. Another type of exception would escape and fail the
    // test.
    try {
        UpdateInfo::fromJson(manifest, manifestUri);
        return {};
    } catch (const ParseError &e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

class TestUpdateInfo : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parsesVersions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("givenBuild"); // -1: none given
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("build");

        QTest::newRow("plain") << "1.4.2" << -1 << true << "1.4.2" << 0;
        QTest::newRow("upper v") << "V1.4.2" << -1 << true << "1.4.2" << 0;
        // Blanks around the text are dropped before the v is looked for.
        QTest::newRow("lower v, blanks") << "  v1.4.2 " << -1 << true << "1.4.2" << 0;
        QTest::newRow("build suffix") << "1.4.2+37" << -1 << true << "1.4.2" << 37;
        // A suffix that isn't a number gives build 0 and doesn't make the version invalid.
        QTest::newRow("unreadable suffix") << "1.4.2+x" << -1 << true << "1.4.2" << 0;
        QTest::newRow("second suffix ignored") << "1.4.2+37+9" << -1 << true << "1.4.2" << 37;
        // The build passed separately, 40, wins over the 37 in the text.
        QTest::newRow("given build wins") << "1.4.2+37" << 40 << true << "1.4.2" << 40;
        QTest::newRow("leading zeros") << "01.04.002" << -1 << true << "1.4.2" << 0;
        QTest::newRow("two pieces") << "1.4" << -1 << false << "" << 0;
        QTest::newRow("four pieces") << "1.4.2.1" << -1 << false << "" << 0;
        QTest::newRow("letters") << "1.a.2" << -1 << false << "" << 0;
        QTest::newRow("empty piece") << "1..2" << -1 << false << "" << 0;
        QTest::newRow("negative piece") << "1.-4.2" << -1 << false << "" << 0;
        // Only one leading v is taken off; the second stays in the first piece, which is then no
        // number.
        QTest::newRow("two v") << "vv1.4.2" << -1 << false << "" << 0;
        QTest::newRow("empty") << "" << -1 << false << "" << 0;
        // 99999999999 doesn't fit a 32-bit int, and the text is refused instead of being wrapped
        // to some other number.
        QTest::newRow("overflow") << "99999999999.0.0" << -1 << false << "" << 0;
    }
    void parsesVersions()
    {
        QFETCH(QString, text);
        QFETCH(int, givenBuild);
        QFETCH(bool, valid);
        QFETCH(QString, display);
        QFETCH(int, build);
        // A table column can't leave a value out, so a negative number stands for "no build
        // given".
        const std::optional<int> given = givenBuild < 0 ? std::nullopt : std::optional<int>(givenBuild);
        if (!valid) {
            try {
                AppVersion::parse(text, given);
                QFAIL("accepted");
            } catch (const ParseError &e) {
                // The exact message is checked only when the number of pieces is wrong, as in
                // "1.4" or the empty text. For three pieces such as "1.a.2" any ParseError will
                // do.
                if (text.count(QLatin1Char('.')) != 2)
                    QCOMPARE(QString::fromUtf8(e.what()), QStringLiteral("Sürüm numarası geçersiz."));
            }
            return;
        }
        const AppVersion v = AppVersion::parse(text, given);
        QCOMPARE(v.displayVersion(), display);
        QCOMPARE(v.build, build);
    }

    void comparesVersions_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        // The exact result of compare(): 1, 0 or -1, not merely a value with that sign.
        QTest::addColumn<int>("order");
        QTest::newRow("same") << "1.4.2+37"
                              << "1.4.2+37" << 0;
        QTest::newRow("higher build") << "1.4.2+38"
                                      << "1.4.2+37" << 1;
        // Pieces compare as numbers: 10 is above 9, while as text "1.10.0" would sort below
        // "1.9.9".
        QTest::newRow("numeric minor") << "1.10.0"
                                       << "1.9.9" << 1;
        // The build counts only when major, minor and patch are equal, here and in the next row.
        QTest::newRow("major decides over build") << "1.0.0+1"
                                                  << "2.0.0+0" << -1;
        QTest::newRow("patch before build") << "1.4.3+0"
                                            << "1.4.2+99" << 1;
        QTest::newRow("v ignored") << "v1.4.2"
                                   << "1.4.2" << 0;
    }
    void comparesVersions()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        const AppVersion va = AppVersion::parse(a);
        const AppVersion vb = AppVersion::parse(b);
        QCOMPARE(va.compare(vb), order);
        // Swapping the two sides must flip the sign, so each row tests both directions.
        QCOMPARE(vb.compare(va), -order);
    }

    void readsRunningVersion_data()
    {
        QTest::addColumn<QString>("applicationVersion");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("display");
        QTest::addColumn<int>("build");
        QTest::newRow("host form") << "1.0.6+8" << true << "1.0.6" << 8;
        QTest::newRow("no build") << "1.0.6" << true << "1.0.6" << 0;
        QTest::newRow("unreadable build") << "1.0.6+x" << true << "1.0.6" << 0;
        QTest::newRow("not a version") << "dev" << false << "" << 0;
        QTest::newRow("empty") << "" << false << "" << 0;
    }
    void readsRunningVersion()
    {
        QFETCH(QString, applicationVersion);
        QFETCH(bool, valid);
        // The application version is global to the process, so each row sets it before the
        // provider reads it.
        QCoreApplication::setApplicationVersion(applicationVersion);
        PackageAppVersionProvider provider;
        if (!valid) {
            // "dev" and the empty text have no readable version in front of a suffix, so they
            // throw. A bad suffix alone, as in "1.0.6+x", only costs the build number.
            QVERIFY_THROWS_EXCEPTION(ParseError, provider.current());
            return;
        }
        const AppVersion v = provider.current();
        // QTEST compares with the named column of the current row, so these two columns need no
        // QFETCH.
        QTEST(v.displayVersion(), "display");
        QTEST(v.build, "build");
    }

    void acceptsManifest()
    {
        const UpdateInfo info = UpdateInfo::fromJson(packageManifest(), kManifest);
        QCOMPARE(info.version.displayVersion(), QStringLiteral("1.4.2"));
        QCOMPARE(info.version.build, 37);
        QCOMPARE(info.downloadUri, QUrl(QStringLiteral("https://api.lumora.app/pkg/1.4.2.zip")));
        QCOMPARE(info.sha256, kSha);
        QCOMPARE(info.size, 2048);
        QCOMPARE(info.notes, QStringList{QStringLiteral("Hızlı arama")});
        // Neither this member nor delivery is in the manifest, so the update is optional and a
        // package by default.
        QCOMPARE(info.mandatory, false);
        QCOMPARE(info.delivery, UpdateDelivery::package);
    }

    void checksManifest_data()
    {
        QTest::addColumn<QByteArray>("patch"); // members replaced in the good manifest; null removes
        QTest::addColumn<QString>("reason"); // empty: accepted

        const QString missing = QStringLiteral("Güncelleme manifesti eksik.");
        const QString untrusted = QStringLiteral("Güncelleme adresi güvenilir değil.");
        const QString badDigest = QStringLiteral("Güncelleme özeti geçersiz.");
        const QString badSize = QStringLiteral("Güncelleme paketi boyutu geçersiz.");
        const QString badVersion = QStringLiteral("Sürüm numarası geçersiz.");

        QTest::newRow("good") << QByteArray("{}") << QString();
        // Upper-case hex digits are accepted; readsDigestInLowerCase() checks the form in which
        // they are kept.
        QTest::newRow("upper-case digest")
            << QByteArray("{\"sha256\":\"" + kSha.toUpper().toLatin1() + "\"}") << QString();
        QTest::newRow("63 digits") << QByteArray("{\"sha256\":\"" + kSha.left(63).toLatin1() + "\"}") << badDigest;
        QTest::newRow("not hex") << QByteArray("{\"sha256\":\"" + kSha.left(63).toLatin1() + "g\"}") << badDigest;
        // A digest that is absent or no text gets the digest message, while version, build, size
        // and address get the general "missing" one in that case.
        QTest::newRow("digest a number") << QByteArray("{\"sha256\":5}") << badDigest;
        QTest::newRow("no digest") << QByteArray("{\"sha256\":null}") << badDigest;
        // 1024 is the smallest size accepted: 1023 is refused and the next row passes.
        QTest::newRow("size 1023") << QByteArray("{\"size\":1023}") << badSize;
        QTest::newRow("size 1024") << QByteArray("{\"size\":1024}") << QString();
        QTest::newRow("size negative") << QByteArray("{\"size\":-5000}") << badSize;
        QTest::newRow("size as text") << QByteArray("{\"size\":\"2048\"}") << missing;
        // JSON keeps integers and reals apart, so 2048.0 counts as the wrong type although it is a
        // whole number.
        QTest::newRow("size as real") << QByteArray("{\"size\":2048.0}") << missing;
        QTest::newRow("no size") << QByteArray("{\"size\":null}") << missing;
        QTest::newRow("no version") << QByteArray("{\"version\":null}") << missing;
        QTest::newRow("version a number") << QByteArray("{\"version\":1.4}") << missing;
        QTest::newRow("build as text") << QByteArray("{\"build\":\"37\"}") << missing;
        QTest::newRow("no build") << QByteArray("{\"build\":null}") << missing;
        QTest::newRow("no url") << QByteArray("{\"downloadUrl\":null}") << missing;
        QTest::newRow("url not text") << QByteArray("{\"downloadUrl\":{}}") << missing;
        QTest::newRow("bad version text") << QByteArray("{\"version\":\"1.4\"}") << badVersion;
        // The suffix 99 disagrees with the build member 37, and that is no reason to refuse the
        // manifest.
        QTest::newRow("version with v and suffix") << QByteArray("{\"version\":\"v1.4.2+99\"}") << QString();
        QTest::newRow("other host") << QByteArray("{\"downloadUrl\":\"https://cdn.example.com/p.zip\"}") << untrusted;
        QTest::newRow("http under https")
            << QByteArray("{\"downloadUrl\":\"http://api.lumora.app/p.zip\"}") << untrusted;
        // Host names don't depend on case, and QUrl turns them into lower case while parsing.
        QTest::newRow("host in other case")
            << QByteArray("{\"downloadUrl\":\"https://API.Lumora.App/p.zip\"}") << QString();
        // Only the scheme and the host are compared, so another port on the same host passes.
        QTest::newRow("other port") << QByteArray("{\"downloadUrl\":\"https://api.lumora.app:8443/p.zip\"}")
                                    << QString();
        // A relative address isn't resolved against the manifest's own address.
        QTest::newRow("relative url") << QByteArray("{\"downloadUrl\":\"/pkg/1.4.2.zip\"}") << untrusted;
        QTest::newRow("ftp") << QByteArray("{\"downloadUrl\":\"ftp://api.lumora.app/p.zip\"}") << untrusted;
        // The port is far above 65535, so QUrl treats the whole address as invalid.
        QTest::newRow("unparsable url") << QByteArray("{\"downloadUrl\":\"https://api.lumora.app:99999999/p\"}")
                                        << untrusted;
        QTest::newRow("file url") << QByteArray("{\"downloadUrl\":\"file:///tmp/p.zip\"}") << untrusted;
        // checks run in order: the address before the digest, the digest before the size
        QTest::newRow("untrusted before digest")
            << QByteArray("{\"downloadUrl\":\"https://x.example/p.zip\",\"sha256\":\"1\"}") << untrusted;
        // Both members are wrong, and the message shows which check comes first.
        QTest::newRow("digest before size") << QByteArray("{\"sha256\":\"1\",\"size\":1}") << badDigest;
        QTest::newRow("app store needs no digest or size")
            << QByteArray("{\"delivery\":\"app_store\",\"sha256\":null,\"size\":null,\"downloadUrl\":\"https://"
                          "apps.apple.com/app/id1\"}")
            << QString();
        QTest::newRow("app store on itunes")
            << QByteArray("{\"delivery\":\"app_store\",\"downloadUrl\":\"https://itunes.apple.com/app/id1\"}")
            << QString();
        // For a store update the manifest's own host is not enough; the address must lead to a
        // store host.
        QTest::newRow("app store elsewhere")
            << QByteArray("{\"delivery\":\"app_store\",\"downloadUrl\":\"https://api.lumora.app/p.zip\"}") << untrusted;
        QTest::newRow("app store over http")
            << QByteArray("{\"delivery\":\"app_store\",\"downloadUrl\":\"http://apps.apple.com/app/id1\"}")
            << untrusted;
        // An unknown delivery doesn't slip past the package checks: it is read as a package, so
        // the absent digest is refused.
        QTest::newRow("unknown delivery is a package")
            << QByteArray("{\"delivery\":\"sideload\",\"sha256\":null}") << badDigest;
    }
    void checksManifest()
    {
        QFETCH(QByteArray, patch);
        QFETCH(QString, reason);
        Json manifest = packageManifest();
        const Json changes = Json::parse(patch.toStdString());
        for (const auto &[key, value] : changes.items()) {
            // Null in a patch means "take this member out", so no row can test a member that is
            // present with the value null.
            if (value.is_null())
                manifest.erase(key);
            else
                manifest[key] = value;
        }
        QCOMPARE(refusal(manifest), reason);
    }

    void readsDigestInLowerCase()
    {
        Json manifest = packageManifest();
        // Goes in as upper case and has to come out equal to the lower-case kSha, so later
        // comparisons needn't care about case.
        manifest["sha256"] = kSha.toUpper().toStdString();
        QCOMPARE(UpdateInfo::fromJson(manifest, kManifest).sha256, kSha);
    }

    void appStoreUpdateHasNoDigest()
    {
        Json manifest = packageManifest();
        manifest["delivery"] = "app_store";
        manifest["downloadUrl"] = "https://apps.apple.com/app/id1";
        // The good digest stays in the manifest on purpose. It is left unread for a store update,
        // and the missing size becomes 0.
        manifest.erase("size");
        const UpdateInfo info = UpdateInfo::fromJson(manifest, kManifest);
        QCOMPARE(info.delivery, UpdateDelivery::appStore);
        QVERIFY(info.sha256.isEmpty());
        QCOMPARE(info.size, 0);
    }

    void filtersNotes_data()
    {
        QTest::addColumn<QByteArray>("notes");
        QTest::addColumn<QStringList>("kept");
        // Only texts with something other than blanks are kept. Other entries are dropped one by
        // one without refusing the manifest.
        QTest::newRow("blank, text, number")
            << QByteArray("[\"  \",\"Yeni fiş düzeni\",5]") << QStringList{QStringLiteral("Yeni fiş düzeni")};
        // The blank test doesn't trim what it keeps: " b " comes out with its blanks, still ahead
        // of "a".
        QTest::newRow("kept unchanged, in order")
            << QByteArray("[\" b \",null,\"a\",{\"x\":1}]") << QStringList{QStringLiteral(" b "), QStringLiteral("a")};
        // A wrong type for the whole member gives an empty list, since notes are not required.
        QTest::newRow("not an array") << QByteArray("\"tek not\"") << QStringList{};
        QTest::newRow("absent") << QByteArray("null") << QStringList{};
    }
    void filtersNotes()
    {
        QFETCH(QByteArray, notes);
        QFETCH(QStringList, kept);
        Json manifest = packageManifest();
        // Parsed first, because the text "null" stands for an absent member and must remove it
        // instead of being stored.
        const Json value = Json::parse(notes.toStdString());
        if (value.is_null())
            manifest.erase("notes");
        else
            manifest["notes"] = value;
        QCOMPARE(UpdateInfo::fromJson(manifest, kManifest).notes, kept);
    }

    void mandatoryOnlyForTrue_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<bool>("mandatory");
        QTest::newRow("true") << QByteArray("true") << true;
        QTest::newRow("false") << QByteArray("false") << false;
        // Only the JSON value true counts. A text or a number that looks like true leaves the
        // update optional.
        QTest::newRow("text true") << QByteArray("\"true\"") << false;
        QTest::newRow("one") << QByteArray("1") << false;
        QTest::newRow("absent") << QByteArray("null") << false;
    }
    void mandatoryOnlyForTrue()
    {
        QFETCH(QByteArray, value);
        Json manifest = packageManifest();
        const Json v = Json::parse(value.toStdString());
        // The starting manifest has no mandatory member, so for null there is nothing to erase.
        if (!v.is_null())
            manifest["mandatory"] = v;
        QTEST(UpdateInfo::fromJson(manifest, kManifest).mandatory, "mandatory");
    }

    void trustRule_data()
    {
        QTest::addColumn<QString>("download");
        // Carried as an int and cast back in the test, so the enum needs no meta type
        // registration.
        QTest::addColumn<int>("delivery");
        QTest::addColumn<QString>("manifest");
        QTest::addColumn<bool>("trusted");
        const int pkg = int(UpdateDelivery::package);
        const int store = int(UpdateDelivery::appStore);
        const QString https = QStringLiteral("https://api.lumora.app/latest.json");
        QTest::newRow("same host https") << "https://api.lumora.app/p.zip" << pkg << https << true;
        QTest::newRow("ports ignored") << "https://api.lumora.app:444/p.zip" << pkg << https << true;
        // Hosts must be equal as a whole: neither a sub-domain nor a longer name starting with the
        // same text passes.
        QTest::newRow("sub-domain") << "https://cdn.api.lumora.app/p.zip" << pkg << https << false;
        QTest::newRow("look-alike") << "https://api.lumora.app.evil.com/p.zip" << pkg << https << false;
        // The part before the @ is user info; the host is what follows it.
        QTest::newRow("user info does not change the host")
            << "https://evil.com@api.lumora.app/p.zip" << pkg << https << true;
        QTest::newRow("http on https manifest") << "http://api.lumora.app/p.zip" << pkg << https << false;
        // Plain http is refused even when the manifest itself came over http, unless the host is a
        // loopback one.
        QTest::newRow("http off loopback")
            << "http://api.lumora.app/p.zip" << pkg << "http://api.lumora.app/l.json" << false;
        QTest::newRow("http localhost, any port")
            << "http://localhost:9/p.zip" << pkg << "http://localhost:8080/l.json" << true;
        QTest::newRow("http 127.0.0.1") << "http://127.0.0.1:5/p.zip" << pkg << "http://127.0.0.1:6/l.json" << true;
        // An https manifest doesn't allow a step down to http, not even on loopback. The step up
        // from http to https passes two rows below.
        QTest::newRow("http localhost under https manifest")
            << "http://localhost/p.zip" << pkg << "https://localhost/l.json" << false;
        QTest::newRow("https localhost") << "https://localhost/p.zip" << pkg << "http://localhost/l.json" << true;
        // Both hosts are loopback, yet the names must still match each other.
        QTest::newRow("loopback names differ") << "http://localhost/p.zip" << pkg << "http://127.0.0.1/l.json" << false;
        QTest::newRow("ipv6 loopback is not listed") << "http://[::1]/p.zip" << pkg << "http://[::1]/l.json" << false;
        QTest::newRow("store host") << "https://apps.apple.com/app/id1" << store << https << true;
        QTest::newRow("store host, upper case") << "https://APPS.apple.com/app/id1" << store << https << true;
        QTest::newRow("store over http") << "http://apps.apple.com/app/id1" << store << https << false;
        QTest::newRow("store elsewhere") << "https://apple.com/app/id1" << store << https << false;
        // The store host is accepted for store updates only. For a package it is simply a host
        // other than the manifest's.
        QTest::newRow("package on store host") << "https://apps.apple.com/p.zip" << pkg << https << false;
    }
    void trustRule()
    {
        QFETCH(QString, download);
        QFETCH(int, delivery);
        QFETCH(QString, manifest);
        // The rule is called directly with the delivery given, so it is tested apart from the
        // manifest parser.
        QTEST(isTrustedUpdateUri(QUrl(download), UpdateDelivery(delivery), QUrl(manifest)), "trusted");
    }

    void loopbackHosts()
    {
        QVERIFY(isLoopbackHost(QStringLiteral("localhost")));
        QVERIFY(isLoopbackHost(QStringLiteral("127.0.0.1")));
        // Loopback means exactly the two names above, not the whole 127.x.x.x range, not the IPv6
        // form and not names that merely begin with localhost.
        QVERIFY(!isLoopbackHost(QStringLiteral("127.0.0.2")));
        QVERIFY(!isLoopbackHost(QStringLiteral("::1")));
        QVERIFY(!isLoopbackHost(QStringLiteral("localhost.example.com")));
    }
};

// Creates a QCoreApplication without a GUI, which is enough because only the application version
// is used. The moc output of the class above is included below.
QTEST_GUILESS_MAIN(TestUpdateInfo)
#include "test_update_info.moc"
