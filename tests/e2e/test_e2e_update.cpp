// The self-update from end to end, with real packages: 1.0.6 is installed from its own .zip, a
// 1.0.7 is packaged from the same sources by scripts/package and served by lumora-server
// --updates. Under a private X server the user presses the tile's button and "Şimdi güncelle";
// the program hands over to the updater script, the installed folder is replaced and 1.0.7 comes
// up and finds itself up to date. A package whose digest does not match leaves 1.0.6 untouched.
#include "app_repositories.h"
#include "core/theme/lm_theme.h"
#include "core/update/update_info.h"
#include "features/update/presentation/update_widgets.h"

#include "demo_server.h"
#include "support/test_await.h"
#include "x_session.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <X11/extensions/XTest.h>

#include <csignal>
#include <optional>

using namespace lumora;
using namespace lumora::test;

namespace {

const QRgb kButtonFace = qRgb(0x0B, 0x0C, 0x10); // the tile's update button, light theme, enabled
const QRgb kSnackFace = qRgb(0x0E, 0x11, 0x16); // the floating message (`ink`)
const QRgb kOkInk = qRgb(0x0A, 0x7A, 0x5A); // "Güncelsiniz" (`okFg`)
const QString kNote = QStringLiteral("Güncelleme uçtan uca denendi.");

// Rows of the picture's region that hold at least `least` pixels of `colour`: their bounds.
std::optional<QRect> band(const QImage &image, QRect region, QRgb colour, int least)
{
    region = region.intersected(image.rect());
    std::optional<QRect> found;
    for (int y = region.top(); y <= region.bottom(); ++y) {
        int count = 0, left = -1, right = -1;
        for (int x = region.left(); x <= region.right(); ++x) {
            if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF))
                continue;
            ++count;
            if (left < 0)
                left = x;
            right = x;
        }
        if (count >= least)
            found = found ? found->united(QRect(left, y, right - left + 1, 1)) : QRect(left, y, right - left + 1, 1);
    }
    return found;
}

int pixelsOf(const QImage &image, QRect region, QRgb colour)
{
    region = region.intersected(image.rect());
    int count = 0;
    for (int y = region.top(); y <= region.bottom(); ++y)
        for (int x = region.left(); x <= region.right(); ++x)
            count += (image.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
    return count;
}

// The sidebar's foot, where the tile is.
QRect sidebarFoot(const QImage &image)
{
    return QRect(0, image.height() / 2, 300, image.height() / 2);
}

// The enabled update button in the tile: a band of its face at least 20 rows high.
std::optional<QPoint> updateButton(const QImage &image)
{
    const auto found = band(image, sidebarFoot(image), kButtonFace, 120);
    if (!found || found->height() < 20)
        return std::nullopt;
    return found->center();
}

bool upToDateShown(const QImage &image)
{
    return pixelsOf(image, sidebarFoot(image), kOkInk) > 10;
}

bool snackShown(const QImage &image)
{
    const QRect bottom(image.width() / 4, image.height() - 140, image.width() / 2, 140);
    const auto found = band(image, bottom, kSnackFace, 150);
    return found && found->height() >= 20;
}

void click(Display *d, Window w, QPoint at)
{
    Window child = 0;
    int x = 0, y = 0;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), at.x(), at.y(), &x, &y, &child);
    XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    QTest::qWait(100); // the pointer's arrival is an event of its own for Qt
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
}

QSet<Window> viewableTopLevels(Display *d)
{
    QSet<Window> out;
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
        for (unsigned int i = 0; i < count; ++i)
            if (isViewable(d, children[i]))
                out.insert(children[i]);
        if (children)
            XFree(children);
    }
    return out;
}

QSize sizeOf(Display *d, Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) ? QSize(a.width, a.height) : QSize();
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&f);
    return hash.result().toHex();
}

// Whether the executable holds the version text; Qt keeps string literals in UTF-16.
bool hasVersion(const QString &path, const QString &version)
{
    QFile f(path);
    const QByteArray text(reinterpret_cast<const char *>(version.utf16()), version.size() * 2);
    return f.open(QIODevice::ReadOnly) && f.readAll().contains(text);
}

// The running process whose executable is `path`, if any.
std::optional<qint64> processRunning(const QString &path)
{
    const QString wanted = QFileInfo(path).canonicalFilePath();
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QString exe = QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget();
        if (!exe.isEmpty() && exe == wanted) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
            if (stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z "))
                return pid;
        }
    }
    return std::nullopt;
}

