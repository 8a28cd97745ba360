// Start of lumora to its first painted frame (the login page: no session is stored), beside an
// empty QWidget window started the same way, on a private X server. Prints both medians and the
// ratio (goal: at most 1.3).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

double startToFirstFrame(const QString &program, const QProcessEnvironment &env)
{
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return -1;
    QByteArray out;
    while (!out.contains("first-frame") && clock.elapsed() < 30000) {
        process.waitForReadyRead(50);
        out += process.readAllStandardOutput();
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    process.kill();
    process.waitForFinished(5000);
    return out.contains("first-frame") ? ms : -1;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_startup <lumora> <empty-window> [runs]\n");
        return 2;
    }
    const int runs = args.size() > 3 ? args[3].toInt() : 15;

    QProcess xvfb;
    xvfb.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                         QStringLiteral("0"), QStringLiteral("1600x1000x24"),
                                         QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QByteArray display;
    for (int i = 0; i < 100 && !display.contains('\n'); ++i) {
        xvfb.waitForReadyRead(100);
        display += xvfb.readAllStandardOutput();
    }
    if (!display.contains('\n')) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    // Nothing listens at the API address and no keyring answers: the login page comes at once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QTemporaryDir home;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), QStringLiteral(":") + QString::fromLatin1(display.trimmed()));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath("no-bus"));
    env.insert(QStringLiteral("LUMORA_API_BASE_URL"), QStringLiteral("http://127.0.0.1:%1/lumora/v1").arg(port));
    env.insert(QStringLiteral("LUMORA_REPORT_FIRST_FRAME"), QStringLiteral("1"));

    std::vector<double> lumora, empty;
    startToFirstFrame(args[1], env); // warm the caches once
    startToFirstFrame(args[2], env);
    for (int i = 0; i < runs; ++i) {
        lumora.push_back(startToFirstFrame(args[1], env));
        empty.push_back(startToFirstFrame(args[2], env));
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    if (std::count(lumora.begin(), lumora.end(), -1.0) || std::count(empty.begin(), empty.end(), -1.0)) {
        std::fprintf(stderr, "a run did not report its first frame\n");
        return 1;
    }
    const double l = median(lumora), e = median(empty);
    std::printf("start to first frame, median of %d runs: lumora %.1f ms, empty QWidget window %.1f ms, "
                "ratio %.2f (goal <= 1.30)\n",
                runs, l, e, l / e);
    return 0;
}
