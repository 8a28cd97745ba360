// Start of lumora to its first painted frame (the start screen: no session is stored), beside an
// empty QWidget window started the same way, on a private X server, in alternated pairs. Prints
// the medians, the median of the pairs' wall-time ratios and of their CPU-time ratios (goal: at
// most 1.3). CPU time is the process's user + system time up to its first frame.
#include "../common/private_x.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

struct Start
{
    double wallMs = -1;
    double cpuMs = -1;
};

double childrenCpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_CHILDREN, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

Start startToFirstFrame(const QString &program, const QProcessEnvironment &env)
{
    const double cpuBefore = childrenCpuMs();
    QProcess process;
    process.setProcessEnvironment(env);
    QElapsedTimer clock;
    clock.start();
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return {};
    const bool shown = lumora::bench::waitForFirstFrame(process);
    const double ms = clock.nsecsElapsed() / 1e6;
    // Stopped at once: its CPU time is what it took to get there (plus the few instructions after).
    process.kill();
    process.waitForFinished(5000);
    if (!shown)
        return {};
    return {ms, childrenCpuMs() - cpuBefore};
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
    const int runs = args.size() > 3 ? args[3].toInt() : 20;

    QProcess xvfb;
    const QString display = lumora::bench::startPrivateX(xvfb);
    if (display.isEmpty()) {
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
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath("no-bus"));
    env.insert(QStringLiteral("LUMORA_API_BASE_URL"), QStringLiteral("http://127.0.0.1:%1/lumora/v1").arg(port));
    env.insert(QStringLiteral("LUMORA_REPORT_FIRST_FRAME"), QStringLiteral("1"));

    std::vector<double> lumora, empty, lumoraCpu, emptyCpu, wallRatio, cpuRatio;
    startToFirstFrame(args[1], env); // warm the caches once
    startToFirstFrame(args[2], env);
    for (int i = 0; i < runs; ++i) {
        // Alternate which one goes first, so that neither always meets a warmer machine.
        Start a, b;
        if (i % 2 == 0) {
            a = startToFirstFrame(args[1], env);
            b = startToFirstFrame(args[2], env);
        } else {
            b = startToFirstFrame(args[2], env);
            a = startToFirstFrame(args[1], env);
        }
        lumora.push_back(a.wallMs);
        empty.push_back(b.wallMs);
        lumoraCpu.push_back(a.cpuMs);
        emptyCpu.push_back(b.cpuMs);
        if (a.wallMs > 0 && b.wallMs > 0)
            wallRatio.push_back(a.wallMs / b.wallMs);
        if (a.cpuMs > 0 && b.cpuMs > 0)
            cpuRatio.push_back(a.cpuMs / b.cpuMs);
    }
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    if (std::count(lumora.begin(), lumora.end(), -1.0) || std::count(empty.begin(), empty.end(), -1.0)) {
        std::fprintf(stderr, "a run did not report its first frame\n");
        return 1;
    }
    std::printf("start to first frame, %d alternated pairs (medians):\n"
                "  wall: lumora %.1f ms, empty QWidget window %.1f ms, ratio of pairs %.2f (goal <= 1.30)\n"
                "  cpu:  lumora %.1f ms, empty QWidget window %.1f ms, ratio of pairs %.2f\n",
                runs, median(lumora), median(empty), median(wallRatio), median(lumoraCpu), median(emptyCpu),
                median(cpuRatio));
    return 0;
}