// Where the prompt's "Şimdi güncelle" lies in a window of `size`: the prompt laid out here, with
// the same fonts and the same update, covers its window exactly as in the program.
QPoint confirmButtonIn(QSize size, const UpdateInfo &update)
{
    QWidget window;
    window.resize(size);
    window.show();
    auto *prompt = new UpdatePrompt(&window, update);
    prompt->open();
    QTest::qWait(50);
    QWidget *confirm = prompt->findChild<QWidget *>(QStringLiteral("confirmUpdateButton"));
    const QPoint centre = confirm ? confirm->mapTo(prompt, confirm->rect().center()) : QPoint();
    delete prompt;
    return centre;
}

} // namespace

class TestE2eUpdate : public QObject
{
    Q_OBJECT

    DemoServer m_server;
    Xserver m_x;
    QTemporaryDir m_dir;
    QString m_updates;
    QString m_oldZip;
    QString m_newZip;
    QString m_shots;

    QString path(const QString &name) const { return m_dir.filePath(name); }

    // scripts/package with `arguments`; the .zip it made, or empty.
    QString package(const QStringList &arguments)
    {
        QProcess script;
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral(LUMORA_SOURCE_DIR "/scripts/package"),
                     QStringList{QStringLiteral("--build-dir"), QStringLiteral(LUMORA_BUILD_DIR)} + arguments);
        if (!script.waitForFinished(600000) || script.exitCode() != 0)
            return {};
        const QStringList lines = QString::fromUtf8(script.readAllStandardOutput()).trimmed().split(QLatin1Char('\n'));
        return lines.isEmpty() ? QString() : lines.last().trimmed();
    }

    bool install(const QString &zip, const QString &folder)
    {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        return QProcess::execute(QStringLiteral("unzip"), {QStringLiteral("-qq"), zip, QStringLiteral("-d"), folder})
            == 0;
    }

    UpdateInfo offered() const
    {
        UpdateInfo info;
        info.version = AppVersion::parse(QStringLiteral("1.0.7"), 9);
        info.notes = {kNote};
        return info;
    }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), m_x.name());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("LUMORA_API_BASE_URL"), m_server.base().toString());
        // Downloads and the updater's folder, and the preferences, of this test alone.
        env.insert(QStringLiteral("XDG_DATA_HOME"), path(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path(QStringLiteral("config")));
        return env;
    }

    void save(const QImage &image, const QString &name)
    {
        if (!m_shots.isEmpty())
            image.save(QDir(m_shots).filePath(name));
    }

    // Waits for the program's window and its tile's update button; presses it and "Şimdi güncelle".
    void startUpdate(Window &window)
    {
        Display *d = m_x.display();
        QTRY_VERIFY_WITH_TIMEOUT((window = findNamed(d, DefaultRootWindow(d), "Lumora")) && isViewable(d, window),
                                 30000);
        std::optional<QPoint> button;
        QTRY_VERIFY_WITH_TIMEOUT((button = updateButton(grab(d, window))), 30000);
        const QSet<Window> before = viewableTopLevels(d);
        click(d, window, *button);

        // The prompt is a window of its own over the main one.
        const QSize size = sizeOf(d, window);
        QTRY_VERIFY_WITH_TIMEOUT((viewableTopLevels(d) - before).size() >= 1, 10000);
        const QPoint confirm = confirmButtonIn(size, offered());
        QVERIFY(!confirm.isNull());
        click(d, window, confirm);
    }

    // Starts the installed `program` and starts its update; a failure leaves no program behind.
    void runAndStartUpdate(QProcess &lumora, const QString &program, Window &window)
    {
        lumora.setProcessEnvironment(environment());
        lumora.setProcessChannelMode(QProcess::ForwardedChannels);
        lumora.start(program, {});
        QVERIFY(lumora.waitForStarted(10000));
        startUpdate(window);
        if (QTest::currentTestFailed()) {
            lumora.kill();
            lumora.waitForFinished(5000);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE"))
            QSKIP("needs the private Secret Service of with_secret_service.sh");
        for (const char *tool : {"Xvfb", "unzip", "sha256sum", "cpack"})
            if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                QSKIP(qPrintable(QStringLiteral("%1 is not installed").arg(QString::fromLatin1(tool))));
        QVERIFY(m_dir.isValid());
        initLmKit();
        m_shots = qEnvironmentVariable("LUMORA_SCREENSHOTS");
        if (!m_shots.isEmpty())
            QDir().mkpath(m_shots);

        m_updates = path(QStringLiteral("updates"));
        QDir().mkpath(m_updates + QStringLiteral("/linux"));
        m_server.setExtraArguments({QStringLiteral("--updates"), m_updates});
        QVERIFY2(m_server.start(), "lumora-server did not start");
        QVERIFY2(m_x.start(), "Xvfb did not start");

        m_oldZip = package({});
        QVERIFY2(QFileInfo(m_oldZip).fileName() == QStringLiteral("lumora-1.0.6-8-linux.zip"), qPrintable(m_oldZip));
        m_newZip
            = package({QStringLiteral("--version"), QStringLiteral("1.0.7+9"), QStringLiteral("--updates"), m_updates,
                       QStringLiteral("--base-url"), m_server.origin(), QStringLiteral("--note"), kNote});
        QVERIFY2(QFileInfo(m_newZip).fileName() == QStringLiteral("lumora-1.0.7-9-linux.zip"), qPrintable(m_newZip));
        QVERIFY(QFile::exists(m_updates + QStringLiteral("/linux/latest.json")));

        // A signed-in session, so the program opens the panel with its sidebar.
        const AppRepositories repositories = AppRepositories::remote(m_server.base());
        QVERIFY(test::await(repositories.auth->login(QStringLiteral("demo"), QStringLiteral("lumora-demo"))));
    }

    void updatesTheInstalledFolder()
    {
        const QString folder = path(QStringLiteral("installed/Lumora"));
        QVERIFY(install(m_oldZip, folder));
        const QString program = folder + QStringLiteral("/lumora");
        QVERIFY(hasVersion(program, QStringLiteral("1.0.6+8")));

        QProcess lumora;
        Window window = 0;
        runAndStartUpdate(lumora, program, window);
        if (QTest::currentTestFailed())
            return;

        // The program ends itself once the updater is up ...
        QTRY_VERIFY_WITH_TIMEOUT(lumora.state() == QProcess::NotRunning, 90000);
        QCOMPARE(lumora.exitStatus(), QProcess::NormalExit);
        QCOMPARE(lumora.exitCode(), 0);
        // ... which replaces the folder and starts the new program from it.
        QTRY_VERIFY_WITH_TIMEOUT(hasVersion(program, QStringLiteral("1.0.7+9")), 60000);
        QVERIFY(!hasVersion(program, QStringLiteral("1.0.6+8")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/assets/branding/logo-light.png")));
        std::optional<qint64> pid;
        QTRY_VERIFY_WITH_TIMEOUT((pid = processRunning(program)), 30000);

        // 1.0.7 is up and finds nothing newer: "Güncelsiniz" and no button in its tile.
        Display *d = m_x.display();
        Window updated = 0;
        QTRY_VERIFY_WITH_TIMEOUT((updated = findNamed(d, DefaultRootWindow(d), "Lumora")) && isViewable(d, updated),
                                 30000);
        QImage picture;
        QTRY_VERIFY_WITH_TIMEOUT(upToDateShown(picture = grab(d, updated)), 30000);
        QVERIFY(!updateButton(picture));
        save(picture, QStringLiteral("update-e2e-updated-light-%1.png").arg(picture.width()));

        closeWindow(d, updated);
        QTRY_VERIFY_WITH_TIMEOUT(!processRunning(program), 15000);
    }

    void tamperedPackageLeavesTheOldVersion()
    {
        // The manifest now names a digest the package does not have.
        const QString manifest = m_updates + QStringLiteral("/linux/latest.json");
        QFile file(manifest);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray json = file.readAll();
        file.close();
        const QByteArray real = fileHash(m_newZip);
        QVERIFY(json.contains(real));
        json.replace(real, QByteArray(64, 'e'));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(json);
        file.close();

        const QString folder = path(QStringLiteral("tampered/Lumora"));
        QVERIFY(install(m_oldZip, folder));
        const QString program = folder + QStringLiteral("/lumora");
        const QByteArray before = fileHash(program);

        QProcess lumora;
        Window window = 0;
        runAndStartUpdate(lumora, program, window);
        if (QTest::currentTestFailed())
            return;

        // The download is refused: the message floats at the bottom and the button is back.
        Display *d = m_x.display();
        QImage picture;
        QTRY_VERIFY_WITH_TIMEOUT(snackShown(picture = grab(d, window)) && updateButton(picture), 60000);
        save(picture, QStringLiteral("update-e2e-tampered-light-%1.png").arg(picture.width()));
        QCOMPARE(lumora.state(), QProcess::Running);
        QCOMPARE(fileHash(program), before);
        QVERIFY(!QFile::exists(path(QStringLiteral("data/Lumora/updates/1.0.7-9/package.zip"))));

        closeWindow(d, window);
        QVERIFY(lumora.waitForFinished(15000));
        QCOMPARE(lumora.exitCode(), 0);
    }
};

QTEST_MAIN(TestE2eUpdate)
#include "test_e2e_update.moc"
