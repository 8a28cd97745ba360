// Resident memory of lumora signed in to the demo shop with the dashboard open (its start
// section), beside an empty QWidget window, both on a private X server. Needs the private Secret
// Service of tests/storage/with_secret_service.sh (the session is stored there first) and
// lumora-server. Prints both figures in MB (goal: lumora under 80 MB), then lumora's after a tour
// of every screen (bench_memory_tour) against the empty window (goal: at most 2x).
#include "../common/private_x.h"
#include "../common/resident.h"
#include "app_repositories.h"
#include "demo_server.h"
#include "support/test_await.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <cstdio>

namespace {

// Starts `program`, waits for its first frame, lets it settle for `settleMs` (the dashboard
// loads after the session restore), and reads its resident memory.
double residentAfterStart(const QString &program, const QProcessEnvironment &env, int settleMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, {});
    if (!process.waitForStarted(10000))
        return -1;
    const bool shown = lumora::bench::waitForFirstFrame(process);
    QTest::qWait(settleMs);
    const double mb = shown ? lumora::bench::residentMb(QString::number(process.processId())) : -1;
    process.kill();
    process.waitForFinished(5000);
    return mb;
}

// Runs bench_memory_tour (beside this program) and reads the resident memory it reports at the end.
double residentAfterTour(const QProcessEnvironment &env)
{
    QProcess tour;
    tour.setProcessEnvironment(env);
    tour.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    tour.start(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_memory_tour"), {});
    if (!tour.waitForFinished(180000)) {
        tour.kill();
        tour.waitForFinished(5000);
        return -1;
    }
    for (const QByteArray &line : tour.readAllStandardOutput().split('\n')) {
        if (line.startsWith("resident "))
            return line.mid(9).trimmed().toDouble();
    }
    return -1;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: bench_memory <lumora> <empty-window> <lumora-server> [settle-ms]\n");
        return 2;
    }
    if (qEnvironmentVariableIsEmpty("LUMORA_PRIVATE_SECRET_SERVICE")) {
        std::fprintf(stderr, "run it through tests/storage/with_secret_service.sh\n");
        return 2;
    }
    const int settleMs = args.size() > 4 ? args[4].toInt() : 5000;
    qputenv("LUMORA_SERVER", args[3].toLocal8Bit());

    lumora::test::DemoServer server;
    if (!server.start()) {
        std::fprintf(stderr, "lumora-server did not start\n");
        return 1;
    }
    // The session lumora restores at start.
    const lumora::AppRepositories repositories = lumora::AppRepositories::remote(server.base());
    if (!lumora::test::await(repositories.auth->login(QStringLiteral("demo"), QStringLiteral("lumora-demo")))) {
        std::fprintf(stderr, "sign-in failed\n");
        return 1;
    }

    QProcess xvfb;
    const QString display = lumora::bench::startPrivateX(xvfb);
    if (display.isEmpty()) {
        std::fprintf(stderr, "Xvfb did not start\n");
        return 1;
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("LUMORA_API_BASE_URL"), server.base().toString());
    env.insert(QStringLiteral("LUMORA_REPORT_FIRST_FRAME"), QStringLiteral("1"));

    const double lumora = residentAfterStart(args[1], env, settleMs);
    const double empty = residentAfterStart(args[2], env, settleMs);
    const double toured = residentAfterTour(env);
    xvfb.terminate();
    xvfb.waitForFinished(5000);
    if (lumora < 0 || empty < 0) {
        std::fprintf(stderr, "a run did not report its first frame\n");
        return 1;
    }
    std::printf("resident memory %d ms after the first frame: lumora signed in, dashboard open %.1f MB; "
                "empty QWidget window %.1f MB (goal: lumora < 80 MB)\n",
                settleMs, lumora, empty);
    if (toured < 0)
        std::printf("the tour of every screen did not finish\n");
    else
        std::printf("after every section, a new work and a work's detail: %.1f MB, %.2f x the empty window "
                    "(goal: at most 2 x)\n",
                    toured, toured / empty);
    return 0;
}
