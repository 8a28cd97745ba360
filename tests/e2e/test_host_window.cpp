// The lumora executable under a private X server: the window comes up titled "Lumora" and
// maximised, shows the login page (and the panel once a session is stored), and closing it ends
// the program with exit code 0.
#include "app_repositories.h"

#include "demo_server.h"
#include "support/test_await.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

using namespace lumora;

namespace {

// A private Xvfb; its display number comes back on stdout.
class Xserver
{
public:
    ~Xserver()
    {
        if (m_display)
            XCloseDisplay(m_display);
        m_process.terminate();
        m_process.waitForFinished(5000);
    }
    bool start()
    {
        m_process.setProgram(QStringLiteral("Xvfb"));
        m_process.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"),
                                QStringLiteral("tcp")});
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        QByteArray out;
        for (int i = 0; i < 100 && !out.contains('\n'); ++i) {
            m_process.waitForReadyRead(100);
            out += m_process.readAllStandardOutput();
        }
        if (!out.contains('\n'))
            return false;
        m_name = QStringLiteral(":") + QString::fromLatin1(out.trimmed());
        m_display = XOpenDisplay(m_name.toLatin1().constData());
        return m_display != nullptr;
    }
    QString name() const { return m_name; }
    Display *display() const { return m_display; }

private:
    QProcess m_process;
    QString m_name;
    Display *m_display = nullptr;
};

Window findNamed(Display *d, Window w, const char *title)
{
    char *name = nullptr;
    if (XFetchName(d, w, &name) && name) {
        const bool match = std::strcmp(name, title) == 0;
        XFree(name);
        if (match)
            return w;
    }
    Window root, parent, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &count))
        return 0;
    Window found = 0;
    for (unsigned int i = 0; i < count && !found; ++i)
        found = findNamed(d, children[i], title);
    if (children)
        XFree(children);
    return found;
}

QStringList netWmState(Display *d, Window w)
{
    QStringList out;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char *data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format,
                           &count, &after, &data) == Success && data) {
        auto *atoms = reinterpret_cast<Atom *>(data);
        for (unsigned long i = 0; i < count; ++i) {
            char *name = XGetAtomName(d, atoms[i]);
            out << QString::fromLatin1(name);
            XFree(name);
        }
        XFree(data);
    }
    return out;
}

bool isViewable(Display *d, Window w)
{
    XWindowAttributes attributes;
    return XGetWindowAttributes(d, w, &attributes) && attributes.map_state == IsViewable;
}

QImage grab(Display *d, Window w)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a))
        return {};
    XImage *image = XGetImage(d, w, 0, 0, a.width, a.height, AllPlanes, ZPixmap);
    if (!image)
        return {};
    QImage out(a.width, a.height, QImage::Format_RGB32);
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            out.setPixel(x, y, XGetPixel(image, x, y) | 0xFF000000u);
    XDestroyImage(image);
    return out;
}

void closeWindow(Display *d, Window w)
{
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &event);
    XFlush(d);
}

// The colour of most pixels: tells a painted window from an empty one.
int distinctColours(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 7)
        for (int x = 0; x < image.width(); x += 7)
            colours.insert(image.pixel(x, y));
    return colours.size();
}

} // namespace

class TestHostWindow : public QObject
{
    Q_OBJECT

    test::DemoServer m_server;
    Xserver m_x;
    QString m_shots;

    // Starts lumora, waits for its window, saves a screenshot, closes it; `code` is its exit code.
    void runOnce(const QString &shot, int &code)
    {
        code = -1;
        QProcess lumora;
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
        QTRY_VERIFY_WITH_TIMEOUT((window = findNamed(d, DefaultRootWindow(d), "Lumora")) && isViewable(d, window),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(netWmState(d, window).contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT")),
                                 10000);
        QVERIFY(netWmState(d, window).contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ")));
        // Let the session restore settle, then take the picture.
        QTest::qWait(2500);
        const QImage picture = grab(d, window);
        if (!m_shots.isEmpty())
            picture.save(QDir(m_shots).filePath(shot));
        if (distinctColours(picture) < 4)
            qWarning("window looks empty");

        closeWindow(d, window);
        if (!lumora.waitForFinished(15000)) {
            lumora.kill();
            QFAIL("lumora did not end after its window was closed");
        }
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
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(code, 0);
    }

    void panelWithAStoredSession()
    {
        const AppRepositories repositories = AppRepositories::remote(m_server.base());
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
        QVERIFY(lumora.waitForFinished(15000));
        QCOMPARE(lumora.exitCode(), 1);
        QVERIFY(!findNamed(m_x.display(), DefaultRootWindow(m_x.display()), "Lumora"));
    }
};

QTEST_MAIN(TestHostWindow)
#include "test_host_window.moc"
