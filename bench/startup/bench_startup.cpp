// Start of lumora to its first painted frame (the start screen: no session is stored), beside an
// empty QWidget window started the same way, on a private X server, in alternated pairs. Prints
// the medians, the median of the pairs' wall-time ratios and of their CPU-time ratios (goal: at
// most 1.3). CPU time is the process's user + system time up to its first frame. A pair in which
// either program shows no frame (its X server went away, it crashed) is skipped, counted and run
// again; the private X server is started again when it is gone.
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

// Fewer pairs than this make the medians too loose to compare two builds.
constexpr int minPairs = 15;
// A pair whose run shows no frame is run again, this many times at most in all.
constexpr int maxSkipped = 5;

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
    if (!shown) {
        const QByteArray err = process.readAllStandardError().trimmed();
        std::fprintf(stderr, "%s: no first frame (%s)%s%s\n", qPrintable(program),
                     process.exitStatus() == QProcess::CrashExit ? "stopped or crashed" : "ended",
                     err.isEmpty() ? "" : ": ", err.left(200).constData());
        return {};
    }
    return {ms, childrenCpuMs() - cpuBefore};
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The private X server and the environment both programs start in.
struct Stage
{
    QProcess xvfb;
    QProcessEnvironment env;

    ~Stage() { stopX(); }

    // (Re)starts the X server; false when it does not come up.
    bool startX()
    {
        stopX();
        const QString display = lumora::bench::startPrivateX(xvfb);
        if (display.isEmpty())
            return false;
        env.insert(QStringLiteral("DISPLAY"), display);
        return true;
    }
    void stopX()
    {
        if (xvfb.state() == QProcess::NotRunning)
            return;
        xvfb.terminate();
        if (!xvfb.waitForFinished(5000)) {
            xvfb.kill();
            xvfb.waitForFinished(5000);
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: bench_startup <lumora> <empty-window> [pairs, at least 15]\n");
        return 2;
    }
    const int runs = std::max(minPairs, args.size() > 3 ? args[3].toInt() : 20);

    // Nothing listens at the API address and no keyring answers: the login page comes at once.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    QTemporaryDir home;
    Stage stage;
    stage.env = QProcessEnvironment::systemEnvironment();
    stage.env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    stage.env.insert(QStringLiteral("HOME"), home.path());
    stage.env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
    stage.env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                     QStringLiteral("unix:path=") + home.filePath("no-bus"));
    stage.env.insert(QStringLiteral("LUMORA_API_BASE_URL"), QStringLiteral("http://127.0.0.1:%1/lumora/v1").arg(port));
    stage.env.insert(QStringLiteral("LUMORA_REPORT_FIRST_FRAME"), QStringLiteral("1"));
    if (!stage.startX()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }

    std::vector<double> lumora, empty, lumoraCpu, emptyCpu, wallRatio, cpuRatio;
    startToFirstFrame(args[1], stage.env); // warm the caches once
    startToFirstFrame(args[2], stage.env);
    int skipped = 0;
    for (int i = 0; i < runs;) {
        // Alternate which one goes first, so that neither always meets a warmer machine.
        Start a, b;
        if (i % 2 == 0) {
            a = startToFirstFrame(args[1], stage.env);
            b = startToFirstFrame(args[2], stage.env);
        } else {
            b = startToFirstFrame(args[2], stage.env);
            a = startToFirstFrame(args[1], stage.env);
        }
        if (a.wallMs < 0 || b.wallMs < 0) {
            // One of the two never showed a frame (e.g. the X server went away): the pair says
            // nothing, it is run again.
            ++skipped;
            std::fprintf(stderr, "pair %d: %s did not report its first frame; skipped\n", i + 1,
                         a.wallMs < 0 ? "lumora" : "the empty window");
            if (skipped > maxSkipped) {
                std::fprintf(stderr, "%d pairs skipped, %d of %d measured: stopped\n", skipped, i, runs);
                return 1;
            }
            // Whatever it was, a fresh X server rules out the commonest cause.
            if (!stage.startX()) {
                std::fprintf(stderr, "Xvfb did not start again\n");
                return 1;
            }
            continue;
        }
        lumora.push_back(a.wallMs);
        empty.push_back(b.wallMs);
        lumoraCpu.push_back(a.cpuMs);
        emptyCpu.push_back(b.cpuMs);
        wallRatio.push_back(a.wallMs / b.wallMs);
        if (a.cpuMs > 0 && b.cpuMs > 0)
            cpuRatio.push_back(a.cpuMs / b.cpuMs);
        ++i;
    }
    stage.stopX();
    std::printf("start to first frame, %d alternated pairs, %d skipped (no first frame) (medians):\n"
                "  wall: lumora %.1f ms, empty QWidget window %.1f ms, ratio of pairs %.2f (goal <= 1.30)\n"
                "  cpu:  lumora %.1f ms, empty QWidget window %.1f ms, ratio of pairs %.2f (goal <= 1.30)\n",
                runs, skipped, median(lumora), median(empty), median(wallRatio), median(lumoraCpu), median(emptyCpu),
                median(cpuRatio));
    return 0;
}
